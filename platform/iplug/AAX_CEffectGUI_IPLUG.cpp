/*
 * Connects the host's editor calls to the plug-in instance. CreateViewContents finds the IPlugAAX
 * behind the host's effect parameters, and the container calls then open and close its editor in
 * the host's view. mWindowOpen pairs each close with one open.
 */
#include "AAX_CEffectGUI_IPLUG.h"

#include "AAX_IEffectParameters.h"
#include "IPlugAAX.h"

namespace iplug {

AAX_IEffectGUI* AAX_CEffectGUI_IPLUG::Create() {
  return new AAX_CEffectGUI_IPLUG();
}

AAX_CEffectGUI_IPLUG::~AAX_CEffectGUI_IPLUG() {
  if (mWindowOpen)
    DeleteViewContainer();
}

void AAX_CEffectGUI_IPLUG::CreateViewContents() {
  mPlug = dynamic_cast<IPlugAAX*>(GetEffectParameters());
}

void AAX_CEffectGUI_IPLUG::CreateViewContainer() {
  AAX_IViewContainer* container = GetViewContainer();
  // Without an instance or a view nothing opens and mWindowOpen stays false, so a later delete
  // does nothing.
  if (!mPlug || !container)
    return;
  mPlug->SetViewContainer(container);
  mPlug->OpenWindow(container->GetPtr());
  mWindowOpen = true;
}

void AAX_CEffectGUI_IPLUG::DeleteViewContainer() {
  if (!mPlug || !mWindowOpen)
    return;
  mPlug->CloseWindow();
  mPlug->SetViewContainer(nullptr);
  mWindowOpen = false;
}

AAX_Result AAX_CEffectGUI_IPLUG::GetViewSize(AAX_Point* size) const {
  if (!size)
    return AAX_ERROR_NULL_ARGUMENT;
  if (!mPlug)
    return AAX_ERROR_NOT_INITIALIZED;
  int width = 0, height = 0;
  float scale = 1.0f;
  if (!mPlug->GetOpenEditorSize(width, height, scale)) {
    width = mPlug->GetEditorWidth();
    height = mPlug->GetEditorHeight();
    scale = mPlug->GetEditorScale();
    // A zero in any remembered field means no size is stored, so the designed size at scale 1 is
    // used; e.g. a designed 600 by 400 reports 600 by 400.
    if (width == 0 || height == 0 || scale == 0.0f) {
      width = mPlug->GetDefaultEditorWidth();
      height = mPlug->GetDefaultEditorHeight();
      scale = 1.0f;
    }
  }
  size->horz = float(width) * scale;
  size->vert = float(height) * scale;
  return AAX_SUCCESS;
}

} // namespace iplug
