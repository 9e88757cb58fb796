/*
 * Draws the editor into one premultiplied ARGB32 Cairo image surface that matches the window in
 * device pixels and is recreated only when that size changes. Each frame, BeginFrame makes a fresh
 * Cairo context, clips and clears it to the dirty area, and scales it to unscaled units. The
 * drawing calls use that context and do nothing while no frame is open. EndFrame drops the context
 * and hands the clamped device-pixel rectangle to PresentFrame. Bitmaps are decoded by stb_image
 * into Cairo surfaces. Text is rasterized glyph by glyph with stb_truetype from the font
 * registered under the style's name, or drawn with Cairo's sans-serif face when there is none.
 */
#include "IGraphicsNanoVG.h"

#include <cairo.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "IGraphicsFont.h"

namespace iplug::igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Owns the surface it is given and destroys it with itself; its pixel size is read from that
// surface.
class CairoBitmap : public APIBitmap {
public:
  CairoBitmap(cairo_surface_t* surface, int scale)
      : APIBitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), scale),
        mSurface(surface) {}
  ~CairoBitmap() override { cairo_surface_destroy(mSurface); }
  cairo_surface_t* Surface() const { return mSurface; }

private:
  cairo_surface_t* mSurface;
};

void SetColor(cairo_t* cr, const IColor& c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

// The next code point of a UTF-8 text; malformed bytes are taken one by one as Latin-1.
uint32_t NextCodepoint(const unsigned char*& p) {
  const uint32_t c = *p++;
  // Reads n continuation bytes; on the first byte not of the form 10xxxxxx it leaves p just after
  // the lead byte and returns the lead byte, so a NUL terminator also stops it. Example: E2 82 AC
  // gives ((0x2 << 6 | 0x02) << 6) | 0x2C = 0x20AC.
  auto continuation = [&](int n, uint32_t value) {
    for (int i = 0; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return c;
      value = (value << 6) | (p[i] & 0x3F);
    }
    p += n;
    return value;
  };
  if (c < 0x80)
    return c;
  if ((c & 0xE0) == 0xC0)
    return continuation(1, c & 0x1F);
  if ((c & 0xF0) == 0xE0)
    return continuation(2, c & 0x0F);
  if ((c & 0xF8) == 0xF0)
    return continuation(3, c & 0x07);
  // A stray continuation byte or an invalid lead byte comes back as its own value.
  return c;
}

std::vector<uint32_t> Decode(const char* str) {
  std::vector<uint32_t> codepoints;
  // A null string yields an empty list.
  for (auto p = reinterpret_cast<const unsigned char*>(str); p && *p;)
    codepoints.push_back(NextCodepoint(p));
  return codepoints;
}

// The advance of a text in font units, kerning included.
float AdvanceInFontUnits(const IFontData& font, const std::vector<uint32_t>& text) {
  float width = 0.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&font.info, int(text[i]), &advance, &lsb);
    width += float(advance);
    // Kerning is added only between neighbours, so a one-character text gets none.
    if (i + 1 < text.size())
      width += float(stbtt_GetCodepointKernAdvance(&font.info, int(text[i]), int(text[i + 1])));
  }
  return width;
}

// Uses the top of the 'H' glyph's box above the baseline; a font without a usable 'H' falls back
// to 70% of the ascent.
float CapHeightInFontUnits(const IFontData& font) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stbtt_GetCodepointBox(&font.info, 'H', &x0, &y0, &x1, &y1) && y1 > 0)
    return float(y1);
  return 0.7f * font.ascent;
}

} // namespace

IGraphicsNanoVG::IGraphicsNanoVG(IEditorDelegate& delegate, int width, int height, int fps, float scale)
    : IGraphics(delegate, width, height, fps, scale) {}

IGraphicsNanoVG::~IGraphicsNanoVG() {
  // The context refers to the surface, so it is destroyed first.
  if (mContext)
    cairo_destroy(mContext);
  if (mSurface)
    cairo_surface_destroy(mSurface);
}

// The host's window in device pixels: its size in points times the screen's scale, by the same rule.
int IGraphicsNanoVG::BackingWidth() const {
  return ScaledSize(WindowWidth(), GetScreenScale());
}

int IGraphicsNanoVG::BackingHeight() const {
  return ScaledSize(WindowHeight(), GetScreenScale());
}

void IGraphicsNanoVG::EnsureBackingSurface() {
  // At least 1 x 1, so a zero-sized window still gets a valid surface.
  const int w = std::max(1, BackingWidth());
  const int h = std::max(1, BackingHeight());
  if (mSurface && cairo_image_surface_get_width(mSurface) == w &&
      cairo_image_surface_get_height(mSurface) == h)
    return;
  // A new surface starts blank, so every control is marked for redraw.
  if (mSurface)
    cairo_surface_destroy(mSurface);
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  SetAllControlsDirty();
}

IColor IGraphicsNanoVG::GetPixel(int x, int y) const {
  if (!mSurface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(mSurface) ||
      y >= cairo_image_surface_get_height(mSurface))
    return COLOR_TRANSPARENT;
  // Flushing makes Cairo's pending drawing visible in the raw data before it is read.
  cairo_surface_flush(mSurface);
  const unsigned char* row =
      cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
  uint32_t pixel;
  std::memcpy(&pixel, row + 4 * x, 4);
  const int a = int(pixel >> 24);
  // Undoes premultiplication with rounding: a stored 100 at alpha 128 gives 100 * 255 / 128 =
  // 199.2, so 199. Fully transparent pixels come back as 0, 0, 0.
  auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0 : int(std::lround(double(c & 255) * 255.0 / a)); };
  return IColor(a, unpremultiply(pixel >> 16), unpremultiply(pixel >> 8), unpremultiply(pixel));
}

std::shared_ptr<APIBitmap> IGraphicsNanoVG::DecodeBitmap(const unsigned char* data, int size, int scale) {
  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels makes stb_image expand any source to RGBA, whatever channels reports.
  unsigned char* rgba = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
  if (!rgba)
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    stbi_image_free(rgba);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Straight RGBA bytes to Cairo's premultiplied native-endian ARGB words.
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = rgba + size_t(y) * size_t(w) * 4;
    auto* out = reinterpret_cast<uint32_t*>(dst + y * stride);
    for (int x = 0; x < w; ++x, src += 4) {
      const uint32_t a = src[3];
      // Premultiplies with rounding: red 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = (a << 24) | (pm(src[0]) << 16) | (pm(src[1]) << 8) | pm(src[2]);
    }
  }
  // Tells Cairo its data was written directly, just as the flush before made it ready for writing.
  cairo_surface_mark_dirty(surface);
  stbi_image_free(rgba);
  // A scale below 1 is taken as 1, so dividing the bitmap's size by its scale stays defined.
  return std::make_shared<CairoBitmap>(surface, std::max(1, scale));
}

void IGraphicsNanoVG::BeginFrame(const IRECT& area) {
  EnsureBackingSurface();
  // A context left over from an unfinished frame is dropped, so each frame starts with a fresh
  // state and no path.
  if (mContext)
    cairo_destroy(mContext);
  mContext = cairo_create(mSurface);
  const double s = GetTotalScale();
  // Clip to whole device pixels around the area, and clear them.
  const double x0 = std::floor(area.L * s), y0 = std::floor(area.T * s);
  const double x1 = std::ceil(area.R * s), y1 = std::ceil(area.B * s);
  cairo_rectangle(mContext, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(mContext);
  // CLEAR makes the clipped pixels fully transparent; OVER is restored for normal drawing.
  cairo_set_operator(mContext, CAIRO_OPERATOR_CLEAR);
  cairo_paint(mContext);
  cairo_set_operator(mContext, CAIRO_OPERATOR_OVER);
  // Scaling comes after the clip and clear, which work in device pixels; from here on the drawing
  // calls work in unscaled units.
  cairo_scale(mContext, s, s);
}

void IGraphicsNanoVG::EndFrame(const IRECT& area) {
  // The context is destroyed before the flush so all drawing has reached the surface. Until the
  // next BeginFrame, the drawing calls see a null context and do nothing.
  cairo_destroy(mContext);
  mContext = nullptr;
  cairo_surface_flush(mSurface);
  const double s = GetTotalScale();
  // Uses the same pixel rounding as BeginFrame, further clamped to the backing size; an empty
  // result presents nothing.
  const int x0 = std::max(0, int(std::floor(area.L * s)));
  const int y0 = std::max(0, int(std::floor(area.T * s)));
  const int x1 = std::min(BackingWidth(), int(std::ceil(area.R * s)));
  const int y1 = std::min(BackingHeight(), int(std::ceil(area.B * s)));
  if (x1 > x0 && y1 > y0)
    PresentFrame(x0, y0, x1 - x0, y1 - y0);
}

void IGraphicsNanoVG::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame) {
  // The bitmap must come from this class's DecodeBitmap, since the cast assumes a CairoBitmap.
  auto* image = static_cast<CairoBitmap*>(bitmap.GetAPIBitmap());
  if (!mContext || !image || bitmap.N() <= 0)
    return;
  const int n = bitmap.N();
  // Frames are 1-based: 0 or below draws the first frame, and anything above N draws the last.
  frame = std::clamp(frame, 1, n);
  const double s = image->GetScale();
  // Frames are whole bands of pixels; a frame's unscaled size is truncated, so the bitmap is
  // drawn at its own scale and clipped to the control.
  const bool horizontal = bitmap.GetFramesAreHorizontal();
  // For example, a strip 300 pixels wide with 4 horizontal frames gives 75-pixel frames, and frame
  // 3 starts at offset 150.
  const double framePixels = horizontal ? double(image->PixelWidth() / n) : double(image->PixelHeight() / n);
  const double offset = (frame - 1) * framePixels;
  cairo_save(mContext);
  cairo_rectangle(mContext, dest.L, dest.T, dest.W(), dest.H());
  cairo_clip(mContext);
  // Translating before scaling by 1/s puts dest's corner at the image's origin, so the source
  // offset is in the image's own pixels.
  cairo_translate(mContext, dest.L, dest.T);
  cairo_scale(mContext, 1.0 / s, 1.0 / s);
  cairo_set_source_surface(mContext, image->Surface(), horizontal ? -offset : 0.0,
                           horizontal ? 0.0 : -offset);
  cairo_pattern_set_filter(cairo_get_source(mContext), CAIRO_FILTER_GOOD);
  cairo_paint(mContext);
  cairo_restore(mContext);
}

void IGraphicsNanoVG::FillRect(const IColor& color, const IRECT& bounds) {
  if (!mContext)
    return;
  // Starts a new path, so any path being built by the Path calls is discarded.
  cairo_new_path(mContext);
  cairo_rectangle(mContext, bounds.L, bounds.T, bounds.W(), bounds.H());
  SetColor(mContext, color);
  cairo_fill(mContext);
}

void IGraphicsNanoVG::PathClear() {
  if (mContext)
    cairo_new_path(mContext);
}

void IGraphicsNanoVG::PathMoveTo(float x, float y) {
  if (mContext)
    cairo_move_to(mContext, x, y);
}

void IGraphicsNanoVG::PathLineTo(float x, float y) {
  if (mContext)
    cairo_line_to(mContext, x, y);
}

void IGraphicsNanoVG::PathArc(float cx, float cy, float r, float fromDegrees, float toDegrees) {
  if (mContext)
    cairo_arc(mContext, cx, cy, r, fromDegrees * kPi / 180.0, toDegrees * kPi / 180.0);
}

void IGraphicsNanoVG::PathClose() {
  if (mContext)
    cairo_close_path(mContext);
}

void IGraphicsNanoVG::PathFill(const IColor& color) {
  if (!mContext)
    return;
  SetColor(mContext, color);
  // The preserve variants keep the path, so one path can be filled and then stroked; PathClear
  // starts a new one.
  cairo_fill_preserve(mContext);
}

void IGraphicsNanoVG::PathStroke(const IColor& color, float thickness) {
  if (!mContext)
    return;
  SetColor(mContext, color);
  cairo_set_line_width(mContext, thickness);
  cairo_set_line_join(mContext, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(mContext);
}

void IGraphicsNanoVG::BeginGroup() {
  if (mContext)
    cairo_push_group(mContext);
}

void IGraphicsNanoVG::EndGroup(float opacity) {
  if (!mContext)
    return;
  // Pairs with BeginGroup: everything drawn since then is composited once, with the opacity
  // clamped to 0..1, so overlapping shapes inside the group do not add up.
  cairo_pop_group_to_source(mContext);
  cairo_paint_with_alpha(mContext, std::clamp(double(opacity), 0.0, 1.0));
}

void IGraphicsNanoVG::MeasureText(const IText& text, const char* str, float& width, float& height) const {
  const std::vector<uint32_t> codepoints = Decode(str);
  // Height is the style's size; width uses the font's scale for that size without the screen
  // scale, so both are in unscaled units.
  height = text.mSize;
  if (auto font = GetFont(text.mFont)) {
    width = AdvanceInFontUnits(*font, codepoints) * stbtt_ScaleForPixelHeight(&font->info, text.mSize);
    return;
  }
  // Without a loaded font, each code point counts as 0.55 of the size, so 10 characters at size 14
  // give 77.
  width = 0.55f * text.mSize * float(codepoints.size());
}

void IGraphicsNanoVG::DrawText(const IText& text, const char* str, const IRECT& bounds) {
  if (!mContext || !str || !*str)
    return;
  const double s = GetTotalScale();
  const std::shared_ptr<const IFontData> font = GetFont(text.mFont);
  const std::vector<uint32_t> codepoints = Decode(str);

  double width, capHeight;
  float fontScale = 0.0f;
  if (font) {
    // Scales to the size times the total scale; all positioning below is in device pixels.
    fontScale = stbtt_ScaleForPixelHeight(&font->info, float(text.mSize * s));
    width = AdvanceInFontUnits(*font, codepoints) * fontScale;
    capHeight = CapHeightInFontUnits(*font) * fontScale;
  } else {
    // No font loaded under the style's name: Cairo's own sans-serif face.
    cairo_save(mContext);
    // The identity matrix makes the device-pixel font size measure unaltered by the frame's scale.
    cairo_identity_matrix(mContext);
    cairo_select_font_face(mContext, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(mContext, text.mSize * s);
    cairo_text_extents_t e;
    cairo_text_extents(mContext, str, &e);
    width = e.x_advance;
    capHeight = 0.7 * text.mSize * s;
    cairo_restore(mContext);
  }

  // Near starts at the left edge, Center centres the measured width, and Far ends at the right
  // edge. For example, bounds 0..100 at scale 2 with width 60 centred gives x = 100 - 30 = 70.
  double x = text.mAlign == EAlign::Near     ? bounds.L * s
             : text.mAlign == EAlign::Center ? bounds.MW() * s - width / 2.0
                                             : bounds.R * s - width;
  // Top puts the cap height just under the top edge, Middle centres the cap height on the middle,
  // and Bottom sits the baseline on the bottom edge.
  double baseline = text.mVAlign == EVAlign::Top      ? bounds.T * s + capHeight
                    : text.mVAlign == EVAlign::Middle ? bounds.MH() * s + capHeight / 2.0
                                                      : bounds.B * s;
  // Rounding keeps the baseline on a whole pixel row, since only horizontal placement is subpixel.
  baseline = std::round(baseline);

  cairo_save(mContext);
  // Switches to device pixels: the frame's scale is dropped while its clip stays.
  cairo_identity_matrix(mContext);
  SetColor(mContext, text.mFGColor);
  if (!font) {
    cairo_select_font_face(mContext, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(mContext, text.mSize * s);
    cairo_move_to(mContext, x, baseline);
    cairo_show_text(mContext, str);
    cairo_restore(mContext);
    return;
  }
  std::vector<unsigned char> coverage;
  for (size_t i = 0; i < codepoints.size(); ++i) {
    const int cp = int(codepoints[i]);
    // Each glyph is rasterized with the fraction of its pen position, so x = 10.3 gives left 10
    // and shift 0.3, and the mask is placed on the whole pixel.
    const double left = std::floor(x);
    const float shift = float(x - left);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&font->info, cp, fontScale, fontScale, shift, 0.0f, &x0, &y0, &x1,
                                        &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      // Cairo requires its own A8 stride; the buffer is reused and zeroed for each glyph.
      const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
      coverage.assign(size_t(stride) * size_t(h), 0);
      stbtt_MakeCodepointBitmapSubpixel(&font->info, coverage.data(), w, h, stride, fontScale, fontScale,
                                        shift, 0.0f, cp);
      cairo_surface_t* mask =
          cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8, w, h, stride);
      // Paints the current colour through the glyph's coverage; x0 and y0 are the glyph box
      // relative to the pen and the baseline, with y0 negative above it.
      cairo_mask_surface(mContext, mask, left + x0, baseline + y0);
      // The mask only wraps the coverage buffer, so it is destroyed before the next glyph
      // overwrites that buffer.
      cairo_surface_destroy(mask);
    }
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&font->info, cp, &advance, &lsb);
    // The pen advances by the same metrics as AdvanceInFontUnits, so the drawn width matches the
    // measured width.
    x += advance * fontScale;
    if (i + 1 < codepoints.size())
      x += stbtt_GetCodepointKernAdvance(&font->info, cp, int(codepoints[i + 1])) * fontScale;
  }
  cairo_restore(mContext);
}

} // namespace iplug::igraphics
