/*
 * Shows the editor as a child X11 window of the host's window, or, when there is no host window,
 * hands finished frames to a frame callback. OpenWindow opens its own display connection and
 * creates the child window with the parent's visual, depth and colormap. It also registers the
 * connection with a process-wide error filter, which CloseWindow removes after releasing the X
 * resources. The host must call ProcessEvents repeatedly: it drains pending X events into mouse
 * calls in unscaled units and runs OnTimer at the editor's frame rate. PresentFrame copies the
 * drawn device-pixel area of the backing surface into the window, converting pixels when the
 * visual's layout differs.
 */
#include "IGraphicsWin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "WinSystemMetrics.h"

namespace iplug::igraphics {

namespace {

// Two left presses form a double-click when they are less than 400 ms apart and less than 4 device
// pixels apart on each axis.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickPixels = 4;

// The host's window may go before the editor's: errors on the editor's own connections (a window
// that is already gone) are expected then and ignored; other connections keep their handler. Xlib's
// handler is one for the whole process and runs on whichever thread made the failing call, so the
// editor's handler is in place only while an editor display is open, and the one it replaced, read
// there through an atomic, is put back when the last one closes: once the module is unloaded, no
// handler of it is left for the host's connections to reach.
std::mutex gDisplaysMutex;
std::set<Display*> gEditorDisplays;
std::atomic<XErrorHandler> gPreviousHandler{nullptr};

// Returning 0 drops the error; errors from other connections go to the previously installed
// handler, or are dropped when there was none.
int EditorErrorHandler(Display* display, XErrorEvent* error) {
  {
    std::lock_guard<std::mutex> lock(gDisplaysMutex);
    if (gEditorDisplays.count(display))
      return 0;
  }
  const XErrorHandler previous = gPreviousHandler.load(std::memory_order_acquire);
  return previous ? previous(display, error) : 0;
}

void RegisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(gDisplaysMutex);
  // Only the first open editor display installs the handler, so the handler saved is the one that
  // was there before any editor.
  if (gEditorDisplays.empty()) {
    const XErrorHandler previous = XSetErrorHandler(EditorErrorHandler);
    // Storing the editor's own handler as the previous one would make EditorErrorHandler forward
    // to itself without end.
    if (previous != EditorErrorHandler)
      gPreviousHandler.store(previous, std::memory_order_release);
  }
  gEditorDisplays.insert(display);
}

void UnregisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(gDisplaysMutex);
  // Nothing changes unless this display was registered and was the last one.
  if (!gEditorDisplays.erase(display) || !gEditorDisplays.empty())
    return;
  // A handler that the host put in place after the editor's stays; the editor's goes.
  const XErrorHandler current = XSetErrorHandler(gPreviousHandler.load(std::memory_order_acquire));
  // XSetErrorHandler returns the handler it replaced; if that is not the editor's, the host
  // installed it later, and it is put back.
  if (current != EditorErrorHandler)
    XSetErrorHandler(current);
}

} // namespace

IGraphicsWin::IGraphicsWin(IEditorDelegate& delegate, int width, int height, int fps, float scale)
    : IGraphicsNanoVG(delegate, width, height, fps, scale) {}

IGraphicsWin::~IGraphicsWin() {
  IGraphicsWin::CloseWindow();
}

bool IGraphicsWin::PlatformSupportsMultiTouch() const {
  // True when the digitizer metric has the multi-input flag set.
  return (GetSystemMetrics(SM_DIGITIZER) & NID_MULTI_INPUT) != 0;
}

void* IGraphicsWin::OpenWindow(void* parent) {
  // Reopening closes the previous window first, so one editor holds at most one window.
  if (mOpen)
    CloseWindow();
  const auto* p = static_cast<const IGraphicsWinParent*>(parent);
  // A missing or non-positive screen scale counts as 1.
  SetScreenScale(p && p->screenScale > 0.0f ? p->screenScale : 1.0f);
  EnsureBackingSurface();
  // The first frame is due at once.
  mLastTick = std::chrono::steady_clock::now() - std::chrono::seconds(1);

  // With no parent window the editor counts as open without X, and PresentFrame passes frames to
  // the frame callback instead.
  if (!p || p->window == 0) {
    mOpen = true;
    SetAllControlsDirty();
    return this;
  }

  // Opens a connection of its own to the parent's display; a failure leaves the editor closed.
  mDisplay = XOpenDisplay(p->display);
  if (!mDisplay)
    return nullptr;
  // Registration comes before the first request, so an error for a parent that is already gone is
  // swallowed and XGetWindowAttributes simply fails.
  RegisterDisplay(mDisplay);

  XWindowAttributes parentAttributes;
  if (!XGetWindowAttributes(mDisplay, Window(p->window), &parentAttributes)) {
    UnregisterDisplay(mDisplay);
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    return nullptr;
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None; // the editor paints every pixel itself
  attributes.colormap = parentAttributes.colormap;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
  // The child covers the backing size in device pixels at the parent's origin and shares its
  // visual, depth and colormap, the format PresentFrame writes.
  mWindow = XCreateWindow(mDisplay, Window(p->window), 0, 0, unsigned(BackingWidth()),
                          unsigned(BackingHeight()), 0, parentAttributes.depth, InputOutput,
                          parentAttributes.visual, CWBackPixmap | CWColormap | CWEventMask, &attributes);
  // Reset for this window; DestroyNotify sets it when the host destroys the window, for example
  // along with its parent.
  mWindowDestroyed = false;
  mVisual = parentAttributes.visual;
  mDepth = parentAttributes.depth;
  mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
  // Index 0 is the arrow and index 1 the resize corner, as SetMouseCursor picks them.
  mCursors[0] = XCreateFontCursor(mDisplay, XC_left_ptr);
  mCursors[1] = XCreateFontCursor(mDisplay, XC_bottom_right_corner);
  XMapWindow(mDisplay, mWindow);
  XFlush(mDisplay);
  mOpen = true;
  SetAllControlsDirty();
  return reinterpret_cast<void*>(mWindow);
}

void IGraphicsWin::CloseWindow() {
  if (!mOpen)
    return;
  // Gestures end while the window still counts as open; the held button is forgotten so a later
  // release gives no OnMouseUp.
  EndAllGestures();
  mOpen = false;
  mButtonHeld = false;
  if (mDisplay) {
    if (mGC)
      XFreeGC(mDisplay, static_cast<GC>(mGC));
    mGC = nullptr;
    for (unsigned long& cursor : mCursors)
      if (cursor)
        XFreeCursor(mDisplay, cursor), cursor = 0;
    // A window the host already destroyed is not destroyed again.
    if (mWindow && !mWindowDestroyed)
      XDestroyWindow(mDisplay, mWindow);
    // Syncing delivers any errors from the requests above while the display is still registered,
    // so the editor's filter catches them.
    XSync(mDisplay, False);
    UnregisterDisplay(mDisplay);
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
  }
  mWindow = 0;
}

void IGraphicsWin::PlatformResize() {
  // The surface is resized first, so the window takes the new backing size.
  EnsureBackingSurface();
  if (mDisplay && mWindow && !mWindowDestroyed) {
    XResizeWindow(mDisplay, mWindow, unsigned(BackingWidth()), unsigned(BackingHeight()));
    XFlush(mDisplay);
  }
}

void IGraphicsWin::PresentFrame(int x, int y, int width, int height) {
  cairo_surface_t* backing = GetBackingSurface();
  if (!backing)
    return;
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(backing));
  const int stride = cairo_image_surface_get_stride(backing);
  const int backingWidth = cairo_image_surface_get_width(backing);
  const int backingHeight = cairo_image_surface_get_height(backing);
  if (mDisplay && mWindow && !mWindowDestroyed) {
    // The panel is opaque: its premultiplied words are the window's pixels once placed under the
    // visual's colour masks. The common 24-bit visual takes them as they are.
    Visual* visual = static_cast<Visual*>(mVisual);
    // The XImage only describes the pixels; the buffer below is allocated separately and attached
    // to it.
    XImage* image = XCreateImage(mDisplay, visual, unsigned(mDepth), ZPixmap, 0, nullptr, unsigned(width),
                                 unsigned(height), 32, 0);
    if (!image)
      return;
    std::vector<char> data(size_t(image->bytes_per_line) * size_t(height));
    image->data = data.data();
    const int nativeOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    // Cairo's words are in native byte order, so rows are copied unchanged only when the image
    // uses that order with 32 bits and the masks match the ARGB layout.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == nativeOrder &&
                        visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                        visual->blue_mask == 0xff;
    for (int row = 0; row < height; ++row) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(pixels) +
                                                              size_t(y + row) * size_t(stride)) +
                            x;
      if (direct) {
        std::memcpy(image->data + size_t(row) * size_t(image->bytes_per_line), src, size_t(width) * 4);
        continue;
      }
      for (int col = 0; col < width; ++col) {
        const uint32_t p = src[col];
        // Places an 8-bit channel under a mask by its lowest set bit and its width. For a red mask
        // 0xF800, the shift is 11 and the width 5, so 255 becomes 31 << 11 = 0xF800.
        auto place = [](uint32_t channel, unsigned long mask) {
          if (!mask)
            return 0ul;
          int shift = 0;
          while (!((mask >> shift) & 1ul))
            ++shift;
          int bits = 0;
          while ((mask >> (shift + bits)) & 1ul)
            ++bits;
          return (static_cast<unsigned long>(channel >> (8 - std::min(bits, 8))) << shift) & mask;
        };
        XPutPixel(image, col, row,
                  place((p >> 16) & 255u, visual->red_mask) | place((p >> 8) & 255u, visual->green_mask) |
                      place(p & 255u, visual->blue_mask));
      }
    }
    // Written at the same position in the window as in the surface.
    XPutImage(mDisplay, mWindow, static_cast<GC>(mGC), image, 0, 0, x, y, unsigned(width), unsigned(height));
    // Detached because XDestroyImage would otherwise free the data along with the image.
    image->data = nullptr; // the vector owns the pixels
    XDestroyImage(image);
    XFlush(mDisplay);
  } else if (mFrameCallback) {
    // The callback gets the whole backing surface with its stride, not just the drawn area.
    mFrameCallback(pixels, backingWidth, backingHeight, stride);
  }
}

void IGraphicsWin::SetMouseCursor(ECursor cursor) {
  if (mDisplay && mWindow && !mWindowDestroyed) {
    // Any cursor other than SIZENWSE shows the arrow.
    XDefineCursor(mDisplay, mWindow, mCursors[cursor == ECursor::SIZENWSE ? 1 : 0]);
    XFlush(mDisplay);
  }
}

IMouseMod IGraphicsWin::ModFromState(unsigned int state, bool left) const {
  // Shift, Control and Mod1 map to S, C and A; the right button is never reported.
  return IMouseMod(left, false, (state & ShiftMask) != 0, (state & ControlMask) != 0,
                   (state & Mod1Mask) != 0);
}

void IGraphicsWin::ProcessEvents() {
  if (!mOpen)
    return;
  // A handler may close the window, which clears mDisplay, so the loop stops and OnTimer is
  // skipped.
  while (mDisplay && XPending(mDisplay) > 0) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    HandleEvent(&event);
    if (!mOpen)
      return;
  }
  const auto now = std::chrono::steady_clock::now();
  // At 60 fps the period is 16666 µs, so a tick is due once 15666 µs have passed; mLastTick is set
  // to now rather than advanced by one period.
  const auto period = std::chrono::microseconds(1000000 / std::max(1, FPS()));
  // A frame is due a millisecond early at most; a late host does not get a burst of frames.
  if (now - mLastTick >= period - std::chrono::milliseconds(1)) {
    mLastTick = now;
    OnTimer();
  }
}

void IGraphicsWin::HandleEvent(void* rawEvent) {
  XEvent& event = *static_cast<XEvent*>(rawEvent);
  // X reports device pixels, and each coordinate is divided by the total scale: at scale 2, an
  // expose at x 10 with width 20 dirties 5 to 15.
  const float s = GetTotalScale();
  switch (event.type) {
  case Expose:
    SetAreaDirty(IRECT(event.xexpose.x / s, event.xexpose.y / s, (event.xexpose.x + event.xexpose.width) / s,
                       (event.xexpose.y + event.xexpose.height) / s));
    break;
  case DestroyNotify:
    // Marks the window as gone so no later request uses it.
    if (event.xdestroywindow.window == mWindow)
      mWindowDestroyed = true;
    break;
  case ButtonPress: {
    const XButtonEvent& b = event.xbutton;
    const float x = b.x / s, y = b.y / s;
    // Buttons 4 and 5 are the wheel, giving one step up (+1) or down (-1); buttons other than 1, 4
    // and 5 are ignored.
    if (b.button == Button4 || b.button == Button5) {
      OnMouseWheel(x, y, ModFromState(b.state, false), b.button == Button4 ? 1.0f : -1.0f);
    } else if (b.button == Button1) {
      const bool dbl = mLastPressTime != 0 && b.time - mLastPressTime < kDoubleClickMs &&
                       std::abs(b.x - mLastPressX) < kDoubleClickPixels &&
                       std::abs(b.y - mLastPressY) < kDoubleClickPixels;
      // After a double-click the stored time is reset, so a third quick press starts a new click
      // instead of another double-click.
      mLastPressTime = dbl ? 0 : b.time;
      mLastPressX = b.x;
      mLastPressY = b.y;
      mButtonHeld = true;
      mLastX = b.x;
      mLastY = b.y;
      if (dbl)
        OnMouseDblClick(x, y, ModFromState(b.state, true));
      else
        OnMouseDown(x, y, ModFromState(b.state, true));
    }
    break;
  }
  case ButtonRelease:
    // Only a release that matches a press seen here produces OnMouseUp.
    if (event.xbutton.button == Button1 && mButtonHeld) {
      mButtonHeld = false;
      OnMouseUp(event.xbutton.x / s, event.xbutton.y / s, ModFromState(event.xbutton.state, true));
    }
    break;
  case MotionNotify: {
    const XMotionEvent& m = event.xmotion;
    if (mButtonHeld) {
      // Deltas are measured from the last press or drag position, in unscaled units.
      OnMouseDrag(m.x / s, m.y / s, (m.x - mLastX) / s, (m.y - mLastY) / s, ModFromState(m.state, true));
      mLastX = m.x;
      mLastY = m.y;
    } else {
      OnMouseOver(m.x / s, m.y / s, ModFromState(m.state, false));
    }
    break;
  }
  case LeaveNotify:
    // While dragging, leaving the window does not end the hover.
    if (!mButtonHeld)
      OnMouseOut();
    break;
  default:
    break;
  }
}

} // namespace iplug::igraphics
