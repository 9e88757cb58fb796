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

  // A request that no open editor took (it closed meanwhile) is dropped: the new editor starts from
  // the remembered size.
  mResizePending.store(false, std::memory_order_relaxed);
  if (GetEditorWidth() != 0 && GetEditorHeight() != 0 && GetEditorScale() != 0.0f)
    mGraphics->Resize(GetEditorWidth(), GetEditorHeight(), GetEditorScale());

  void* window = mGraphics->OpenWindow(parent);

  if (mLayoutFunc)
    mLayoutFunc(mGraphics);

  for (int i = 0; i < NParams(); ++i)
    mGraphics->SetControlValuesFromParam(i, GetParam(i)->GetNormalized());

  KeepOpenEditorSize();
  mEditorOpen.store(true, std::memory_order_release);
  return window;
}

void IGEditorDelegate::CloseWindow() {
  if (!mGraphics)
    return;
  ApplyPendingEditorSize();
  SetEditorSize(mGraphics->Width(), mGraphics->Height(), mGraphics->GetDrawScale());
  mEditorOpen.store(false, std::memory_order_release);
  mGraphics->EndAllGestures();
  mGraphics->CloseWindow();
  delete mGraphics;
  mGraphics = nullptr;
}

bool IGEditorDelegate::GetOpenEditorSize(int& width, int& height, float& scale) const {
  if (!IsEditorOpen())
    return false;
  width = mOpenWidth.load(std::memory_order_relaxed);
  height = mOpenHeight.load(std::memory_order_relaxed);
  scale = mOpenScale.load(std::memory_order_relaxed);
  return true;
}

void IGEditorDelegate::ResizeOpenEditor(int width, int height, float scale) {
  mPendingWidth.store(width, std::memory_order_relaxed);
  mPendingHeight.store(height, std::memory_order_relaxed);
  mPendingScale.store(scale, std::memory_order_relaxed);
  mResizePending.store(true, std::memory_order_release);
}

void IGEditorDelegate::ApplyPendingEditorSize() {
  if (!mGraphics || !mResizePending.exchange(false, std::memory_order_acquire))
    return;
  const int width = mPendingWidth.load(std::memory_order_relaxed);
  const int height = mPendingHeight.load(std::memory_order_relaxed);
  const float scale = mPendingScale.load(std::memory_order_relaxed);
  if (width == 0 || height == 0 || scale == 0.0f)
    return;
  mGraphics->Resize(width, height, scale);
  KeepOpenEditorSize();
}

bool IGEditorDelegate::EditorResizeFromUI(int viewWidth, int viewHeight) {
  KeepOpenEditorSize();
  return IEditorDelegate::EditorResizeFromUI(viewWidth, viewHeight);
}

void IGEditorDelegate::KeepOpenEditorSize() {
  if (!mGraphics)
    return;
  mOpenWidth.store(mGraphics->Width(), std::memory_order_relaxed);
  mOpenHeight.store(mGraphics->Height(), std::memory_order_relaxed);
  mOpenScale.store(mGraphics->GetDrawScale(), std::memory_order_relaxed);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  const IParam* param = GetParam(paramIdx);
  if (!mGraphics || !param)
    return;
  mGraphics->SetControlValuesFromParam(paramIdx, normalized ? value : param->ToNormalized(value));
}

} // namespace iplug::igraphics
