/*
 * Places, fades and draws the value callout. ShowBubble measures the text, sizes a content box,
 * puts it on a side of the anchor or the caller that keeps it inside the editor, and marks the old
 * and new areas for redraw. Animate runs once a frame and moves the bubble from Hidden through
 * FadingIn, Shown, Lingering and FadingOut back to Hidden, waiting at Shown while the caller is
 * pressed. Draw builds one rounded path with the arrow spliced into the edge that faces the
 * anchor. The caller pointer links all three, and ForgetCaller clears it.
 */
#include "IBubbleControl.h"

#include <algorithm>

#include "IGraphics.h"

namespace iplug::igraphics {

IBubbleControl::IBubbleControl(const IText& text, const IColor& fillColor, const IColor& strokeColor,
                               float roundness)
    : IControl(IRECT()), mTextStyle(text), mFillColor(fillColor), mStrokeColor(strokeColor),
      mRoundness(roundness) {
  // The bounds stay empty until ShowBubble computes them.
  mHidden = true;
}

void IBubbleControl::ShowBubble(IControl* caller, float x, float y, const char* str, EDirection dir,
                                IRECT minimumContentBounds) {
  IGraphics* g = GetUI();
  if (!g || !caller)
    return;

  mText = str;
  mCaller = caller;

  float textW = 0.0f, textH = 0.0f;
  g->MeasureText(mTextStyle, str, textW, textH);
  // Width gets padding on both sides, height one padding in all; e.g. text 40 by 12 gives a 50 by
  // 17 box unless the minimum box is larger.
  const float w = std::max(minimumContentBounds.W(), textW + 2.0f * kPadding);
  const float h = std::max(minimumContentBounds.H(), textH + kPadding);
  const float editorW = float(g->Width());
  const float editorH = float(g->Height());
  const IRECT& c = caller->GetRECT();

  // e.g. anchor y 20, arrow 8, height 17: 20 - 8 - 17 = -5, so the box goes below the caller.
  if (dir == EDirection::Vertical) {
    // Above the anchor, unless the box would cross the top edge: then below the caller.
    if (y - kArrowSize - h >= 0.0f) {
      mAnchorX = x;
      mAnchorY = y;
      mArrowDir = EArrowDir::Down;
      mContent = IRECT(x - w / 2.0f, y - kArrowSize - h, x + w / 2.0f, y - kArrowSize);
    } else {
      mAnchorX = c.MW();
      mAnchorY = c.B;
      mArrowDir = EArrowDir::Up;
      mContent = IRECT(mAnchorX - w / 2.0f, c.B + kArrowSize, mAnchorX + w / 2.0f, c.B + kArrowSize + h);
    }
    // Kept within the left and right edges; the arrow stays on its anchor.
    const float shift =
        mContent.L < 0.0f ? -mContent.L : (mContent.R > editorW ? editorW - mContent.R : 0.0f);
    // e.g. L at -12 moves the box 12 right; the left edge is tested first, so a box wider than the
    // editor lines up with its left edge.
    mContent = mContent.GetTranslated(shift, 0.0f);
  } else {
    // To the right of the anchor, unless the box would cross the right edge: then left of the caller.
    if (x + kArrowSize + w <= editorW) {
      mAnchorX = x;
      mAnchorY = y;
      mArrowDir = EArrowDir::Left;
      mContent = IRECT(x + kArrowSize, y - h / 2.0f, x + kArrowSize + w, y + h / 2.0f);
    } else {
      mAnchorX = c.L;
      mAnchorY = c.MH();
      mArrowDir = EArrowDir::Right;
      mContent = IRECT(c.L - kArrowSize - w, mAnchorY - h / 2.0f, c.L - kArrowSize, mAnchorY + h / 2.0f);
    }
    // The same shift, vertically, against the top and bottom edges.
    const float shift =
        mContent.T < 0.0f ? -mContent.T : (mContent.B > editorH ? editorH - mContent.B : 0.0f);
    mContent = mContent.GetTranslated(0.0f, shift);
  }

  // Redraw where it was and where it goes.
  g->SetAreaDirty(mRECT);
  IRECT bounds = mContent;
  // The rectangle around box and tip also holds the arrow's triangle; the padding of 2 covers the
  // 1-unit stroke.
  bounds = bounds.Union(IRECT(mAnchorX - 1.0f, mAnchorY - 1.0f, mAnchorX + 1.0f, mAnchorY + 1.0f));
  mRECT = bounds.GetPadded(2.0f);
  g->SetAreaDirty(mRECT);

  // The fade goes on: a hidden or fading-out bubble fades in from where it is.
  switch (mState) {
  case EState::Hidden:
  case EState::FadingOut:
    mState = EState::FadingIn;
    break;
  // A lingering bubble still has opacity 1, so it returns to Shown with no fade.
  case EState::Lingering:
    mState = EState::Shown;
    break;
  case EState::FadingIn:
  case EState::Shown:
    break;
  }
  mHidden = false;
}

void IBubbleControl::Animate() {
  if (mState == EState::Hidden)
    return;
  const float before = mOpacity;
  // Read once per frame; a forgotten caller counts as not held, so the bubble lingers and then
  // fades.
  const bool held = mCaller && mCaller->IsHeld();
  switch (mState) {
  case EState::FadingIn:
    mOpacity = std::min(1.0f, mOpacity + 1.0f / kFadeInFrames);
    if (mOpacity >= 1.0f)
      mState = EState::Shown;
    break;
  case EState::Shown:
    if (!held) {
      mState = EState::Lingering;
      // The countdown runs in the Lingering case, so the fade-out starts 30 frames after the
      // release is seen.
      mLinger = kLingerFrames;
    }
    break;
  case EState::Lingering:
    if (held)
      mState = EState::Shown;
    else if (--mLinger <= 0)
      mState = EState::FadingOut;
    break;
  case EState::FadingOut:
    mOpacity = std::max(0.0f, mOpacity - 1.0f / kFadeOutFrames);
    if (mOpacity <= 0.0f) {
      mState = EState::Hidden;
      mHidden = true;
      mCaller = nullptr;
    }
    break;
  case EState::Hidden:
    break;
  }
  // Only opacity changes need a redraw; a change of state alone, such as Shown to Lingering, does
  // not.
  if (mOpacity != before && GetUI())
    GetUI()->SetAreaDirty(mRECT);
}

void IBubbleControl::ForgetCaller(const IControl* control) {
  if (mCaller == control)
    mCaller = nullptr;
}

void IBubbleControl::Draw(IGraphics& g) {
  if (mOpacity <= 0.0f)
    return;
  const IRECT& b = mContent;
  // The radius is capped so the arcs fit; e.g. roundness 5 on a box 8 high gives 4.
  const float r = std::min({mRoundness, b.W() / 2.0f, b.H() / 2.0f});
  const float half = 6.0f; // half the arrow's base

  g.BeginGroup();
  g.PathClear();
  // The box clockwise from the top-left corner, with the arrow spliced into its edge.
  auto clampX = [&](float x) { return std::clamp(x, b.L + r + half, b.R - r - half); };
  auto clampY = [&](float y) { return std::clamp(y, b.T + r + half, b.B - r - half); };
  g.PathMoveTo(b.L + r, b.T);
  if (mArrowDir == EArrowDir::Up) {
    // The arrow's base is kept on the straight part of the edge, 6 units clear of the arcs, while
    // its tip stays on the true anchor, so a shifted box gets a slanted arrow.
    const float ax = clampX(mAnchorX);
    g.PathLineTo(ax - half, b.T);
    g.PathLineTo(mAnchorX, mAnchorY);
    g.PathLineTo(ax + half, b.T);
  }
  g.PathLineTo(b.R - r, b.T);
  g.PathArc(b.R - r, b.T + r, r, -90.0f, 0.0f);
  if (mArrowDir == EArrowDir::Right) {
    const float ay = clampY(mAnchorY);
    g.PathLineTo(b.R, ay - half);
    g.PathLineTo(mAnchorX, mAnchorY);
    g.PathLineTo(b.R, ay + half);
  }
  g.PathLineTo(b.R, b.B - r);
  g.PathArc(b.R - r, b.B - r, r, 0.0f, 90.0f);
  if (mArrowDir == EArrowDir::Down) {
    const float ax = clampX(mAnchorX);
    // Along the bottom the path runs right to left, so the base points come in reverse order.
    g.PathLineTo(ax + half, b.B);
    g.PathLineTo(mAnchorX, mAnchorY);
    g.PathLineTo(ax - half, b.B);
  }
  g.PathLineTo(b.L + r, b.B);
  g.PathArc(b.L + r, b.B - r, r, 90.0f, 180.0f);
  if (mArrowDir == EArrowDir::Left) {
    const float ay = clampY(mAnchorY);
    g.PathLineTo(b.L, ay + half);
    g.PathLineTo(mAnchorX, mAnchorY);
    g.PathLineTo(b.L, ay - half);
  }
  g.PathLineTo(b.L, b.T + r);
  g.PathArc(b.L + r, b.T + r, r, 180.0f, 270.0f);
  g.PathClose();
  g.PathFill(mFillColor);
  g.PathStroke(mStrokeColor, 1.0f);
  g.PathClear();
  g.DrawText(mTextStyle, mText.c_str(), b);
  // Fill, stroke and text share one group, and EndGroup receives the opacity for the whole of it.
  g.EndGroup(mOpacity);
}

} // namespace iplug::igraphics
