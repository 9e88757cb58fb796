/*
 * Checks the instance as a host and an editor meet it. It covers parameter definitions and start
 * values, configuration passed to the framework, editor display texts, host IDs and names,
 * normalised values from host and editor, and NaN refusal. It also covers rendering with latency
 * reports, a bypass that must keep the oversampling delay, finite output at extreme sample rates,
 * and destruction through each base interface. VelmoHostTest initialises each instance with a fake
 * controller and automation delegate, whose recorded calls the tests inspect.
 */
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoConfig.h"
#include "VelmoTestSupport.h"

using namespace velmo_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One parameter's expected definition. nDisplayTexts counts the fixed texts a parameter shows in
// place of its number, and is 0 where it has none.
struct Definition {
  int index;
  const char* name;
  iplug::IParam::EParamType type;
  double min, max, defaultValue, step;
  const char* label;
  int nDisplayTexts;
};

// The parameter slots as the user sees them.
const Definition kExpected[] = {
    {kLowBoost, "Low Boost", iplug::IParam::kTypeDouble, 0, 15, 0, 0.1, "dB", 0},
    {kMidBoost, "Mid Boost", iplug::IParam::kTypeDouble, 0, 15, 0, 0.1, "dB", 0},
    {kMidCut, "Mid Cut", iplug::IParam::kTypeDouble, 0, 15, 0, 0.1, "dB", 0},
    {kOutput, "Output", iplug::IParam::kTypeDouble, -15, 15, 0, 0.1, "dB", 0},
    {kHighBoost, "High Boost", iplug::IParam::kTypeInt, 0, 8, 0, 1, "", 9},
    {kHighCut, "High Cut", iplug::IParam::kTypeInt, 0, 2, 0, 1, "", 3},
    {kLowCut, "Low Cut", iplug::IParam::kTypeInt, 0, 5, 0, 1, "", 6},
    {kLowFrequency, "Low Frequency", iplug::IParam::kTypeInt, 0, 3, 0, 1, "", 4},
    {kMidBoostFrequency, "Mid Boost Frequency", iplug::IParam::kTypeInt, 0, 7, 0, 1, "", 8},
    {kMidCutFrequency, "Mid Cut Frequency", iplug::IParam::kTypeInt, 0, 7, 0, 1, "", 8},
    {kOversampling, "Oversampling", iplug::IParam::kTypeInt, 0, 1, 0, 1, "", 2},
    {kBypass, "Bypass", iplug::IParam::kTypeInt, 0, 1, 1, 1, "", 0},
};

TEST(VelmoTest, AFreshInstanceHoldsTheDefinitionsAndStartValues) {
  auto velmo = MakeVelmo();
  ASSERT_EQ(velmo->NParams(), kNumParams);
  const iplug::IParam* unused = velmo->GetParam(kUnusedParam);
  // The unused index has no type and stays at 0, while the twelve real parameters follow it.
  EXPECT_EQ(unused->Type(), iplug::IParam::kTypeNone);
  EXPECT_EQ(unused->Value(), 0.0);

  for (const Definition& d : kExpected) {
    SCOPED_TRACE(d.name);
    const iplug::IParam* p = velmo->GetParam(d.index);
    EXPECT_STREQ(p->GetName(), d.name);
    EXPECT_EQ(p->Type(), d.type);
    EXPECT_EQ(p->GetMin(), d.min);
    EXPECT_EQ(p->GetMax(), d.max);
    EXPECT_EQ(p->GetDefault(), d.defaultValue);
    EXPECT_EQ(p->Value(), d.defaultValue);
    EXPECT_EQ(p->GetStep(), d.step);
    EXPECT_STREQ(p->GetLabel(), d.label);
    EXPECT_STREQ(p->GetGroup(), "");
    EXPECT_EQ(p->NDisplayTexts(), d.nDisplayTexts);
    // Exactly the integer parameters must be stepped.
    EXPECT_EQ(p->GetStepped(), d.type == iplug::IParam::kTypeInt);
    EXPECT_EQ(p->Unit(), 21);
    EXPECT_FALSE(p->HasDisplayFunc());
  }
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), StartSettings());

  // The start values are what the hook makes of the defaults.
  for (int index = kLowBoost; index <= kBypass; ++index)
    velmo->OnParamChange(index);
  // Calling the hook on every default must reproduce the start settings, so a changed default or a
  // changed mapping shows up here.
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), StartSettings());
}

TEST(VelmoTest, ConfigurationReachesTheFramework) {
  auto velmo = MakeVelmo();
  EXPECT_STREQ(velmo->GetPluginName(), "Velmo");
  EXPECT_STREQ(velmo->GetProductName(), "Velmo");
  EXPECT_STREQ(velmo->GetMfrName(), "BrightmereAudio");
  EXPECT_EQ(velmo->GetPluginVersion(), 0x00050000);
  EXPECT_EQ(AAX_CTypeID(velmo->GetUniqueID()), AAX_FourCC("VEM1"));
  EXPECT_EQ(AAX_CTypeID(velmo->GetMfrID()), AAX_FourCC("Qarn"));
  EXPECT_EQ(velmo->NPresets(), 1);
  EXPECT_STREQ(velmo->GetPresetName(0), "empty");
  EXPECT_EQ(velmo->GetLatency(), 0);
  EXPECT_EQ(velmo->NIOConfigs(), 2);
  EXPECT_EQ(velmo->GetDefaultEditorWidth(), 789);
  EXPECT_EQ(velmo->GetDefaultEditorHeight(), 217);
  EXPECT_EQ(velmo->GetMinWidth(), 394);
  EXPECT_EQ(velmo->GetMaxWidth(), 1578);
  EXPECT_EQ(velmo->GetMinHeight(), 108);
  EXPECT_EQ(velmo->GetMaxHeight(), 434);
  EXPECT_TRUE(velmo->HasUI());
  // No width is remembered until the editor has closed once, so a fresh instance reports 0 rather
  // than the default 789.
  EXPECT_EQ(velmo->GetEditorWidth(), 0) << "nothing remembered before the editor first closes";
  // Both editor hooks are set on construction; tests that need a different editor, or no controls,
  // replace them.
  EXPECT_TRUE(velmo->mMakeGraphicsFunc && velmo->mLayoutFunc);
}

struct DisplayCase {
  int index;
  double value;
  const char* text;
};

class VelmoDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(VelmoDisplayTest, EditorTexts) {
  auto velmo = MakeVelmo();
  iplug::IParam* param = velmo->GetParam(GetParam().index);
  // The value is set directly, without OnParamChange, so only the display path is under test.
  param->Set(GetParam().value);
  std::string text;
  param->GetDisplayWithLabel(text);
  EXPECT_EQ(text, GetParam().text);
}

// Decibel rows use one decimal and a space before the label, and -0.0 must print as 0.0 dB with no
// minus sign. Stepped rows show their own texts instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, VelmoDisplayTest,
    ::testing::Values(DisplayCase{kLowCut, 0, "0dB@50Hz"}, DisplayCase{kLowCut, 2, "-6dB@50Hz"},
                      DisplayCase{kOversampling, 0, "Oversampling Off"},
                      DisplayCase{kOversampling, 1, "Oversampling On"}, DisplayCase{kMidCut, 12, "12.0 dB"},
                      DisplayCase{kBypass, 0, "0"}, DisplayCase{kBypass, 1, "1"},
                      DisplayCase{kLowBoost, 7.5, "7.5 dB"}, DisplayCase{kLowBoost, 15, "15.0 dB"},
                      DisplayCase{kOutput, -15, "-15.0 dB"}, DisplayCase{kOutput, 0, "0.0 dB"},
                      DisplayCase{kOutput, -0.0, "0.0 dB"}, DisplayCase{kMidBoostFrequency, 4, "2.8kHz"},
                      DisplayCase{kMidCutFrequency, 0, ".7kHz"}, DisplayCase{kHighBoost, 8, "16dB"},
                      DisplayCase{kHighCut, 2, "-6dB"}, DisplayCase{kLowFrequency, 3, "300Hz"}));

// velmo is declared after the fakes, so it is destroyed before them and never outlives the
// controller and automation delegate it was initialised with.
class VelmoHostTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS); }
  double Value(int index) { return velmo->GetParam(index)->Value(); }

  test_host::FakeController controller{44100.0};
  test_host::FakeAutomation automation;
  VelmoPtr velmo = MakeVelmo();
};

TEST_F(VelmoHostTest, TheHostSeesMasterBypassAndTwelveParametersUnderTwoToThirteen) {
  int32_t count = 0;
  velmo->GetNumberOfParameters(&count);
  // The host count of 13 is the master bypass at index 0 plus the twelve parameters. Host index i
  // has ID i + 1 and the definition kExpected[i - 1], so ID 1, the unused slot, is refused.
  ASSERT_EQ(count, 13);
  char id[16], name[32];
  velmo->GetParameterIDFromIndex(0, id, sizeof id);
  EXPECT_STREQ(id, cDefaultMasterBypassID);
  for (int i = 1; i < count; ++i) {
    velmo->GetParameterIDFromIndex(i, id, sizeof id);
    EXPECT_EQ(std::string(id), std::to_string(i + 1));
    velmo->GetParameterName(id, name, sizeof name);
    EXPECT_STREQ(name, kExpected[i - 1].name);
  }
  EXPECT_EQ(velmo->GetParameterName("1", name, sizeof name), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(velmo->GetSampleRate(), 44100.0);
}

TEST_F(VelmoHostTest, NormalisedHostValuesArriveConstrained) {
  // High Boost spans 0 to 8 steps, so 0.5 gives 4, shown as 8dB. High Cut spans 0 to 2, so 0.5
  // gives 1.
  velmo->SetParameterNormalizedValue("6", 0.5); // High Boost
  EXPECT_EQ(Value(kHighBoost), 4.0);
  EXPECT_EQ(velmo->GetSignalPathSettings().highBoostStep.load(), 4);
  std::string text;
  velmo->GetParam(kHighBoost)->GetDisplayWithLabel(text);
  EXPECT_EQ(text, "8dB");

  velmo->SetParameterNormalizedValue("7", 0.5); // High Cut
  EXPECT_EQ(Value(kHighCut), 1.0);
  velmo->GetParam(kHighCut)->GetDisplayWithLabel(text);
  EXPECT_EQ(text, "-3dB");

  // 0.5625 × 8 = 4.5 rounds up to 5, while 0.55 × 8 = 4.4 rounds down to 4.
  velmo->SetParameterNormalizedValue("6", 0.5625); // 4.5 steps
  EXPECT_EQ(Value(kHighBoost), 5.0);
  velmo->SetParameterNormalizedValue("6", 0.55); // 4.4 steps
  EXPECT_EQ(Value(kHighBoost), 4.0);

  // Output maps to -15 + 30 × normalised, so 0.5 lands exactly on 0 dB. The last setting, 15 dB,
  // leaves a gain of 10^(15/20).
  const std::pair<double, double> outputs[] = {{0.0, -15.0}, {0.5, 0.0}, {1.0, 15.0}};
  for (auto [normalized, dB] : outputs) {
    velmo->SetParameterNormalizedValue("5", normalized);
    EXPECT_EQ(Value(kOutput), dB);
  }
  EXPECT_EQ(velmo->GetSignalPathSettings().outputGainTarget.load(), std::pow(10.0, 0.75));

  char shown[32];
  // The host string uses two decimals and no space, unlike the editor's 15.0 dB.
  velmo->GetParameterValueString("5", shown, sizeof shown);
  EXPECT_STREQ(shown, "15.00dB");
  velmo->GetParameterValueString("6", shown, sizeof shown);
  EXPECT_STREQ(shown, "4") << "the host shows switches as plain numbers";
}

TEST_F(VelmoHostTest, ValuesThatAreNotNumbersAreRefusedFromHostAndEditor) {
  // 0.75 puts Output at 7.5 dB, a non-default value to check against after the NaNs.
  velmo->SetParameterNormalizedValue("5", 0.75);
  const Settings before = Snapshot(velmo->GetSignalPathSettings());
  // Every host ID from 2 to 13 refuses NaN with an invalid-argument error. The editor path returns
  // nothing, so its refusal shows only in the unchanged values and the empty automation log.
  for (const char* id : {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"})
    EXPECT_EQ(velmo->SetParameterNormalizedValue(id, kNaN), AAX_ERROR_INVALID_ARGUMENT) << id;
  for (int index = kLowBoost; index <= kBypass; ++index)
    velmo->SendParameterValueFromUI(index, kNaN);

  EXPECT_EQ(Value(kOutput), 7.5);
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), before);
  double normalized = -1.0;
  velmo->GetParameterNormalizedValue("5", &normalized);
  EXPECT_EQ(normalized, 0.75);
  EXPECT_TRUE(automation.Calls().empty());
}

TEST_F(VelmoHostTest, AnEditorGestureSetsTheValueAtOnceAndTellsTheHost) {
  velmo->SendParameterValueFromUI(kOversampling, 1.0);
  EXPECT_EQ(Value(kOversampling), 1.0);
  EXPECT_EQ(velmo->GetSignalPathSettings().oversamplingFactor.load(), 2);
  const auto calls = automation.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // Host IDs are index + 1, so Oversampling is reported under 12. The value is normalised, and
  // over its 0 to 1 range that is 1.0.
  EXPECT_EQ(calls[0].id, "12");
  EXPECT_EQ(calls[0].value, 1.0);
}

TEST_F(VelmoHostTest, BlocksDelegateToTheSignalPathAndReportLatencyOnChange) {
  std::vector<double> inL(256), inR(256), outL(256), outR(256);
  for (size_t i = 0; i < inL.size(); ++i) {
    inL[i] = std::sin(0.01 * double(i));
    inR[i] = std::cos(0.013 * double(i));
  }
  auto render = [&] {
    test_host::Render<double>(iplug::AAX_CIPlugParameters::StaticRenderAudio, velmo.get(),
                              {inL.data(), inR.data()}, {outL.data(), outR.data()}, 256);
  };

  render();
  // Latency is reported only when it changes, so with oversampling off nothing is sent.
  EXPECT_TRUE(controller.LatencyCalls().empty()) << "the latency stays 0";
  for (double s : outL)
    ASSERT_TRUE(std::isfinite(s));

  velmo->SetParameterNormalizedValue("12", 1.0); // Oversampling on
  render();
  render();
  // Two renders after the change yield a single report of 64, not one per block.
  EXPECT_EQ(controller.LatencyCalls(), std::vector<int32_t>{64});
  EXPECT_EQ(velmo->GetLatency(), 64);

  velmo->SetParameterNormalizedValue("13", 0.0); // Bypass: processing off copies input to output
  render();
  EXPECT_EQ(controller.LatencyCalls(), (std::vector<int32_t>{64, 0}));
  // With processing off the output must equal the input exactly, and the drop back to latency 0 is
  // reported.
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, inR);
}

// With oversampling on the instance delays its output by 64 frames, and so must the framework's bypass,
// which takes over at any block boundary: while bypassed the output is the input of 64 frames before,
// bit for bit, whether those frames arrived bypassed or processed, and never audio of an earlier
// bypass. A stretch of silence ends the loud input, so that a bypass engaged there must be silent.
TEST_F(VelmoHostTest, TheBypassGivesTheInputDelayedByTheLatencyWhereverItEngages) {
  velmo->SetParameterNormalizedValue("12", 1.0); // Oversampling on
  std::vector<float> history;                    // every input frame so far
  uint32_t seed = 7;
  // A fixed-seed linear congruential generator, so every run sees the same input, toggles and
  // block lengths.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto render = [&](int frames, bool silent) {
    const size_t n = static_cast<size_t>(frames);
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    for (int i = 0; i < frames; ++i) {
      // Scales a signed 32-bit value by 2^-32 into [-0.5, 0.5). The right channel mirrors the
      // left, and only the left is checked.
      inL[size_t(i)] = silent ? 0.0f : float(int32_t(next())) * 0x1p-32f;
      inR[size_t(i)] = -inL[size_t(i)];
    }
    // start is the absolute index of this block's first frame in history, so output frame i
    // corresponds to input frame start + i.
    const size_t start = history.size();
    history.insert(history.end(), inL.begin(), inL.end());
    test_host::Render<float>(iplug::AAX_CIPlugParameters::StaticRenderAudio, velmo.get(),
                             {inL.data(), inR.data()}, {outL.data(), outR.data()}, frames);
    return std::make_pair(start, std::move(outL));
  };

  // A first block without bypass lets the latency be reported before any bypass engages.
  render(100, false); // processed: reports the 64 frames
  ASSERT_EQ(velmo->GetLatency(), 64);
  int engagements = 0, silentEngagements = 0, wrong = 0;
  bool bypassed = false;
  for (int block = 0; block < 400; ++block) {
    const bool silent = block >= 200;
    // About one block in three toggles the master bypass. Block lengths of 1 to 700 frames make it
    // engage at unaligned positions, and from block 200 on the input is silent.
    if (next() % 3 == 0) {
      bypassed = !bypassed;
      velmo->SetParameterNormalizedValue(cDefaultMasterBypassID, bypassed ? 1.0 : 0.0);
      engagements += bypassed;
      silentEngagements += bypassed && silent;
    }
    const auto [start, out] = render(1 + int(next() % 700), silent);
    if (!bypassed)
      continue;
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t t = start + i;
      // The first 64 frames of the run have no earlier input, so there the bypassed output must be
      // silent.
      const float expected = t >= 64 ? history[t - 64] : 0.0f;
      // Counts every mismatch but reports only the first five.
      if (out[i] != expected && ++wrong <= 5)
        ADD_FAILURE() << "frame " << t << ": " << out[i] << " where the input 64 frames before was "
                      << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  // At least 20 engagements, 5 of them in the silent half, make sure both cases were exercised.
  EXPECT_GE(engagements, 20);
  EXPECT_GE(silentEngagements, 5);
  EXPECT_EQ(controller.LatencyCalls(), std::vector<int32_t>{64}) << "the latency holds across the bypass";
}

// Whatever rate the host hands over, the audio stays finite: at the lowest and highest rates the
// instance takes, and beyond them, where it keeps 48000 Hz; with every parameter at its minimum and at
// its maximum (oversampling on).
TEST(VelmoRateTest, EveryRateAHostCanHandOverGivesFiniteAudio) {
  // The rates run from the smallest subnormal to the largest double, including the framework's
  // maximum rate. Each rate is run with every parameter at normalised 0 and then at 1.
  const double rates[] = {
      std::numeric_limits<double>::denorm_min(), 1e-300, 1.0, 1e100, iplug::kMaxSampleRate, 1.4e154, 1e200,
      std::numeric_limits<double>::max()};
  for (double rate : rates) {
    for (double normalized : {0.0, 1.0}) {
      test_host::FakeController controller{rate};
      test_host::FakeAutomation automation;
      VelmoPtr velmo = MakeVelmo();
      ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);
      // Stops before kBypass, so processing stays on; index + 1 is the host ID.
      for (int index = kLowBoost; index < kBypass; ++index)
        velmo->SetParameterNormalizedValue(std::to_string(index + 1).c_str(), normalized);
      std::vector<double> inL(512), inR(512), outL(512), outR(512);
      int nonFinite = 0;
      for (int block = 0; block < 4; ++block) {
        for (size_t i = 0; i < inL.size(); ++i) {
          inL[i] = std::sin(0.1 * double(i + 512 * size_t(block)));
          inR[i] = -inL[i];
        }
        test_host::Render<double>(iplug::AAX_CIPlugParameters::StaticRenderAudio, velmo.get(),
                                  {inL.data(), inR.data()}, {outL.data(), outR.data()}, 512);
        // Counts non-finite samples on both channels across all four blocks.
        for (size_t i = 0; i < outL.size(); ++i)
          nonFinite += !std::isfinite(outL[i]) + !std::isfinite(outR[i]);
      }
      EXPECT_EQ(nonFinite, 0) << "at " << rate << " Hz, every parameter at normalised " << normalized;
    }
  }
}

TEST(VelmoDestructionTest, DeleteThroughAnyInterfaceDestroysTheWholeObjectOnce) {
  // destroyed is static and shared, so it is reset before counting.
  CountingVelmo::destroyed = 0;
  // Each delete goes through a different base and must run the full destructor once, raising the
  // count by exactly one.
  delete static_cast<iplug::IPlugProcessor*>(new CountingVelmo());
  EXPECT_EQ(CountingVelmo::destroyed.load(), 1);
  delete static_cast<CACFUnknown*>(new CountingVelmo());
  EXPECT_EQ(CountingVelmo::destroyed.load(), 2);
  delete static_cast<iplug::IPluginBase*>(new CountingVelmo());
  EXPECT_EQ(CountingVelmo::destroyed.load(), 3);
  // Release through the AAX parameters interface must destroy the object as well.
  static_cast<AAX_IEffectParameters*>(new CountingVelmo())->Release();
  EXPECT_EQ(CountingVelmo::destroyed.load(), 4);
}

} // namespace
