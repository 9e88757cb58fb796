/*
 * Tests the editor's controls by setting values as the host would and by making synthetic mouse
 * gestures through the fixture. Each test then checks three things: the frame each bitmap knob or
 * switch shows, the parameter value, and the signal path settings the change reaches. FromHost
 * takes a value in the parameter's own units and runs one editor frame, so each check sees the
 * frame after the change.
 */
#include <cmath>

#include "EditorTestSupport.h"

namespace editor_test {
namespace {

using ControlsTest = EditorTest;

// Turns the control's zero-based frame index into a one-based frame number, so a parameter's
// minimum reads as frame 1.
int FrameOf(IControl* control) {
  return dynamic_cast<IBitmapControl*>(control)->GetFrameIndex() + 1;
}

TEST_F(ControlsTest, GainKnobsShowFirstMiddleAndLastFrames) {
  for (int param : {kLowBoost, kMidBoost, kMidCut, kOutput}) {
    const auto* p = velmo->GetParam(param);
    SCOPED_TRACE(p->GetName());
    FromHost(param, p->GetMin());
    EXPECT_EQ(FrameOf(ControlFor(param)), 1);
    FromHost(param, (p->GetMin() + p->GetMax()) / 2.0);
    // A gain knob has 61 frames, so the midpoint of its range lands on index 30, which is frame
    // 31.
    EXPECT_EQ(FrameOf(ControlFor(param)), 31);
    FromHost(param, p->GetMax());
    EXPECT_EQ(FrameOf(ControlFor(param)), 61);
  }
}

TEST_F(ControlsTest, EveryStepOfASteppedKnobHasItsOwnFrame) {
  // A stepped knob shows step n on frame n + 1: kHighBoost has steps 0 to 8 and kLowCut has steps
  // 0 to 5.
  for (int step = 0; step <= 8; ++step) {
    FromHost(kHighBoost, step);
    EXPECT_EQ(FrameOf(ControlFor(kHighBoost)), step + 1);
  }
  for (int step = 0; step <= 5; ++step) {
    FromHost(kLowCut, step);
    EXPECT_EQ(FrameOf(ControlFor(kLowCut)), step + 1);
  }
}

TEST_F(ControlsTest, ControlsOpenAtTheParametersCurrentValues) {
  velmo->CloseWindow();
  velmo->GetParam(kMidCutFrequency)->Set(6);
  velmo->GetParam(kOutput)->Set(-15);
  OpenEditor();
  // Step 6 is frame 7, and -15 is Output's minimum, so it shows frame 1.
  EXPECT_EQ(FrameOf(ControlFor(kMidCutFrequency)), 7);
  EXPECT_EQ(FrameOf(ControlFor(kOutput)), 1);
  EXPECT_EQ(FrameOf(ControlFor(kBypass)), 2) << "Bypass starts at 1";
  EXPECT_FALSE(Bubble().IsVisible());
}

struct DragCase {
  const char* name;
  IMouseMod mod;
  double expectedDB;
};

TEST_F(ControlsTest, DraggingOutputUpByTheKnobsHeightMovesAQuarterOfItsRange) {
  // Ctrl and shift each make a drag ten times finer, so a quarter of Output's 30 dB range, 7.5 dB,
  // becomes 0.75 dB.
  for (const DragCase& c :
       {DragCase{"plain", IMouseMod(true), 7.5}, DragCase{"ctrl", IMouseMod(true, false, false, true), 0.75},
        DragCase{"shift", IMouseMod(true, false, true, false), 0.75}}) {
    // Each case starts from 0 dB, so the expected value is also the distance moved.
    FromHost(kOutput, 0.0);
    DragVertically(ControlFor(kOutput), -72.0f, c.mod);
    EXPECT_NEAR(Value(kOutput), c.expectedDB, 1e-9) << c.name;
    // The change reached the signal path through the parameter-change hook.
    EXPECT_NEAR(velmo->GetSignalPathSettings().outputGainTarget.load(), std::pow(10.0, c.expectedDB / 20.0),
                1e-9);
  }
  // This drag starts at the last case's 0.75 dB and goes down, far past the knob's height, so the
  // value stops at the minimum.
  DragVertically(ControlFor(kOutput), 400.0f);
  EXPECT_EQ(Value(kOutput), -15.0) << "a drag stops at the range's end";
}

TEST_F(ControlsTest, ASteppedKnobMovesInWholeStepsOnly) {
  IControl* knob = ControlFor(kLowFrequency);
  const float x = knob->GetRECT().MW(), y = knob->GetRECT().MH();
  g->OnMouseDown(x, y, IMouseMod(true));
  std::vector<double> seen;
  // The drag moves up one unit at a time, and every intermediate value must be a whole step.
  for (int i = 1; i <= 72; ++i) {
    g->OnMouseDrag(x, y - i, 0.0f, -1.0f, IMouseMod(true));
    const double v = Value(kLowFrequency);
    EXPECT_EQ(v, std::round(v));
    if (seen.empty() || seen.back() != v)
      seen.push_back(v);
  }
  g->OnMouseUp(x, y - 72, IMouseMod(true));
  // A quarter of the range of 0..3 is 0.75 steps: the knob went to step 1 and no further.
  EXPECT_EQ(seen, (std::vector<double>{0.0, 1.0}));
}

TEST_F(ControlsTest, OneWheelNotchMovesASteppedKnobOneStep) {
  IControl* knob = ControlFor(kMidBoostFrequency);
  const float x = knob->GetRECT().MW(), y = knob->GetRECT().MH();
  g->OnMouseWheel(x, y, IMouseMod(), 1.0f);
  EXPECT_EQ(Value(kMidBoostFrequency), 1.0);
  g->OnMouseWheel(x, y, IMouseMod(), 1.0f);
  g->OnMouseWheel(x, y, IMouseMod(), 1.0f);
  EXPECT_EQ(Value(kMidBoostFrequency), 3.0);
  g->OnMouseWheel(x, y, IMouseMod(), -1.0f);
  EXPECT_EQ(Value(kMidBoostFrequency), 2.0);

  // Step 8 is kHighBoost's last step.
  FromHost(kHighBoost, 8);
  IControl* highBoost = ControlFor(kHighBoost);
  g->OnMouseWheel(highBoost->GetRECT().MW(), highBoost->GetRECT().MH(), IMouseMod(), 1.0f);
  EXPECT_EQ(Value(kHighBoost), 8.0) << "no step past the last";

  // A continuous knob moves by a hundredth of its range, ten times finer with a modifier.
  IControl* output = ControlFor(kOutput);
  // One notch is a hundredth of the 30 dB range, which is 0.3 dB. With shift held it is a tenth of
  // that, so the value goes 0.3 - 0.03 = 0.27.
  g->OnMouseWheel(output->GetRECT().MW(), output->GetRECT().MH(), IMouseMod(), 1.0f);
  EXPECT_NEAR(Value(kOutput), 0.3, 1e-9);
  g->OnMouseWheel(output->GetRECT().MW(), output->GetRECT().MH(), IMouseMod(false, false, true), -1.0f);
  EXPECT_NEAR(Value(kOutput), 0.27, 1e-9);
}

TEST_F(ControlsTest, EachClickMovesASwitchToItsOtherValue) {
  EXPECT_EQ(Value(kBypass), 1.0);
  Click(ControlFor(kBypass));
  EXPECT_EQ(Value(kBypass), 0.0);
  EXPECT_EQ(velmo->GetSignalPathSettings().processingEnabled.load(), 0);
  Click(ControlFor(kBypass));
  EXPECT_EQ(Value(kBypass), 1.0);

  Click(ControlFor(kOversampling));
  EXPECT_EQ(Value(kOversampling), 1.0);
  EXPECT_EQ(FrameOf(ControlFor(kOversampling)), 2);
  EXPECT_EQ(velmo->GetSignalPathSettings().oversamplingFactor.load(), 2);
  // The double click comes with its own mouse up and counts as a second click, so Oversampling
  // goes back to 0.
  g->OnMouseDblClick(ControlFor(kOversampling)->GetRECT().MW(), ControlFor(kOversampling)->GetRECT().MH(),
                     IMouseMod(true));
  g->OnMouseUp(0, 0, IMouseMod(true));
  EXPECT_EQ(Value(kOversampling), 0.0) << "a double click is a second click";
}

TEST_F(ControlsTest, HostValuesMoveTheControlsWithoutRunningTheirActions) {
  int runs = 0;
  // Every control from index 1 on counts how often its action runs.
  for (int i = 1; i < g->NControls(); ++i)
    g->GetControl(i)->SetActionFunction([&runs](IControl*) { ++runs; });
  FromHost(kLowBoost, 7.5);
  FromHost(kOversampling, 1);
  EXPECT_EQ(FrameOf(ControlFor(kLowBoost)), 31);
  EXPECT_EQ(FrameOf(ControlFor(kOversampling)), 2);
  EXPECT_EQ(runs, 0);
  // Two drag steps make two value changes, and each change runs the action once.
  DragVertically(ControlFor(kLowBoost), -10.0f, IMouseMod(true), 2);
  EXPECT_EQ(runs, 2) << "one run per value change the user makes";
}

} // namespace
} // namespace editor_test
