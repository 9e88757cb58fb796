// The block routine at 48000 Hz, stereo noise in, blocks of 32 and 512 frames, oversampling off and on,
// beside its floor: the Saturate calls alone that the same frames need (2 per frame at 1x, 4 at 2x).
// Each run reports ns per frame and the real-time factor; the summary at the end gives chain / floor.
#include <benchmark/benchmark.h>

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

void SetFrameCounters(benchmark::State& state, int framesPerIteration) {
  const double frames = static_cast<double>(framesPerIteration);
  state.counters["frames"] = frames;
  // Seconds per frame, shown with an SI prefix (n = ns per frame).
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Seconds of audio processed per second of time.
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
  const bool oversampling = state.range(1) != 0;
  const int callsPerFrame = oversampling ? 2 : 1; // per channel
  int begin = 0;
  for (auto _ : state) {
    const double* l = NoiseL().data() + begin;
    const double* r = NoiseR().data() + begin;
    for (int i = 0; i < block; ++i) {
      for (int k = 0; k < callsPerFrame; ++k) {
        // The second phase of the 2x path saturates the up filters' output between input samples.
        const double u = k == 0 ? 2.0 * l[i] : l[i];
        const double v = k == 0 ? 2.0 * r[i] : r[i];
        benchmark::DoNotOptimize(u + Saturate(u));
        benchmark::DoNotOptimize(v + Saturate(v));
      }
    }
    begin = begin + block < kSignalFrames ? begin + block : 0;
  }
  SetFrameCounters(state, block);
}

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"block", "oversampling"});
  for (int64_t oversampling : {0, 1}) {
    for (int64_t block : {32, 512}) {
      b->Args({block, oversampling});
    }
  }
}

BENCHMARK(BM_Chain)->Apply(Arguments);
BENCHMARK(BM_SaturateFloor)->Apply(Arguments);

// Collects ns per frame for the summary while the console reporter prints as usual.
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
      nsPerFrame[run.benchmark_name()] = seconds * 1e9 / frames->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nsPerFrame;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-28s %14s %14s %14s %12s\n", "case (48000 Hz, stereo)", "chain ns/frame", "floor ns/frame",
              "real time x", "chain/floor");
  for (const char* oversampling : {"0", "1"}) {
    for (const char* block : {"32", "512"}) {
      const std::string args = std::string("/block:") + block + "/oversampling:" + oversampling;
      const auto chain = reporter.nsPerFrame.find("BM_Chain" + args);
      const auto floor = reporter.nsPerFrame.find("BM_SaturateFloor" + args);
      if (chain == reporter.nsPerFrame.end() || floor == reporter.nsPerFrame.end()) {
        continue;
      }
      const std::string name = std::string("block ") + block + (oversampling[0] == '1' ? ", 2x" : ", 1x");
      std::printf("%-28s %14.1f %14.1f %14.1f %12.2f\n", name.c_str(), chain->second, floor->second,
                  1e9 / kSampleRate / chain->second, chain->second / floor->second);
    }
  }
  return 0;
}
