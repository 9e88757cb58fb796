/*
 * Drives OnParamChange for each parameter row and compares a snapshot of the signal-path settings
 * with the start settings plus the fields that row should write. A parameterised suite covers one
 * value per row. Edge tests cover a return to 0 dB, indices outside the parameters, and
 * out-of-range switch values reached by widening a definition. RangeMap is also tested on its own.
 */
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "VelmoTestSupport.h"

using namespace velmo_test;

namespace {

struct MappingCase {
  const char* name;
  int index;
  double value;
  // Edits a copy of the start settings into what the row should produce; an empty lambda means the
  // row must leave the start settings exactly as they are.
  std::function<void(Settings&)> expect;
};

class MappingTest : public ::testing::TestWithParam<MappingCase> {};

// The hook writes its row's fields and nothing else; the same value twice gives the same fields.
TEST_P(MappingTest, WritesOnlyItsRow) {
  auto velmo = MakeVelmo();
  Settings expected = StartSettings();
  GetParam().expect(expected);
  for (int repeat = 0; repeat < 2; ++repeat) {
    velmo->GetParam(GetParam().index)->Set(GetParam().value);
    velmo->OnParamChange(GetParam().index);
    EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), expected);
  }
}

auto Field(const char* name, double value) {
  return [=](Settings& s) { s[name] = value; };
}

// Boost and cut amounts map linearly: Low Boost 0..15 dB goes onto -1..0, so 7.5 gives -0.5, and
// Mid Boost 0.1 gives 0.1/15. Output becomes the amplitude 10^(dB/20), so 15 dB gives 10^0.75.
// Stepped rows copy their step. Oversampling on also sets latency 64, and Bypass 0 clears
// processingEnabled. Oversampling 0 and Bypass 1 equal the start settings.
INSTANTIATE_TEST_SUITE_P(
    Rows, MappingTest,
    ::testing::Values(
        MappingCase{"LowBoost0", kLowBoost, 0.0, Field("lowBoostTarget", -1.0)},
        MappingCase{"LowBoost7_5", kLowBoost, 7.5, Field("lowBoostTarget", -0.5)},
        MappingCase{"LowBoost15", kLowBoost, 15.0, Field("lowBoostTarget", 0.0)},
        MappingCase{"MidBoost15", kMidBoost, 15.0, Field("midBoostTarget", 1.0)},
        MappingCase{"MidBoost0_1", kMidBoost, 0.1, Field("midBoostTarget", 0.1 / 15.0)},
        MappingCase{"MidCut15", kMidCut, 15.0, Field("midCutTarget", 1.0)},
        MappingCase{"MidCut0_1", kMidCut, 0.1, Field("midCutTarget", 0.1 / 15.0)},
        MappingCase{"Output0", kOutput, 0.0, Field("outputGainTarget", 1.0)},
        MappingCase{"Output15", kOutput, 15.0, Field("outputGainTarget", std::pow(10.0, 0.75))},
        MappingCase{"OutputMinus15", kOutput, -15.0, Field("outputGainTarget", std::pow(10.0, -0.75))},
        MappingCase{"HighBoost8", kHighBoost, 8, Field("highBoostStep", 8)},
        MappingCase{"HighCut2", kHighCut, 2, Field("highCutStep", 2)},
        MappingCase{"LowCut5", kLowCut, 5, Field("lowCutStep", 5)},
        MappingCase{"LowFrequency3", kLowFrequency, 3, Field("lowFrequencyIndex", 3)},
        MappingCase{"MidBoostFrequency7", kMidBoostFrequency, 7, Field("midBoostFrequencyIndex", 7)},
        MappingCase{"MidCutFrequency6", kMidCutFrequency, 6, Field("midCutFrequencyIndex", 6)},
        MappingCase{"OversamplingOn", kOversampling, 1,
                    [](Settings& s) {
                      s["oversamplingFactor"] = 2;
                      s["processingLatency"] = 64;
                    }},
        MappingCase{"OversamplingOff", kOversampling, 0, [](Settings&) {}},
        MappingCase{"BypassOff", kBypass, 0, Field("processingEnabled", 0)},
        MappingCase{"BypassOn", kBypass, 1, [](Settings&) {}}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

TEST(MappingEdgeTest, TheOutputGainIsExactlyOneAtZeroDecibels) {
  auto velmo = MakeVelmo();
  // Going through 6 dB first shows that the 0 dB gain is recomputed rather than left over; it is
  // then compared exactly.
  velmo->GetParam(kOutput)->Set(6.0);
  velmo->OnParamChange(kOutput);
  velmo->GetParam(kOutput)->Set(0.0);
  velmo->OnParamChange(kOutput);
  EXPECT_EQ(velmo->GetSignalPathSettings().outputGainTarget.load(), 1.0);
}

TEST(MappingEdgeTest, IndicesOutsideOneToTwelveChangeNothing) {
  auto velmo = MakeVelmo();
  // The unused parameter is set to 1, so any effect of calling the hook on it would show in the
  // snapshot.
  velmo->GetParam(kUnusedParam)->Set(1.0);
  for (int index : {int(kUnusedParam), int(kNumParams), -1, 1000})
    velmo->OnParamChange(index);
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), StartSettings());
}

TEST(MappingEdgeTest, OversamplingAndBypassIgnoreValuesOtherThanZeroAndOne) {
  auto velmo = MakeVelmo();
  // Starts from the non-default states, oversampling on and processing off, so an out-of-range
  // value that fell back to either default would change the snapshot.
  velmo->GetParam(kOversampling)->Set(1.0);
  velmo->OnParamChange(kOversampling);
  velmo->GetParam(kBypass)->Set(0.0);
  velmo->OnParamChange(kBypass);
  const Settings before = Snapshot(velmo->GetSignalPathSettings());

  // Only a wider definition lets such values past the framework's constraint.
  velmo->GetParam(kOversampling)->InitInt("Oversampling", 0, -1, 2);
  velmo->GetParam(kBypass)->InitInt("Bypass", 1, -1, 2);
  for (double value : {2.0, -1.0}) {
    velmo->GetParam(kOversampling)->Set(value);
    velmo->OnParamChange(kOversampling);
    velmo->GetParam(kBypass)->Set(value);
    velmo->OnParamChange(kBypass);
    EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), before) << value;
  }
}

TEST(MappingEdgeTest, RangeMapIsAnUnclampedLineAndRemembersItsLastResult) {
  RangeMap map;
  map.SetRange(0.0, 15.0, -1.0, 0.0);
  // With slope 1/15 through (0, -1), 30 gives -1 + 2 = 1 and -15 gives -1 - 1 = -2; neither is
  // clamped to the output range.
  EXPECT_EQ(map.Map(30.0), 1.0);
  EXPECT_EQ(map.last.load(), 1.0);
  EXPECT_EQ(map.Map(-15.0), -2.0);
}

} // namespace
