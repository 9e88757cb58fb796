#include "IGEditorDelegate.h"

#include "IGraphics.h"

namespace iplug::igraphics {

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate() {
  IGEditorDelegate::CloseWindow();
}

void* IGEditorDelegate::OpenWindow(void* parent) {
  if (!mGraphics && mMakeGraphicsFunc)
    mGraphics = mMakeGraphicsFunc();
  if (!mGraphics)
    return nullptr;

  if (GetEditorWidth() != 0 && GetEditorHeight() != 0 && GetEditorScale() != 0.0f)
    mGraphics->Resize(GetEditorWidth(), GetEditorHeight(), GetEditorScale());

  void* window = mGraphics->OpenWindow(parent);

  if (mLayoutFunc)
    mLayoutFunc(mGraphics);

  for (int i = 0; i < NParams(); ++i)
    mGraphics->SetControlValuesFromParam(i, GetParam(i)->GetNormalized());

  return window;
}

void IGEditorDelegate::CloseWindow() {
  if (!mGraphics)
    return;
  SetEditorSize(mGraphics->Width(), mGraphics->Height(), mGraphics->GetDrawScale());
  mGraphics->CloseWindow();
  delete mGraphics;
  mGraphics = nullptr;
}

bool IGEditorDelegate::GetOpenEditorSize(int& width, int& height, float& scale) const {
  if (!mGraphics)
    return false;
  width = mGraphics->Width();
  height = mGraphics->Height();
  scale = mGraphics->GetDrawScale();
  return true;
}

void IGEditorDelegate::ResizeOpenEditor(int width, int height, float scale) {
  if (mGraphics)
    mGraphics->Resize(width, height, scale);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  const IParam* param = GetParam(paramIdx);
  if (!mGraphics || !param)
    return;
  mGraphics->SetControlValuesFromParam(paramIdx, normalized ? value : param->ToNormalized(value));
}

} // namespace iplug::igraphics
