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
  IGraphics* graphics = mGraphics;

  // A request that no open editor took (it closed meanwhile) is dropped: the new editor starts from
  // the remembered size. From here on a restore asks the opening editor, which takes it at its first
  // idle after it has opened; a save meanwhile reads the size it opens at.
  mResizePending.store(false, std::memory_order_relaxed);
  KeepOpenEditorSize();
  mEditorOpen.store(true, std::memory_order_release);
  // Either the remembered size read here is the one a restore that found the editor closed stored, or
  // the restore sees the editor open and asks it for that size.
  OrderEditorSizeHandover();
  int width = GetEditorWidth(), height = GetEditorHeight();
  float scale = GetEditorScale();
  if (StoredSizeFor(*graphics, width, height, scale)) {
    graphics->Resize(width, height, scale);
    KeepOpenEditorSize();
  }

  void* window = graphics->OpenWindow(parent);
  if (!window) {
    // Nothing stays open, and the remembered size is as it was, or as a restore meanwhile asked.
    mGraphics = nullptr;
    mEditorOpen.store(false, std::memory_order_release);
    if (TakePendingSize(*graphics, width, height, scale))
      SetEditorSize(width, height, scale);
    Dispose(graphics);
    return nullptr;
  }

  if (mLayoutFunc)
    mLayoutFunc(graphics);

  for (int i = 0; i < NParams(); ++i)
    graphics->SetControlValuesFromParam(i, GetParam(i)->GetNormalized());

  KeepOpenEditorSize();
  return window;
}

void IGEditorDelegate::CloseWindow() {
  IGraphics* graphics = mGraphics;
  if (!graphics)
    return;
  // A host that closes the view again from inside one of the calls below finds it closed.
  mGraphics = nullptr;
  int width = 0, height = 0;
  float scale = 0.0f;
  if (!TakePendingSize(*graphics, width, height, scale)) {
    width = graphics->Width();
    height = graphics->Height();
    scale = graphics->GetDrawScale();
  }
  SetEditorSize(width, height, scale);
  mEditorOpen.store(false, std::memory_order_release);
  graphics->EndAllGestures();
  Dispose(graphics);
}

void IGEditorDelegate::Dispose(IGraphics* graphics) {
  graphics->CloseWindow();
  if (mCallDepth > 0)
    mClosedGraphics.emplace_back(graphics);
  else
    delete graphics;
}

IGEditorDelegate::EditorCall::~EditorCall() {
  if (--mDelegate.mCallDepth == 0)
    mDelegate.mClosedGraphics.clear();
}

bool IGEditorDelegate::StoredSizeFor(const IGraphics& graphics, int& width, int& height, float& scale) const {
  if (width == 0 || height == 0 || scale == 0.0f)
    return false;
  if (!graphics.GetLayoutOnResize()) {
    width = graphics.Width();
    height = graphics.Height();
  }
  return IGraphics::ConstrainSize(*this, width, height, scale);
}

bool IGEditorDelegate::TakePendingSize(const IGraphics& graphics, int& width, int& height, float& scale) {
  if (!mResizePending.exchange(false, std::memory_order_acquire))
    return false;
  width = mPendingWidth.load(std::memory_order_relaxed);
  height = mPendingHeight.load(std::memory_order_relaxed);
  scale = mPendingScale.load(std::memory_order_relaxed);
  return StoredSizeFor(graphics, width, height, scale);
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
  int width = 0, height = 0;
  float scale = 0.0f;
  if (!mGraphics || !TakePendingSize(*mGraphics, width, height, scale))
    return;
  // The host may close the view from inside the resize's size request (EditorResizeFromUI).
  IGraphics* graphics = mGraphics;
  graphics->Resize(width, height, scale);
  if (graphics == mGraphics)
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
