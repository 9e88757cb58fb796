// A NaN or an infinity that reaches a section would stay in its feedback for ever; the block routine
// clears the channel instead. These cases check the bounds: with oversampling off the output is finite
// again from the block after the last bad sample, with oversampling on at the latest from the first block
// that starts 129 frames after it; the other channel and everything before the fault are untouched.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "SignalPath.h"
#include "TestSignals.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kFrames = 1500;
constexpr int kFirstBad = 700;
constexpr int kLastBad = 704;

struct RecoveryCase {
  const char* name;
  double bad;
  bool oversampling;
  int block;
};

void Configure(SignalPathSettings& s, bool oversampling) {
  s.lowCutStep.store(2, kRelaxed);
  s.lowBoostTarget.store(-0.3, kRelaxed);
  s.midBoostTarget.store(1.0, kRelaxed);
  s.midCutTarget.store(0.5, kRelaxed);
  s.highBoostStep.store(8, kRelaxed);
  s.highCutStep.store(1, kRelaxed);
  s.outputGainTarget.store(std::pow(10.0, 0.75), kRelaxed);
  s.oversamplingFactor.store(oversampling ? 2 : 0, kRelaxed);
  s.processingLatency.store(oversampling ? 64 : 0, kRelaxed);
}

void Render(const RecoveryCase& c, std::vector<double> inL, const std::vector<double>& inR,
            std::vector<double>& outL, std::vector<double>& outR, SignalPath& path) {
  SignalPathSettings settings;
  Configure(settings, c.oversampling);
  path.OnProcessingReset(settings);
  outL.assign(kFrames, 0.0);
  outR.assign(kFrames, 0.0);
  for (int begin = 0; begin < kFrames; begin += c.block) {
    const int count = std::min(c.block, kFrames - begin);
    const double* in[2] = {inL.data() + begin, inR.data() + begin};
    double* out[2] = {outL.data() + begin, outR.data() + begin};
    path.ProcessAudioBlock(settings, in, out, count, 48000.0, 2);
  }
}

class NonFiniteRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(NonFiniteRecovery, OutputIsFiniteAgainWithinTheBound) {
  const RecoveryCase c = GetParam();
  const std::vector<double> inL = Noise(kFrames, 5, 0.25);
  const std::vector<double> inR = Noise(kFrames, 6, 0.25);
  std::vector<double> badL = inL;
  for (int i = kFirstBad; i <= kLastBad; ++i) {
    badL[i] = c.bad;
  }
  std::vector<double> refL, refR, outL, outR;
  SignalPath reference;
  SignalPath path;
  Render(c, inL, inR, refL, refR, reference);
  Render(c, badL, inR, outL, outR, path);

  const int lastBadBlockStart = kLastBad / c.block * c.block;
  const int bound =
      c.oversampling ? (kLastBad + 129 + c.block - 1) / c.block * c.block : lastBadBlockStart + c.block;
  bool faulted = false;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(std::bit_cast<uint64_t>(outR[i]), std::bit_cast<uint64_t>(refR[i]))
        << "right channel, frame " << i;
    if (i < kFirstBad) {
      ASSERT_EQ(std::bit_cast<uint64_t>(outL[i]), std::bit_cast<uint64_t>(refL[i])) << "frame " << i;
    }
    // Either the fault reached the output, or the recovery caught it inside the chain first.
    faulted = faulted || !(std::abs(outL[i]) < 1e100);
    if (i >= bound) {
      ASSERT_TRUE(std::isfinite(outL[i]) && std::abs(outL[i]) < 100.0) << "frame " << i << ": " << outL[i];
    }
  }
  EXPECT_TRUE(faulted) << "the bad input never reached the output: the case tests nothing";
  for (int m = 0; m < kMidBoostMembers; ++m) {
    EXPECT_TRUE(std::isfinite(path.midBoostSections[m][0].y1));
  }
  for (double v : path.downFilterL.delayLine) {
    ASSERT_TRUE(std::isfinite(v));
  }
}

std::vector<RecoveryCase> Cases() {
  struct Bad {
    const char* name;
    double value;
  };
  const Bad bads[] = {{"NaN", NAN},
                      {"PlusInf", INFINITY},
                      {"MinusInf", -INFINITY},
                      {"NearMax", 1.7e308},
                      {"NearMinusMax", -DBL_MAX}};
  std::vector<RecoveryCase> cases;
  for (const Bad& bad : bads) {
    for (bool oversampling : {false, true}) {
      for (int block : {1, 37, 512}) {
        cases.push_back({bad.name, bad.value, oversampling, block});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, NonFiniteRecovery, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RecoveryCase>& info) {
                           return std::string(info.param.name) + (info.param.oversampling ? "_2x_" : "_1x_") +
                                  std::to_string(info.param.block);
                         });

} // namespace
