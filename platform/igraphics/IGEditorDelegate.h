// The editor delegate of the graphics layer: makes, lays out, opens and closes the graphics object.
#pragma once

#include <atomic>
#include <functional>

#include "IPlugEditorDelegate.h"

namespace iplug::igraphics {

class IGraphics;

// The graphics object lives on the editor's thread: it is made, resized, drawn and deleted there. A
// host may save or restore the state on another thread at any moment, so what a save reads of the
// open editor (its size and scale, and whether it is open) is kept in relaxed atomics that the
// editor's thread updates, and a size that a restore asks for waits until the editor's thread takes it.
class IGEditorDelegate : public IEditorDelegate {
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // On every opening: makes a graphics object, resizes it to the remembered size when width,
  // height and scale are all non-zero, opens the window, lays it out and gives every control its
  // parameter's value. Returns the editor's window, or null when no graphics object was made.
  void* OpenWindow(void* parent) override;
  // Takes a size a restore asked for, remembers the editor's width, height and scale, ends every
  // gesture still open, closes the window and deletes the graphics object.
  void CloseWindow() override;
  // Any thread, lock-free.
  bool IsEditorOpen() const override { return mEditorOpen.load(std::memory_order_acquire); }
  bool GetOpenEditorSize(int& width, int& height, float& scale) const override;
  // Any thread: records the size for the open editor, which takes it on its own thread at its next
  // idle (or as it closes). Only a size whose width, height and scale are all non-zero resizes it.
  void ResizeOpenEditor(int width, int height, float scale) override;

  // On the editor's thread: resizes the editor to the size a restore asked for, if any.
  void ApplyPendingEditorSize();
  // On the editor's thread, after the graphics object resized: keeps its size for saves, then asks the
  // host for the new view size.
  bool EditorResizeFromUI(int viewWidth, int viewHeight) override;

  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

  // The open editor's graphics object, or null; for the editor's thread only.
  IGraphics* GetUI() const { return mGraphics; }

  // Make-graphics: a new graphics object, owned by this delegate from then on.
  std::function<IGraphics*()> mMakeGraphicsFunc = nullptr;
  // Layout: fills a new graphics object with its controls.
  std::function<void(IGraphics*)> mLayoutFunc = nullptr;

private:
  // On the editor's thread: copies the graphics object's size and scale where a save reads them.
  void KeepOpenEditorSize();

  IGraphics* mGraphics = nullptr;
  std::atomic<bool> mEditorOpen{false};
  std::atomic<int> mOpenWidth{0};
  std::atomic<int> mOpenHeight{0};
  std::atomic<float> mOpenScale{0.0f};
  std::atomic<bool> mResizePending{false};
  std::atomic<int> mPendingWidth{0};
  std::atomic<int> mPendingHeight{0};
  std::atomic<float> mPendingScale{0.0f};
};

} // namespace iplug::igraphics
