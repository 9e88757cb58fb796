// The block routine's layouts against the plain scalar definitions, bit for bit: the half-band filter
// pairs (appended delay line, zero taps left out, stuffed slots summed once), the section lanes, and the
// whole chain against a plain transliteration of the block routine, with selections switched within a
// block, pots that move and stop, sample-rate changes and non-finite or overflowing input.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "HalfBandPair.h"
#include "SectionLanes.h"
#include "SignalPath.h"
#include "TestSignals.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Same bits, or NaN on both sides (the payload of a NaN is not the language's to fix).
bool Same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// ---- Half-band filter pairs ---------------------------------------------------------------------------

struct HalfBandCase {
  const char* name;
  bool zeroStuffed; // fed like the up filters: every other call 0
  int loneAt;       // a phase without its second half at this frame (-1: none)
  int badAt;        // frame whose left input is `bad` (-1: none)
  double bad;
  int blockFrames; // Store and Load again every so many frames
};

class HalfBandPairLayout : public ::testing::TestWithParam<HalfBandCase> {};

TEST_P(HalfBandPairLayout, EveryOutputAndTheStoredStateMatchTwoFilters) {
  const HalfBandCase c = GetParam();
  const int frames = 700; // the appended line compacts along the way
  const std::vector<double> l = Noise(frames, 3, 0.7);
  const std::vector<double> r = Noise(frames, 4, 0.4);
  HalfBandFilter refL, refR, keptL, keptR;
  HalfBandPair pair;
  pair.Load(keptL, keptR, c.zeroStuffed);
  int calls = 0;
  auto call = [&](double inL, double inR, bool stuffing) {
    const double outL = refL.ProcessSample(inL);
    const double outR = refR.ProcessSample(inR);
    if (c.zeroStuffed) {
      pair.PushTracked(DoublePair{inL, inR});
    } else {
      pair.Push(DoublePair{inL, inR});
    }
    const DoublePair out = pair.Output();
    ASSERT_TRUE(Same(out[0], outL)) << "call " << calls << (stuffing ? " (stuffed)" : "") << ": " << out[0]
                                    << " vs " << outL;
    ASSERT_TRUE(Same(out[1], outR)) << "call " << calls << ": " << out[1] << " vs " << outR;
    ++calls;
  };
  for (int i = 0; i < frames; ++i) {
    const double inL = i == c.badAt ? c.bad : l[i];
    const double inR = (c.badAt >= 0 && i == c.badAt + 40) ? -c.bad : r[i];
    call(inL, inR, false);
    if (i != c.loneAt) {
      call(c.zeroStuffed ? 0.0 : 0.5 * inL, c.zeroStuffed ? 0.0 : 0.25 * inR, c.zeroStuffed);
    }
    if ((i + 1) % c.blockFrames == 0) {
      pair.Store(keptL, keptR);
      ASSERT_EQ(keptL.offset, refL.offset);
      for (int k = 0; k < kHalfBandLength; ++k) {
        ASSERT_TRUE(Same(keptL.delayLine[k], refL.delayLine[k])) << "slot " << k;
        ASSERT_TRUE(Same(keptR.delayLine[k], refR.delayLine[k])) << "slot " << k;
      }
      pair.Load(keptL, keptR, c.zeroStuffed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HalfBandPairLayout,
    ::testing::Values(HalfBandCase{"Stuffed", true, -1, -1, 0.0, 37},
                      HalfBandCase{"StuffedLoneFirstPhase", true, 300, -1, 0.0, 37},
                      HalfBandCase{"StuffedLoneFirstPhaseLongBlocks", true, 150, -1, 0.0, 512},
                      HalfBandCase{"StuffedOneFrameBlocks", true, 100, -1, 0.0, 1},
                      HalfBandCase{"StuffedInfinity", true, -1, 200, INFINITY, 37},
                      HalfBandCase{"StuffedNaN", true, -1, 200, NAN, 64},
                      HalfBandCase{"StuffedOverflowingPairSums", true, -1, 200, 1.7e308, 512},
                      HalfBandCase{"StuffedLargestDouble", true, -1, 250, DBL_MAX, 37},
                      HalfBandCase{"Data", false, -1, -1, 0.0, 37},
                      HalfBandCase{"DataInfinity", false, -1, 300, -INFINITY, 100},
                      HalfBandCase{"DataNaN", false, -1, 300, NAN, 512},
                      HalfBandCase{"DataOverflowingPairSums", false, 310, 300, -1.7e308, 37},
                      HalfBandCase{"DataJustBelowTheShortcutBound", false, -1, 300, 0x1p1022, 37}),
    [](const ::testing::TestParamInfo<HalfBandCase>& info) { return std::string(info.param.name); });

TEST(HalfBandPairLayout, LoadAfterAResetFollowsTheClearedLine) {
  HalfBandFilter refL, refR, keptL, keptR;
  HalfBandPair pair;
  const std::vector<double> l = Noise(400, 8, 0.5);
  for (int round = 0; round < 3; ++round) {
    pair.Load(keptL, keptR, true);
    for (int i = 0; i < 100 + 31 * round; ++i) {
      for (double in : {l[i], 0.0}) {
        const double expected = refL.ProcessSample(in);
        refR.ProcessSample(-in);
        pair.PushTracked(DoublePair{in, -in});
        ASSERT_TRUE(Same(pair.Output()[0], expected)) << round << " " << i;
      }
    }
    pair.Store(keptL, keptR);
    // The reset hook clears the lines between blocks; the offsets go on alternating.
    for (HalfBandFilter* f : {&refL, &refR, &keptL, &keptR}) {
      f->Reset();
    }
  }
}

// ---- Section lanes ------------------------------------------------------------------------------------

struct LaneCase {
  const char* name;
  double badLeft;  // fed to the left lane at frame 20 (0: nothing special)
  double badRight; // fed to the right lane at frame 30
};

class SectionLanesLayout : public ::testing::TestWithParam<LaneCase> {};

// Runs one family through lanes and through its scalar sections, switching members every 7 frames.
template <typename Section, int Members, bool kZeroPasses, typename Refresh>
void ExpectLanesMatchScalar(const LaneCase& c, Refresh refresh) {
  using Family = std::array<std::array<Section, 2>, Members>;
  Family lanesFamily{};
  Family scalarFamily{};
  for (int m = 0; m < Members; ++m) {
    for (int ch = 0; ch < 2; ++ch) {
      refresh(lanesFamily[m][ch], m, ch);
      refresh(scalarFamily[m][ch], m, ch);
    }
  }
  SectionLanes<Section, Members, kZeroPasses> lanes;
  const std::vector<double> l = Noise(120, 21, 0.8);
  const std::vector<double> r = Noise(120, 22, 0.8);
  // The frames' inputs and section outputs, after two slots for the past values of the first frame.
  std::vector<DoublePair> ins(122), outs(122);
  const int keys = kZeroPasses ? Members + 1 : Members;
  for (int i = 0; i < 120; ++i) {
    const int32_t key = (i / 7 * 5 + 1) % keys;
    const double inL = (i == 20 && c.badLeft != 0.0) ? c.badLeft : l[i];
    const double inR = (i == 30 && c.badRight != 0.0) ? c.badRight : r[i];
    ins[i + 2] = DoublePair{inL, inR};
    const DoublePair out = lanes.ProcessSample(lanesFamily, key, &ins[i + 2], &outs[i + 2]);
    double expectedL = inL;
    double expectedR = inR;
    if (!(kZeroPasses && key == 0)) {
      const int m = kZeroPasses ? key - 1 : key;
      expectedL = scalarFamily[m][0].ProcessSample(inL);
      expectedR = scalarFamily[m][1].ProcessSample(inR);
    }
    ASSERT_TRUE(Same(out[0], expectedL)) << "frame " << i << " key " << key;
    ASSERT_TRUE(Same(out[1], expectedR)) << "frame " << i << " key " << key;
  }
  lanes.Release(&ins[122], &outs[122]);
  for (int m = 0; m < Members; ++m) {
    for (int ch = 0; ch < 2; ++ch) {
      const SectionState& a = lanesFamily[m][ch];
      const SectionState& b = scalarFamily[m][ch];
      for (auto field : {&SectionState::x, &SectionState::y, &SectionState::x1, &SectionState::x2,
                         &SectionState::y1, &SectionState::y2, &SectionState::b0, &SectionState::a0}) {
        ASSERT_TRUE(Same(a.*field, b.*field)) << "member " << m << " channel " << ch;
      }
    }
  }
}

TEST_P(SectionLanesLayout, EveryFamilyMatchesItsScalarSections) {
  const LaneCase c = GetParam();
  ExpectLanesMatchScalar<LowCutSection, kLowCutMembers, true>(
      c, [](auto& s, int m, int) { s.UpdateCoefficients(kLowCutTable[m], 48000.0); });
  ExpectLanesMatchScalar<LowBoostSection, kLowBoostMembers, false>(
      c, [](auto& s, int m, int ch) { s.UpdateCoefficients(kLowBoostTable[m], 44100.0, 0.2 + 0.1 * ch); });
  ExpectLanesMatchScalar<MidBoostSection, kMidBoostMembers, false>(
      c, [](auto& s, int m, int ch) { s.UpdateCoefficients(kMidBoostTable[m], 96000.0, 0.9 - 0.3 * ch); });
  ExpectLanesMatchScalar<MidCutSection, kMidCutMembers, false>(
      c, [](auto& s, int m, int ch) { s.UpdateCoefficients(kMidCutTable[m], 48000.0, 0.5 * ch); });
  ExpectLanesMatchScalar<HighBoostSection, kHighBoostMembers, true>(
      c, [](auto& s, int m, int) { s.UpdateCoefficients(kHighBoostTable[m], 88200.0); });
  ExpectLanesMatchScalar<HighCutSection, kHighCutMembers, true>(
      c, [](auto& s, int m, int) { s.UpdateCoefficients(kHighCutTable[m], 48000.0); });
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SectionLanesLayout,
    ::testing::Values(LaneCase{"Noise", 0.0, 0.0}, LaneCase{"LeftInfinity", INFINITY, 0.0},
                      LaneCase{"RightNaN", 0.0, NAN}, LaneCase{"HugeBoth", 1.7e308, -DBL_MAX},
                      LaneCase{"TinyBoth", 4.9e-324, -DBL_MIN}),
    [](const ::testing::TestParamInfo<LaneCase>& info) { return std::string(info.param.name); });

// ---- The whole chain against a plain transliteration --------------------------------------------------

// The block routine written plainly: every section refreshed every block, 128 slot moves per half-band
// call, the frame's stages one after the other.
struct PlainChain {
  ParamSmoother lowBoost, midBoost, midCut, outputGain;
  HalfBandFilter upL, downL, upR, downR;
  SignalPath::SectionPairs<LowBoostSection, kLowBoostMembers> lowBoostSections{};
  SignalPath::SectionPairs<LowCutSection, kLowCutMembers> lowCutSections{};
  SignalPath::SectionPairs<MidBoostSection, kMidBoostMembers> midBoostSections{};
  SignalPath::SectionPairs<MidCutSection, kMidCutMembers> midCutSections{};
  SignalPath::SectionPairs<HighBoostSection, kHighBoostMembers> highBoostSections{};
  SignalPath::SectionPairs<HighCutSection, kHighCutMembers> highCutSections{};
  double guard = kDenormalGuardOffset;

  void Reset(const SignalPathSettings& s) {
    for (HalfBandFilter* f : {&upL, &upR, &downL, &downR}) {
      f->Reset();
    }
    lowBoost.Snap(s.lowBoostTarget);
    midBoost.Snap(s.midBoostTarget);
    midCut.Snap(s.midCutTarget);
    outputGain.Snap(s.outputGainTarget);
  }

  // One block; `perFrame` may change the settings before each frame.
  template <typename PerFrame>
  void Block(SignalPathSettings& s, const double* inL, const double* inR, double* outL, double* outR, int n,
             double rate, PerFrame perFrame) {
    for (ParamSmoother* p : {&lowBoost, &midBoost, &midCut, &outputGain}) {
      p->UpdateCoefficient(rate);
    }
    for (int m = 0; m < kLowBoostMembers; ++m) {
      for (auto& sec : lowBoostSections[m]) {
        sec.UpdateCoefficients(kLowBoostTable[m], rate, -lowBoost.Step(s.lowBoostTarget));
      }
    }
    for (int m = 0; m < kLowCutMembers; ++m) {
      for (auto& sec : lowCutSections[m]) {
        sec.UpdateCoefficients(kLowCutTable[m], rate);
      }
    }
    for (int m = 0; m < kMidBoostMembers; ++m) {
      for (auto& sec : midBoostSections[m]) {
        sec.UpdateCoefficients(kMidBoostTable[m], rate, midBoost.Step(s.midBoostTarget));
      }
    }
    for (int m = 0; m < kMidCutMembers; ++m) {
      for (auto& sec : midCutSections[m]) {
        sec.UpdateCoefficients(kMidCutTable[m], rate, midCut.Step(s.midCutTarget));
      }
    }
    for (int m = 0; m < kHighBoostMembers; ++m) {
      for (auto& sec : highBoostSections[m]) {
        sec.UpdateCoefficients(kHighBoostTable[m], rate);
      }
    }
    for (int m = 0; m < kHighCutMembers; ++m) {
      for (auto& sec : highCutSections[m]) {
        sec.UpdateCoefficients(kHighCutTable[m], rate);
      }
    }
    for (int i = 0; i < n; ++i) {
      perFrame(i);
      guard = -guard;
      const double xL = inL[i] + guard;
      const double xR = inR[i] + guard;
      double sL = 0.0, sR = 0.0;
      if (s.oversamplingFactor == 2) {
        for (int j = 0; j < 2; ++j) {
          const double uL = 2.0 * upL.ProcessSample(j == 0 ? xL : 0.0);
          const double uR = 2.0 * upR.ProcessSample(j == 0 ? xR : 0.0);
          const double wL = downL.ProcessSample(uL + Saturate(uL));
          const double wR = downR.ProcessSample(uR + Saturate(uR));
          if (j == 0) {
            sL = wL;
            sR = wR;
          }
        }
      } else {
        sL = xL + Saturate(xL);
        sR = xR + Saturate(xR);
      }
      double y[2] = {sL, sR};
      for (int ch = 0; ch < 2; ++ch) {
        if (s.lowCutStep != 0) {
          y[ch] = lowCutSections[s.lowCutStep - 1][ch].ProcessSample(y[ch]);
        }
        y[ch] = lowBoostSections[s.lowFrequencyIndex][ch].ProcessSample(y[ch]);
        y[ch] = midBoostSections[s.midBoostFrequencyIndex][ch].ProcessSample(y[ch]);
        y[ch] = midCutSections[s.midCutFrequencyIndex][ch].ProcessSample(y[ch]);
        if (s.highBoostStep != 0) {
          y[ch] = highBoostSections[s.highBoostStep - 1][ch].ProcessSample(y[ch]);
        }
        if (s.highCutStep != 0) {
          y[ch] = highCutSections[s.highCutStep - 1][ch].ProcessSample(y[ch]);
        }
      }
      outL[i] = (y[0] - guard) * outputGain.Step(s.outputGainTarget);
      outR[i] = (y[1] - guard) * outputGain.Step(s.outputGainTarget);
    }
  }
};

struct ChainCase {
  const char* name;
  int block;
  bool oversampling;
  double rateB; // the rate of every third block
  double bad;   // one input sample of this value (0: none); the inputs stay finite otherwise
  // Every fourth block at 1x and every fifth one after a processing reset: the 2x state must follow.
  bool interrupted = false;
};

class ChainLayout : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainLayout, MatchesThePlainBlockRoutineBitForBit) {
  const ChainCase c = GetParam();
  const int frames = 1400;
  std::vector<double> inL = Noise(frames, 31, 0.9);
  std::vector<double> inR = Noise(frames, 32, 0.5);
  if (c.bad != 0.0) {
    inL[frames / 2] = c.bad; // large but finite: no recovery clears the fast layout's state
  }
  std::vector<double> outL(frames), outR(frames), refL(frames), refR(frames);
  SignalPathSettings s;
  SignalPathSettings plainSettings;
  s.oversamplingFactor.store(c.oversampling ? 2 : 0, kRelaxed);
  plainSettings.oversamplingFactor.store(c.oversampling ? 2 : 0, kRelaxed);
  SignalPath path;
  PlainChain plain;
  path.OnProcessingReset(s);
  plain.Reset(plainSettings);
  // Selections switch inside blocks; pots move for a while, then stay, then move again.
  auto settle = [](SignalPathSettings& t, int frame) {
    const int phase = frame / 97;
    t.lowCutStep.store(phase % 6, kRelaxed);
    t.lowFrequencyIndex.store((phase + frame / 13) % 4, kRelaxed);
    t.midBoostFrequencyIndex.store((frame / 29) % 8, kRelaxed);
    t.midCutFrequencyIndex.store((frame / 41 + 3) % 8, kRelaxed);
    t.highBoostStep.store((frame / 53) % 9, kRelaxed);
    t.highCutStep.store((frame / 61) % 3, kRelaxed);
    const bool moving = (frame / 300) % 2 == 0;
    t.lowBoostTarget.store(moving ? -1.0 + (phase % 5) * 0.25 : -0.5, kRelaxed);
    t.midBoostTarget.store(moving ? (phase % 4) / 3.0 : 0.75, kRelaxed);
    t.midCutTarget.store(moving ? ((phase + 1) % 4) / 3.0 : 0.0, kRelaxed);
    t.outputGainTarget.store(phase % 2 == 0 ? 0.5 : 1.25, kRelaxed);
  };
  int blockIndex = 0;
  for (int begin = 0; begin < frames; begin += c.block, ++blockIndex) {
    const int n = std::min(c.block, frames - begin);
    const double rate = blockIndex % 3 == 2 ? c.rateB : 48000.0;
    // The plain routine reads every setting per frame; the fast one at its own points. Settings that
    // change only between blocks keep both in step, so each block's settings are set up front.
    settle(s, begin);
    settle(plainSettings, begin);
    if (c.interrupted) {
      const int factor = blockIndex % 4 == 3 ? 0 : 2;
      s.oversamplingFactor.store(factor, kRelaxed);
      plainSettings.oversamplingFactor.store(factor, kRelaxed);
      if (blockIndex % 5 == 4) {
        path.OnProcessingReset(s);
        plain.Reset(plainSettings);
      }
    }
    const double* in[2] = {inL.data() + begin, inR.data() + begin};
    double* out[2] = {outL.data() + begin, outR.data() + begin};
    path.ProcessAudioBlock(s, in, out, n, rate, 2);
    plain.Block(plainSettings, inL.data() + begin, inR.data() + begin, refL.data() + begin,
                refR.data() + begin, n, rate, [](int) {});
  }
  for (int i = 0; i < frames; ++i) {
    ASSERT_TRUE(Same(outL[i], refL[i])) << "frame " << i << " left: " << outL[i] << " vs " << refL[i];
    ASSERT_TRUE(Same(outR[i], refR[i])) << "frame " << i << " right";
  }
  EXPECT_EQ(path.lowBoostSections[2][1].b0, plain.lowBoostSections[2][1].b0);
  EXPECT_EQ(path.midCutSections[7][0].y1, plain.midCutSections[7][0].y1);
  EXPECT_EQ(path.downFilterR.delayLine, plain.downR.delayLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainLayout,
    ::testing::Values(ChainCase{"Block1", 1, false, 48000.0, 0.0},
                      ChainCase{"Block37", 37, false, 44100.0, 0.0},
                      ChainCase{"Block512RateChanges", 512, false, 96000.0, 0.0},
                      ChainCase{"Block1Oversampled", 1, true, 48000.0, 0.0},
                      ChainCase{"Block37Oversampled", 37, true, 44100.0, 0.0},
                      ChainCase{"Block300Oversampled", 300, true, 88200.0, 0.0},
                      ChainCase{"OversampledHugeInput", 64, true, 48000.0, 1e300},
                      ChainCase{"HugeInput", 64, false, 48000.0, -1e300},
                      ChainCase{"Block37FactorOffAndResets", 37, true, 44100.0, 0.0, true},
                      ChainCase{"Block1FactorOffAndResets", 1, true, 48000.0, 0.0, true}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

} // namespace
