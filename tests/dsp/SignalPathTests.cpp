/*
 * These tests drive SignalPath::ProcessAudioBlock through one shared SignalPathSettings. They
 * cover the bypass copy path, zero-length blocks, the per-block order of smoother steps and
 * section refreshes, step selection in the first-order families, history kept by deselected
 * members, the denormal guard on silence, oversampling latency and how it is reported, and bypass
 * switched from a second thread in the middle of a block. In the fixture, Run processes a slice of
 * Buffers as one block, and RunAll splits a whole buffer into blocks and returns the last latency
 * reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "SignalPath.h"
#include "TestSignals.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Outputs are filled with this value first, so any sample a block leaves unwritten can be told
// from one it wrote.
constexpr double kSentinel = 12345.678;

// Each channel gets seeded noise, and the right channel's seed is offset by 100 so the two inputs
// differ.
struct Buffers {
  explicit Buffers(int frames, uint64_t seed = 1, double amplitude = 0.5)
      : inL(Noise(frames, seed, amplitude)), inR(Noise(frames, seed + 100, amplitude)),
        outL(frames, kSentinel), outR(frames, kSentinel) {}
  std::vector<double> inL, inR, outL, outR;
};

bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Compares only the history fields with ==, so a NaN in the history counts as a difference.
bool SameHistory(const SectionState& a, const SectionState& b) {
  return a.x == b.x && a.y == b.y && a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2;
}

class SignalPathTest : public ::testing::Test {
protected:
  // Runs frames [begin, begin + count) of the buffers as one block.
  int32_t Run(Buffers& b, int begin, int count, double rate = 48000.0, int32_t connected = 2) {
    // Both channel pointers are offset by begin, so a block sees frames [begin, begin + count) as
    // its frames 0 to count - 1.
    const double* in[2] = {b.inL.data() + begin, b.inR.data() + begin};
    double* out[2] = {b.outL.data() + begin, b.outR.data() + begin};
    return path.ProcessAudioBlock(settings, in, out, count, rate, connected);
  }
  // The last block may be shorter: 300 frames in blocks of 256 run as 256 and then 44.
  int32_t RunAll(Buffers& b, int block, double rate = 48000.0) {
    int32_t latency = 0;
    for (int begin = 0; begin < static_cast<int>(b.inL.size()); begin += block) {
      latency = Run(b, begin, std::min<int>(block, static_cast<int>(b.inL.size()) - begin), rate);
    }
    return latency;
  }
  // A factor of 2 is always set together with a latency of 64, and off with 0, so the two settings
  // never disagree.
  void Oversample(bool on) {
    settings.oversamplingFactor.store(on ? 2 : 0, kRelaxed);
    settings.processingLatency.store(on ? 64 : 0, kRelaxed);
  }

  SignalPathSettings settings;
  SignalPath path;
};

TEST_F(SignalPathTest, CopyPathWritesEveryConnectedChannelBitForBitAndNothingElse) {
  for (int32_t connected : {1, 2}) {
    SignalPath fresh;
    // Assigning a default-constructed path resets everything, so the runs for one and two
    // connected channels start alike.
    path = fresh;
    Oversample(true);
    Buffers warmUp(300);
    RunAll(warmUp, 100);
    // The warm-up with oversampling leaves the filters and sections with nonzero state, which the
    // bypassed block must then leave untouched.
    const SignalPath before = path;

    settings.processingEnabled.store(0, kRelaxed);
    Buffers b(64);
    // NaN, -0.0, the smallest subnormal and -infinity have to come out with their exact bits, so
    // the copy may not do any arithmetic on them.
    b.inL[3] = NAN;
    b.inL[4] = -0.0;
    b.inR[5] = 4.9e-324;
    b.inR[6] = -INFINITY;
    EXPECT_EQ(Run(b, 0, 64, 48000.0, connected), 0);
    for (int i = 0; i < 64; ++i) {
      EXPECT_TRUE(SameBits(b.outL[i], b.inL[i])) << i;
      EXPECT_TRUE(connected == 2 ? SameBits(b.outR[i], b.inR[i]) : b.outR[i] == kSentinel) << i;
    }
    // The chain stands still; only the pot smoothers go on following their targets.
    EXPECT_EQ(path.guardOffset, before.guardOffset);
    EXPECT_EQ(path.outputGainSmoother.state, before.outputGainSmoother.state);
    EXPECT_EQ(path.upFilterL.delayLine, before.upFilterL.delayLine);
    EXPECT_EQ(path.downFilterR.delayLine, before.downFilterR.delayLine);
    EXPECT_EQ(path.upFilterR.offset, before.upFilterR.offset);
    EXPECT_TRUE(SameHistory(path.lowBoostSections[0][0], before.lowBoostSections[0][0]));
    EXPECT_TRUE(SameHistory(path.midCutSections[0][1], before.midCutSections[0][1]));

    // A processed block afterwards continues exactly where the chain stood.
    settings.processingEnabled.store(1, kRelaxed);
    // The reference resumes from the snapshot taken before the bypass, while path resumes after
    // it; matching chain state afterwards shows the copy block left the chain where it was.
    SignalPath reference = before;
    Buffers next(50, 9);
    Buffers same(50, 9);
    Run(next, 0, 50);
    const double* in[2] = {same.inL.data(), same.inR.data()};
    double* out[2] = {same.outL.data(), same.outR.data()};
    reference.ProcessAudioBlock(settings, in, out, 50, 48000.0, 2);
    // The pot smoothers moved during the copy block, so compare the chain state, not the samples.
    EXPECT_EQ(path.upFilterL.delayLine, reference.upFilterL.delayLine);
    EXPECT_EQ(path.guardOffset, reference.guardOffset);
  }
}

// Both 0 and a negative count write no sample and leave guardOffset alone, yet still report
// latency 64 and step the smoothers a whole block's worth.
TEST_F(SignalPathTest, ZeroFramesTouchesNoSampleButRefreshesAndReportsLatency) {
  path.OnProcessingReset(settings);
  settings.lowBoostTarget.store(-0.2, kRelaxed);
  settings.midBoostTarget.store(0.7, kRelaxed);
  settings.midCutTarget.store(0.3, kRelaxed);
  Oversample(true);
  ParamSmoother low = path.lowBoostSmoother;
  ParamSmoother mid = path.midBoostSmoother;
  ParamSmoother cut = path.midCutSmoother;
  for (ParamSmoother* s : {&low, &mid, &cut}) {
    // Mirrors the per-rate coefficient update the block makes before it steps the smoothers.
    s->UpdateCoefficient(48000.0);
  }
  Buffers b(1);
  const double guard = path.guardOffset;
  // The expected smoothers keep their state from one iteration to the next, so the second call has
  // to add another 8 and 16 steps.
  for (int32_t frames : {0, -3}) {
    EXPECT_EQ(Run(b, 0, frames), 64);
    for (int i = 0; i < 8; ++i) {
      low.Step(-0.2);
    }
    for (int i = 0; i < 16; ++i) {
      mid.Step(0.7);
      cut.Step(0.3);
    }
    EXPECT_EQ(path.lowBoostSmoother.state, low.state);
    EXPECT_EQ(path.midBoostSmoother.state, mid.state);
    EXPECT_EQ(path.midCutSmoother.state, cut.state);
    EXPECT_EQ(b.outL[0], kSentinel);
    EXPECT_EQ(b.outR[0], kSentinel);
    EXPECT_EQ(path.guardOffset, guard);
  }
}

// Each block steps the Low Boost smoother 8 times and the Mid Boost and Mid Cut smoothers 16 times, one
// step per section in refresh order, whatever the block's length.
struct RefreshCase {
  int frames;
  double rate;
  double lowBoostTarget;
};

class RefreshOrder : public SignalPathTest, public ::testing::WithParamInterface<RefreshCase> {};

// For each block the expected smoothers step once per section, with members in the outer loop and
// channels in the inner one. Low Boost gets the negated value. Running three blocks shows that
// smoother state carries over between blocks.
TEST_P(RefreshOrder, EverySectionTakesItsOwnSmootherStep) {
  const RefreshCase c = GetParam();
  path.OnProcessingReset(settings); // -1, 0, 0
  settings.lowBoostTarget.store(c.lowBoostTarget, kRelaxed);
  settings.midBoostTarget.store(0.8, kRelaxed);
  settings.midCutTarget.store(0.45, kRelaxed);
  ParamSmoother low = path.lowBoostSmoother;
  ParamSmoother mid = path.midBoostSmoother;
  ParamSmoother cut = path.midCutSmoother;
  for (int block = 0; block < 3; ++block) {
    Buffers b(c.frames, block + 1);
    Run(b, 0, c.frames, c.rate);
    low.UpdateCoefficient(c.rate);
    mid.UpdateCoefficient(c.rate);
    cut.UpdateCoefficient(c.rate);
    for (int m = 0; m < kLowBoostMembers; ++m) {
      for (int ch = 0; ch < 2; ++ch) {
        LowBoostSection expected;
        expected.UpdateCoefficients(kLowBoostTable[m], c.rate, -low.Step(c.lowBoostTarget));
        EXPECT_EQ(path.lowBoostSections[m][ch].b0, expected.b0);
        EXPECT_EQ(path.lowBoostSections[m][ch].a0, expected.a0);
        EXPECT_EQ(path.lowBoostSections[m][ch].a2, expected.a2);
      }
    }
    for (int m = 0; m < kMidBoostMembers; ++m) {
      for (int ch = 0; ch < 2; ++ch) {
        MidBoostSection expectedBoost;
        expectedBoost.UpdateCoefficients(kMidBoostTable[m], c.rate, mid.Step(0.8));
        EXPECT_EQ(path.midBoostSections[m][ch].b0, expectedBoost.b0);
        EXPECT_EQ(path.midBoostSections[m][ch].a0, expectedBoost.a0);
      }
    }
    for (int m = 0; m < kMidCutMembers; ++m) {
      for (int ch = 0; ch < 2; ++ch) {
        MidCutSection expectedCut;
        expectedCut.UpdateCoefficients(kMidCutTable[m], c.rate, cut.Step(0.45));
        EXPECT_EQ(path.midCutSections[m][ch].b0, expectedCut.b0);
        EXPECT_EQ(path.midCutSections[m][ch].b2, expectedCut.b2);
      }
    }
    EXPECT_EQ(path.lowBoostSmoother.state, low.state);
    EXPECT_EQ(path.midBoostSmoother.state, mid.state);
    EXPECT_EQ(path.midCutSmoother.state, cut.state);
  }
}

// The cases mix block lengths 1, 37 and 512 with rates 44100, 48000 and 96000 and Low Boost
// targets 0, -0.4 and -1.
INSTANTIATE_TEST_SUITE_P(Blocks, RefreshOrder,
                         ::testing::Values(RefreshCase{1, 48000.0, 0.0}, RefreshCase{37, 44100.0, -0.4},
                                           RefreshCase{512, 96000.0, -1.0}));

TEST_F(SignalPathTest, LowBoostSectionsReceiveTheNegatedTarget) {
  for (double target : {-1.0, 0.0}) {
    settings.lowBoostTarget.store(target, kRelaxed);
    // The target is stored before the reset, so the one-frame block refreshes with exactly
    // -target, which the bit-exact comparison needs.
    path.OnProcessingReset(settings);
    Buffers b(1);
    Run(b, 0, 1);
    LowBoostSection expected;
    expected.UpdateCoefficients(kLowBoostTable[3], 48000.0, -target); // pot 1 at 0 dB, 0 at 15 dB
    EXPECT_EQ(path.lowBoostSections[3][1].b0, expected.b0);
    EXPECT_EQ(path.lowBoostSections[3][1].a0, expected.a0);
  }
}

TEST_F(SignalPathTest, StepZeroRunsNoSectionAndOtherwiseOnlyTheSelectedOne) {
  Buffers first(40);
  RunAll(first, 40);
  // With default settings, step 0 of Low Cut, High Boost and High Cut runs no section, so their
  // histories stay at zero; only member 0 of the second-order families runs.
  for (const auto& family : {path.lowCutSections[0], path.lowCutSections[4]}) {
    EXPECT_EQ(family[0].x1, 0.0);
  }
  for (int m = 0; m < kHighBoostMembers; ++m) {
    EXPECT_EQ(path.highBoostSections[m][0].y1, 0.0);
    EXPECT_EQ(path.highBoostSections[m][1].y1, 0.0);
  }
  EXPECT_EQ(path.highCutSections[1][1].y1, 0.0);
  EXPECT_NE(path.lowBoostSections[0][0].y1, 0.0);
  EXPECT_NE(path.midBoostSections[0][1].y1, 0.0);
  EXPECT_NE(path.midCutSections[0][0].y1, 0.0);
  EXPECT_EQ(path.lowBoostSections[1][0].y1, 0.0);

  // Step n selects member n - 1: Low Cut 3 runs member 2 only, High Boost 8 runs member 7 and High
  // Cut 1 runs member 0.
  settings.lowCutStep.store(3, kRelaxed);
  settings.highBoostStep.store(8, kRelaxed);
  settings.highCutStep.store(1, kRelaxed);
  Buffers second(40, 3);
  RunAll(second, 40);
  for (int m = 0; m < kLowCutMembers; ++m) {
    EXPECT_EQ(path.lowCutSections[m][0].y1 != 0.0, m == 2) << m;
    EXPECT_EQ(path.lowCutSections[m][1].y1 != 0.0, m == 2) << m;
  }
  EXPECT_NE(path.highBoostSections[7][1].y1, 0.0);
  EXPECT_NE(path.highCutSections[0][0].y1, 0.0);
  EXPECT_EQ(path.highCutSections[1][0].y1, 0.0);
}

TEST_F(SignalPathTest, DeselectedSectionResumesFromItsOwnHistory) {
  settings.midBoostFrequencyIndex.store(3, kRelaxed);
  Buffers a(37, 1);
  RunAll(a, 37);
  const MidBoostSection left3 = path.midBoostSections[3][0];

  settings.midBoostFrequencyIndex.store(5, kRelaxed);
  Buffers b(37, 2);
  RunAll(b, 37);
  EXPECT_EQ(path.midBoostSections[3][0].x1, left3.x1);
  EXPECT_EQ(path.midBoostSections[3][0].y1, left3.y1);
  EXPECT_EQ(path.midBoostSections[3][0].y2, left3.y2);
  const MidBoostSection left5 = path.midBoostSections[5][0];

  settings.midBoostFrequencyIndex.store(3, kRelaxed);
  Buffers c(1, 3);
  RunAll(c, 1);
  // After one frame, x2 holds the x1 from before the switch away, so member 3 resumed from its
  // frozen history and was not cleared; member 5 is frozen in turn.
  EXPECT_EQ(path.midBoostSections[3][0].x2, left3.x1); // went on from the old history, not from zero
  EXPECT_EQ(path.midBoostSections[3][0].y2, left3.y1);
  EXPECT_EQ(path.midBoostSections[5][0].y1, left5.y1);
}

TEST_F(SignalPathTest, SilenceGivesOnlyTheGuardResidueAndNoSubnormal) {
  // Nonzero steps keep every first-order family running, so each one is exposed to the silent
  // input.
  settings.lowCutStep.store(5, kRelaxed);
  settings.highBoostStep.store(4, kRelaxed);
  settings.highCutStep.store(2, kRelaxed);
  for (bool on : {false, true}) {
    Oversample(on);
    path.OnProcessingReset(settings);
    Buffers b(48000, 1, 0.0);
    RunAll(b, 512);
    for (size_t i = 0; i < b.outL.size(); ++i) {
      // Silence leaves only the guard's residue of under 1e-13, and no output or Low Cut history
      // may be subnormal, with oversampling off and on.
      ASSERT_LT(std::abs(b.outL[i]), 1e-13) << i;
      ASSERT_NE(std::fpclassify(b.outR[i]), FP_SUBNORMAL) << i;
    }
    for (const auto& pair : path.lowCutSections) {
      EXPECT_NE(std::fpclassify(pair[0].y1), FP_SUBNORMAL);
    }
  }
}

TEST_F(SignalPathTest, OversampledOutputLagsByTheReportedLatency) {
  const int frames = 2048;
  Buffers direct(frames);
  for (int i = 0; i < frames; ++i) {
    direct.inL[i] = 0.05 * std::sin(2.0 * std::numbers::pi * 220.0 * i / 48000.0);
    direct.inR[i] = 0.05 * std::sin(2.0 * std::numbers::pi * 1300.0 * i / 48000.0);
  }
  Buffers oversampled = direct;
  path.OnProcessingReset(settings);
  // The reset state is copied so the direct run and the oversampled run start from the same point.
  SignalPath other = path;
  EXPECT_EQ(RunAll(direct, 256), 0);
  path = other;
  Oversample(true);
  EXPECT_EQ(RunAll(oversampled, 256), 64);
  auto error = [&](int lag) {
    double e = 0.0;
    // Frames 512 and later skip the start-up transient, and stopping 100 short leaves room for i +
    // 65.
    for (int i = 512; i < frames - 100; ++i) {
      e = std::max(e, std::abs(oversampled.outL[i + lag] - direct.outL[i]));
      e = std::max(e, std::abs(oversampled.outR[i + lag] - direct.outR[i]));
    }
    return e;
  };
  // Lag 64 matches to within 1e-4 while 63 and 65 are off by more than 1e-3, so the lag is exactly
  // the 64 reported.
  EXPECT_LT(error(64), 1e-4);
  EXPECT_GT(error(63), 1e-3);
  EXPECT_GT(error(65), 1e-3);
}

TEST_F(SignalPathTest, LatencyIsSetOnceForEveryChange) {
  struct BlockSetting {
    bool oversampling;
    int32_t processing;
  };
  // The reported latency goes 0, 64, 64, 64, 0, 0, 64, 0, 0: bypass reports 0 even with
  // oversampling on, so only four changes are recorded.
  const BlockSetting blocks[] = {{false, 1}, {true, 1}, {true, 1},  {true, 1}, {true, 0},
                                 {true, 0},  {true, 1}, {false, 1}, {false, 1}};
  int32_t latency = 0;
  std::vector<int32_t> set;
  for (const BlockSetting& block : blocks) {
    Oversample(block.oversampling);
    settings.processingEnabled.store(block.processing, kRelaxed);
    Buffers b(16);
    const int32_t target = Run(b, 0, 16);
    if (target != latency) { // what the plug-in does with the result
      set.push_back(target);
      latency = target;
    }
  }
  EXPECT_EQ(set, (std::vector<int32_t>{64, 0, 64, 0}));
}

TEST_F(SignalPathTest, BypassSwitchedOnDuringABlockCopiesFromTheNextFrameOn) {
  // A long block, and a second thread that switches processing off while it runs.
  const int frames = 1 << 18;
  for (int attempt = 0; attempt < 5; ++attempt) {
    SignalPathSettings local;
    SignalPath fresh;
    Buffers b(frames, attempt + 1);
    std::atomic<bool> started{false};
    std::thread writer([&] {
      while (!started.load()) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      local.processingEnabled.store(0, kRelaxed);
    });
    const double* in[2] = {b.inL.data(), b.inR.data()};
    double* out[2] = {b.outL.data(), b.outR.data()};
    started.store(true);
    const int32_t latency = fresh.ProcessAudioBlock(local, in, out, frames, 48000.0, 2);
    writer.join();
    int firstCopy = 0;
    // firstCopy is the first frame whose left output has the input's exact bits; a value of 0 or
    // frames means the switch came before or after the block.
    while (firstCopy < frames && !(SameBits(b.outL[firstCopy], b.inL[firstCopy]))) {
      ++firstCopy;
    }
    if (firstCopy == 0 || firstCopy == frames) {
      continue; // the switch fell outside the block; try again
    }
    // From the first copied frame onward, every frame on both channels must be a copy, so the
    // block reads the flag again at each frame.
    for (int i = firstCopy; i < frames; ++i) {
      ASSERT_TRUE(SameBits(b.outL[i], b.inL[i]) && SameBits(b.outR[i], b.inR[i])) << i;
    }
    // Latency follows the bypass state seen by the end of the block, not the state at its start.
    EXPECT_EQ(latency, 0);
    // The chain ran to the end of the block: the guard offset flipped once per frame.
    EXPECT_EQ(fresh.guardOffset, kDenormalGuardOffset);
    // The Low Boost history holds the last input with the guard and saturation applied, which
    // shows the chain also processed the final frame while its output was copied.
    const double x = b.inL[frames - 1] + fresh.guardOffset;
    EXPECT_EQ(fresh.lowBoostSections[0][0].x1, x + Saturate(x));
    return;
  }
  FAIL() << "the switch never landed inside the block";
}

} // namespace
