// The drawing layer: draws the editor into a 32-bit image with Cairo, at the editor's drawing
// scale times the screen's scale, and renders text with stb_truetype from the loaded fonts.
#pragma once

#include "IGraphics.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

class IGraphicsNanoVG : public IGraphics {
public:
  IGraphicsNanoVG(IEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.0f);
  ~IGraphicsNanoVG() override;

  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame) override;
  void FillRect(const IColor& color, const IRECT& bounds) override;
  void PathClear() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathArc(float cx, float cy, float r, float fromDegrees, float toDegrees) override;
  void PathClose() override;
  void PathFill(const IColor& color) override;
  void PathStroke(const IColor& color, float thickness) override;
  void DrawText(const IText& text, const char* str, const IRECT& bounds) override;
  void MeasureText(const IText& text, const char* str, float& width, float& height) const override;
  void BeginGroup() override;
  void EndGroup(float opacity) override;

  // The image the editor is drawn into: premultiplied ARGB, one 32-bit word a pixel in native
  // byte order; null before the first frame.
  cairo_surface_t* GetBackingSurface() const { return mSurface; }
  int BackingWidth() const;
  int BackingHeight() const;
  // The colour of one device pixel of the last frame, as alpha, red, green, blue.
  IColor GetPixel(int x, int y) const;

protected:
  std::shared_ptr<APIBitmap> DecodeBitmap(const unsigned char* data, int size, int scale) override;
  void BeginFrame(const IRECT& area) override;
  void EndFrame(const IRECT& area) override;
  // The drawn area is ready, in device pixels; the platform shows it.
  virtual void PresentFrame(int x, int y, int width, int height) {
    (void)x, (void)y, (void)width, (void)height;
  }
  // Makes a backing surface of the current size.
  void EnsureBackingSurface();

private:
  cairo_surface_t* mSurface = nullptr;
  cairo_t* mContext = nullptr;
};

} // namespace iplug::igraphics
