// The block routine at 48000 Hz, stereo noise in, blocks of 32 and 512 frames, oversampling off and on,
// beside its floor: the Saturate calls alone that the same frames need (2 per frame at 1x, 4 at 2x), fed
// the very values the chain saturates. Then 20 s of silence after noise, with a check that no state of the
// chain has become subnormal. The summary at the end gives the ratios and the real-time instance counts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SignalPath.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kSignalFrames = 8192;
constexpr int kSilenceBlock = 512;
constexpr int kSilenceBlocks = 20 * 48000 / kSilenceBlock; // 20 s of zeros

std::vector<double> Noise(uint64_t seed) {
  std::vector<double> out(kSignalFrames);
  uint64_t state = seed;
  for (double& v : out) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v = (static_cast<double>(state >> 11) * 0x1p-53 * 2.0 - 1.0) * 0.5;
  }
  return out;
}

const std::vector<double>& NoiseL() {
  static const std::vector<double> noise = Noise(1);
  return noise;
}
const std::vector<double>& NoiseR() {
  static const std::vector<double> noise = Noise(2);
  return noise;
}

// What the chain hands to Saturate for each frame of the noise, in the order it does: at 1x the input plus
// the guard offset, left then right; at 2x twice the up filters' output of phase 0 and then of phase 1.
struct SaturationArguments {
  std::vector<double> values; // callsPerFrame values per frame
  int callsPerFrame = 0;
};

SaturationArguments ArgumentsFor(bool oversampling) {
  SaturationArguments args;
  args.callsPerFrame = oversampling ? 4 : 2;
  HalfBandFilter upL;
  HalfBandFilter upR;
  double guard = kDenormalGuardOffset;
  // Two passes over the looped noise: the first only settles the up filters.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kSignalFrames; ++i) {
      guard = -guard;
      const double xL = NoiseL()[i] + guard;
      const double xR = NoiseR()[i] + guard;
      double frame[4] = {xL, xR, 0.0, 0.0};
      if (oversampling) {
        frame[0] = 2.0 * upL.ProcessSample(xL);
        frame[1] = 2.0 * upR.ProcessSample(xR);
        frame[2] = 2.0 * upL.ProcessSample(0.0);
        frame[3] = 2.0 * upR.ProcessSample(0.0);
      }
      if (pass == 1) {
        args.values.insert(args.values.end(), frame, frame + args.callsPerFrame);
      }
    }
  }
  return args;
}

const SaturationArguments& Arguments(bool oversampling) {
  static const SaturationArguments off = ArgumentsFor(false);
  static const SaturationArguments on = ArgumentsFor(true);
  return oversampling ? on : off;
}

void SetFrameCounters(benchmark::State& state, int framesPerIteration) {
  const double frames = static_cast<double>(framesPerIteration);
  state.counters["frames"] = frames;
  // Seconds per frame, shown with an SI prefix (n = ns per frame).
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Seconds of audio processed per second of time: stereo instances that one core runs in real time.
  state.counters["realtime_factor"] =
      benchmark::Counter(frames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// Every stage busy: a Low Cut, boosts and cuts, a High Boost and a High Cut step.
void Configure(SignalPathSettings& s, bool oversampling) {
  s.lowCutStep.store(2);
  s.lowBoostTarget.store(-0.5);
  s.lowFrequencyIndex.store(1);
  s.midBoostTarget.store(0.4);
  s.midBoostFrequencyIndex.store(3);
  s.midCutTarget.store(0.3);
  s.midCutFrequencyIndex.store(5);
  s.highBoostStep.store(4);
  s.highCutStep.store(1);
  s.outputGainTarget.store(0.8);
  s.oversamplingFactor.store(oversampling ? 2 : 0);
  s.processingLatency.store(oversampling ? 64 : 0);
}

void BM_Chain(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const bool oversampling = state.range(1) != 0;
  SignalPathSettings settings;
  Configure(settings, oversampling);
  SignalPath path;
  path.OnProcessingReset(settings);
  std::vector<double> outL(block), outR(block);
  double* outputs[2] = {outL.data(), outR.data()};
  int begin = 0;
  for (auto _ : state) {
    const double* inputs[2] = {NoiseL().data() + begin, NoiseR().data() + begin};
    benchmark::DoNotOptimize(path.ProcessAudioBlock(settings, inputs, outputs, block, kSampleRate, 2));
    benchmark::ClobberMemory();
    begin = begin + block < kSignalFrames ? begin + block : 0;
  }
  SetFrameCounters(state, block);
}

void BM_SaturateFloor(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const SaturationArguments& args = Arguments(state.range(1) != 0);
  const int calls = args.callsPerFrame;
  int begin = 0;
  for (auto _ : state) {
    const double* u = args.values.data() + static_cast<size_t>(begin) * calls;
    for (int i = 0; i < block * calls; ++i) {
      benchmark::DoNotOptimize(u[i] + Saturate(u[i]));
    }
    begin = begin + block < kSignalFrames ? begin + block : 0;
  }
  SetFrameCounters(state, block);
}

// Every double of the chain's state that is subnormal.
int CountSubnormals(const SignalPath& path) {
  int count = 0;
  auto check = [&count](double v) { count += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0; };
  for (const ParamSmoother* s :
       {&path.lowBoostSmoother, &path.midBoostSmoother, &path.midCutSmoother, &path.outputGainSmoother}) {
    check(s->a);
    check(s->oneMinusA);
    check(s->state);
  }
  for (const HalfBandFilter* f : {&path.upFilterL, &path.downFilterL, &path.upFilterR, &path.downFilterR}) {
    check(f->offset);
    for (double v : f->delayLine) {
      check(v);
    }
  }
  auto family = [&check](const auto& sections) {
    for (const auto& pair : sections) {
      for (const SectionState& s : pair) {
        for (double v : {s.x, s.y, s.x1, s.x2, s.x3, s.y1, s.y2, s.y3, s.a0, s.a1, s.a2, s.b0, s.b1, s.b2}) {
          check(v);
        }
      }
    }
  };
  family(path.lowBoostSections);
  family(path.lowCutSections);
  family(path.midBoostSections);
  family(path.midCutSections);
  family(path.highBoostSections);
  family(path.highCutSections);
  check(path.guardOffset);
  return count;
}

// One second of noise, then 20 s of zeros in blocks of 512 (timed).
void BM_ChainSilenceAfterNoise(benchmark::State& state) {
  const bool oversampling = state.range(0) != 0;
  SignalPathSettings settings;
  Configure(settings, oversampling);
  SignalPath path;
  path.OnProcessingReset(settings);
  std::vector<double> outL(kSilenceBlock), outR(kSilenceBlock);
  double* outputs[2] = {outL.data(), outR.data()};
  for (int begin = 0; begin + kSilenceBlock <= 48000; begin += kSilenceBlock) {
    const int from = begin % (kSignalFrames - kSilenceBlock);
    const double* inputs[2] = {NoiseL().data() + from, NoiseR().data() + from};
    path.ProcessAudioBlock(settings, inputs, outputs, kSilenceBlock, kSampleRate, 2);
  }
  const std::vector<double> zeros(kSilenceBlock, 0.0);
  const double* silence[2] = {zeros.data(), zeros.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        path.ProcessAudioBlock(settings, silence, outputs, kSilenceBlock, kSampleRate, 2));
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state, kSilenceBlock);
  int outputSubnormals = 0;
  for (int i = 0; i < kSilenceBlock; ++i) {
    outputSubnormals +=
        (std::fpclassify(outL[i]) == FP_SUBNORMAL) + (std::fpclassify(outR[i]) == FP_SUBNORMAL);
  }
  state.counters["subnormals"] = CountSubnormals(path) + outputSubnormals;
}

void BlockArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"block", "oversampling"});
  for (int64_t oversampling : {0, 1}) {
    for (int64_t block : {32, 512}) {
      b->Args({block, oversampling});
    }
  }
}

BENCHMARK(BM_Chain)->Apply(BlockArguments);
BENCHMARK(BM_SaturateFloor)->Apply(BlockArguments);
BENCHMARK(BM_ChainSilenceAfterNoise)->ArgName("oversampling")->Arg(0)->Arg(1)->Iterations(kSilenceBlocks);

// Collects ns per frame (and the subnormal count) for the summary while the console reporter prints.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
        continue;
      }
      const auto frames = run.counters.find("frames");
      if (frames == run.counters.end()) {
        continue;
      }
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      const double ns = seconds * 1e9 / frames->second.value;
      // The minimum over repetitions: the least disturbed run of a shared machine.
      auto [it, fresh] = nsPerFrame.try_emplace(run.benchmark_name(), ns);
      if (!fresh && ns < it->second) {
        it->second = ns;
      }
      const auto subnormals = run.counters.find("subnormals");
      if (subnormals != run.counters.end()) {
        subnormalCount[run.benchmark_name()] = subnormals->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nsPerFrame;
  std::map<std::string, double> subnormalCount;
};

double Find(const std::map<std::string, double>& values, const std::string& name) {
  const auto it = values.find(name);
  return it == values.end() ? NAN : it->second;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& ns = reporter.nsPerFrame;
  std::printf("\n%-22s %12s %12s %12s %12s\n", "48000 Hz, stereo", "chain ns", "floor ns", "chain/floor",
              "instances");
  for (const char* oversampling : {"0", "1"}) {
    for (const char* block : {"32", "512"}) {
      const std::string args = std::string("/block:") + block + "/oversampling:" + oversampling;
      const double chain = Find(ns, "BM_Chain" + args);
      const double floor = Find(ns, "BM_SaturateFloor" + args);
      const std::string name = std::string("block ") + block + (oversampling[0] == '1' ? ", 2x" : ", 1x");
      // Instances: stereo instances of this setting that one core runs in real time.
      std::printf("%-22s %12.1f %12.1f %12.3f %12.1f\n", name.c_str(), chain, floor, chain / floor,
                  1e9 / kSampleRate / chain);
    }
  }
  std::printf("\n%-22s %12s %12s %12s %12s %12s\n", "figures", "1x", "limit", "2x", "limit", "");
  auto ratio = [&ns](const std::string& a, const std::string& b) { return Find(ns, a) / Find(ns, b); };
  std::printf("%-22s %12.3f %12.2f %12.3f %12.2f\n", "chain/floor, 512",
              ratio("BM_Chain/block:512/oversampling:0", "BM_SaturateFloor/block:512/oversampling:0"), 1.15,
              ratio("BM_Chain/block:512/oversampling:1", "BM_SaturateFloor/block:512/oversampling:1"), 1.4);
  std::printf("%-22s %12.3f %12.2f %12.3f %12.2f\n", "chain 32 / chain 512",
              ratio("BM_Chain/block:32/oversampling:0", "BM_Chain/block:512/oversampling:0"), 1.1,
              ratio("BM_Chain/block:32/oversampling:1", "BM_Chain/block:512/oversampling:1"), 1.1);
  std::printf(
      "%-22s %12.3f %12.2f %12.3f %12.2f\n", "silence / noise, 512",
      ratio("BM_ChainSilenceAfterNoise/oversampling:0/iterations:1875", "BM_Chain/block:512/oversampling:0"),
      1.0,
      ratio("BM_ChainSilenceAfterNoise/oversampling:1/iterations:1875", "BM_Chain/block:512/oversampling:1"),
      1.0);
  std::printf("%-22s %12.0f %12d %12.0f %12d\n", "subnormals, silence",
              Find(reporter.subnormalCount, "BM_ChainSilenceAfterNoise/oversampling:0/iterations:1875"), 0,
              Find(reporter.subnormalCount, "BM_ChainSilenceAfterNoise/oversampling:1/iterations:1875"), 0);
  std::printf("%-22s %12.1f %12s %12.1f\n", "instances per core",
              1e9 / kSampleRate / Find(ns, "BM_Chain/block:512/oversampling:0"), "",
              1e9 / kSampleRate / Find(ns, "BM_Chain/block:512/oversampling:1"));
  return 0;
}
