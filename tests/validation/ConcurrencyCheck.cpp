// The host's threads against the audio thread and against each other, as a demanding host has them:
// - locate: the host's "playback starting" sent every 200 us from its own thread while the audio thread
//   renders (under ThreadSanitizer a race ends the run with its report), and a locate while bypassed,
//   after which no audio from before it may come out;
// - concurrent sets: one parameter set by two threads at the same moment, two host threads or the
//   editor's drag against the host's automation. Once both sets have returned, the value the host reads,
//   the saved state, the latency reported and the setting the audio is processed with must all be one
//   of the two values.
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "AAX_IEffectGUI.h"
#include "CheckSupport.h"
#include "RaceTrials.h"
#include "Validation.h"
#include "ValidationHost.h"

namespace validation {

namespace {

constexpr int kOutputIndex = 4;

// The editor on its own thread, as the first of a pair: opened at the first trial, closed after the last.
// A trial presses the control at (x, y), drags it by dy and lets go, in one timer call.
class EditorDrag {
public:
  EditorDrag(AAX_CProcPtr guiProc, AAX_IEffectParameters* effect) : mGuiProc(guiProc), mEffect(effect) {}
  bool Open() {
    mGui = mGuiProc ? reinterpret_cast<AAX_CCreateEffectGUIProc>(mGuiProc)() : nullptr;
    mOpen = mGui && mGui->Initialize(mEffect) == AAX_SUCCESS && mGui->SetViewContainer(&mView) == AAX_SUCCESS;
    return mOpen;
  }
  void Drag(float x, float y, float dy) {
    mView.Push(AAX_eViewPointer_Press, x, y);
    if (dy != 0.0f)
      mView.Push(AAX_eViewPointer_Move, x, y + dy);
    mView.Push(AAX_eViewPointer_Release, x, y + dy);
    if (mOpen)
      mGui->TimerWakeup();
  }
  void Close() {
    if (!mGui)
      return;
    mGui->SetViewContainer(nullptr);
    mGui->Uninitialize();
    mGui->Release();
    mGui = nullptr;
  }
  bool IsOpen() const { return mOpen; }

private:
  AAX_CProcPtr mGuiProc;
  AAX_IEffectParameters* mEffect;
  AAX_IEffectGUI* mGui = nullptr;
  PointerView mView;
  bool mOpen = false;
};

// The centres of the Output knob and the Oversampling switch in the editor at scale 1.
constexpr float kOutputKnobX = 705.0f, kOutputKnobY = 122.0f;
constexpr float kOversamplingSwitchX = 83.0f, kOversamplingSwitchY = 17.0f;

// What one block after a locate shows of the setting the audio is processed with: an impulse of 0.5 at
// frame 0 comes out at its largest at frame 0 at the sample rate and 64 frames late through the 2x path.
struct ImpulseResponse {
  int peakFrame = -1;
  double peak = 0.0;
};

constexpr int kImpulseFrames = 128;

ImpulseResponse Impulse(host::Instance& instance, Processor& processor) {
  std::string error;
  instance.StartPlayback(error);
  processor.FillInput(0.0);
  for (int c = 0; c < processor.Channels(); ++c)
    processor.Input(c)[0] = 0.5;
  processor.Process(kImpulseFrames);
  ImpulseResponse response;
  for (int i = 0; i < kImpulseFrames; ++i) {
    const double out = std::fabs(processor.Output(0, i));
    if (out > response.peak) {
      response.peak = out;
      response.peakFrame = i;
    }
  }
  return response;
}

} // namespace

CheckResult CheckLocate(Session& session) {
  CheckResult result;
  std::string error;

  // Notifications from the host's thread while the audio thread renders 512-frame blocks.
  const int64_t blocks = session.Scaled(4000);
  int64_t notifications = 0, nonFinite = 0;
  {
    auto instance = session.NewInstance(48000.0, error);
    if (!result.Expect(instance != nullptr, error))
      return result;
    SetValue(instance->Effect(), kOutputIndex, 9.0);
    SetValue(instance->Effect(), kOversamplingIndex, 1.0);
    Processor processor(instance->Effect(), session.ProcFor(2), 2, 32, 512);
    std::atomic<bool> done{false};
    std::thread audio([&] {
      Random random(session.Settings().seed + 70);
      for (int64_t b = 0; b < blocks; ++b) {
        FillNoise(processor, random, 512, 0.5);
        nonFinite += processor.Process(512).nonFinite;
      }
      done = true;
    });
    while (!done.load()) {
      std::string refused;
      if (!instance->StartPlayback(refused))
        result.Fail(refused);
      ++notifications;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    result.Expect(nonFinite == 0, Grouped(nonFinite) + " output samples were not finite");
  }

  // Oversampling on, noise, then Master Bypass on, a locate and silence: the bypass line's history is gone.
  int64_t runs = 0, leaked = 0;
  double leakedPeak = 0.0;
  for (int bits : {32, 64}) {
    for (int channels : {1, 2}) {
      auto instance = session.NewInstance(48000.0, error);
      if (!result.Expect(instance != nullptr, error))
        continue;
      AAX_IEffectParameters* effect = instance->Effect();
      const std::string bypassID = instance->MasterBypassID();
      if (!result.Expect(!bypassID.empty(), "the instance names no master bypass parameter"))
        continue;
      SetValue(effect, kOversamplingIndex, 1.0);
      Processor processor(effect, session.ProcFor(channels), channels, bits, 512);
      Random random(session.Settings().seed + 71);
      for (int b = 0; b < 16; ++b) {
        FillNoise(processor, random, 512, 0.5);
        processor.Process(512);
      }
      effect->SetParameterNormalizedValue(bypassID.c_str(), 1.0);
      if (!instance->StartPlayback(error))
        result.Fail(error);
      processor.FillInput(0.0);
      processor.Process(512);
      for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < 512; ++i) {
          const double out = std::fabs(processor.Output(c, i));
          if (out != 0.0) {
            ++leaked;
            leakedPeak = std::max(leakedPeak, out);
          }
        }
      }
      ++runs;
    }
  }
  result.Expect(leaked == 0, Grouped(leaked) +
                                 " samples from before the locate came out of the bypass, peak " +
                                 Scientific(leakedPeak));

  result.figure = Grouped(notifications) + " playback notifications from the host's thread against " +
                  Grouped(blocks) + " blocks of 512 frames, " + Grouped(nonFinite) + " samples not finite; " +
                  std::to_string(runs) + " locates while bypassed after noise: " + Grouped(leaked) +
                  " samples from before the locate";
  return result;
}

CheckResult CheckConcurrentSets(Session& session) {
  CheckResult result;
  const int64_t trials = session.Scaled(2000);
  const AAX_CProcPtr guiProc = session.Effect().ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
  // A second instance keeps an editor open meanwhile, so that the editors' bitmaps stay loaded.
  std::string error;
  auto other = session.NewInstance(48000.0, error);
  OpenEditor kept(session.Effect(), other ? other->Effect() : nullptr);

  int64_t allTrials = 0, allSplit = 0;
  std::string counts;
  for (const int index : {kOversamplingIndex, kOutputIndex}) {
    for (const bool fromEditor : {false, true}) {
      const std::string pair = std::string(index == kOutputIndex ? "Output" : "Oversampling") + ", " +
                               (fromEditor ? "editor drag against host" : "two host threads");
      auto instance = session.NewInstance(48000.0, error);
      if (!result.Expect(instance != nullptr, pair + ": " + error))
        continue;
      AAX_IEffectParameters* effect = instance->Effect();
      const std::string id = HostID(index);
      Processor processor(effect, session.ProcFor(2), 2, 64, kImpulseFrames);
      // The response at 0 dB, with oversampling off and on, as what the processed gain is measured against.
      double peakAt0dB[2] = {0.0, 0.0};
      for (int on : {0, 1}) {
        SetValue(effect, kOversamplingIndex, double(on));
        peakAt0dB[on] = Impulse(*instance, processor).peak;
      }
      SetValue(effect, kOversamplingIndex, 0.0);

      // The host's two values alternate between the threads; the editor drags to either end.
      const double hostValues[2] = {0.2, 0.8};
      EditorDrag editor(guiProc, effect);
      auto first = [&](int64_t trial) {
        if (!fromEditor) {
          effect->SetParameterNormalizedValue(id.c_str(), index == kOutputIndex ? hostValues[trial % 2]
                                                                                : double(trial % 2));
          return;
        }
        if (trial == 1 && !editor.Open())
          result.Fail(pair + ": the editor did not open");
        if (index == kOutputIndex)
          editor.Drag(kOutputKnobX, kOutputKnobY, trial % 2 ? -400.0f : 400.0f);
        else
          editor.Drag(kOversamplingSwitchX, kOversamplingSwitchY, 0.0f);
        if (trial == trials)
          editor.Close();
      };
      auto second = [&](int64_t trial) {
        effect->SetParameterNormalizedValue(id.c_str(), index == kOutputIndex ? hostValues[1 - trial % 2]
                                                                              : double(1 - trial % 2));
      };
      int64_t split = 0;
      auto check = [&](int64_t trial) {
        double host = -1.0;
        effect->GetParameterNormalizedValue(id.c_str(), &host);
        std::vector<char> chunk;
        std::string failure;
        if (!instance->SaveState(chunk, failure) || chunk.size() != kChunkBytes) {
          result.Fail(pair + ", trial " + std::to_string(trial) + ": the state was not saved: " + failure);
          ++split;
          return;
        }
        const double saved = ChunkValue(chunk, index);
        const bool oversampling = ChunkValue(chunk, kOversamplingIndex) == 1.0;
        const ParameterRange& range = kChunkRanges[size_t(index)];
        const ImpulseResponse response = Impulse(*instance, processor);
        const int32_t latency = instance->HostController().Latency();
        const double processedDB = 20.0 * std::log10(response.peak / peakAt0dB[oversampling ? 1 : 0]);
        const bool agree = std::fabs(host - (saved - range.min) / (range.max - range.min)) < 1e-9 &&
                           latency == (oversampling ? 64 : 0) && (response.peakFrame >= 32) == oversampling &&
                           (index != kOutputIndex || std::fabs(processedDB - saved) < 1.0);
        if (!agree) {
          ++split;
          result.Fail(pair + ", trial " + std::to_string(trial) + ": the host reads " + Fixed(host, 4) +
                      ", the state holds " + Fixed(saved, 4) + ", the latency reported is " +
                      std::to_string(latency) + ", an impulse peaks at frame " +
                      std::to_string(response.peakFrame) + " at " + Fixed(processedDB, 2) + " dB");
        }
      };
      test_threads::RaceTrials(trials, first, second, check);
      if (fromEditor && !editor.IsOpen())
        continue;
      allTrials += trials;
      allSplit += split;
      counts += (counts.empty() ? "" : ", ") + pair + " " + Grouped(split);
    }
  }
  result.figure = Grouped(allTrials) + " trials of one parameter set from two threads at once (" +
                  Grouped(trials) + " of each pair), " + Grouped(allSplit) +
                  " left the host's value, the state, the latency and the audio disagreeing (" + counts + ")";
  return result;
}

} // namespace validation
