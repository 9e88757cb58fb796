// The handle in the editor's bottom-right corner with which the user scales (or sizes) the editor.
#pragma once

#include "IControl.h"

namespace iplug::igraphics {

class ICornerResizerControl : public IControl {
public:
  // A square of the given size in the bottom-right corner of the bounds, drawn in the colour at
  // rest, under the mouse, or while dragged.
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = IColor(60, 0, 0, 0),
                        const IColor& mouseOverColor = COLOR_BLACK, const IColor& dragColor = COLOR_BLACK);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  // Back to the designed size at scale 1.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;

  float GetSize() const { return mSize; }
  // The colour the handle is drawn in now.
  const IColor& GetCurrentColor() const;
  const IColor& GetColor() const { return mColor; }
  const IColor& GetMouseOverColor() const { return mMouseOverColor; }
  const IColor& GetDragColor() const { return mDragColor; }
  bool IsDragging() const { return mDragging; }

private:
  void PlaceInCorner(const IRECT& graphicsBounds);

  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
  bool mDragging = false;
  float mStartScale = 1.0f;
  // The press in device-independent window units (unscaled units times the drawing scale).
  float mStartX = 0.0f, mStartY = 0.0f;
  // The pointer's position in window units, following the drag's movements.
  float mPointerX = 0.0f, mPointerY = 0.0f;
  int mStartWidth = 0, mStartHeight = 0;
};

} // namespace iplug::igraphics
