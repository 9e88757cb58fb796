/*
 * Exercises the parameter value bubble an editor shows next to a control: the text it shows for
 * each parameter, where it is placed relative to the control, how it fades, and when it must not
 * appear. Each test drives the editor through the EditorTest fixture, by mouse events, host
 * changes and direct show requests, and then reads the bubble's state through Bubble(). Frames(n)
 * advances the animation, so opacity checks depend on how many frames ran between events.
 */
#include <string>

#include "BubbleActions.h"
#include "EditorTestSupport.h"

namespace editor_test {
namespace {

using BubbleTest = EditorTest;
using EArrowDir = IBubbleControl::EArrowDir;

// One row of the text table: the parameter index, the value written to it, and the exact text the
// bubble must then show.
struct TextCase {
  int paramIdx;
  double value;
  const char* text;
};

TEST_F(BubbleTest, TheBubbleShowsTheDisplayTextOrTheValueWithItsLabel) {
  // The -0.0 row requires negative zero to print without a sign; the integer rows for
  // kMidBoostFrequency, kLowCut and kOversampling are checked against the display text they
  // produce.
  for (const TextCase& c : {TextCase{kOutput, 0.0, "0.0 dB"}, TextCase{kOutput, -0.0, "0.0 dB"},
                            TextCase{kOutput, -15.0, "-15.0 dB"}, TextCase{kLowBoost, 15.0, "15.0 dB"},
                            TextCase{kMidCut, 12.0, "12.0 dB"}, TextCase{kMidBoostFrequency, 4, "2.8kHz"},
                            TextCase{kLowCut, 2, "-6dB@50Hz"}, TextCase{kLowCut, 0, "0dB@50Hz"},
                            TextCase{kOversampling, 1, "Oversampling On"},
                            TextCase{kOversampling, 0, "Oversampling Off"}, TextCase{kBypass, 0, "0"}}) {
    velmo->GetParam(c.paramIdx)->Set(c.value);
    // Re-showing after every Set makes the text reflect the value just written.
    ShowBubbleAbove50x20(ControlFor(c.paramIdx));
    // The streamed name and value identify which row failed.
    EXPECT_EQ(Bubble().GetText(), c.text) << velmo->GetParam(c.paramIdx)->GetName() << " at " << c.value;
  }
}

TEST_F(BubbleTest, AKnobsBubbleSitsAboveItPointingAtTheMiddleOfItsTopEdge) {
  IControl* knob = ControlFor(kLowBoost);
  // The drag alone, with no explicit show call, must make the bubble visible with this knob as its
  // caller.
  DragVertically(knob, -28.8f);
  ASSERT_TRUE(Bubble().IsVisible());
  EXPECT_EQ(Bubble().GetCaller(), knob);
  EXPECT_EQ(Bubble().GetText(), "1.5 dB");
  EXPECT_EQ(Bubble().GetArrowDir(), EArrowDir::Down);
  EXPECT_EQ(Bubble().GetAnchorX(), 201.0f);
  EXPECT_EQ(Bubble().GetAnchorY(), 30.0f);
  const IRECT box = Bubble().GetContentBounds();
  // The 1e-4 tolerances here and below absorb float rounding in the box layout.
  EXPECT_LE(box.B, 30.0f - IBubbleControl::kArrowSize + 1e-4f);
  EXPECT_GE(box.W(), 50.0f);
  EXPECT_GE(box.H(), 20.0f);
  // The box is centred on the anchor x, the middle of the knob's top edge.
  EXPECT_FLOAT_EQ(box.MW(), 201.0f);
}

TEST_F(BubbleTest, TheOversamplingSwitchsBubbleGoesBelowIt) {
  // The click must leave the switch at its On text.
  Click(ControlFor(kOversampling));
  ASSERT_TRUE(Bubble().IsVisible());
  EXPECT_EQ(Bubble().GetText(), "Oversampling On");
  EXPECT_EQ(Bubble().GetArrowDir(), EArrowDir::Up);
  EXPECT_EQ(Bubble().GetAnchorX(), 83.5f);
  EXPECT_EQ(Bubble().GetAnchorY(), 23.0f);
  EXPECT_GE(Bubble().GetContentBounds().T, 23.0f + IBubbleControl::kArrowSize - 1e-4f);
  // Keeping the box inside the editor means it need not be centred on 83.5.
  EXPECT_GE(Bubble().GetContentBounds().L, 0.0f) << "kept within the editor";
}

TEST_F(BubbleTest, TheBypassSwitchAndHostChangesBringUpNoBubble) {
  Click(ControlFor(kBypass));
  EXPECT_FALSE(Bubble().IsVisible());
  FromHost(kOutput, 6.0);
  FromHost(kOversampling, 1);
  // Five frames give any bubble that was requested time to become visible.
  Frames(5);
  EXPECT_FALSE(Bubble().IsVisible());
}

TEST_F(BubbleTest, BubblesToTheRightFlipLeftAtTheRightEdge) {
  // Low Cut is far from the right edge: right of it, a content box of at least 50 x 30.
  ShowBubbleRight50x30(ControlFor(kLowCut));
  // Arrow Left points back at the control, so the box lies to its right.
  EXPECT_EQ(Bubble().GetArrowDir(), EArrowDir::Left);
  EXPECT_EQ(Bubble().GetAnchorX(), 120.0f);
  EXPECT_EQ(Bubble().GetAnchorY(), 124.0f);
  EXPECT_GE(Bubble().GetContentBounds().L, 120.0f + IBubbleControl::kArrowSize - 1e-4f);
  EXPECT_GE(Bubble().GetContentBounds().H(), 30.0f);

  // Output is 48 units from the right edge: the bubble goes to its left.
  ShowBubbleRight50x20(ControlFor(kOutput));
  EXPECT_EQ(Bubble().GetArrowDir(), EArrowDir::Right);
  EXPECT_EQ(Bubble().GetAnchorX(), 669.0f);
  EXPECT_EQ(Bubble().GetAnchorY(), 122.0f);
  EXPECT_LE(Bubble().GetContentBounds().R, 669.0f - IBubbleControl::kArrowSize + 1e-4f);
  EXPECT_GE(Bubble().GetContentBounds().H(), 20.0f);
  // A height below 30 shows this request's 50 x 20 size replaced the earlier 30.
  EXPECT_LT(Bubble().GetContentBounds().H(), 30.0f);

  ShowBubbleAbove50x30(ControlFor(kOutput));
  // Asking for above on the same control gives a Down arrow instead of a flip.
  EXPECT_EQ(Bubble().GetArrowDir(), EArrowDir::Down);
  EXPECT_GE(Bubble().GetContentBounds().H(), 30.0f);
}

TEST_F(BubbleTest, FadesInStaysWhileHeldAndFadesOutAfterRelease) {
  IControl* knob = ControlFor(kMidBoost);
  const float x = knob->GetRECT().MW(), y = knob->GetRECT().MH();
  g->OnMouseDown(x, y, IMouseMod(true));
  g->OnMouseDrag(x, y - 5, 0.0f, -5.0f, IMouseMod(true));
  ASSERT_TRUE(Bubble().IsVisible());
  // A freshly shown bubble starts fully transparent.
  EXPECT_EQ(Bubble().GetOpacity(), 0.0f);
  Frames(3);
  const float halfway = Bubble().GetOpacity();
  EXPECT_GT(halfway, 0.0f);
  EXPECT_LT(halfway, 1.0f);

  // A new request replaces text and place and keeps the fade going.
  const std::string before = Bubble().GetText();
  g->OnMouseDrag(x, y - 10, 0.0f, -5.0f, IMouseMod(true));
  EXPECT_NE(Bubble().GetText(), before);
  // No frame ran since the last check, so an unchanged opacity shows the second request did not
  // restart the fade.
  EXPECT_EQ(Bubble().GetOpacity(), halfway);

  // 200 frames is well past the fade-in, and opacity must hold at full while the button is down.
  Frames(200);
  EXPECT_EQ(Bubble().GetOpacity(), 1.0f) << "stays while the knob is held";
  g->OnMouseUp(x, y - 10, IMouseMod(true));
  Frames(IBubbleControl::kLingerFrames);
  EXPECT_TRUE(Bubble().IsVisible());
  // The bubble lingers kLingerFrames after release, then fades over kFadeOutFrames; two extra
  // frames are margin.
  Frames(IBubbleControl::kFadeOutFrames + 2);
  EXPECT_FALSE(Bubble().IsVisible());
}

TEST_F(BubbleTest, WithMultiTouchOnlyAControlHeldByOnePointerGetsTheBubble) {
  g->EnableMultiTouch(true);
  IControl* knob = ControlFor(kOutput);
  const float x = knob->GetRECT().MW(), y = knob->GetRECT().MH();
  IMouseMod first(true, false, false, false, false, 1);
  IMouseMod second(true, false, false, false, false, 2);
  g->OnMouseDown(x, y, first);
  g->OnMouseDown(x + 5, y, second);
  EXPECT_EQ(knob->GetNumTouches(), 2);
  g->OnMouseDrag(x, y - 10, 0.0f, -10.0f, first);
  EXPECT_GT(Value(kOutput), 0.0);
  // The drag changes the value while two pointers hold the knob, but no bubble appears.
  EXPECT_FALSE(Bubble().IsVisible());
  g->OnMouseUp(x + 5, y, second);
  g->OnMouseDrag(x, y - 20, 0.0f, -10.0f, first);
  EXPECT_TRUE(Bubble().IsVisible());
  // Releasing the last pointer leaves no touch on the knob after the test.
  g->OnMouseUp(x, y - 20, first);
}

TEST_F(BubbleTest, ACallerWithoutAParameterShowsNothing) {
  ShowBubbleAbove50x20(g->GetControl(0)); // the background
  ShowBubbleAbove50x20(nullptr);
  EXPECT_FALSE(Bubble().IsVisible());
}

TEST_F(BubbleTest, TheBubbleIsDrawnOverThePanel) {
  Click(ControlFor(kOversampling));
  // Waiting out the fade-in makes the fill fully opaque, so an exact colour match is possible.
  Frames(IBubbleControl::kFadeInFrames + 1);
  const IRECT box = Bubble().GetContentBounds();
  // White fill at the box's inner edge, over the dark panel.
  const IColor fill = g->GetPixel(int(box.L) + 3, int(box.T) + 2);
  EXPECT_EQ(fill, COLOR_WHITE);
}

} // namespace
} // namespace editor_test
