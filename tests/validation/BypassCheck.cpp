// The host's bypass ("Master Bypass") engaged and released at random block boundaries, with
// oversampling on so that the instance reports 64 frames of latency. While bypassed, the output must
// be the input of the reported latency before, bit for bit, whether that input arrived bypassed or
// processed: never zeros in place of it, never the audio of an earlier bypass. Stretches of silence
// follow loud input, so that a bypass engaged in one must be silent.
#include "CheckSupport.h"
#include "Validation.h"
#include "ValidationHost.h"

namespace validation {

CheckResult CheckBypass(Session& session) {
  CheckResult result;
  constexpr int kLongest = 1024;
  const int64_t blocksPerRun = session.Scaled(2000);
  Random random(session.Settings().seed + 11);

  int64_t runs = 0, blocks = 0, engagements = 0, silentEngagements = 0, bypassedFrames = 0, wrong = 0;
  for (int bits : {32, 64}) {
    for (int channels : {1, 2}) {
      const std::string name = std::to_string(bits) + "-bit " + (channels == 1 ? "mono" : "stereo");
      std::string error;
      auto instance = session.NewInstance(48000.0, error);
      if (!result.Expect(instance != nullptr, name + ": " + error))
        continue;
      AAX_IEffectParameters* effect = instance->Effect();
      const std::string bypassID = instance->MasterBypassID();
      if (!result.Expect(!bypassID.empty(), name + ": the instance names no master bypass parameter"))
        continue;
      SetValue(effect, 1, 6.0);
      SetValue(effect, 5, 3.0);
      SetValue(effect, kOversamplingIndex, 1.0);
      Processor processor(effect, session.ProcFor(channels), channels, bits, kLongest);

      // Every input frame so far, per channel, as the host's format holds it.
      std::vector<std::vector<double>> history(static_cast<size_t>(channels));
      bool bypassed = false, silent = false;
      int64_t frames = 0;
      for (int64_t block = 0; block < blocksPerRun; ++block) {
        // The first block is processed, so that the instance has reported its latency.
        if (block > 0 && random.Chance(0.25)) {
          bypassed = !bypassed;
          effect->SetParameterNormalizedValue(bypassID.c_str(), bypassed ? 1.0 : 0.0);
          engagements += bypassed;
          silentEngagements += bypassed && silent;
        }
        if (random.Chance(0.08))
          silent = !silent;
        const int n = 1 + int(random.Below(kLongest));
        if (silent)
          processor.FillInput(0.0);
        else
          FillNoise(processor, random, n, 0.5);
        for (int c = 0; c < channels; ++c) {
          for (int i = 0; i < n; ++i) {
            const double x = processor.Input(c)[i];
            history[size_t(c)].push_back(bits == 32 ? double(float(x)) : x);
          }
        }
        processor.Process(n);
        const int32_t latency = instance->HostController().Latency();
        if (block == 0)
          result.Expect(latency == 64, name + ": the instance reports a latency of " +
                                           std::to_string(latency) + " with oversampling on");
        if (bypassed) {
          bypassedFrames += n;
          for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < n; ++i) {
              const int64_t t = frames + i;
              const double expected = t >= latency ? history[size_t(c)][size_t(t - latency)] : 0.0;
              const double out = processor.Output(c, i);
              if (!(out == expected)) {
                ++wrong;
                result.Fail(name + ", frame " + std::to_string(t) + ", channel " + std::to_string(c) + ": " +
                            Scientific(out) + " while bypassed, where the input " + std::to_string(latency) +
                            " frames before was " + Scientific(expected));
              }
            }
          }
        }
        frames += n;
        ++blocks;
      }
      ++runs;
    }
  }
  result.figure = std::to_string(runs) + " runs (32, 64 bits x mono, stereo; oversampling on) of " +
                  Grouped(blocksPerRun) + " blocks of 1 to 1024 frames: " + Grouped(engagements) +
                  " engagements (" + Grouped(silentEngagements) + " in silence), " + Grouped(bypassedFrames) +
                  " bypassed frames, " + Grouped(wrong) + " samples not the input delayed by the latency";
  return result;
}

} // namespace validation
