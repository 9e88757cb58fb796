/*
 * Checks IParam on its own: how values are constrained, stepped and refused, and how definitions
 * set type, bounds, default and texts. It also checks how values map to and from the normalised
 * 0..1 range and how they are shown as text. The parameterised suites each run one table of cases
 * through a single test body.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "IPlugParameter.h"

using iplug::IParam;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ConstrainCase {
  double in;
  double expected;
};

class SteppedConstrainTest : public ::testing::TestWithParam<ConstrainCase> {};

TEST_P(SteppedConstrainTest, RoundsToNearestStepHalvesAwayFromZeroThenClamps) {
  IParam param;
  // An integer parameter from -3 to 8 with default 0, so values are stepped by 1.
  param.InitInt("Steps", 0, -3, 8);
  param.Set(GetParam().in);
  EXPECT_EQ(param.Value(), GetParam().expected);
}

// 2.5 rounds to 3 and -2.5 to -3, halves going away from zero. -3.5 rounds to -4 and is then
// clamped to -3, and 8.49 rounds down to 8. Huge values and infinities clamp to the bounds.
INSTANTIATE_TEST_SUITE_P(Cases, SteppedConstrainTest,
                         ::testing::Values(ConstrainCase{3.6, 4}, ConstrainCase{3.4, 3},
                                           ConstrainCase{2.5, 3}, ConstrainCase{-1.5, -2},
                                           ConstrainCase{-2.5, -3}, ConstrainCase{-3.5, -3},
                                           ConstrainCase{8.49, 8}, ConstrainCase{9, 8},
                                           ConstrainCase{1e300, 8}, ConstrainCase{kInf, 8},
                                           ConstrainCase{-kInf, -3}));

TEST(IParamTest, DoubleParametersAreClampedButNotStepped) {
  IParam param;
  param.InitDouble("Boost", 0.0, 0.0, 15.0, 0.1, "dB");
  // 7.53 is kept as is, even though the step is 0.1.
  param.Set(7.53);
  EXPECT_EQ(param.Value(), 7.53);
  param.Set(20.0);
  EXPECT_EQ(param.Value(), 15.0);
  param.Set(-kInf);
  EXPECT_EQ(param.Value(), 0.0);
}

TEST(IParamTest, RefusesValuesThatAreNotNumbers) {
  IParam param;
  param.InitDouble("Out", 3.0, -15.0, 15.0, 0.1, "dB");
  // Set and SetNormalized return false for NaN of either sign, and the value stays at 3.
  EXPECT_FALSE(param.Set(kNaN));
  EXPECT_FALSE(param.SetNormalized(kNaN));
  EXPECT_FALSE(param.Set(-kNaN));
  EXPECT_EQ(param.Value(), 3.0);
}

TEST(IParamTest, BlankParameterHasNoKindAndClipsToZeroOne) {
  IParam param;
  EXPECT_EQ(param.Type(), IParam::kTypeNone);
  EXPECT_STREQ(param.GetName(), "");
  EXPECT_EQ(param.Value(), 0.0);
  // A parameter with no definition clamps to 0..1, so 5 becomes 1.
  param.Set(5.0);
  EXPECT_EQ(param.Value(), 1.0);
  param.Set(0.3);
  EXPECT_EQ(param.Value(), 0.3);
}

TEST(IParamTest, DefinitionsSetKindBoundsDefaultAndFlags) {
  IParam integer;
  integer.InitInt("Mode", 1, 0, 2, "", IParam::kFlagsNone, "");
  EXPECT_EQ(integer.Type(), IParam::kTypeInt);
  EXPECT_TRUE(integer.GetStepped());
  EXPECT_EQ(integer.GetStep(), 1.0);
  EXPECT_EQ(integer.Unit(), 21);
  EXPECT_EQ(integer.Value(), 1.0);
  EXPECT_EQ(integer.GetDefault(), 1.0);

  IParam real;
  real.InitDouble("Gain", 20.0, 0.0, 15.0, 0.1, "dB");
  EXPECT_EQ(real.Type(), IParam::kTypeDouble);
  EXPECT_FALSE(real.GetStepped());
  EXPECT_EQ(real.Value(), 15.0) << "the default is constrained";

  // The maximum becomes at least minimum + step.
  IParam narrow;
  narrow.InitDouble("Narrow", 0.0, 2.0, 2.0, 0.5);
  EXPECT_EQ(narrow.GetMax(), 2.5);
}

TEST(IParamTest, TextsAreCutTo31Characters) {
  IParam param;
  const std::string longName(40, 'n');
  // Name, label and display text are each 40 characters, and each is cut to its first 31.
  param.InitInt(longName.c_str(), 0, 0, 1, std::string(40, 'l').c_str());
  param.SetDisplayText(0, std::string(40, 't').c_str());
  EXPECT_EQ(std::string(param.GetName()), std::string(31, 'n'));
  EXPECT_EQ(std::string(param.GetLabel()), std::string(31, 'l'));
  EXPECT_EQ(std::string(param.GetDisplayText(0)), std::string(31, 't'));
}

TEST(IParamTest, NormalisesLinearlyOverTheRange) {
  IParam param;
  param.InitDouble("Out", 0.0, -15.0, 15.0, 0.1, "dB");
  EXPECT_EQ(param.ToNormalized(-15.0), 0.0);
  EXPECT_EQ(param.ToNormalized(0.0), 0.5);
  EXPECT_EQ(param.ToNormalized(15.0), 1.0);
  EXPECT_EQ(param.FromNormalized(0.5), 0.0);
  EXPECT_EQ(param.FromNormalized(1.0), 15.0);
  EXPECT_EQ(param.FromNormalized(2.0), 15.0) << "normalised values are clamped to 0..1";
  EXPECT_EQ(param.FromNormalized(-1.0), -15.0);

  IParam stepped;
  stepped.InitInt("Steps", 0, 0, 8);
  stepped.SetNormalized(0.5);
  // Half of 0..8 is 4.
  EXPECT_EQ(stepped.Value(), 4.0);
  stepped.SetNormalized(0.5625); // 4.5 steps
  EXPECT_EQ(stepped.Value(), 5.0);
}

struct DisplayCase {
  double value;
  const char* withLabel;
};

class DoubleDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DoubleDisplayTest, ShowsTheDecimalsTheStepNeedsAndTheLabel) {
  IParam param;
  param.InitDouble("Out", 0.0, -15.0, 15.0, 0.1, "dB");
  std::string text;
  param.GetDisplayWithLabel(GetParam().value, false, text);
  EXPECT_EQ(text, GetParam().withLabel);
}

// One decimal follows from the step of 0.1. -0.0 and -0.04 both show as 0.0 with no minus sign,
// while -0.06 rounds to -0.1.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleDisplayTest,
                         ::testing::Values(DisplayCase{7.5, "7.5 dB"}, DisplayCase{-15.0, "-15.0 dB"},
                                           DisplayCase{15.0, "15.0 dB"}, DisplayCase{0.0, "0.0 dB"},
                                           DisplayCase{-0.0, "0.0 dB"}, DisplayCase{-0.04, "0.0 dB"},
                                           DisplayCase{-0.06, "-0.1 dB"}));

TEST(IParamTest, IntDisplayUsesDisplayTextsOrTheRoundedNumber) {
  IParam param;
  param.InitInt("Mode", 0, 0, 3, "st");
  param.SetDisplayText(0, "Off");
  param.SetDisplayText(1, "On");
  std::string text;
  param.GetDisplayWithLabel(0.0, false, text);
  EXPECT_EQ(text, "Off") << "no label after a display text";
  param.GetDisplayWithLabel(-0.0, false, text);
  EXPECT_EQ(text, "Off");
  param.GetDisplayWithLabel(2.0, false, text);
  EXPECT_EQ(text, "2 st");
  // GetDisplay adds no label, and 3 has no display text, so the bare number is shown.
  param.GetDisplay(3.0, false, text);
  EXPECT_EQ(text, "3");
  param.GetDisplay(1.0, true, text);
  EXPECT_EQ(text, "3") << "normalised 1 is the maximum";
  param.GetDisplay(0.0, false, text, false);
  EXPECT_EQ(text, "0") << "display texts can be skipped";

  double value = -1.0;
  // MapDisplayText writes the value whose display text matches and returns false for text that no
  // value has.
  EXPECT_TRUE(param.MapDisplayText("On", &value));
  EXPECT_EQ(value, 1.0);
  EXPECT_FALSE(param.MapDisplayText("Hard", &value));
}

} // namespace
