// The graphics layer's small value types: colours, rectangles, text styles, mouse state, bitmaps.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace iplug::igraphics {

class IControl;

// A control's action function: runs on the editor's thread after each value change the user makes.
using IActionFunction = std::function<void(IControl*)>;

constexpr int kNoTag = -1;
constexpr int kNoValIdx = -1;

enum class EDirection { Vertical = 0, Horizontal = 1 };
enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };
enum class EUIResizerMode { Scale, Size };
enum class ECursor { ARROW, SIZENWSE };

// Alpha, red, green, blue, 8 bits each (255 opaque).
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;
  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor&) const = default;
};

constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
constexpr IColor COLOR_BLACK(255, 0, 0, 0);
constexpr IColor COLOR_WHITE(255, 255, 255, 255);

// Left, top, right, bottom in the editor's unscaled units.
struct IRECT {
  float L = 0.0f, T = 0.0f, R = 0.0f, B = 0.0f;
  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  bool operator==(const IRECT&) const = default;
  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  bool Empty() const { return W() <= 0.0f || H() <= 0.0f; }
  // Right and bottom edges are outside, so that neighbouring controls never share a point.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& r) const { return L < r.R && r.L < R && T < r.B && r.T < B; }
  IRECT Union(const IRECT& r) const {
    if (Empty())
      return r;
    if (r.Empty())
      return *this;
    return {std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B)};
  }
  IRECT GetPadded(float pad) const { return {L - pad, T - pad, R + pad, B + pad}; }
  IRECT GetTranslated(float x, float y) const { return {L + x, T + y, R + x, B + y}; }
  // The smallest rectangle of whole device pixels that covers this one at the given scale.
  IRECT GetPixelAligned(float scale) const {
    return {std::floor(L * scale) / scale, std::floor(T * scale) / scale, std::ceil(R * scale) / scale,
            std::ceil(B * scale) / scale};
  }
  static IRECT MakeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
};

// A text style. The default style is the framework's: Roboto-Regular 14, black, centred, with the
// text-entry colours white (background) and black (text).
struct IText {
  float mSize = 14.0f;
  IColor mFGColor = COLOR_BLACK;
  std::string mFont = "Roboto-Regular";
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.0f;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float size, const IColor& color = COLOR_BLACK, const char* font = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.0f,
        const IColor& textEntryBG = COLOR_WHITE, const IColor& textEntryFG = COLOR_BLACK)
      : mSize(size), mFGColor(color), mFont(font ? font : "Roboto-Regular"), mAlign(align), mVAlign(valign),
        mAngle(angle), mTextEntryBGColor(textEntryBG), mTextEntryFGColor(textEntryFG) {}
};

// Mouse buttons and keyboard modifiers of a mouse event; touchID tells pointers apart.
struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;
  int touchID = 0;
  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false, int touch = 0)
      : L(l), R(r), S(s), C(c), A(a), touchID(touch) {}
};

// A decoded image in the drawing layer's own form, shared by every bitmap handle that shows it.
class APIBitmap {
public:
  virtual ~APIBitmap() = default;
  int PixelWidth() const { return mWidth; }
  int PixelHeight() const { return mHeight; }
  // Pixels per unscaled unit: 2 for an @2x resource.
  int GetScale() const { return mScale; }

protected:
  APIBitmap(int width, int height, int scale) : mWidth(width), mHeight(height), mScale(scale) {}

private:
  int mWidth, mHeight, mScale;
};

// A bitmap handle: the image, its size in unscaled units (the pixel size divided by the image's
// scale, truncated), its frame count and layout, and the name it was asked for. An empty handle
// (no image, 0 x 0, 0 frames) stands for a name that was not found.
class IBitmap {
public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<APIBitmap> image, int nFrames, bool framesAreHorizontal, const std::string& name)
      : mImage(std::move(image)), mN(nFrames), mFramesAreHorizontal(framesAreHorizontal), mName(name) {
    if (mImage) {
      mW = mImage->PixelWidth() / mImage->GetScale();
      mH = mImage->PixelHeight() / mImage->GetScale();
    }
  }

  APIBitmap* GetAPIBitmap() const { return mImage.get(); }
  bool IsValid() const { return mImage != nullptr && mN > 0; }
  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  const std::string& GetName() const { return mName; }
  // The unscaled size of one frame, truncated.
  int FW() const { return mN > 0 ? (mFramesAreHorizontal ? mW / mN : mW) : 0; }
  int FH() const { return mN > 0 ? (mFramesAreHorizontal ? mH : mH / mN) : 0; }

private:
  std::shared_ptr<APIBitmap> mImage;
  int mW = 0, mH = 0, mN = 0;
  bool mFramesAreHorizontal = false;
  std::string mName;
};

} // namespace iplug::igraphics
