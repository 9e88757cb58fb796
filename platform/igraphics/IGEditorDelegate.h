// The editor delegate of the graphics layer: makes, lays out, opens and closes the graphics object.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "IPlugEditorDelegate.h"

namespace iplug::igraphics {

class IGraphics;

// The graphics object lives on the editor's thread: it is made, resized, drawn and deleted there. A
// host may save or restore the state on another thread at any moment, so what a save reads of the
// open editor (its size and scale, and whether it is open) is kept in relaxed atomics that the
// editor's thread updates, and a size that a restore asks for waits until the editor's thread takes it.
//
// A stored size (the remembered one, or one a restore asks for) is applied as one consistent size: an
// editor whose layout does not follow a resize keeps the unscaled size its layout fills and takes the
// stored scale, within its limits; one that lays itself out again takes the stored size and scale.
//
// The host may close, re-create or uninitialise the view from inside any call the editor makes to it
// (a size request, a frame, pointer input). While the editor's thread is inside the graphics object
// (an EditorCall is alive), closing does everything but delete it: the object is kept, closed, until
// the outermost call ends, so that the code on the way back out touches no freed memory.
class IGEditorDelegate : public IEditorDelegate {
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // On every opening: makes a graphics object, resizes it to the remembered size when width,
  // height and scale are all non-zero, opens the window, lays it out and gives every control its
  // parameter's value. Returns the editor's window, or null when no graphics object was made or its
  // window could not be opened (nothing stays open then). The editor counts as open from the start,
  // so that a restore arriving meanwhile is taken at the first idle after it has opened.
  void* OpenWindow(void* parent) override;
  // Remembers the editor's width, height and scale (or a size a restore asked for, as the editor would
  // have taken it, without resizing the closing editor or asking the host for anything), ends every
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

  // Alive while the editor's thread runs code of the graphics object that may call the host: a
  // graphics object closed meanwhile is deleted when the outermost one ends.
  class EditorCall {
  public:
    explicit EditorCall(IGEditorDelegate& delegate) : mDelegate(delegate) { ++mDelegate.mCallDepth; }
    EditorCall(const EditorCall&) = delete;
    EditorCall& operator=(const EditorCall&) = delete;
    ~EditorCall();

  private:
    IGEditorDelegate& mDelegate;
  };

  // Make-graphics: a new graphics object, owned by this delegate from then on.
  std::function<IGraphics*()> mMakeGraphicsFunc = nullptr;
  // Layout: fills a new graphics object with its controls.
  std::function<void(IGraphics*)> mLayoutFunc = nullptr;

private:
  // On the editor's thread: copies the graphics object's size and scale where a save reads them.
  void KeepOpenEditorSize();
  // The size and scale a stored size gives the graphics object, as Resize would make them; false when
  // the record asks for nothing (a zero) or nothing usable.
  bool StoredSizeFor(const IGraphics& graphics, int& width, int& height, float& scale) const;
  // Takes the size a restore asked of the editor and no idle has taken yet, as StoredSizeFor gives it;
  // false when none is pending or it asks for nothing usable.
  bool TakePendingSize(const IGraphics& graphics, int& width, int& height, float& scale);
  // Closes a graphics object no longer the editor's, and deletes it now or, inside an EditorCall,
  // once the outermost one ends.
  void Dispose(IGraphics* graphics);

  IGraphics* mGraphics = nullptr;
  int mCallDepth = 0;
  std::vector<std::unique_ptr<IGraphics>> mClosedGraphics; // closed during a call, deleted after it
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
