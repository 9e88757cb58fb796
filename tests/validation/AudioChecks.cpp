// Audio as hosts and validators feed it: rate and block sweeps, random block sizes, silence after
// noise, and non-finite and huge samples.
#include <cfloat>
#include <cmath>
#include <limits>

#include "CheckSupport.h"
#include "Validation.h"
#include "ValidationHost.h"

namespace validation {

namespace {

// The figure text in CheckRates names these counts ("3 rates x 5 blocks"), so that text must
// change whenever one of these arrays does.
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr int kBlockSizes[] = {64, 128, 256, 512, 1024};
constexpr int kPrecisions[] = {32, 64};

// Names a run for failure messages, for example "48000 Hz, 512 frames, stereo, oversampling on,
// 64-bit".
std::string RunName(double rate, int block, int channels, bool oversampling, int bits) {
  return Fixed(rate, 0) + " Hz, " + std::to_string(block) + " frames, " +
         (channels == 1 ? "mono" : "stereo") + (oversampling ? ", oversampling on" : ", oversampling off") +
         ", " + std::to_string(bits) + "-bit";
}

// Every parameter at a random value, processing on, oversampling as given.
void RandomSettings(AAX_IEffectParameters* effect, Random& random, bool oversampling) {
  // Scales each draw onto its parameter's range: a draw of 0.25 on a range of 0 to 8 gives 2.0;
  // index 0 is left as it is.
  for (int index = 1; index < kChunkParameters; ++index) {
    const ParameterRange& range = kChunkRanges[size_t(index)];
    SetValue(effect, index, range.min + random.Uniform() * (range.max - range.min));
  }
  // Set after the loop, so these two win over any random value the loop gave their indices.
  SetValue(effect, kOversamplingIndex, oversampling ? 1.0 : 0.0);
  SetValue(effect, kBypassIndex, 1.0);
}

// Each condition fails on its own, so one block can add up to three failures, each naming where it
// happened.
void NoteBlock(CheckResult& result, const BlockStats& stats, const std::string& where) {
  if (stats.nonFinite > 0)
    result.Fail(where + ": " + std::to_string(stats.nonFinite) +
                " output samples not finite, the first at frame " + std::to_string(stats.firstNonFinite));
  if (stats.guardWritten)
    result.Fail(where + ": the instance wrote outside the block's buffers");
  if (stats.inputWritten)
    result.Fail(where + ": the instance changed its input");
}

} // namespace

CheckResult CheckRates(Session& session) {
  CheckResult result;
  // Seeded from the session, so a failing run repeats with the same seed; the other checks add an
  // offset to the seed, so each check draws its own stream.
  Random random(session.Settings().seed);
  int64_t runs = 0, samples = 0, nonFinite = 0, subnormal = 0;
  for (double rate : kRates) {
    for (int block : kBlockSizes) {
      for (int channels : {1, 2}) {
        for (bool oversampling : {false, true}) {
          for (int bits : kPrecisions) {
            const std::string name = RunName(rate, block, channels, oversampling, bits);
            std::string error;
            // A new instance for every combination, so no filter state carries from one run into
            // the next.
            auto instance = session.NewInstance(rate, error);
            // When an instance cannot be made, its run is skipped and not counted in runs or
            // samples.
            if (!result.Expect(instance != nullptr, name + ": " + error))
              continue;
            // The one Random serves every run, so each combination gets different settings.
            RandomSettings(instance->Effect(), random, oversampling);
            Processor processor(instance->Effect(), session.ProcFor(channels), channels, bits, block);
            for (int b = 0; b < 10; ++b) {
              FillNoise(processor, random, block, 1.0);
              const BlockStats stats = processor.Process(block);
              NoteBlock(result, stats, name + ", block " + std::to_string(b));
              nonFinite += stats.nonFinite;
              subnormal += stats.subnormal;
              // If every run goes ahead, the samples add up to 1984 frames x 3 channel-counts x 10
              // blocks x 3 rates x 2 x 2 = 714,240.
              samples += int64_t(block) * channels;
            }
            // Latency is read after processing, so it reflects the oversampling setting the
            // instance acted on.
            const int32_t latency = instance->HostController().Latency();
            result.Expect(latency == (oversampling ? 64 : 0),
                          name + ": the instance reports a latency of " + std::to_string(latency));
            ++runs;
          }
        }
      }
    }
  }
  // Non-finite output fails per block in NoteBlock; subnormal output is judged only on the total
  // over all runs.
  result.Expect(subnormal == 0, std::to_string(subnormal) + " output samples were subnormal");
  result.figure = std::to_string(runs) +
                  " runs (3 rates x 5 blocks x mono, stereo x oversampling off, on x " +
                  "32, 64 bits) of 10 noise blocks, " + Grouped(samples) + " samples: " + Grouped(nonFinite) +
                  " not finite, " + Grouped(subnormal) + " subnormal";
  return result;
}

CheckResult CheckBlocks(Session& session) {
  CheckResult result;
  constexpr int kLongest = 8191;
  // The number of calls scales with the session's setting, starting from 10,000.
  const int64_t calls = session.Scaled(10000);
  Random random(session.Settings().seed + 2);
  std::string error;
  auto instance = session.NewInstance(48000.0, error);
  if (!result.Expect(instance != nullptr, error))
    return result;
  SetValue(instance->Effect(), 1, 9.0);
  SetValue(instance->Effect(), 5, 4.0);
  // The Processor is sized for kLongest frames, the most any call below asks for.
  Processor processor(instance->Effect(), session.ProcFor(2), 2, 32, kLongest);

  int64_t frames = 0, empty = 0, grown = 0, nonFinite = 0, oversamplingChanges = 0;
  int longest = 512; // the framework's buffers start at 512 frames
  bool oversampling = false;
  for (int64_t call = 0; call < calls; ++call) {
    // About one call in twenty flips oversampling just before a block, so switching happens
    // between blocks of every size.
    if (random.Chance(0.05)) {
      oversampling = !oversampling;
      SetValue(instance->Effect(), kOversamplingIndex, oversampling ? 1.0 : 0.0);
      ++oversamplingChanges;
    }
    // A zero-frame call comes from the 2% branch or from Below itself; Below(8192) allows up to
    // 8191 frames, the Processor's capacity.
    const int n = random.Chance(0.02) ? 0 : int(random.Below(kLongest + 1));
    // grown counts each new largest call above 512, the times the framework's buffers have to
    // grow.
    if (n > longest) {
      longest = n;
      ++grown;
    }
    FillNoise(processor, random, n, 0.5);
    const BlockStats stats = processor.Process(n);
    NoteBlock(result, stats, "call " + std::to_string(call) + " (" + std::to_string(n) + " frames)");
    nonFinite += stats.nonFinite;
    frames += n;
    // Counts every zero-frame call, whichever way it arose.
    empty += n == 0;
  }
  result.figure = Grouped(calls) + " calls of 0 to 8191 frames (" + Grouped(frames) + " frames, " +
                  Grouped(empty) + " empty, buffers grown " + std::to_string(grown) +
                  " times, oversampling " + "switched " + std::to_string(oversamplingChanges) +
                  " times): " + Grouped(nonFinite) + " samples not finite";
  return result;
}

CheckResult CheckSilence(Session& session) {
  CheckResult result;
  constexpr double kRate = 48000.0;
  constexpr int kBlock = 512;
  constexpr double kFloor = 1e-7;
  // 48000 / 512 = 93.75, so 94 blocks, just over 1 s of noise.
  const int noiseBlocks = int(std::ceil(kRate / kBlock));
  // 20 x 48000 / 512 = 1875 blocks exactly, 20 s of zeros.
  const int silenceBlocks = int(std::ceil(20.0 * kRate / kBlock));
  Random random(session.Settings().seed + 7);

  int64_t subnormal = 0, blocks = 0, denormalBlocks = 0;
  double slowest = 0.0; // seconds into the silence until the output stayed below the floor
  for (bool oversampling : {false, true}) {
    for (int bits : kPrecisions) {
      const std::string name = std::string(oversampling ? "oversampling on" : "oversampling off") + ", " +
                               std::to_string(bits) + "-bit";
      std::string error;
      auto instance = session.NewInstance(kRate, error);
      if (!result.Expect(instance != nullptr, error))
        continue;
      AAX_IEffectParameters* effect = instance->Effect();
      // Boosts that ring, and every smoothed target away from 0.
      SetValue(effect, 1, 12.0);
      SetValue(effect, 2, 9.0);
      SetValue(effect, 3, 3.0);
      SetValue(effect, 4, 6.0);
      SetValue(effect, 5, 8.0);
      SetValue(effect, 6, 1.0);
      SetValue(effect, 7, 3.0);
      SetValue(effect, 9, 2.0);
      SetValue(effect, kOversamplingIndex, oversampling ? 1.0 : 0.0);

      Processor processor(effect, session.ProcFor(2), 2, bits, kBlock);
      // One probe spans the noise and the silence of a run, so its block counts cover both.
      DenormalProbe probe;
      for (int b = 0; b < noiseBlocks; ++b) {
        FillNoise(processor, random, kBlock, 1.0);
        const BlockStats stats = processor.Process(kBlock, &probe);
        NoteBlock(result, stats, name + ", noise block " + std::to_string(b));
        subnormal += stats.subnormal;
      }
      // Filled once: the input stays zero for every silent block, since NoteBlock fails any block
      // whose input the instance changed.
      processor.FillInput(0.0);
      // Stays -1 when no output sample reached the floor, which gives a ring-out of 0 s.
      int64_t lastLoud = -1;
      for (int b = 0; b < silenceBlocks; ++b) {
        const BlockStats stats = processor.Process(kBlock, &probe);
        NoteBlock(result, stats, name + ", silent block " + std::to_string(b));
        subnormal += stats.subnormal;
        for (int c = 0; c < 2; ++c) {
          for (int i = 0; i < kBlock; ++i) {
            // Written as !(x < floor) so a NaN output counts as loud too.
            if (!(std::fabs(processor.Output(c, i)) < kFloor))
              lastLoud = std::max<int64_t>(lastLoud, int64_t(b) * kBlock + i);
          }
        }
      }
      // The frame after the last loud one, in seconds: a last loud frame of 47,999 gives 48,000 /
      // 48,000 = 1.0 s.
      const double ringOut = double(lastLoud + 1) / kRate;
      slowest = std::max(slowest, ringOut);
      // Output has to stay below 1e-7 from at most 10 s into the 20 s of zeros.
      result.Expect(ringOut <= 10.0, name + ": the output was still at or above 1e-7 " + Fixed(ringOut, 2) +
                                         " s into the silence");
      result.Expect(probe.BlocksWithDenormals() == 0,
                    name + ": a subnormal operand went through the processor in " +
                        std::to_string(probe.BlocksWithDenormals()) + " of " +
                        std::to_string(probe.Blocks()) + " blocks");
      blocks += probe.Blocks();
      denormalBlocks += probe.BlocksWithDenormals();
    }
  }
  result.Expect(subnormal == 0, std::to_string(subnormal) + " output samples were subnormal");
  result.figure =
      "1 s of noise, then 20 s of zeros, oversampling off and on, 32 and 64 bits: " + Grouped(subnormal) +
      " subnormal outputs, subnormal operands in " +
      (DenormalProbe::Available() ? Grouped(denormalBlocks) + " of " + Grouped(blocks) + " blocks"
                                  : std::string("(not observable on this processor)")) +
      ", below 1e-7 from " + Fixed(slowest, 2) + " s into the silence";
  return result;
}

CheckResult CheckBadAudio(Session& session) {
  CheckResult result;
  // 1500 frames split into blocks; with 37-frame blocks that is 40 full blocks and a last one of
  // 20 frames.
  constexpr int kFrames = 1500;
  constexpr int kFirstBad = 700;
  constexpr int kLastBad = 704;
  // A half-band filter holds a value for 129 frames at the doubled rate.
  constexpr int kHalfBandReach = 129;
  Random random(session.Settings().seed + 8);

  // The largest doubles only reach the signal path through the 64-bit format: in 32 bits, the largest
  // float times a gain above 1 has no float to be, and infinity is the right answer.
  struct Bad {
    const char* name;
    double value;
    bool in32Bits;
  };
  // Three bad values run in both formats and two only in 64 bits, so with 2 oversampling settings,
  // 3 block sizes and 2 channel counts there are (3 x 2 + 2) x 12 = 96 runs.
  const Bad bads[] = {{"NaN", NAN, true},
                      {"+Inf", INFINITY, true},
                      {"-Inf", -INFINITY, true},
                      {"+largest", DBL_MAX, false},
                      {"-largest", -DBL_MAX, false}};

  int64_t runs = 0, reached = 0;
  for (const Bad& bad : bads) {
    for (int bits : kPrecisions) {
      if (bits == 32 && !bad.in32Bits)
        continue;
      for (bool oversampling : {false, true}) {
        for (int block : {1, 37, 512}) {
          for (int channels : {1, 2}) {
            const std::string name = std::string(bad.name) + ", " + std::to_string(bits) + "-bit, " +
                                     (oversampling ? "oversampling on, " : "oversampling off, ") +
                                     std::to_string(block) + "-frame blocks, " +
                                     (channels == 1 ? "mono" : "stereo");
            std::string error;
            auto instance = session.NewInstance(48000.0, error);
            if (!result.Expect(instance != nullptr, error))
              continue;
            AAX_IEffectParameters* effect = instance->Effect();
            SetValue(effect, 7, 2.0);
            SetValue(effect, 1, 10.5);
            SetValue(effect, 2, 15.0);
            SetValue(effect, 3, 7.5);
            SetValue(effect, 5, 8.0);
            SetValue(effect, 6, 1.0);
            SetValue(effect, 4, 15.0);
            SetValue(effect, kOversamplingIndex, oversampling ? 1.0 : 0.0);

            // The start of the block holding frame 704: 704 for 1-frame blocks, 703 for 37, 512
            // for 512.
            const int lastBadBlockStart = kLastBad / block * block;
            // Without oversampling, output is due finite from the next block: bounds 705, 740 and
            // 1024; with it, from the block boundary at or after 704 + 129 = 833: bounds 833, 851
            // and 1024.
            const int bound = oversampling ? (kLastBad + kHalfBandReach + block - 1) / block * block
                                           : lastBadBlockStart + block;
            Processor processor(effect, session.ProcFor(channels), channels, bits, block);
            bool faulted = false;
            int lastNonFinite = -1;
            for (int start = 0; start < kFrames; start += block) {
              const int n = std::min(block, kFrames - start);
              FillNoise(processor, random, n, 0.25);
              for (int i = 0; i < n; ++i) {
                // Only channel 0 gets the bad frames, written over the noise, so channel 1 shows
                // whether the fault crosses channels.
                if (start + i >= kFirstBad && start + i <= kLastBad)
                  processor.Input(0)[i] = bad.value;
              }
              const BlockStats stats = processor.Process(n);
              // Only stray writes are checked here, not NoteBlock, since non-finite output is
              // expected after bad input.
              result.Expect(!stats.guardWritten, name + ": the instance wrote outside the block's buffers");
              for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < n; ++i) {
                  const double out = processor.Output(c, i);
                  // Finite but huge outputs count as well as NaN and infinity, to tell whether the
                  // bad input reached the output at all.
                  faulted = faulted || !(std::fabs(out) < 1e30);
                  if (!std::isfinite(out)) {
                    lastNonFinite = std::max(lastNonFinite, start + i);
                    // Stereo runs only: the right channel had clean noise throughout, so any
                    // non-finite value there fails.
                    if (c == 1)
                      result.Fail(name +
                                  ": the right channel, which had no bad input, is not finite at frame " +
                                  std::to_string(start + i));
                  }
                }
              }
            }
            // A run with no non-finite output leaves -1, which always passes.
            result.Expect(lastNonFinite < bound, name + ": output not finite at frame " +
                                                     std::to_string(lastNonFinite) +
                                                     ", finite again due by " + std::to_string(bound));
            reached += faulted;
            ++runs;
          }
        }
      }
    }
  }
  result.figure =
      std::to_string(runs) + " runs (NaN, +-Inf in 32 and 64 bits, +-largest double in 64 bits x " +
      "oversampling off, on x blocks of 1, 37, 512 x mono, stereo; the bad input reached the output in " +
      std::to_string(reached) + "): " + Grouped(result.FaultCount()) +
      " outputs not finite after the next block (oversampling off) or 129 frames (on)";
  return result;
}

} // namespace validation
