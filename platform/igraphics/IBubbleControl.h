// The value bubble: a callout with the text of a value, shown beside the control that changes it.
#pragma once

#include <string>

#include "IControl.h"

namespace iplug::igraphics {

class IBubbleControl : public IControl {
public:
  // Where the callout's arrow points, seen from its box.
  enum class EArrowDir { Left, Right, Up, Down };

  // Timing, in frames of the editor's timer (60 a second).
  static constexpr int kFadeInFrames = 6;   // 0.1 s
  static constexpr int kLingerFrames = 30;  // 0.5 s after the control is let go
  static constexpr int kFadeOutFrames = 15; // 0.25 s
  static constexpr float kArrowSize = 8.0f;
  static constexpr float kPadding = 5.0f;

  IBubbleControl(const IText& text = IText(), const IColor& fillColor = COLOR_WHITE,
                 const IColor& strokeColor = COLOR_BLACK, float roundness = 5.0f);

  // Shows the text in a callout whose arrow points at (x, y): to the right of the point for a
  // horizontal direction, above it for a vertical one. A callout that would cross the editor's
  // right edge (horizontal) or top edge (vertical) goes to the opposite side of the caller instead,
  // pointing at the middle of the caller's facing edge. The content box is at least the minimum
  // box's width and height. A request while the bubble shows replaces text and place and keeps
  // its fade going.
  void ShowBubble(IControl* caller, float x, float y, const char* str, EDirection dir,
                  IRECT minimumContentBounds);

  // One frame of the fades; the bubble stays while its caller is held.
  void Animate();

  void Draw(IGraphics& g) override;
  bool IsHit(float, float) const override { return false; }

  bool IsVisible() const { return mState != EState::Hidden; }
  float GetOpacity() const { return mOpacity; }
  const std::string& GetText() const { return mText; }
  IControl* GetCaller() const { return mCaller; }
  // The content box, the arrow's tip and the arrow's direction of the last request.
  const IRECT& GetContentBounds() const { return mContent; }
  float GetAnchorX() const { return mAnchorX; }
  float GetAnchorY() const { return mAnchorY; }
  EArrowDir GetArrowDir() const { return mArrowDir; }
  const IText& GetTextStyle() const { return mTextStyle; }
  const IColor& GetFillColor() const { return mFillColor; }
  const IColor& GetStrokeColor() const { return mStrokeColor; }
  float GetRoundness() const { return mRoundness; }
  // Forgets the caller, which is about to be deleted.
  void ForgetCaller(const IControl* control);

private:
  enum class EState { Hidden, FadingIn, Shown, Lingering, FadingOut };

  IText mTextStyle;
  IColor mFillColor;
  IColor mStrokeColor;
  float mRoundness;
  std::string mText;
  IControl* mCaller = nullptr;
  IRECT mContent;
  float mAnchorX = 0.0f, mAnchorY = 0.0f;
  EArrowDir mArrowDir = EArrowDir::Down;
  EState mState = EState::Hidden;
  float mOpacity = 0.0f;
  int mLinger = 0;
};

} // namespace iplug::igraphics
