/*
 * Runs the editor's graphics object: it keeps size and scale within the delegate's limits, owns
 * and lays out the controls, loads bitmaps and fonts from the module's resources, routes pointer
 * input to controls and tracks their gestures, and draws the area that changed. The platform calls
 * OnTimer once per frame, which runs the idle function, animates the bubble and draws the
 * accumulated dirty rectangle. Mouse events find a control by hit testing or through the per-touch
 * capture map, and gestures are kept in the order they began. Decoded bitmaps and fonts sit in one
 * mutex-guarded cache shared by every graphics object, counted by the constructors and emptied by
 * the last destructor.
 */
#include "IGraphics.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "IGEditorDelegate.h"
#include "IGraphicsFont.h"
#include "IPlugEditorDelegate.h"
#include "WinResources.h"

namespace iplug::igraphics {

namespace {

// The drawing scale's own range, which ConstrainSize narrows further so that the scaled size stays
// inside the delegate's limits.
constexpr float kMinDrawScale = 0.5f;
constexpr float kMaxDrawScale = 2.0f;
// The highest "@Nx" bitmap scale that LoadBitmap searches for.
constexpr int kMaxBitmapScale = 4;

// The caches shared by every graphics object of the process, emptied when the last one goes.
struct SharedCaches {
  // Guards users and both maps; every access below locks it.
  std::mutex mutex;
  int users = 0;
  std::map<std::string, std::shared_ptr<APIBitmap>> bitmaps; // key: resource name and scale
  std::map<std::string, std::shared_ptr<const IFontData>> fonts;
};

SharedCaches& Caches() {
  // A function-local static is initialised once, without data races, on first use, and lives until
  // the process ends.
  static SharedCaches caches;
  return caches;
}

// The cast to unsigned char keeps std::toupper defined for chars with the high bit set.
std::string Upper(std::string s) {
  for (char& c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "GAIN.png" -> base "GAIN", extension ".png".
void SplitExtension(const std::string& name, std::string& base, std::string& ext) {
  // The last dot splits the name, so "a.b.png" gives "a.b" and ".png". The extension keeps its
  // dot, and a name with no dot has an empty one.
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) {
    base = name;
    ext.clear();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot);
  }
}

} // namespace

IGraphics::IGraphics(IEditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(&delegate), mWidth(width), mHeight(height), mFPS(fps), mDrawScale(scale) {
  SharedCaches& caches = Caches();
  std::lock_guard<std::mutex> lock(caches.mutex);
  ++caches.users;
}

IGraphics::IGraphics() {
  SharedCaches& caches = Caches();
  std::lock_guard<std::mutex> lock(caches.mutex);
  ++caches.users;
}

IGraphics::~IGraphics() {
  EndAllGestures();
  // Controls first: their bitmaps hold images of the cache.
  mMouseOver = nullptr;
  mControls.clear();
  mBubble.reset();
  mCornerResizer.reset();
  SharedCaches& caches = Caches();
  std::lock_guard<std::mutex> lock(caches.mutex);
  // Only the last graphics object to go empties the caches. An image still held through a
  // shared_ptr outlives its cache entry.
  if (--caches.users == 0) {
    caches.bitmaps.clear();
    caches.fonts.clear();
  }
}

// Worked example with limits width 300..600, height 200..400 and a request of 800x300 at 1.5:
// width becomes 600, lo = max(0.5, 300/600, 200/300) = 0.667, hi = min(2, 600/600, 400/300) = 1.0,
// so scale is clamped to 1.0.
bool IGraphics::ConstrainSize(const IEditorDelegate& d, int& width, int& height, float& scale) {
  // Limits of 0 mean none.
  auto limit = [](int value, int lo, int hi) {
    if (lo > 0)
      value = std::max(value, lo);
    if (hi > 0)
      value = std::min(value, hi);
    return value;
  };
  width = limit(width, d.GetMinWidth(), d.GetMaxWidth());
  height = limit(height, d.GetMinHeight(), d.GetMaxHeight());
  // The negated comparison rejects NaN as well as zero and negative scales. Width and height can
  // only stay non-positive when no minimum is set.
  if (width <= 0 || height <= 0 || !(scale > 0.0f))
    return false;

  // The scaled size stays within the limits too.
  float lo = kMinDrawScale;
  float hi = kMaxDrawScale;
  if (d.GetMinWidth() > 0)
    lo = std::max(lo, float(d.GetMinWidth()) / float(width));
  if (d.GetMinHeight() > 0)
    lo = std::max(lo, float(d.GetMinHeight()) / float(height));
  if (d.GetMaxWidth() > 0)
    hi = std::min(hi, float(d.GetMaxWidth()) / float(width));
  if (d.GetMaxHeight() > 0)
    hi = std::min(hi, float(d.GetMaxHeight()) / float(height));
  // Rounding can leave a range a hair too narrow for its ends; the scale limits decide then.
  if (lo > hi)
    lo = hi = std::clamp(scale, kMinDrawScale, kMaxDrawScale);
  scale = std::clamp(scale, lo, hi);
  return true;
}

void IGraphics::Resize(int width, int height, float scale) {
  // A graphics object made without a delegate is constrained against a default delegate instead of
  // through a null pointer.
  static const IEditorDelegate kNoLimits(0);
  if (!ConstrainSize(mDelegate ? *mDelegate : kNoLimits, width, height, scale))
    return;
  // A request that constrains to the current size, height and scale returns here, so nothing is
  // re-laid out, redrawn or reported to the host.
  if (width == mWidth && height == mHeight && scale == mDrawScale)
    return;
  const bool sizeChanged = width != mWidth || height != mHeight;
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;

  if (mCornerResizer)
    mCornerResizer->OnResize();
  for (auto& control : mControls)
    control->OnResize();
  // The layout function runs again only when the unscaled size changed; a change of scale alone
  // leaves the controls where they are.
  if (sizeChanged && mLayoutOnResize) {
    if (auto* igDelegate = dynamic_cast<IGEditorDelegate*>(mDelegate); igDelegate && igDelegate->mLayoutFunc)
      igDelegate->mLayoutFunc(this);
  }
  PlatformResize();
  SetAllControlsDirty();
  // The host hears the size only while the window is open, in points rounded by ScaledSize.
  if (WindowIsOpen() && mDelegate)
    mDelegate->EditorResizeFromUI(WindowWidth(), WindowHeight());
}

void IGraphics::SetScreenScale(float scale) {
  // Rejects NaN, zero and negative scales, and does nothing for an unchanged scale.
  if (!(scale > 0.0f) || scale == mScreenScale)
    return;
  mScreenScale = scale;
  for (auto& control : mControls)
    control->OnRescale();
  PlatformResize();
  SetAllControlsDirty();
}

void IGraphics::SetControlValuesFromParam(int paramIdx, double normalizedValue) {
  // Every value slot of every control is checked, so a control with several slots bound to the
  // same parameter gets each one set.
  for (auto& control : mControls)
    for (int v = 0; v < control->NVals(); ++v)
      if (control->GetParamIdx(v) == paramIdx)
        control->SetValueFromDelegate(normalizedValue, v);
}

// ---- layout ----------------------------------------------------------------------------------

void IGraphics::AttachCornerResizer(EUIResizerMode sizeMode, bool layoutOnResize, const IColor& color,
                                    const IColor& mouseOverColor, const IColor& dragColor, float size) {
  AttachCornerResizer(new ICornerResizerControl(GetBounds(), size, color, mouseOverColor, dragColor),
                      sizeMode, layoutOnResize);
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode sizeMode,
                                    bool layoutOnResize) {
  std::unique_ptr<ICornerResizerControl> owned(control);
  mResizerMode = sizeMode;
  mLayoutOnResize = layoutOnResize;
  // The pointer would dangle once the old resizer is replaced.
  if (mMouseOver == mCornerResizer.get())
    mMouseOver = nullptr;
  mCornerResizer = std::move(owned);
  mCornerResizer->SetGraphics(this, kNoTag, "");
  mCornerResizer->SetDirty(false);
}

void IGraphics::AttachBackground(const char* fileName) {
  // Loaded as one frame at the screen-derived scale. Inserting it at the front draws it first, and
  // hit testing, which runs from the back, reaches it last.
  const IBitmap bitmap = LoadBitmap(fileName, 1, false);
  auto control = std::make_unique<IBitmapControl>(0.0f, 0.0f, bitmap);
  control->SetGraphics(this, kNoTag, "");
  mControls.insert(mControls.begin(), std::move(control));
  SetAllControlsDirty();
}

void IGraphics::AttachBubbleControl(const IText& text) {
  AttachBubbleControl(new IBubbleControl(text, COLOR_WHITE, COLOR_BLACK, 5.0f));
}

void IGraphics::AttachBubbleControl(IBubbleControl* bubble) {
  std::unique_ptr<IBubbleControl> owned(bubble);
  mBubble = std::move(owned);
  mBubble->SetGraphics(this, kNoTag, "");
}

IControl* IGraphics::AttachControl(IControl* control, int ctrlTag, const char* group) {
  std::unique_ptr<IControl> owned(control);
  // A null control returns null and attaches nothing.
  if (!owned)
    return nullptr;
  owned->SetGraphics(this, ctrlTag, group);
  mControls.push_back(std::move(owned));
  // The raw pointer stays valid after the move because the vector now owns the same object.
  control->SetDirty(false);
  return control;
}

IControl* IGraphics::GetControl(int index) const {
  return index >= 0 && index < NControls() ? mControls[size_t(index)].get() : nullptr;
}

// ---- resources -------------------------------------------------------------------------------

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrResID) {
  // An ID that is already cached returns true without looking at the file name, so the first font
  // loaded under an ID is kept.
  if (!fontID || !fileNameOrResID)
    return false;
  SharedCaches& caches = Caches();
  {
    std::lock_guard<std::mutex> lock(caches.mutex);
    if (caches.fonts.count(fontID))
      return true;
  }
  std::string base, ext;
  SplitExtension(fileNameOrResID, base, ext);
  // The resource type is the extension upper-cased without its dot: "Roboto.ttf" gives "TTF".
  const std::string type = Upper(ext.empty() ? std::string() : ext.substr(1));
  HRSRC resource = FindResource(mWinModuleHandle, fileNameOrResID, type.c_str());
  if (!resource)
    return false;
  const auto* bytes =
      static_cast<const unsigned char*>(LockResource(LoadResource(mWinModuleHandle, resource)));
  auto font = IFontData::Create(bytes, SizeofResource(mWinModuleHandle, resource));
  if (!font)
    return false;
  // The lock is not held while the resource loads. If two threads load the same ID, emplace keeps
  // the entry that was inserted first.
  std::lock_guard<std::mutex> lock(caches.mutex);
  caches.fonts.emplace(fontID, std::move(font));
  return true;
}

std::shared_ptr<const IFontData> IGraphics::GetFont(const std::string& fontID) const {
  SharedCaches& caches = Caches();
  std::lock_guard<std::mutex> lock(caches.mutex);
  auto it = caches.fonts.find(fontID);
  return it == caches.fonts.end() ? nullptr : it->second;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale) {
  if (!name)
    return IBitmap();
  if (targetScale <= 0)
    targetScale = std::clamp(int(std::ceil(mScreenScale - 1e-4f)), 1, kMaxBitmapScale);

  std::string base, ext;
  SplitExtension(name, base, ext);
  const std::string type = Upper(ext.empty() ? std::string() : ext.substr(1));

  // Search order, for example with a target of 2: scales 2, 1, 3, 4.
  std::vector<int> scales;
  for (int s = targetScale; s >= 1; --s)
    scales.push_back(s);
  for (int s = targetScale + 1; s <= kMaxBitmapScale; ++s)
    scales.push_back(s);

  for (int scale : scales) {
    std::vector<std::string> candidates;
    if (scale == 1)
      candidates.push_back(name);
    char scaled[512];
    // Names that do not fit in 511 characters are truncated by snprintf.
    std::snprintf(scaled, sizeof(scaled), "%s@%dx%s", base.c_str(), scale, ext.c_str());
    candidates.push_back(scaled);

    for (const std::string& candidate : candidates) {
      HRSRC resource = FindResource(mWinModuleHandle, candidate.c_str(), type.c_str());
      if (!resource)
        continue;
      const std::string key = Upper(candidate) + "#" + std::to_string(scale);
      SharedCaches& caches = Caches();
      {
        std::lock_guard<std::mutex> lock(caches.mutex);
        auto it = caches.bitmaps.find(key);
        if (it != caches.bitmaps.end())
          return IBitmap(it->second, nStates, framesAreHorizontal, name);
      }
      const auto* bytes =
          static_cast<const unsigned char*>(LockResource(LoadResource(mWinModuleHandle, resource)));
      std::shared_ptr<APIBitmap> image =
          DecodeBitmap(bytes, int(SizeofResource(mWinModuleHandle, resource)), scale);
      if (!image)
        return IBitmap();
      std::lock_guard<std::mutex> lock(caches.mutex);
      // If another thread inserted the same key meanwhile, emplace keeps that image, and this
      // caller returns it too.
      auto [it, inserted] = caches.bitmaps.emplace(key, image);
      return IBitmap(it->second, nStates, framesAreHorizontal, name);
    }
  }
  return IBitmap();
}

// ---- bubble ----------------------------------------------------------------------------------

void IGraphics::ShowBubbleControl(IControl* caller, float x, float y, const char* str, EDirection dir,
                                  IRECT minimumContentBounds) {
  if (!mBubble || !caller || !str)
    return;
  // Returns when the caller is held by no pointer or by two or more.
  if (mEnableMultiTouch && caller->GetNumTouches() != 1)
    return;
  mBubble->ShowBubble(caller, x, y, str, dir, minimumContentBounds);
}

// ---- mouse -----------------------------------------------------------------------------------

IControl* IGraphics::GetMouseControl(float x, float y) const {
  // The corner resizer is tested above every control.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  // Controls are tested from the last attached to the first, which matches draw order: the topmost
  // drawn wins.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    IControl* control = it->get();
    if (control->IsHidden())
      continue;
    if (control->IsHit(x, y))
      return control;
  }
  return nullptr;
}

IControl* IGraphics::GetCapturedControl(int touchID) const {
  auto it = mCaptured.find(touchID);
  return it == mCaptured.end() ? nullptr : it->second;
}

IControl* IGraphics::CapturePointer(float x, float y, const IMouseMod& mod) {
  // Without multi-touch every pointer is the one mouse.
  const int touch = mEnableMultiTouch ? mod.touchID : 0;
  // A second press on a touch that still holds a control first sends that control OnMouseUp.
  if (GetCapturedControl(touch))
    ReleaseCapture(touch, x, y, mod);
  IControl* control = GetMouseControl(x, y);
  if (!control)
    return nullptr;
  // Without multi-touch every press uses key 0, so there is at most one capture at a time.
  mCaptured[touch] = control;
  control->AddHeldPointer(touch);
  return control;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (IControl* control = CapturePointer(x, y, mod))
    control->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  if (IControl* control = CapturePointer(x, y, mod))
    control->OnMouseDblClick(x, y, mod);
}

void IGraphics::ReleaseCapture(int touchID, float x, float y, const IMouseMod& mod) {
  IControl* control = GetCapturedControl(touchID);
  // The entry is erased before OnMouseUp, so the control sees the pointer as already released.
  mCaptured.erase(touchID);
  if (!control)
    return;
  control->OnMouseUp(x, y, mod);
  control->RemoveHeldPointer(touchID);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  ReleaseCapture(mEnableMultiTouch ? mod.touchID : 0, x, y, mod);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  if (IControl* control = GetCapturedControl(mEnableMultiTouch ? mod.touchID : 0))
    control->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
  if (IControl* control = GetMouseControl(x, y))
    control->OnMouseWheel(x, y, mod, d);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod) {
  if (!mEnableMouseOver)
    return;
  IControl* control = GetMouseControl(x, y);
  // The old control gets OnMouseOut before the new one gets its first OnMouseOver.
  if (control != mMouseOver) {
    if (mMouseOver)
      mMouseOver->OnMouseOut();
    mMouseOver = control;
  }
  if (control)
    control->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut() {
  if (mMouseOver)
    mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
}

// ---- gestures --------------------------------------------------------------------------------

void IGraphics::GestureBegan(IControl* control) {
  // Duplicates are kept here; GestureEnded removes every entry of the control.
  mOpenGestures.push_back(control);
}

void IGraphics::GestureEnded(IControl* control) {
  mOpenGestures.erase(std::remove(mOpenGestures.begin(), mOpenGestures.end(), control), mOpenGestures.end());
}

void IGraphics::EndAllGestures() {
  // Captured pointers are released without OnMouseUp.
  for (auto& [touch, control] : mCaptured)
    control->RemoveHeldPointer(touch);
  mCaptured.clear();
  while (!mOpenGestures.empty())
    mOpenGestures.front()->EndGesture(); // which takes it off the list
}

// ---- timer and drawing -----------------------------------------------------------------------

void IGraphics::SetControlDirty(IControl* control) {
  if (control)
    SetAreaDirty(control->GetRECT());
}

void IGraphics::SetAreaDirty(const IRECT& area) {
  // Clips to the unscaled bounds: (-10, 5, 50, 900) on a 400x300 editor gives (0, 5, 50, 300).
  const IRECT clipped(std::max(area.L, 0.0f), std::max(area.T, 0.0f), std::min(area.R, float(mWidth)),
                      std::min(area.B, float(mHeight)));
  if (clipped.Empty())
    return;
  // Areas accumulate as one bounding rectangle until the next frame draws it.
  mDirtyArea = mDirty ? mDirtyArea.Union(clipped) : clipped;
  mDirty = true;
}

void IGraphics::SetAllControlsDirty() {
  mDirtyArea = GetBounds();
  mDirty = true;
}

bool IGraphics::IsDirty(IRECT& area) const {
  if (!mDirty)
    return false;
  area = mDirtyArea;
  return true;
}

void IGraphics::OnTimer() {
  if (mIdleFunc) {
    // The idle function may resize the editor, and the host may close the view from inside the size
    // request: a window closed meanwhile is not drawn.
    const bool wasOpen = WindowIsOpen();
    mIdleFunc();
    if (wasOpen && !WindowIsOpen())
      return;
  }
  if (mBubble)
    mBubble->Animate();
  IRECT area;
  if (IsDirty(area)) {
    // Cleared before Draw, so a control that marks itself dirty while drawing is redrawn on the
    // next frame.
    mDirty = false;
    mDirtyArea = IRECT();
    Draw(area);
  }
}

void IGraphics::DrawAll() {
  mDirty = false;
  mDirtyArea = IRECT();
  Draw(GetBounds());
}

void IGraphics::Draw(const IRECT& area) {
  BeginFrame(area);
  for (auto& control : mControls) {
    if (!control->IsHidden() && control->GetRECT().Intersects(area))
      control->Draw(*this);
    // Every control's dirty flag is cleared, including hidden ones and ones outside the area.
    control->ClearDirty();
  }
  // The resizer, then the bubble, are drawn over all controls in that order.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->GetRECT().Intersects(area))
    mCornerResizer->Draw(*this);
  if (mBubble && mBubble->IsVisible() && mBubble->GetRECT().Intersects(area))
    mBubble->Draw(*this);
  EndFrame(area);
}

} // namespace iplug::igraphics
