/*
 * Drives the framework's audio path through the module's static render procedure, with the
 * doubling TestPlug under a fake controller and automation delegate. Every fixture test first
 * initializes the plug against a 44100 Hz controller, so the rate and the single "reset" log entry
 * come from that call. Blocks go in through test_host::Render, which builds one render context.
 * The plug's log, seenInputs, seenOutputs and seenSecondInput then show what the block routine was
 * handed: buffer identity, mono padding, block-size growth, latency reports and the master bypass
 * through the latency delay line. Setting latencyToSet makes each processed block call SetLatency,
 * and -1 stops that.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "FakeHost.h"
#include "TestPlug.h"

using test_host::FakeAutomation;
using test_host::FakeController;
using test_host::Render;
using test_plug::MakeTestPlug;
using test_plug::TestPlug;

namespace {

// Every test renders through this procedure rather than calling ProcessAudioBlock directly, so the
// framework's sample conversion, bypass and reset handling all run.
constexpr auto kRender = iplug::AAX_CIPlugParameters::StaticRenderAudio;

// Builds n values that count up by one from start; for example, Ramp(4, 1) is {1, 2, 3, 4}.
// Distinct values make each output frame traceable to its input frame.
std::vector<float> Ramp(int n, float start) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    v[size_t(i)] = start + float(i);
  return v;
}

class ProcessorTest : public ::testing::Test {
protected:
  // Runs before each fixture test, so every TEST_F starts at the controller's 44100 Hz with
  // "reset" already in the log.
  void SetUp() override { plug->Initialize(&controller, &automation); }

  FakeController controller{44100.0};
  FakeAutomation automation;
  // Held in a TestPlugPtr, so teardown goes through Release rather than delete.
  test_plug::TestPlugPtr plug = MakeTestPlug();
};

// No Initialize call here, so these are the framework's values before any host call; the two I/O
// configs come from the "1-1 2-2" channel string.
TEST(ProcessorDefaultsTest, StartsAt48000And512UntilTheHostSpeaks) {
  auto plug = MakeTestPlug();
  EXPECT_EQ(plug->GetSampleRate(), 48000.0);
  EXPECT_EQ(plug->GetBlockSize(), 512);
  EXPECT_EQ(plug->GetLatency(), 0);
  EXPECT_EQ(plug->MaxNChannels(iplug::kInput), 2);
  EXPECT_EQ(plug->MaxNChannels(iplug::kOutput), 2);
  EXPECT_EQ(plug->NIOConfigs(), 2);
}

TEST_F(ProcessorTest, EffectInitialisationTakesTheHostRateThenResets) {
  EXPECT_EQ(plug->GetSampleRate(), 44100.0);
  // Initialization runs exactly one reset and no block.
  EXPECT_EQ(plug->log, std::vector<std::string>{"reset"});
  EXPECT_TRUE(plug->changes.empty()) << "initialisation calls no parameter-change hook";
}

// hostRate is what the controller reports, and taken is the rate the instance is expected to hold
// afterwards.
struct RateCase {
  double hostRate;
  double taken;
};

class ProcessorRateTest : public ::testing::TestWithParam<RateCase> {};

// A rate that is not a number above 0 and at most the framework's maximum is not taken: the instance
// keeps the rate it had.
TEST_P(ProcessorRateTest, EffectInitialisationTakesOnlyARateWithinTheFrameworksRange) {
  FakeController controller{GetParam().hostRate};
  FakeAutomation automation;
  auto plug = MakeTestPlug();
  ASSERT_EQ(plug->Initialize(&controller, &automation), AAX_SUCCESS);
  EXPECT_EQ(plug->GetSampleRate(), GetParam().taken) << "the host's rate " << GetParam().hostRate;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// Rates in range, from denorm_min up to kMaxSampleRate itself, are kept. The next double above the
// maximum, huge values, infinities, both zeros, negative rates and NaN all leave the 48000
// default.
INSTANTIATE_TEST_SUITE_P(Rates, ProcessorRateTest,
                         ::testing::Values(RateCase{44100.0, 44100.0}, RateCase{1.0, 1.0},
                                           RateCase{std::numeric_limits<double>::denorm_min(),
                                                    std::numeric_limits<double>::denorm_min()},
                                           RateCase{iplug::kMaxSampleRate, iplug::kMaxSampleRate},
                                           RateCase{std::nextafter(iplug::kMaxSampleRate, kInf), 48000.0},
                                           RateCase{1e200, 48000.0},
                                           RateCase{std::numeric_limits<double>::max(), 48000.0},
                                           RateCase{kInf, 48000.0}, RateCase{0.0, 48000.0},
                                           RateCase{-0.0, 48000.0}, RateCase{-44100.0, 48000.0},
                                           RateCase{-kInf, 48000.0},
                                           RateCase{std::numeric_limits<double>::quiet_NaN(), 48000.0}));

// Float blocks reach the block routine through four pointers that must all be different, so no
// channel aliases another.
TEST_F(ProcessorTest, StereoBlocksGoThroughDistinct64BitBuffers) {
  auto inL = Ramp(64, 1.0f), inR = Ramp(64, 100.0f);
  std::vector<float> outL(64), outR(64);
  Render<float>(kRender, plug.get(), {inL.data(), inR.data()}, {outL.data(), outR.data()}, 64);

  ASSERT_EQ(plug->log.back(), "block 64");
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(outL[size_t(i)], 2.0f * inL[size_t(i)]);
    EXPECT_EQ(outR[size_t(i)], 2.0f * inR[size_t(i)]);
  }
  const auto& in = plug->seenInputs;
  const auto& out = plug->seenOutputs;
  // Six comparisons cover every pair among the two input and two output pointers.
  EXPECT_TRUE(in[0] != in[1] && in[0] != out[0] && in[0] != out[1] && in[1] != out[0] && in[1] != out[1] &&
              out[0] != out[1]);
  EXPECT_EQ(plug->NOutChansConnected(), 2);
}

TEST_F(ProcessorTest, MonoBlocksGetASilentSecondInputAndDropTheSecondOutput) {
  auto in = Ramp(32, 1.0f);
  // One element longer than the block, with a -7 sentinel in the last slot, to catch writes past
  // nFrames.
  std::vector<float> out(33, -7.0f);
  Render<float>(kRender, plug.get(), {in.data()}, {out.data()}, 32);

  EXPECT_EQ(plug->NInChansConnected(), 1);
  EXPECT_EQ(plug->NOutChansConnected(), 1);
  // The plug always reads inputs[1], so a mono block must supply a second input filled with zeros.
  EXPECT_EQ(plug->seenSecondInput, std::vector<double>(32, 0.0));
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(out[size_t(i)], 2.0f * in[size_t(i)]);
  EXPECT_EQ(out[32], -7.0f) << "nothing is written past the block";
}

TEST_F(ProcessorTest, ALongerBlockGrowsTheBuffersAndResetsFirst) {
  plug->log.clear();
  // Starting at block size 512, 512 fits and 513 exceeds it, so a reset runs before that block.
  // The second 513 and the 100 fit, and 1024 grows the buffers again; the size never shrinks back
  // at 100.
  for (int n : {512, 513, 513, 100, 1024}) {
    auto in = Ramp(n, 0.0f);
    std::vector<float> out(static_cast<size_t>(n)), out2(static_cast<size_t>(n));
    Render<float>(kRender, plug.get(), {in.data(), in.data()}, {out.data(), out2.data()}, n);
    EXPECT_EQ(out[size_t(n - 1)], 2.0f * in[size_t(n - 1)]);
  }
  EXPECT_EQ(plug->log, (std::vector<std::string>{"block 512", "reset", "block 513", "block 513", "block 100",
                                                 "reset", "block 1024"}));
  EXPECT_EQ(plug->GetBlockSize(), 1024);
}

// Both the 0-frame and the -5-frame calls log "block 0", so a negative length is treated as empty
// and no output is written.
TEST_F(ProcessorTest, EmptyAndNegativeBlocksStillReachTheBlockRoutine) {
  plug->log.clear();
  std::vector<float> in(4, 1.0f), out(4, -1.0f);
  Render<float>(kRender, plug.get(), {in.data(), in.data()}, {out.data(), out.data()}, 0);
  Render<float>(kRender, plug.get(), {in.data(), in.data()}, {out.data(), out.data()}, -5);
  EXPECT_EQ(plug->log, (std::vector<std::string>{"block 0", "block 0"}));
  EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

// With 64-bit samples and separate buffers, the block routine sees the host's own pointers, with
// no copy.
TEST_F(ProcessorTest, SixtyFourBitBuffersAreHandedStraightThrough) {
  std::vector<double> inL(16, 1.5), inR(16, -0.25), outL(16), outR(16);
  Render<double>(kRender, plug.get(), {inL.data(), inR.data()}, {outL.data(), outR.data()}, 16);
  EXPECT_EQ(plug->seenInputs, (std::vector<double*>{inL.data(), inR.data()}));
  EXPECT_EQ(plug->seenOutputs, (std::vector<double*>{outL.data(), outR.data()}));
  EXPECT_EQ(outL, std::vector<double>(16, 3.0));
  EXPECT_EQ(outR, std::vector<double>(16, -0.5));
}

// Input and output share memory here, so the framework hands the routine a separate input copy.
// Writing outputs[0] then cannot clobber input frames that have not been read yet.
TEST_F(ProcessorTest, SixtyFourBitInPlaceBuffersAreSeparatedForTheBlockRoutine) {
  std::vector<double> left(16, 1.5), right(16, 2.0);
  Render<double>(kRender, plug.get(), {left.data(), right.data()}, {left.data(), right.data()}, 16);
  EXPECT_NE(plug->seenInputs[0], left.data());
  EXPECT_EQ(plug->seenOutputs[0], left.data());
  EXPECT_EQ(left, std::vector<double>(16, 3.0));
  EXPECT_EQ(right, std::vector<double>(16, 4.0));
}

// The dropped second output still gets a non-null scratch buffer, because the plug writes two
// channels.
TEST_F(ProcessorTest, SixtyFourBitMonoKeepsTheSecondChannelInScratch) {
  std::vector<double> in(8, 1.0), out(8);
  Render<double>(kRender, plug.get(), {in.data()}, {out.data()}, 8);
  EXPECT_EQ(plug->seenSecondInput, std::vector<double>(8, 0.0));
  EXPECT_NE(plug->seenOutputs[1], nullptr);
  EXPECT_EQ(out, std::vector<double>(8, 2.0));
}

// One processed block with latencyToSet 64 produces one controller call with 64, and the instance
// records the same value.
TEST_F(ProcessorTest, SetLatencyTellsTheHostThenRecords) {
  plug->latencyToSet = 64;
  std::vector<float> in(8, 1.0f), out(8);
  Render<float>(kRender, plug.get(), {in.data()}, {out.data()}, 8);
  EXPECT_EQ(controller.LatencyCalls(), std::vector<int32_t>{64});
  EXPECT_EQ(plug->GetLatency(), 64);
}

// The delay line follows the input in processed blocks too, so that the bypass, engaged right after
// the latency was set, delays the input that came before it.
TEST_F(ProcessorTest, MasterBypassCopiesThroughTheLatencyDelayLine) {
  // Warm-up: {1, 2, 3, 4} is processed with latency 3, so the delay line holds that input. The
  // first bypassed block {10..14} then outputs {2, 3, 4} from history, followed by 10 and 11.
  plug->latencyToSet = 3;
  auto warmup = Ramp(4, 1.0f);
  std::vector<float> sink(4);
  Render<float>(kRender, plug.get(), {warmup.data()}, {sink.data()}, 4);
  // Turned off so that later processed blocks do not report the latency again.
  plug->latencyToSet = -1;

  // A normalized value of 1.0 engages the master bypass parameter.
  ASSERT_EQ(plug->SetParameterNormalizedValue(cDefaultMasterBypassID, 1.0), AAX_SUCCESS);
  EXPECT_TRUE(plug->GetBypassed());
  plug->log.clear();

  // Two blocks, so that the delay carries across the block boundary.
  auto first = Ramp(5, 10.0f), second = Ramp(5, 20.0f);
  std::vector<float> out1(5), out2(5);
  Render<float>(kRender, plug.get(), {first.data()}, {out1.data()}, 5);
  Render<float>(kRender, plug.get(), {second.data()}, {out2.data()}, 5);
  EXPECT_TRUE(plug->log.empty()) << "the block routine is not called while bypassed";
  EXPECT_EQ(out1, (std::vector<float>{2, 3, 4, 10, 11}));
  EXPECT_EQ(out2, (std::vector<float>{12, 13, 14, 20, 21}));

  // Normalized 0.0 disengages the bypass, and the block routine runs again on the next render.
  plug->SetParameterNormalizedValue(cDefaultMasterBypassID, 0.0);
  Render<float>(kRender, plug.get(), {first.data()}, {out1.data()}, 5);
  EXPECT_EQ(plug->log.back(), "block 5");
}

// A latency set while bypassed holds from the next block, its delayed frames taken from the input
// history; a line grown for a long latency keeps that history.
TEST_F(ProcessorTest, ALatencySetWhileBypassedDelaysByTheNewLatencyAtOnce) {
  // The latency is 0 here, so the first bypassed block is copied unchanged.
  plug->SetBypassed(true);
  auto render = [&](std::vector<float> in) {
    std::vector<float> out(in.size());
    Render<float>(kRender, plug.get(), {in.data()}, {out.data()}, int(in.size()));
    return out;
  };
  EXPECT_EQ(render({1, 2, 3, 4, 5, 6}), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  plug->SetLatency(4);
  // Each frame comes from four frames earlier: 7, 8 and 9 give 3, 4 and 5 from the previous block.
  EXPECT_EQ(render({7, 8, 9}), (std::vector<float>{3, 4, 5}));
  plug->SetLatency(1);
  EXPECT_EQ(render({10, 11}), (std::vector<float>{9, 10}));
  plug->SetLatency(9000);
  // Growing the line to 9000 keeps the old history, which is why latency 3 below reaches back to
  // 11, 12 and 13.
  EXPECT_EQ(render({12, 13}), (std::vector<float>{0, 0})) << "older than any input";
  plug->SetLatency(3);
  EXPECT_EQ(render({14, 15, 16}), (std::vector<float>{11, 12, 13}));
  plug->SetLatency(0);
  EXPECT_EQ(render({17}), (std::vector<float>{17}));
}

// A locate (the host's "playback starting") drops the line's history with the reset, so a bypass after
// it starts from silence; without a locate the bypass still delays the input that came before it.
TEST_F(ProcessorTest, ALocateDropsTheBypassLinesHistory) {
  // Same warm-up as above: history {1, 2, 3, 4} at latency 3. The first bypassed block {5, 6}
  // therefore gives {2, 3}.
  plug->latencyToSet = 3;
  auto warmup = Ramp(4, 1.0f);
  std::vector<float> sink(4);
  Render<float>(kRender, plug.get(), {warmup.data()}, {sink.data()}, 4);
  plug->latencyToSet = -1;
  plug->SetBypassed(true);
  auto render = [&](std::vector<float> in) {
    std::vector<float> out(in.size());
    Render<float>(kRender, plug.get(), {in.data()}, {out.data()}, int(in.size()));
    return out;
  };
  EXPECT_EQ(render({5, 6}), (std::vector<float>{2, 3}));
  plug->NotificationReceived(AAX_eNotificationEvent_PlaybackStarting, nullptr, 0);
  // After the locate the history is silence, so only the fourth frame, 7, is old enough to appear.
  // The next block continues with 8 and 9.
  EXPECT_EQ(render({7, 8, 9, 10}), (std::vector<float>{0, 0, 0, 7}));
  EXPECT_EQ(render({11, 12}), (std::vector<float>{8, 9}));
  // No block routine ran while bypassed, yet the locate's reset still appears in the log.
  EXPECT_EQ(plug->log.back(), "reset") << "the reset ran, bypassed as the block was";
}

// With no latency set, bypass copies both 64-bit channels frame for frame.
TEST_F(ProcessorTest, MasterBypassWithoutLatencyIsAPlainCopy) {
  plug->SetBypassed(true);
  std::vector<double> inL{1, 2, 3}, inR{4, 5, 6}, outL(3), outR(3);
  Render<double>(kRender, plug.get(), {inL.data(), inR.data()}, {outL.data(), outR.data()}, 3);
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, inR);
}

// Three render calls that must not touch the instance: one with a null effect, one whose contexts
// are 16-bit or null, and one with an empty null range.
TEST_F(ProcessorTest, RenderSkipsContextsWithoutAnInstanceOrWithUnknownSampleSize) {
  plug->log.clear();
  std::vector<float> in(4, 1.0f), out(4, 0.0f);
  Render<float>(kRender, nullptr, {in.data()}, {out.data()}, 4);

  AAX_SRenderContext context;
  context.effect = plug.get();
  context.sampleBits = 16;
  // The range spans both entries, so the null context pointer is also walked past.
  AAX_SRenderContext* contexts[] = {&context, nullptr};
  kRender(contexts, contexts + 2);
  kRender(nullptr, nullptr);
  EXPECT_TRUE(plug->log.empty());
}

} // namespace
