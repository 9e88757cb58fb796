// The definition of every parameter slot in one table: kind, range, default, step, label and
// display texts. The plug-in defines its parameters from it; the tests read it too.
#pragma once

#include <array>
#include <initializer_list>

#include "Parameters.h"

struct ParameterDefinition {
  int index;
  const char* name;
  bool isInt;
  double minValue;
  double maxValue;
  double defaultValue;
  double step;
  const char* label;
  // The texts for the values 0, 1, 2, ... in order; null ends the list.
  std::array<const char*, 10> displayTexts;
};

using DisplayTexts = std::array<const char*, 10>;
inline constexpr DisplayTexts kNoTexts{};
inline constexpr DisplayTexts kHighBoostTexts{"0dB",  "2dB",  "4dB",  "6dB", "8dB",
                                              "10dB", "12dB", "14dB", "16dB"};
inline constexpr DisplayTexts kHighCutTexts{"0dB", "-3dB", "-6dB"};
inline constexpr DisplayTexts kLowCutTexts{"0dB@50Hz",  "-3dB@50Hz",  "-6dB@50Hz",
                                           "-9dB@50Hz", "-12dB@50Hz", "-15dB@50Hz"};
inline constexpr DisplayTexts kLowFrequencyTexts{"60Hz", "100Hz", "200Hz", "300Hz"};
inline constexpr DisplayTexts kMidFrequencyTexts{".7kHz",  "1kHz",   "1.4kHz", "2kHz",
                                                 "2.8kHz", "3.5kHz", "4.5kHz", "6kHz"};
inline constexpr DisplayTexts kOversamplingTexts{"Oversampling Off", "Oversampling On"};

// Index 0 is never defined: it stays the framework's blank parameter.
// clang-format off
inline constexpr std::array<ParameterDefinition, kNumParams - 1> kParameterTable{{
//   index               name                   isInt   min  max  default  step  label  display texts
    {kLowBoost,          "Low Boost",           false,    0,  15,       0,  0.1, "dB",  kNoTexts},
    {kMidBoost,          "Mid Boost",           false,    0,  15,       0,  0.1, "dB",  kNoTexts},
    {kMidCut,            "Mid Cut",             false,    0,  15,       0,  0.1, "dB",  kNoTexts},
    {kOutput,            "Output",              false,  -15,  15,       0,  0.1, "dB",  kNoTexts},
    {kHighBoost,         "High Boost",          true,     0,   8,       0,    1, "",    kHighBoostTexts},
    {kHighCut,           "High Cut",            true,     0,   2,       0,    1, "",    kHighCutTexts},
    {kLowCut,            "Low Cut",             true,     0,   5,       0,    1, "",    kLowCutTexts},
    {kLowFrequency,      "Low Frequency",       true,     0,   3,       0,    1, "",    kLowFrequencyTexts},
    {kMidBoostFrequency, "Mid Boost Frequency", true,     0,   7,       0,    1, "",    kMidFrequencyTexts},
    {kMidCutFrequency,   "Mid Cut Frequency",   true,     0,   7,       0,    1, "",    kMidFrequencyTexts},
    {kOversampling,      "Oversampling",        true,     0,   1,       0,    1, "",    kOversamplingTexts},
    {kBypass,            "Bypass",              true,     0,   1,       1,    1, "",    kNoTexts},
}};
// clang-format on

// The order in which the constructor defines them: "Bypass" before "Oversampling".
inline constexpr std::array<int, kNumParams - 1> kDefinitionOrder{
    kLowBoost,     kMidBoost,          kMidCut,          kOutput, kHighBoost,   kHighCut, kLowCut,
    kLowFrequency, kMidBoostFrequency, kMidCutFrequency, kBypass, kOversampling};

constexpr const ParameterDefinition& ParameterDefinitionOf(int index) {
  return kParameterTable[size_t(index - 1)];
}
