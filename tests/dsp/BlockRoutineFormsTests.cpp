// The fast block routine against the plain one, bit for bit, with settings that change within a block.
// A scripted source stands in for the settings: the k-th read of a field returns the k-th value of that
// field's script. Both forms get the same scripts, so they agree only if they read every field as often
// and in the same order as each other, and compute the same values from what they read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PlainBlockRoutine.h"
#include "SignalPath.h"
#include "TestSignals.h"

namespace {

template <typename T> struct ScriptedField {
  std::vector<T> script; // read k returns script[k]; once it runs out, its last value
  mutable size_t reads = 0;

  T load(std::memory_order) const {
    const T v = script[std::min(reads, script.size() - 1)];
    ++reads;
    return v;
  }
  void Set(std::vector<T> values) {
    script = std::move(values);
    reads = 0;
  }
};

struct ScriptedSettings {
  ScriptedField<double> lowBoostTarget{{-1.0}};
  ScriptedField<double> midBoostTarget{{0.0}};
  ScriptedField<double> midCutTarget{{0.0}};
  ScriptedField<double> outputGainTarget{{1.0}};
  ScriptedField<int32_t> highBoostStep{{0}};
  ScriptedField<int32_t> highCutStep{{0}};
  ScriptedField<int32_t> lowCutStep{{0}};
  ScriptedField<int32_t> lowFrequencyIndex{{0}};
  ScriptedField<int32_t> midBoostFrequencyIndex{{0}};
  ScriptedField<int32_t> midCutFrequencyIndex{{0}};
  ScriptedField<int32_t> oversamplingFactor{{0}};
  ScriptedField<int32_t> processingEnabled{{1}};
  ScriptedField<int32_t> processingLatency{{0}};

  // Every field's read count, in field order.
  std::vector<size_t> Reads() const {
    return {lowBoostTarget.reads,       midBoostTarget.reads,     midCutTarget.reads,
            outputGainTarget.reads,     highBoostStep.reads,      highCutStep.reads,
            lowCutStep.reads,           lowFrequencyIndex.reads,  midBoostFrequencyIndex.reads,
            midCutFrequencyIndex.reads, oversamplingFactor.reads, processingEnabled.reads,
            processingLatency.reads};
  }
};

bool Same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Every double the two records hold, compared; returns the first that differs.
std::string FirstStateDifference(const SignalPathState& a, const SignalPathState& b) {
  auto smoother = [](const ParamSmoother& x, const ParamSmoother& y) {
    return Same(x.a, y.a) && Same(x.oneMinusA, y.oneMinusA) && Same(x.state, y.state);
  };
  if (!smoother(a.lowBoostSmoother, b.lowBoostSmoother) ||
      !smoother(a.midBoostSmoother, b.midBoostSmoother) || !smoother(a.midCutSmoother, b.midCutSmoother) ||
      !smoother(a.outputGainSmoother, b.outputGainSmoother)) {
    return "smoothers";
  }
  const HalfBandFilter* fa[] = {&a.upFilterL, &a.downFilterL, &a.upFilterR, &a.downFilterR};
  const HalfBandFilter* fb[] = {&b.upFilterL, &b.downFilterL, &b.upFilterR, &b.downFilterR};
  for (int f = 0; f < 4; ++f) {
    if (!Same(fa[f]->offset, fb[f]->offset)) {
      return "half-band offset " + std::to_string(f);
    }
    for (int k = 0; k < kHalfBandLength; ++k) {
      if (!Same(fa[f]->delayLine[k], fb[f]->delayLine[k])) {
        return "half-band filter " + std::to_string(f) + " slot " + std::to_string(k);
      }
    }
  }
  std::string difference;
  auto family = [&difference](const char* name, const auto& x, const auto& y) {
    for (size_t m = 0; m < x.size(); ++m) {
      for (int c = 0; c < 2; ++c) {
        const SectionState& s = x[m][c];
        const SectionState& t = y[m][c];
        const double sv[] = {s.x, s.y, s.x1, s.x2, s.y1, s.y2, s.a0, s.a1, s.a2, s.b0, s.b1, s.b2};
        const double tv[] = {t.x, t.y, t.x1, t.x2, t.y1, t.y2, t.a0, t.a1, t.a2, t.b0, t.b1, t.b2};
        for (int v = 0; v < 12 && difference.empty(); ++v) {
          if (!Same(sv[v], tv[v])) {
            difference = std::string(name) + " member " + std::to_string(m) + " channel " +
                         std::to_string(c) + " field " + std::to_string(v);
          }
        }
      }
    }
  };
  family("Low Boost", a.lowBoostSections, b.lowBoostSections);
  family("Low Cut", a.lowCutSections, b.lowCutSections);
  family("Mid Boost", a.midBoostSections, b.midBoostSections);
  family("Mid Cut", a.midCutSections, b.midCutSections);
  family("High Boost", a.highBoostSections, b.highBoostSections);
  family("High Cut", a.highCutSections, b.highCutSections);
  if (difference.empty() && !Same(a.guardOffset, b.guardOffset)) {
    difference = "guard offset";
  }
  return difference;
}

// The plain and the fast form side by side, each with its own copy of the scripts.
class TwoForms {
public:
  TwoForms() {
    ScriptedSettings start;
    plain.OnProcessingReset(start);
    fast.OnProcessingReset(start);
  }

  // One block; `script` sets the scripts of a fresh source, given to both forms.
  template <typename Script>
  void Block(const std::vector<double>& inL, const std::vector<double>& inR, double rate, Script script) {
    ScriptedSettings forPlain;
    script(forPlain);
    ScriptedSettings forFast = forPlain;
    const int n = static_cast<int>(inL.size());
    std::vector<double> plainL(n, -7.0), plainR(n, -7.0), fastL(n, -7.0), fastR(n, -7.0);
    const double* in[2] = {inL.data(), inR.data()};
    double* plainOut[2] = {plainL.data(), plainR.data()};
    double* fastOut[2] = {fastL.data(), fastR.data()};
    const int32_t plainLatency = plain.ProcessAudioBlock(forPlain, in, plainOut, n, rate, 2);
    const int32_t fastLatency = fast.ProcessAudioBlock(forFast, in, fastOut, n, rate, 2);
    ++blocks;
    ASSERT_EQ(forFast.Reads(), forPlain.Reads()) << "block " << blocks << ": reads per field";
    ASSERT_EQ(fastLatency, plainLatency) << "block " << blocks;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(Same(fastL[i], plainL[i]))
          << "block " << blocks << " frame " << i << " left: " << fastL[i] << " vs " << plainL[i];
      ASSERT_TRUE(Same(fastR[i], plainR[i]))
          << "block " << blocks << " frame " << i << " right: " << fastR[i] << " vs " << plainR[i];
    }
    const std::string difference = FirstStateDifference(fast, plain);
    ASSERT_TRUE(difference.empty()) << "block " << blocks << ": " << difference;
  }

  PlainSignalPath plain;
  SignalPath fast;
  int blocks = 0;
};

// Busy settings: every stage runs a member and the pots sit between their ends.
void Busy(ScriptedSettings& s) {
  s.lowCutStep.Set({3});
  s.lowFrequencyIndex.Set({2});
  s.midBoostFrequencyIndex.Set({5});
  s.midCutFrequencyIndex.Set({1});
  s.highBoostStep.Set({6});
  s.highCutStep.Set({2});
  s.lowBoostTarget.Set({-0.4});
  s.midBoostTarget.Set({0.7});
  s.midCutTarget.Set({0.3});
  s.outputGainTarget.Set({1.3});
}

// The factor's reads for a run of frames: per frame the value at its start and, while the factor is 2,
// after phase 0 and after phase 1.
struct FactorPlan {
  int32_t start, afterPhase0, afterPhase1;
};
std::vector<int32_t> FactorScript(const std::vector<FactorPlan>& frames) {
  std::vector<int32_t> reads;
  for (const FactorPlan& f : frames) {
    reads.push_back(f.start);
    if (f.start == 2) {
      reads.push_back(f.afterPhase0);
      if (f.afterPhase0 == 2) {
        reads.push_back(f.afterPhase1);
      }
    }
  }
  return reads;
}

// ---- The oversampling factor switching within a block -------------------------------------------------

struct FactorCase {
  const char* name;
  int32_t before;      // the factor of the frames before the switch
  FactorPlan atSwitch; // the frame at which it switches
  int32_t after;       // the factor of the frames after it
};

class FactorSwitch : public ::testing::TestWithParam<FactorCase> {};

TEST_P(FactorSwitch, BothFormsAgree) {
  const FactorCase c = GetParam();
  TwoForms forms;
  const int frames = 150;
  // The switch frame falls at different places: near a block's start, mid-run, at and after a run's end.
  for (int switchAt : {0, 1, 5, 40, 63, 64, 65, 100, 149}) {
    std::vector<FactorPlan> plan(frames, FactorPlan{c.before, c.before, c.before});
    plan[switchAt] = c.atSwitch;
    for (int i = switchAt + 1; i < frames; ++i) {
      plan[i] = {c.after, c.after, c.after};
    }
    const std::vector<double> l = Noise(frames, 40 + switchAt, 0.8);
    const std::vector<double> r = Noise(frames, 80 + switchAt, 0.8);
    forms.Block(l, r, 48000.0, [&](ScriptedSettings& s) {
      Busy(s);
      s.oversamplingFactor.Set(FactorScript(plan));
    });
    if (HasFatalFailure()) {
      FAIL() << "switch at frame " << switchAt;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FactorSwitch,
                         ::testing::Values(FactorCase{"OnAtFrameStart", 0, {2, 2, 2}, 2},
                                           FactorCase{"OffAtFrameStart", 2, {0, 0, 0}, 0},
                                           FactorCase{"OffAfterPhase0", 2, {2, 0, 0}, 0},
                                           FactorCase{"OffAfterPhase1", 2, {2, 2, 0}, 0},
                                           FactorCase{"OffAfterPhase0OnAgain", 2, {2, 0, 0}, 2},
                                           FactorCase{"OffAfterPhase1OnAgain", 2, {2, 2, 0}, 2},
                                           FactorCase{"OneFrameOffAfterPhase0", 0, {2, 0, 0}, 0},
                                           FactorCase{"OneFrameOffAfterPhase1", 0, {2, 2, 0}, 0}),
                         [](const ::testing::TestParamInfo<FactorCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Selections, processing and targets switching within a block --------------------------------------

// Per-read scripts that change every few reads.
template <typename T> std::vector<T> Cycling(int reads, int every, std::vector<T> values) {
  std::vector<T> script;
  for (int k = 0; k < reads; ++k) {
    script.push_back(values[(k / every) % values.size()]);
  }
  return script;
}

struct MidBlockCase {
  const char* name;
  void (*script)(ScriptedSettings&);
  friend void PrintTo(const MidBlockCase& c, std::ostream* os) { *os << c.name; }
};

class MidBlockChange : public ::testing::TestWithParam<MidBlockCase> {};

TEST_P(MidBlockChange, BothFormsAgreeAtOneAndTwoTimesTheRate) {
  const MidBlockCase c = GetParam();
  for (int32_t factor : {0, 2}) {
    TwoForms forms;
    for (int block = 0; block < 4; ++block) {
      const int frames = block == 1 ? 1 : 140;
      forms.Block(Noise(frames, 7 + block, 0.7), Noise(frames, 17 + block, 0.6), 48000.0,
                  [&](ScriptedSettings& s) {
                    Busy(s);
                    s.oversamplingFactor.Set({factor});
                    s.processingLatency.Set({factor == 2 ? 64 : 0});
                    c.script(s);
                  });
      if (HasFatalFailure()) {
        FAIL() << "factor " << factor;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MidBlockChange,
    ::testing::Values(
        MidBlockCase{"EveryStepAndIndex",
                     [](ScriptedSettings& s) {
                       s.lowCutStep.Set(Cycling<int32_t>(140, 3, {0, 1, 5, 5, 2, 0, 4, 3}));
                       s.lowFrequencyIndex.Set(Cycling<int32_t>(140, 2, {0, 3, 1, 2, 2, 0}));
                       s.midBoostFrequencyIndex.Set(Cycling<int32_t>(140, 5, {7, 0, 3, 5, 3, 1}));
                       s.midCutFrequencyIndex.Set(Cycling<int32_t>(140, 1, {2, 6, 6, 0, 7}));
                       s.highBoostStep.Set(Cycling<int32_t>(140, 4, {0, 8, 1, 0, 4, 6}));
                       s.highCutStep.Set(Cycling<int32_t>(140, 7, {1, 0, 2, 2, 0}));
                     }},
        MidBlockCase{"ProcessingOffAndBackOn",
                     // Read 0 chooses the path; reads 1 to 140 are the frames' output stages.
                     [](ScriptedSettings& s) {
                       s.processingEnabled.Set(Cycling<int32_t>(142, 23, {1, 1, 0}));
                     }},
        MidBlockCase{"ProcessingOffToTheEnd",
                     [](ScriptedSettings& s) {
                       s.processingEnabled.Set({1, 1, 1, 1, 1, 0});
                     }},
        MidBlockCase{"PotTargetsWithinTheRefresh",
                     [](ScriptedSettings& s) {
                       s.lowBoostTarget.Set(Cycling<double>(8, 3, {-1.0, 0.0, -0.25}));
                       s.midBoostTarget.Set(Cycling<double>(16, 5, {0.0, 1.0, 0.5, 0.125}));
                       s.midCutTarget.Set(Cycling<double>(16, 1, {1.0, 0.0, 0.75}));
                     }},
        MidBlockCase{
            "OutputGainTarget",
            [](ScriptedSettings& s) {
              s.outputGainTarget.Set(Cycling<double>(280, 3, {0.17782794100389226, 5.623413251903491, 1.0}));
            }},
        MidBlockCase{"EverythingAtOnce",
                     [](ScriptedSettings& s) {
                       s.lowCutStep.Set(Cycling<int32_t>(140, 2, {5, 0, 1}));
                       s.midCutFrequencyIndex.Set(Cycling<int32_t>(140, 3, {0, 7}));
                       s.highCutStep.Set(Cycling<int32_t>(140, 1, {2, 1, 0}));
                       s.processingEnabled.Set(Cycling<int32_t>(142, 9, {1, 0}));
                       s.outputGainTarget.Set(Cycling<double>(280, 11, {0.5, 2.0}));
                       s.midBoostTarget.Set(Cycling<double>(16, 2, {0.25, 0.875}));
                       s.oversamplingFactor.Set(Cycling<int32_t>(400, 13, {2, 0, 2, 2}));
                     }}),
    [](const ::testing::TestParamInfo<MidBlockCase>& info) { return std::string(info.param.name); });

// ---- Random scripts -----------------------------------------------------------------------------------

// Random blocks (lengths across the fast form's runs of 64, zero included) with random scripts for every
// field, now and then a sample rate change, a reset, or a sample that is not finite.
TEST(RandomScripts, BothFormsAgree) {
  for (bool oversampling : {false, true}) {
    std::mt19937_64 random(oversampling ? 2027 : 1999);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    TwoForms forms;
    for (int block = 0; block < 1500; ++block) {
      const int lengths[] = {0, 1, 2, 31, 63, 64, 65, 130, 200};
      const int frames = below(3) == 0 ? lengths[below(9)] : below(160);
      std::vector<double> inL = Noise(frames, 1000 + block, 0.9);
      std::vector<double> inR = Noise(frames, 5000 + block, 0.4);
      if (frames > 0 && below(40) == 0) {
        const double bad[] = {NAN, INFINITY, -INFINITY, 1.7e308};
        (below(2) == 0 ? inL : inR)[below(frames)] = bad[below(4)];
      }
      const double rate = below(10) == 0 ? 44100.0 : 48000.0;
      if (below(50) == 0) {
        ScriptedSettings targets;
        targets.lowBoostTarget.Set({-0.5});
        targets.outputGainTarget.Set({0.7});
        forms.plain.OnProcessingReset(targets);
        forms.fast.OnProcessingReset(targets);
      }
      // A script per field: mostly steady, with a change every `every` reads on average.
      auto ints = [&](int reads, int32_t count, int every) {
        std::vector<int32_t> s{static_cast<int32_t>(below(count))};
        for (int k = 1; k < reads; ++k) {
          s.push_back(below(every) == 0 ? below(count) : s.back());
        }
        return s;
      };
      auto doubles = [&](int reads, double low, double high, int every) {
        auto value = [&] { return low + (high - low) * static_cast<double>(below(1025)) / 1024.0; };
        std::vector<double> s{value()};
        for (int k = 1; k < reads; ++k) {
          s.push_back(below(every) == 0 ? value() : s.back());
        }
        return s;
      };
      const int every = 1 + below(40);
      forms.Block(inL, inR, rate, [&](ScriptedSettings& s) {
        s.lowBoostTarget.Set(doubles(8, -1.0, 0.0, 3));
        s.midBoostTarget.Set(doubles(16, 0.0, 1.0, 3));
        s.midCutTarget.Set(doubles(16, 0.0, 1.0, 3));
        s.outputGainTarget.Set(doubles(2 * frames + 1, 0.17782794100389226, 5.623413251903491, every));
        s.highBoostStep.Set(ints(frames + 1, 9, every));
        s.highCutStep.Set(ints(frames + 1, 3, every));
        s.lowCutStep.Set(ints(frames + 1, 6, every));
        s.lowFrequencyIndex.Set(ints(frames + 1, 4, every));
        s.midBoostFrequencyIndex.Set(ints(frames + 1, 8, every));
        s.midCutFrequencyIndex.Set(ints(frames + 1, 8, every));
        // 0 or 2, switching at a frame's start or after either phase.
        std::vector<int32_t> factor = ints(3 * frames + 1, 2, every);
        for (int32_t& f : factor) {
          f = oversampling ? 2 - 2 * f : 2 * f;
        }
        s.oversamplingFactor.Set(factor);
        std::vector<int32_t> enabled = ints(frames + 3, 2, 2 * every);
        enabled[0] = below(12) == 0 ? 0 : 1;
        s.processingEnabled.Set(enabled);
        s.processingLatency.Set({below(2) * 64});
      });
      if (HasFatalFailure()) {
        FAIL() << (oversampling ? "mostly 2x" : "mostly 1x") << ", block " << block << " of " << frames
               << " frames";
      }
    }
  }
}

// The plug-in's own settings through the plain form: the same output as the fast form.
TEST(PlainForm, WithThePlugInSettingsGivesTheFastFormsOutput) {
  SignalPathSettings settings;
  settings.lowCutStep.store(1);
  settings.highBoostStep.store(3);
  settings.oversamplingFactor.store(2);
  settings.processingLatency.store(64);
  PlainSignalPath plain;
  SignalPath fast;
  plain.OnProcessingReset(settings);
  fast.OnProcessingReset(settings);
  const std::vector<double> l = Noise(300, 3, 0.5);
  const std::vector<double> r = Noise(300, 4, 0.5);
  std::vector<double> pl(300), pr(300), fl(300), fr(300);
  const double* in[2] = {l.data(), r.data()};
  double* plainOut[2] = {pl.data(), pr.data()};
  double* fastOut[2] = {fl.data(), fr.data()};
  EXPECT_EQ(plain.ProcessAudioBlock(settings, in, plainOut, 300, 48000.0, 2), 64);
  EXPECT_EQ(fast.ProcessAudioBlock(settings, in, fastOut, 300, 48000.0, 2), 64);
  EXPECT_EQ(pl, fl);
  EXPECT_EQ(pr, fr);
}

} // namespace
