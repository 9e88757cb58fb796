/*
 * Draws and drives the corner resize handle. A press records the editor's size, scale and the
 * pointer in window units. Each drag adds its movement in window units and then resizes the
 * editor. In scale mode it changes the scale and keeps the unscaled size; in the other mode it
 * changes the unscaled size at the current scale. A double click returns to the delegate's default
 * size at scale 1, and OnResize moves the handle into the new corner.
 */
#include "ICornerResizerControl.h"

#include <cmath>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"

namespace iplug::igraphics {

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(IRECT()), mSize(size), mColor(color), mMouseOverColor(mouseOverColor), mDragColor(dragColor) {
  PlaceInCorner(graphicsBounds);
}

// The handle keeps one unit clear of the editor's right and bottom edges.
void ICornerResizerControl::PlaceInCorner(const IRECT& b) {
  // e.g. bounds 300 by 200 with size 16: L 285, T 185, R 299, B 199.
  mRECT = IRECT(b.R - mSize + 1.0f, b.B - mSize + 1.0f, b.R - 1.0f, b.B - 1.0f);
}

void ICornerResizerControl::OnResize() {
  if (IGraphics* g = GetUI())
    PlaceInCorner(g->GetBounds());
  SetDirty(false);
}

const IColor& ICornerResizerControl::GetCurrentColor() const {
  if (mDragging)
    return mDragColor;
  // While dragging, the drag colour wins over the mouse-over colour.
  return mMouseIsOver ? mMouseOverColor : mColor;
}

void ICornerResizerControl::Draw(IGraphics& g) {
  // A right-angled triangle filling the handle's lower-right half.
  g.PathClear();
  g.PathMoveTo(mRECT.R, mRECT.T);
  g.PathLineTo(mRECT.R, mRECT.B);
  g.PathLineTo(mRECT.L, mRECT.B);
  g.PathClose();
  g.PathFill(GetCurrentColor());
  g.PathClear();
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  IGraphics* g = GetUI();
  if (!g)
    return;
  mDragging = true;
  // The state at the press is the base for the whole drag, so the result depends on the total
  // movement, not on how it was split into events.
  mStartScale = g->GetDrawScale();
  mStartWidth = g->Width();
  mStartHeight = g->Height();
  mStartX = mPointerX = x * mStartScale;
  mStartY = mPointerY = y * mStartScale;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) {
  IGraphics* g = GetUI();
  if (!g || !mDragging)
    return;
  // The movements are in units of the scale at the time they were made.
  mPointerX += dX * g->GetDrawScale();
  mPointerY += dY * g->GetDrawScale();
  if (g->GetResizerMode() == EUIResizerMode::Scale) {
    // The handle follows the pointer: each axis proposes a scale, the two are averaged.
    const float scaleX = (mStartWidth * mStartScale + (mPointerX - mStartX)) / mStartWidth;
    const float scaleY = (mStartHeight * mStartScale + (mPointerY - mStartY)) / mStartHeight;
    // The floor of 0.01 keeps the scale positive when the handle passes the top-left.
    const float scale = std::max(0.01f, 0.5f * (scaleX + scaleY));
    g->Resize(mStartWidth, mStartHeight, scale);
  } else {
    // The window extent divided by the scale gives the unscaled size; e.g. 500 at scale 1.25 gives
    // 400.
    const float scale = g->GetDrawScale();
    g->Resize(int(std::lround((mStartWidth * mStartScale + (mPointerX - mStartX)) / scale)),
              int(std::lround((mStartHeight * mStartScale + (mPointerY - mStartY)) / scale)), scale);
  }
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {
  IGraphics* g = GetUI();
  if (!g)
    return;
  // Ends any drag, so later drag events do nothing.
  mDragging = false;
  const IEditorDelegate* d = g->GetDelegate();
  // A default of 0 or less keeps the current size.
  const int w = d && d->GetDefaultEditorWidth() > 0 ? d->GetDefaultEditorWidth() : g->Width();
  const int h = d && d->GetDefaultEditorHeight() > 0 ? d->GetDefaultEditorHeight() : g->Height();
  g->Resize(w, h, 1.0f);
  SetDirty(false);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  // The cursor is set once on entry, not on every move.
  if (!mMouseIsOver && GetUI())
    GetUI()->SetMouseCursor(ECursor::SIZENWSE);
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut() {
  if (mMouseIsOver && GetUI())
    GetUI()->SetMouseCursor(ECursor::ARROW);
  IControl::OnMouseOut();
}

} // namespace iplug::igraphics
