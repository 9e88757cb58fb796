#include "AAX_CEffectGUI_IPLUG.h"

#include <cstdint>

#include "AAX_IEffectParameters.h"
#include "IGEditorDelegate.h"
#include "IGraphicsWin.h"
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

AAX_Result AAX_CEffectGUI_IPLUG::Uninitialize() {
  const AAX_Result result = AAX_CEffectGUI::Uninitialize();
  mPlug = nullptr;
  return result;
}

igraphics::IGraphicsWin* AAX_CEffectGUI_IPLUG::OpenGraphics() const {
  return mPlug && mWindowOpen ? dynamic_cast<igraphics::IGraphicsWin*>(mPlug->GetUI()) : nullptr;
}

AAX_Result AAX_CEffectGUI_IPLUG::CreateViewContainer() {
  AAX_IViewContainer* container = GetViewContainer();
  if (!mPlug)
    return AAX_ERROR_NOT_INITIALIZED;
  if (!container)
    return AAX_ERROR_NULL_ARGUMENT;
  igraphics::IGraphicsWinParent parent;
  parent.screenScale = container->GetScreenScale();
  if (container->GetType() == AAX_eViewContainer_Type_X11Window) {
    parent.window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(container->GetPtr()));
    parent.display = container->GetDisplayName();
    if (parent.window == 0)
      return AAX_ERROR_INVALID_ARGUMENT;
  } else if (container->GetType() != AAX_eViewContainer_Type_Offscreen) {
    return AAX_ERROR_INVALID_ARGUMENT;
  }
  // The instance's one graphics object belongs to the view that opened it.
  if (mPlug->GetViewContainer() || mPlug->GetUI())
    return AAX_ERROR_INVALID_ARGUMENT;

  mPlug->SetViewContainer(container);
  if (!mPlug->OpenWindow(&parent)) {
    // No window could be made (no display, no such window): nothing stays open.
    mPlug->SetViewContainer(nullptr);
    return AAX_ERROR_NULL_OBJECT;
  }
  mWindowOpen = true;
  mPointerDown = false;
  if (igraphics::IGraphicsWin* graphics = OpenGraphics()) {
    IPlugAAX* plug = mPlug;
    graphics->SetIdleFunc([plug] { plug->OnEditorIdle(); });
    if (graphics->IsOffscreen())
      graphics->SetFrameCallback([container](const uint32_t* pixels, int width, int height, int stride) {
        container->OffscreenFrameDrawn(pixels, width, height, stride);
      });
  }
  return AAX_SUCCESS;
}

void AAX_CEffectGUI_IPLUG::DeleteViewContainer() {
  if (!mPlug || !mWindowOpen)
    return;
  mPlug->CloseWindow();
  mPlug->SetViewContainer(nullptr);
  mWindowOpen = false;
}

AAX_Result AAX_CEffectGUI_IPLUG::ParameterUpdated(AAX_CParamID id) {
  if (!mPlug)
    return AAX_ERROR_NOT_INITIALIZED;
  const int index = mPlug->ParamIndexFromID(id);
  if (index < 0)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  mPlug->SendParameterValueFromAPI(index);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IPLUG::TimerWakeup() {
  igraphics::IGraphicsWin* graphics = OpenGraphics();
  if (!graphics)
    return AAX_SUCCESS;
  // Held until the wakeup ends, whatever the host does meanwhile: the instance (a host may uninitialise
  // the view, letting go of it, from inside a call) and, through the call, a graphics object it closes.
  AAX_IEffectParameters* effect = GetEffectParameters();
  effect->AddRef();
  {
    igraphics::IGEditorDelegate::EditorCall call(*mPlug);
    if (graphics->IsOffscreen())
      TakeOffscreenInput(*graphics);
    if (OpenGraphics() == graphics)
      graphics->ProcessEvents();
  }
  effect->Release();
  return AAX_SUCCESS;
}

void AAX_CEffectGUI_IPLUG::TakeOffscreenInput(igraphics::IGraphicsWin& graphics) {
  AAX_SViewPointerEvent event;
  // Each event may close the view (the host may even do it from inside NextOffscreenPointerEvent).
  auto stillOpen = [&] { return OpenGraphics() == &graphics; };
  for (AAX_IViewContainer* container = GetViewContainer();
       container && container->NextOffscreenPointerEvent(&event) && stillOpen();
       container = GetViewContainer()) {
    // Points are units at the drawing scale.
    const float scale = graphics.GetDrawScale();
    const float x = event.x / scale, y = event.y / scale;
    const bool shift = event.modifiers & AAX_eViewPointer_Shift;
    const bool control = event.modifiers & AAX_eViewPointer_Control;
    const bool alt = event.modifiers & AAX_eViewPointer_Alt;
    const igraphics::IMouseMod held(true, false, shift, control, alt);
    switch (event.type) {
    case AAX_eViewPointer_Press:
      mPointerDown = true;
      graphics.OnMouseDown(x, y, held);
      break;
    case AAX_eViewPointer_Release:
      if (mPointerDown)
        graphics.OnMouseUp(x, y, held);
      mPointerDown = false;
      break;
    case AAX_eViewPointer_Move:
      if (mPointerDown)
        graphics.OnMouseDrag(x, y, (event.x - mPointerX) / scale, (event.y - mPointerY) / scale, held);
      else
        graphics.OnMouseOver(x, y, igraphics::IMouseMod(false, false, shift, control, alt));
      break;
    case AAX_eViewPointer_Wheel:
      graphics.OnMouseWheel(x, y, igraphics::IMouseMod(false, false, shift, control, alt), event.wheel);
      break;
    }
    if (!stillOpen())
      return;
    mPointerX = event.x;
    mPointerY = event.y;
  }
}

AAX_Result AAX_CEffectGUI_IPLUG::GetViewSize(AAX_Point* size) const {
  if (!size)
    return AAX_ERROR_NULL_ARGUMENT;
  if (!mPlug)
    return AAX_ERROR_NOT_INITIALIZED;
  int width = 0, height = 0;
  float scale = 1.0f;
  if (!mPlug->GetOpenEditorSize(width, height, scale)) {
    // As an opening takes it: only when all there and usable, and then as the stored scale of the
    // editor's own size (a new editor does not lay itself out again), within the limits.
    scale = mPlug->GetEditorScale();
    const bool complete = mPlug->GetEditorWidth() != 0 && mPlug->GetEditorHeight() != 0 && scale != 0.0f;
    width = mPlug->GetDefaultEditorWidth();
    height = mPlug->GetDefaultEditorHeight();
    if (!complete || !igraphics::IGraphics::ConstrainSize(*mPlug, width, height, scale)) {
      width = mPlug->GetDefaultEditorWidth();
      height = mPlug->GetDefaultEditorHeight();
      scale = 1.0f;
    }
  }
  size->horz = float(igraphics::IGraphics::ScaledSize(width, scale));
  size->vert = float(igraphics::IGraphics::ScaledSize(height, scale));
  return AAX_SUCCESS;
}

} // namespace iplug
