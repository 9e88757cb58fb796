#include "IGraphicsWin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdlib>
#include <mutex>
#include <set>

#include "WinSystemMetrics.h"

namespace iplug::igraphics {

namespace {

constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickPixels = 4;

// The host's window may go before the editor's: errors on the editor's own connections (a window
// that is already gone) are expected then and ignored; other connections keep their handler.
std::mutex gDisplaysMutex;
std::set<Display*> gEditorDisplays;
XErrorHandler gPreviousHandler = nullptr;

int EditorErrorHandler(Display* display, XErrorEvent* error) {
  {
    std::lock_guard<std::mutex> lock(gDisplaysMutex);
    if (gEditorDisplays.count(display))
      return 0;
  }
  return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

void RegisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(gDisplaysMutex);
  static std::once_flag installed;
  std::call_once(installed, [] { gPreviousHandler = XSetErrorHandler(EditorErrorHandler); });
  gEditorDisplays.insert(display);
}

void UnregisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(gDisplaysMutex);
  gEditorDisplays.erase(display);
}

} // namespace

IGraphicsWin::IGraphicsWin(IEditorDelegate& delegate, int width, int height, int fps, float scale)
    : IGraphicsNanoVG(delegate, width, height, fps, scale) {}

IGraphicsWin::~IGraphicsWin() {
  IGraphicsWin::CloseWindow();
}

bool IGraphicsWin::PlatformSupportsMultiTouch() const {
  return (GetSystemMetrics(SM_DIGITIZER) & NID_MULTI_INPUT) != 0;
}

void* IGraphicsWin::OpenWindow(void* parent) {
  if (mOpen)
    CloseWindow();
  const auto* p = static_cast<const IGraphicsWinParent*>(parent);
  SetScreenScale(p && p->screenScale > 0.0f ? p->screenScale : 1.0f);
  EnsureBackingSurface();
  // The first frame is due at once.
  mLastTick = std::chrono::steady_clock::now() - std::chrono::seconds(1);

  if (!p || p->window == 0) {
    mOpen = true;
    SetAllControlsDirty();
    return this;
  }

  mDisplay = XOpenDisplay(p->display);
  if (!mDisplay)
    return nullptr;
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
  mWindow = XCreateWindow(mDisplay, Window(p->window), 0, 0, unsigned(BackingWidth()),
                          unsigned(BackingHeight()), 0, parentAttributes.depth, InputOutput,
                          parentAttributes.visual, CWBackPixmap | CWColormap | CWEventMask, &attributes);
  mWindowDestroyed = false;
  mWindowSurface =
      cairo_xlib_surface_create(mDisplay, mWindow, parentAttributes.visual, BackingWidth(), BackingHeight());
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
  mOpen = false;
  mButtonHeld = false;
  if (mWindowSurface) {
    cairo_surface_destroy(mWindowSurface);
    mWindowSurface = nullptr;
  }
  if (mDisplay) {
    for (unsigned long& cursor : mCursors)
      if (cursor)
        XFreeCursor(mDisplay, cursor), cursor = 0;
    if (mWindow && !mWindowDestroyed)
      XDestroyWindow(mDisplay, mWindow);
    XSync(mDisplay, False);
    UnregisterDisplay(mDisplay);
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
  }
  mWindow = 0;
}

void IGraphicsWin::PlatformResize() {
  EnsureBackingSurface();
  if (mDisplay && mWindow && !mWindowDestroyed) {
    XResizeWindow(mDisplay, mWindow, unsigned(BackingWidth()), unsigned(BackingHeight()));
    cairo_xlib_surface_set_size(mWindowSurface, BackingWidth(), BackingHeight());
    XFlush(mDisplay);
  }
}

void IGraphicsWin::PresentFrame(int x, int y, int width, int height) {
  cairo_surface_t* backing = GetBackingSurface();
  if (!backing)
    return;
  if (mWindowSurface && !mWindowDestroyed) {
    cairo_t* cr = cairo_create(mWindowSurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backing, 0.0, 0.0);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mWindowSurface);
    XFlush(mDisplay);
  } else if (mFrameCallback) {
    mFrameCallback(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(backing)),
                   cairo_image_surface_get_width(backing), cairo_image_surface_get_height(backing),
                   cairo_image_surface_get_stride(backing));
  }
}

void IGraphicsWin::SetMouseCursor(ECursor cursor) {
  if (mDisplay && mWindow && !mWindowDestroyed) {
    XDefineCursor(mDisplay, mWindow, mCursors[cursor == ECursor::SIZENWSE ? 1 : 0]);
    XFlush(mDisplay);
  }
}

IMouseMod IGraphicsWin::ModFromState(unsigned int state, bool left) const {
  return IMouseMod(left, false, (state & ShiftMask) != 0, (state & ControlMask) != 0,
                   (state & Mod1Mask) != 0);
}

void IGraphicsWin::ProcessEvents() {
  if (!mOpen)
    return;
  while (mDisplay && XPending(mDisplay) > 0) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    HandleEvent(&event);
    if (!mOpen)
      return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto period = std::chrono::microseconds(1000000 / std::max(1, FPS()));
  // A frame is due a millisecond early at most; a late host does not get a burst of frames.
  if (now - mLastTick >= period - std::chrono::milliseconds(1)) {
    mLastTick = now;
    OnTimer();
  }
}

void IGraphicsWin::HandleEvent(void* rawEvent) {
  XEvent& event = *static_cast<XEvent*>(rawEvent);
  const float s = GetTotalScale();
  switch (event.type) {
  case Expose:
    SetAreaDirty(IRECT(event.xexpose.x / s, event.xexpose.y / s, (event.xexpose.x + event.xexpose.width) / s,
                       (event.xexpose.y + event.xexpose.height) / s));
    break;
  case DestroyNotify:
    if (event.xdestroywindow.window == mWindow)
      mWindowDestroyed = true;
    break;
  case ButtonPress: {
    const XButtonEvent& b = event.xbutton;
    const float x = b.x / s, y = b.y / s;
    if (b.button == Button4 || b.button == Button5) {
      OnMouseWheel(x, y, ModFromState(b.state, false), b.button == Button4 ? 1.0f : -1.0f);
    } else if (b.button == Button1) {
      const bool dbl = mLastPressTime != 0 && b.time - mLastPressTime < kDoubleClickMs &&
                       std::abs(b.x - mLastPressX) < kDoubleClickPixels &&
                       std::abs(b.y - mLastPressY) < kDoubleClickPixels;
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
    if (event.xbutton.button == Button1 && mButtonHeld) {
      mButtonHeld = false;
      OnMouseUp(event.xbutton.x / s, event.xbutton.y / s, ModFromState(event.xbutton.state, true));
    }
    break;
  case MotionNotify: {
    const XMotionEvent& m = event.xmotion;
    if (mButtonHeld) {
      OnMouseDrag(m.x / s, m.y / s, (m.x - mLastX) / s, (m.y - mLastY) / s, ModFromState(m.state, true));
      mLastX = m.x;
      mLastY = m.y;
    } else {
      OnMouseOver(m.x / s, m.y / s, ModFromState(m.state, false));
    }
    break;
  }
  case LeaveNotify:
    if (!mButtonHeld)
      OnMouseOut();
    break;
  default:
    break;
  }
}

} // namespace iplug::igraphics
