// The block routine at 48000 Hz, stereo noise in, blocks of 32 and 512 frames, oversampling off and on,
// beside its floor: the Saturate calls alone that the same frames need (2 per frame at 1x, 4 at 2x), fed
// the very values the chain saturates, and beside the plain form of the block routine. Then 20 s of silence
// after noise, with a check that no state of the chain has become subnormal. The summary at the end gives the
// ratios and the real-time instance counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlainBlockRoutine.h"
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

// ---- Figures: interleaved minima ---------------------------------------------------------------------
// Other work on a shared machine comes and goes over seconds, so the figures do not compare runs taken one
// after the other: every round times one sample of each case in turn (512 frames of chain, the same frames'
// Saturate calls alone, ...), and each case keeps its fastest sample.

using Clock = std::chrono::steady_clock;
constexpr int kSampleFrames = 512;

template <typename Path> struct ChainCase {
  ChainCase(int block, bool oversampling) : block(block) {
    Configure(settings, oversampling);
    path.OnProcessingReset(settings);
    outL.resize(block);
    outR.resize(block);
  }
  // 512 frames in blocks of `block`; returns ns per frame.
  double Sample(const double* l, const double* r, bool advance = true) {
    double* outputs[2] = {outL.data(), outR.data()};
    const Clock::time_point start = Clock::now();
    for (int done = 0; done < kSampleFrames; done += block) {
      const int from = advance ? begin : 0;
      const double* inputs[2] = {l + from, r + from};
      benchmark::DoNotOptimize(path.ProcessAudioBlock(settings, inputs, outputs, block, kSampleRate, 2));
      benchmark::ClobberMemory();
      begin = begin + block < kSignalFrames ? begin + block : 0;
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kSampleFrames;
  }
  int block;
  int begin = 0;
  SignalPathSettings settings;
  Path path;
  std::vector<double> outL, outR;
};

double FloorSample(const SaturationArguments& args, int& begin) {
  const Clock::time_point start = Clock::now();
  const double* u = args.values.data() + static_cast<size_t>(begin) * args.callsPerFrame;
  for (int i = 0; i < kSampleFrames * args.callsPerFrame; ++i) {
    benchmark::DoNotOptimize(u[i] + Saturate(u[i]));
  }
  begin = begin + kSampleFrames < kSignalFrames ? begin + kSampleFrames : 0;
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kSampleFrames;
}

struct Figures {
  double chain32 = INFINITY, chain512 = INFINITY, floor = INFINITY, silence = INFINITY, plain512 = INFINITY,
         plainRatio = 0.0;
  int subnormals = 0;
};

Figures Measure(bool oversampling, int rounds) {
  Figures fig;
  ChainCase<SignalPath> short32(32, oversampling);
  ChainCase<SignalPath> long512(512, oversampling);
  ChainCase<SignalPath> quiet(512, oversampling);
  ChainCase<PlainSignalPath> plain512(512, oversampling);
  const SaturationArguments& args = Arguments(oversampling);
  int floorBegin = 0;
  // The silent instance hears one second of noise first, then only zeros: 20 s of them over the rounds.
  for (int i = 0; i < 94; ++i) {
    quiet.Sample(NoiseL().data(), NoiseR().data());
  }
  const std::vector<double> zeros(kSignalFrames, 0.0);
  for (int round = 0; round < rounds; ++round) {
    fig.chain32 = std::min(fig.chain32, short32.Sample(NoiseL().data(), NoiseR().data()));
    fig.chain512 = std::min(fig.chain512, long512.Sample(NoiseL().data(), NoiseR().data()));
    fig.floor = std::min(fig.floor, FloorSample(args, floorBegin));
    fig.silence = std::min(fig.silence, quiet.Sample(zeros.data(), zeros.data(), false));
  }
  // The plain form on its own afterwards, so that it leaves the figures above as they were; against a floor
  // of its own taken in the same rounds.
  double plainFloor = INFINITY;
  for (int round = 0; round < rounds / 8; ++round) {
    fig.plain512 = std::min(fig.plain512, plain512.Sample(NoiseL().data(), NoiseR().data()));
    plainFloor = std::min(plainFloor, FloorSample(args, floorBegin));
  }
  fig.plainRatio = fig.plain512 / plainFloor;
  fig.subnormals = CountSubnormals(quiet.path);
  for (double v : quiet.outL) {
    fig.subnormals += std::fpclassify(v) == FP_SUBNORMAL;
  }
  return fig;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // VELMO_BENCH_FIGURES=0 skips the figures (for example under valgrind, with --benchmark_filter).
  const char* figures = std::getenv("VELMO_BENCH_FIGURES");
  if (figures != nullptr && std::string(figures) == "0") {
    return 0;
  }

  // 1875 rounds: the silent instance gets 20 s of zeros (1875 x 512 frames at 48000 Hz).
  const Figures off = Measure(false, kSilenceBlocks);
  const Figures on = Measure(true, kSilenceBlocks);
  const double realTimeNs = 1e9 / kSampleRate;

  std::printf("\nFigures at 48000 Hz, stereo noise, fastest of %d interleaved samples (ns per frame)\n",
              kSilenceBlocks);
  std::printf("%-34s %12s %12s %12s\n", "", "1x", "2x", "limit");
  std::printf("%-34s %12.1f %12.1f\n", "chain, 512-frame blocks", off.chain512, on.chain512);
  std::printf("%-34s %12.1f %12.1f\n", "chain, 32-frame blocks", off.chain32, on.chain32);
  std::printf("%-34s %12.1f %12.1f\n", "floor (Saturate calls alone)", off.floor, on.floor);
  std::printf("%-34s %12.1f %12.1f\n", "chain, silence after noise", off.silence, on.silence);
  std::printf("%-34s %12.1f %12.1f\n", "plain form, 512-frame blocks", off.plain512, on.plain512);
  std::printf("%-34s %12.3f %12.3f %12s\n", "chain / floor, 512", off.chain512 / off.floor,
              on.chain512 / on.floor, "1.15 / 1.40");
  std::printf("%-34s %12.3f %12.3f\n", "plain form / floor, 512", off.plainRatio, on.plainRatio);
  std::printf("%-34s %12.3f %12.3f %12.2f\n", "chain 32 / chain 512", off.chain32 / off.chain512,
              on.chain32 / on.chain512, 1.1);
  std::printf("%-34s %12.3f %12.3f %12.2f\n", "silence / noise, 512", off.silence / off.chain512,
              on.silence / on.chain512, 1.0);
  std::printf("%-34s %12d %12d %12d\n", "subnormals after 20 s of silence", off.subnormals, on.subnormals, 0);
  std::printf("%-34s %12.1f %12.1f\n", "real-time instances per core, 512", realTimeNs / off.chain512,
              realTimeNs / on.chain512);
  std::printf("%-34s %12.1f %12.1f\n", "real-time instances per core, 32", realTimeNs / off.chain32,
              realTimeNs / on.chain32);
  return 0;
}
