// The editor window: an X11 child window of the host's window, or, without a host window, an
// off-screen editor that draws into its image only (tests and screenshots). The host's event loop
// calls ProcessEvents, which handles the window's events and runs the timer FPS() times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "IGraphicsNanoVG.h"

typedef struct _XDisplay Display;

namespace iplug::igraphics {

// What OpenWindow's parent points to.
struct IGraphicsWinParent {
  unsigned long window = 0;      // the host's X11 window; 0 opens the editor off-screen
  const char* display = nullptr; // the X display the window lives on; null: $DISPLAY
  float screenScale = 1.0f;      // device pixels per unit at drawing scale 1
};

class IGraphicsWin : public IGraphicsNanoVG {
public:
  IGraphicsWin(IEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.0f);
  ~IGraphicsWin() override;

  // parent: an IGraphicsWinParent, or null for an off-screen editor at screen scale 1. Returns the
  // editor's X11 window, or, off-screen, this object; null when the display cannot be opened.
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override { return mOpen; }
  bool IsOffscreen() const { return mOpen && mWindow == 0; }
  unsigned long GetWindow() const { return mWindow; }

  // Multi-touch input exactly when the system's digitiser reports it (SM_DIGITIZER, NID_MULTI_INPUT).
  bool PlatformSupportsMultiTouch() const override;

  // Handles the window's pending events, then runs the timer when a frame is due.
  void ProcessEvents();
  void SetMouseCursor(ECursor cursor) override;

  // Off-screen: called with the whole image after every frame drawn (premultiplied ARGB words in
  // native byte order, strideBytes per row).
  using FrameCallback = std::function<void(const uint32_t* pixels, int width, int height, int strideBytes)>;
  void SetFrameCallback(FrameCallback callback) { mFrameCallback = std::move(callback); }

protected:
  void PresentFrame(int x, int y, int width, int height) override;
  void PlatformResize() override;

private:
  void HandleEvent(void* event);
  IMouseMod ModFromState(unsigned int state, bool left) const;

  bool mOpen = false;
  Display* mDisplay = nullptr;
  unsigned long mWindow = 0;
  bool mWindowDestroyed = false;
  void* mVisual = nullptr; // the window's X visual and depth, and a graphics context for it
  int mDepth = 0;
  void* mGC = nullptr;
  unsigned long mCursors[2] = {0, 0};
  FrameCallback mFrameCallback;
  std::chrono::steady_clock::time_point mLastTick{};
  // The pointer in device pixels, for drag movements and double clicks.
  bool mButtonHeld = false;
  int mLastX = 0, mLastY = 0;
  unsigned long mLastPressTime = 0;
  int mLastPressX = 0, mLastPressY = 0;
};

} // namespace iplug::igraphics
