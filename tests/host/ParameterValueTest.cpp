// Parameter values as written on the command line and in automation files, read against what a
// parameter's display shows: fakes of the three kinds of display the module gives a host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ParameterValue.h"

namespace {

using host::ValueForms;

// -15 to 15 with two decimals and the unit straight after the number, as "Output" shows.
std::string DecibelDisplay(double normalized) {
  // The mapping is 0 → "-15.00dB", 0.5 → "0.00dB" and 1 → "15.00dB". A value a hair below 0.5
  // prints "-0.00dB", which is shown as "0.00dB" so the probe sees one text for zero.
  char text[32];
  std::snprintf(text, sizeof text, "%.2fdB", -15.0 + 30.0 * normalized);
  return std::string(text) == "-0.00dB" ? "0.00dB" : text;
}
// strtod stops at "dB": "-3dB" gives (−3 + 15) / 30 = 0.4. Any text yields some value, since
// unreadable text parses as 0 and maps to 0.5.
std::optional<double> DecibelReadBack(const std::string& text) {
  return (std::strtod(text.c_str(), nullptr) + 15.0) / 30.0;
}

// Whole steps 0 to 8, as "High Boost" shows.
std::string StepDisplay(double normalized) {
  // Normalised 0.5 gives "4", and 1.0 gives "8".
  return std::to_string(std::lround(normalized * 8.0));
}
std::optional<double> StepReadBack(const std::string& text) {
  // The number is rounded to a whole step before scaling, so "2.5" reads back as step 3, or 0.375.
  return double(std::lround(std::strtod(text.c_str(), nullptr))) / 8.0;
}

// Two texts switching at one half, as "Master Bypass" shows.
std::string SwitchDisplay(double normalized) {
  // The display switches at 0.5 inclusive, so 0.5 already shows "on".
  return normalized >= 0.5 ? "on" : "off";
}
// Only the exact lowercase texts are read back; anything else gives no value.
std::optional<double> SwitchReadBack(const std::string& text) {
  if (text == "on")
    return 1.0;
  if (text == "off")
    return 0.0;
  return std::nullopt;
}

// Each probe runs once, on first use, and is shared by all tests. ValueCase stores these functions
// rather than results, so parameter lists never run a probe while they are being built.
const ValueForms& Decibels() {
  static const ValueForms forms = host::ProbeValueForms(DecibelDisplay, DecibelReadBack);
  return forms;
}
const ValueForms& Steps() {
  static const ValueForms forms = host::ProbeValueForms(StepDisplay, StepReadBack);
  return forms;
}
const ValueForms& Switch() {
  static const ValueForms forms = host::ProbeValueForms(SwitchDisplay, SwitchReadBack);
  return forms;
}

TEST(ProbeValueForms, TellsNumbersWithTheirUnitFromSteps) {
  const ValueForms& decibels = Decibels();
  // The unit, range and two decimals come from the display text alone, and a continuous display
  // yields no steps.
  EXPECT_TRUE(decibels.numeric);
  EXPECT_EQ(decibels.unit, "dB");
  EXPECT_EQ(decibels.min, -15.0);
  EXPECT_EQ(decibels.max, 15.0);
  EXPECT_EQ(decibels.decimals, 2);
  EXPECT_TRUE(decibels.steps.empty());

  const ValueForms& steps = Steps();
  EXPECT_TRUE(steps.numeric);
  EXPECT_EQ(steps.unit, "");
  // There are nine steps: text i, normalised i/8, number i.
  ASSERT_EQ(steps.steps.size(), 9u);
  for (size_t i = 0; i < steps.steps.size(); ++i) {
    EXPECT_EQ(steps.steps[i].text, std::to_string(i));
    EXPECT_EQ(steps.steps[i].normalized, double(i) / 8.0);
    EXPECT_EQ(steps.steps[i].number, double(i));
  }

  const ValueForms& toggle = Switch();
  EXPECT_FALSE(toggle.numeric);
  // The steps are ordered by normalised value, so "off" at 0 comes before "on" at 1.
  ASSERT_EQ(toggle.steps.size(), 2u);
  EXPECT_EQ(toggle.steps[0].text, "off");
  EXPECT_EQ(toggle.steps[0].normalized, 0.0);
  EXPECT_EQ(toggle.steps[1].text, "on");
  EXPECT_EQ(toggle.steps[1].normalized, 1.0);
}

TEST(ProbeValueForms, FindsAValueForEveryStepWhenTheParameterReadsNoneOfItsTexts) {
  // With no text readable back, each step's normalised value must still come from the display
  // itself; the loop checks that it shows the step's own text.
  const ValueForms forms =
      host::ProbeValueForms(SwitchDisplay, [](const std::string&) { return std::optional<double>(); });
  ASSERT_EQ(forms.steps.size(), 2u);
  for (const host::DisplayStep& step : forms.steps)
    EXPECT_EQ(SwitchDisplay(step.normalized), step.text);
}

TEST(ProbeValueForms, TakesAParameterWithoutDisplayAsNeitherNumberNorSteps) {
  const ValueForms forms = host::ProbeValueForms([](double) { return std::string(); },
                                                 [](const std::string&) { return std::optional<double>(); });
  EXPECT_FALSE(forms.numeric);
  EXPECT_TRUE(forms.steps.empty());
  host::ParameterValue value;
  std::string error;
  // A parameter whose display shows nothing refuses any value, and the message says it takes
  // nothing.
  EXPECT_FALSE(host::ReadParameterValue(forms, "\"P\" (1)", "0", value, error));
  EXPECT_NE(error.find("'0' is not a value of \"P\" (1), which takes nothing velmo-host can write"),
            std::string::npos)
      << error;
}

struct ValueCase {
  const char* name;
  const ValueForms& (*forms)();
  const char* text;
  // The forms are reached through a function pointer, so the probe runs when the test runs.
  double taken;                  // the number read, or the step's normalised value where forms has steps
  const char* message = nullptr; // a part of the message, for a value refused
};
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadParameterValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReadParameterValue, TakesTheFormsTheDisplayShowsAndNothingElse) {
  const ValueCase& c = GetParam();
  host::ParameterValue value;
  std::string error;
  const bool taken = host::ReadParameterValue(c.forms(), "\"P\" (1)", c.text, value, error);
  if (c.message) {
    EXPECT_FALSE(taken);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(taken) << error;
  // A stepped parameter stores the step's normalised value. Otherwise both the number and its text
  // form must hold the value read.
  const bool stepped = !c.forms().steps.empty();
  EXPECT_EQ(value.isStep, stepped);
  if (stepped) {
    EXPECT_EQ(value.normalized, c.taken);
  } else {
    EXPECT_EQ(value.numberValue, c.taken);
    EXPECT_EQ(std::strtod(value.number.c_str(), nullptr), c.taken) << value.number;
  }
}

// These texts are the tails of refusal messages and double as expected parts of them.
constexpr const char* kDecibelForms = "which takes a number from -15.00 to 15.00, alone or followed by dB";
constexpr const char* kStepForms = "which takes one of 0, 1, 2, 3, 4, 5, 6, 7, 8";

// "+1.5e1dB" reads as 15. "15.004" passes though above 15, as it shows as the end value 15.00 at
// two decimals, while "20" and the overflowing "1e999" are out of range. " " is trimmed and
// reported as ''. For steps, "+4.0", "4e0" and "-0" are steps 4 and 0, "2.5" lies between steps,
// and "9" is past 8. Switch texts ignore case and blanks but refuse numbers and prefixes.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadParameterValue,
    ::testing::Values(
        ValueCase{"NumberAlone", Decibels, "-3", -3.0}, ValueCase{"NumberAndUnit", Decibels, "-3dB", -3.0},
        ValueCase{"UnitInAnyCaseAfterBlanks", Decibels, "  -3 DB ", -3.0},
        ValueCase{"Exponent", Decibels, "+1.5e1dB", 15.0}, ValueCase{"NoLeadingDigit", Decibels, ".5", 0.5},
        ValueCase{"EndAsDisplayed", Decibels, "15.004", 15.004},
        ValueCase{"TrailingText", Decibels, "3abc", 0, "'3abc' is not a number for \"P\" (1)"},
        ValueCase{"FormsListed", Decibels, "3abc", 0, kDecibelForms},
        ValueCase{"OtherUnit", Decibels, "3Hz", 0, "'3Hz' is not a number"},
        ValueCase{"UnitTwice", Decibels, "3dBdB", 0, "is not a number"},
        ValueCase{"UnitAlone", Decibels, "dB", 0, "'dB' is not a number"},
        ValueCase{"Hexadecimal", Decibels, "0x1", 0, "is not a number"},
        ValueCase{"Infinity", Decibels, "inf", 0, "is not a number"},
        ValueCase{"NotANumber", Decibels, "nan", 0, "is not a number"},
        ValueCase{"ExponentWithoutDigits", Decibels, "1e", 0, "is not a number"},
        ValueCase{"TwoPoints", Decibels, "1.2.3", 0, "is not a number"},
        ValueCase{"SignApart", Decibels, "- 3", 0, "is not a number"},
        ValueCase{"Empty", Decibels, " ", 0, "'' is not a number"},
        ValueCase{"OutOfRange", Decibels, "20", 0,
                  "value 20 is out of range for \"P\" (1): -15.00dB to 15.00dB"},
        ValueCase{"Overflow", Decibels, "1e999", 0, "out of range"}, ValueCase{"Step", Steps, "4", 0.5},
        ValueCase{"StepWrittenOtherwise", Steps, "+4.0", 0.5}, ValueCase{"StepAsExponent", Steps, "4e0", 0.5},
        ValueCase{"NegativeZero", Steps, "-0", 0.0},
        ValueCase{"StepWithAUnitItDoesNotShow", Steps, "4dB", 0, "'4dB' is not a value of \"P\" (1), "},
        ValueCase{"StepFormsListed", Steps, "4dB", 0, kStepForms},
        ValueCase{"BetweenSteps", Steps, "2.5", 0, "value 2.5 is not a step of \"P\" (1), "},
        ValueCase{"BetweenStepsFormsListed", Steps, "1.4", 0, kStepForms},
        ValueCase{"PastTheLastStep", Steps, "9", 0, "value 9 is out of range for \"P\" (1): 0 to 8"},
        ValueCase{"Text", Switch, "on", 1.0}, ValueCase{"TextInAnyCase", Switch, " OFF ", 0.0},
        ValueCase{"NumberForTexts", Switch, "0", 0,
                  "'0' is not a value of \"P\" (1), which takes one of off, on (case ignored)"},
        ValueCase{"PartOfAText", Switch, "o", 0, "'o' is not a value"}),
    [](const auto& info) { return std::string(info.param.name); });

// These are the phrases that follow "which takes" in the refusal messages above.
TEST(ValueFormsText, ListsWhatTheParameterTakes) {
  EXPECT_EQ(host::ValueFormsText(Decibels()), "a number from -15.00 to 15.00, alone or followed by dB");
  EXPECT_EQ(host::ValueFormsText(Steps()), "one of 0, 1, 2, 3, 4, 5, 6, 7, 8");
  EXPECT_EQ(host::ValueFormsText(Switch()), "one of off, on (case ignored)");
}

} // namespace
