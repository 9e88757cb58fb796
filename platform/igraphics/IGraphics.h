// The editor's graphics object: its window, size and scale, the controls and their mouse handling,
// the value bubble and corner resizer, bitmap and font loading, and the 60-per-second timer. The
// drawing itself is the drawing layer's (IGraphicsNanoVG), the window the platform's (IGraphicsWin).
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"

namespace iplug {
class IEditorDelegate;
}

namespace iplug::igraphics {

class IBubbleControl;
class ICornerResizerControl;
struct IFontData;

class IGraphics {
public:
  IGraphics(IEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.0f);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;
  // Ends every open gesture, then deletes every control, the bubble and the corner resizer.
  virtual ~IGraphics();

  // ---- window --------------------------------------------------------------------------------
  // Opens the editor window inside the host's window (parent); returns the editor's window.
  virtual void* OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;
  virtual bool WindowIsOpen() const { return false; }

  // The editor's size in unscaled units, its drawing scale (the user's zoom), the screen's scale
  // (device pixels per unit at drawing scale 1) and the frame rate.
  virtual int Width() const { return mWidth; }
  virtual int Height() const { return mHeight; }
  virtual float GetDrawScale() const { return mDrawScale; }
  float GetScreenScale() const { return mScreenScale; }
  // Device pixels per unscaled unit.
  float GetTotalScale() const { return mDrawScale * mScreenScale; }
  // The one rounding rule for a size on screen: a size times a scale, to the nearest whole pixel,
  // halves up. The window's size in the host's points, the drawing surface's size in device pixels
  // and the view size reported to the host all follow it, so that none is a pixel off another.
  static int ScaledSize(int size, float scale) { return int(std::lround(float(size) * scale)); }
  // The window's size at the drawing scale, in the host's points.
  int WindowWidth() const { return ScaledSize(mWidth, mDrawScale); }
  int WindowHeight() const { return ScaledSize(mHeight, mDrawScale); }
  int FPS() const { return mFPS; }
  IRECT GetBounds() const { return {0.0f, 0.0f, float(mWidth), float(mHeight)}; }

  // Resizes the editor: the size is kept within the delegate's limits and the scale within
  // 0.5..2.0 so that the scaled size stays within them too. An open window follows and the host
  // is told the new view size.
  virtual void Resize(int width, int height, float scale);
  // The size and scale Resize gives for these, within a delegate's limits (0: none); false when the
  // size or the scale cannot be used and Resize leaves the editor as it is.
  static bool ConstrainSize(const IEditorDelegate& limits, int& width, int& height, float& scale);
  // The screen scale changed (the window moved to another screen): bitmaps are loaded again.
  void SetScreenScale(float scale);

  IEditorDelegate* GetDelegate() const { return mDelegate; }

  // Gives every control bound to the parameter its normalised value, without running any action function.
  virtual void SetControlValuesFromParam(int paramIdx, double normalizedValue);

  // ---- layout --------------------------------------------------------------------------------
  // The module whose embedded resources hold the bitmaps and fonts.
  void SetWinModuleHandle(void* instance) { mWinModuleHandle = instance; }
  void* GetWinModuleHandle() const { return mWinModuleHandle; }

  void AttachCornerResizer(EUIResizerMode sizeMode, bool layoutOnResize, const IColor& color,
                           const IColor& mouseOverColor, const IColor& dragColor, float size);
  // Takes ownership.
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode sizeMode, bool layoutOnResize);
  // A one-frame bitmap at (0, 0), inserted first among the controls so that it is drawn beneath them.
  void AttachBackground(const char* fileName);
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  // Whether the platform reports multi-touch input.
  virtual bool PlatformSupportsMultiTouch() const { return false; }
  void EnableMultiTouch(bool enable) { mEnableMultiTouch = enable; }
  bool MultiTouchEnabled() const { return mEnableMultiTouch; }
  // The value bubble, with white fill, black outline and corner radius 5; it starts hidden.
  void AttachBubbleControl(const IText& text);
  // Takes ownership.
  void AttachBubbleControl(IBubbleControl* bubble);
  // Loads a TrueType font from the module's resources under the font name; false when there is no
  // such resource or it is no font. Fonts are kept in a cache shared by every graphics object.
  bool LoadFont(const char* fontID, const char* fileNameOrResID);
  // Loads a bitmap asked for by its plain name ("GAIN.png"): found among the module's resources
  // under the type named by the upper-cased extension ("PNG") and the name "%s@%dx%s" built for a
  // scale ("GAIN@2x.png"), compared without regard to case. The target scale (0: the screen's,
  // rounded up) is tried first, then smaller scales, then larger ones. Its unscaled size is its
  // pixel size divided by the scale it was found at, truncated. Decoded images are kept in a cache
  // shared by every graphics object. A name that is not found gives an empty bitmap.
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false,
                     int targetScale = 0);
  // Takes ownership of the control and returns it.
  IControl* AttachControl(IControl* control, int ctrlTag = kNoTag, const char* group = "");

  // Shows the value bubble for the calling control, its arrow pointing at (x, y), on the side the
  // direction gives, its content box at least minimumContentBounds' width and height. With
  // multi-touch on, only a control held by exactly one pointer gets the bubble.
  void ShowBubbleControl(IControl* caller, float x, float y, const char* str,
                         EDirection dir = EDirection::Horizontal, IRECT minimumContentBounds = IRECT());

  int NControls() const { return int(mControls.size()); }
  IControl* GetControl(int index) const;
  IBubbleControl* GetBubbleControl() const { return mBubble.get(); }
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  EUIResizerMode GetResizerMode() const { return mResizerMode; }

  // ---- mouse, in unscaled units ---------------------------------------------------------------
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // dX and dY: the movement since the last event of this pointer.
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // d: wheel notches, positive away from the user.
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  // The pointer moved without a button held; ignored while mouse-over tracking is off.
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  // The control that a press would reach: the corner resizer first, then the controls from the
  // top; hidden controls and the bubble take no mouse.
  IControl* GetMouseControl(float x, float y) const;
  IControl* GetCapturedControl(int touchID = 0) const;
  virtual void SetMouseCursor(ECursor cursor) { (void)cursor; }

  // ---- gestures ---------------------------------------------------------------------------------
  // A control began or ended a gesture on its parameter; the graphics object keeps them in order.
  void GestureBegan(IControl* control);
  void GestureEnded(IControl* control);
  // Lets go of every pointer and ends every open gesture, in the order they began, so that the host
  // hears an end for every begin. The window closing and the graphics object going call it.
  void EndAllGestures();

  // ---- timer and drawing -----------------------------------------------------------------------
  // One frame: runs the idle function (the editor's owner hands the host's queued values to the
  // controls there, and a size that a restore asked for), the bubble's fades, and redraws what
  // changed. The platform calls it FPS() times a second.
  void OnTimer();
  void SetIdleFunc(std::function<void()> idle) { mIdleFunc = std::move(idle); }
  void SetControlDirty(IControl* control);
  void SetAreaDirty(const IRECT& area);
  void SetAllControlsDirty();
  // The area waiting to be redrawn; false when nothing changed.
  bool IsDirty(IRECT& area) const;
  // Redraws the whole editor at once.
  void DrawAll();

  // Drawing operations, in unscaled units; valid while a frame is drawn. The drawing layer
  // implements them; a graphics object without one draws nothing.
  // frame: 1 for the first (topmost) frame.
  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame) {
    (void)bitmap, (void)dest, (void)frame;
  }
  virtual void FillRect(const IColor& color, const IRECT& bounds) { (void)color, (void)bounds; }
  virtual void PathClear() {}
  virtual void PathMoveTo(float x, float y) { (void)x, (void)y; }
  virtual void PathLineTo(float x, float y) { (void)x, (void)y; }
  // Angles in degrees, clockwise from 3 o'clock.
  virtual void PathArc(float cx, float cy, float r, float fromDegrees, float toDegrees) {
    (void)cx, (void)cy, (void)r, (void)fromDegrees, (void)toDegrees;
  }
  virtual void PathClose() {}
  // Fill and stroke keep the path, so that one may follow the other.
  virtual void PathFill(const IColor& color) { (void)color; }
  virtual void PathStroke(const IColor& color, float thickness) { (void)color, (void)thickness; }
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds) {
    (void)text, (void)str, (void)bounds;
  }
  // The width and height the text takes, in unscaled units.
  virtual void MeasureText(const IText& text, const char* str, float& width, float& height) const {
    (void)str;
    width = 0.0f;
    height = text.mSize;
  }
  // Everything drawn between the two is composited at the given opacity.
  virtual void BeginGroup() {}
  virtual void EndGroup(float opacity) { (void)opacity; }

  // The font of a name from the shared cache, or null.
  std::shared_ptr<const IFontData> GetFont(const std::string& fontID) const;

protected:
  // A graphics object of no delegate and no size, for stand-ins that override the window and size.
  IGraphics();

  // Decodes an image (PNG) found at the given scale into the drawing layer's form; null on failure.
  virtual std::shared_ptr<APIBitmap> DecodeBitmap(const unsigned char* data, int size, int scale) {
    (void)data, (void)size, (void)scale;
    return nullptr;
  }
  // The drawing layer's frame around Draw: set up clipping to the area, then present it.
  virtual void BeginFrame(const IRECT& area) { (void)area; }
  virtual void EndFrame(const IRECT& area) { (void)area; }
  // The size or scale changed: the platform resizes its window and backing store.
  virtual void PlatformResize() {}

  void Draw(const IRECT& area);

private:
  void ReleaseCapture(int touchID, float x, float y, const IMouseMod& mod);
  // Gives the pointer to the control under it, releasing what it held; null over no control.
  IControl* CapturePointer(float x, float y, const IMouseMod& mod);

  IEditorDelegate* mDelegate = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  int mFPS = 60;
  float mDrawScale = 1.0f;
  float mScreenScale = 1.0f;
  void* mWinModuleHandle = nullptr;
  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<IBubbleControl> mBubble;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;
  bool mEnableMouseOver = false;
  bool mEnableMultiTouch = false;
  std::map<int, IControl*> mCaptured;   // touch id -> the control that took its press
  std::vector<IControl*> mOpenGestures; // the controls whose gesture is open, the oldest first
  IControl* mMouseOver = nullptr;
  IRECT mDirtyArea;
  bool mDirty = true;
  std::function<void()> mIdleFunc;
};

} // namespace iplug::igraphics

#include "IBubbleControl.h"
#include "IControl.h"
#include "ICornerResizerControl.h"
