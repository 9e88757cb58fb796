// The host's threads and the editor's thread against each other and against the audio thread: the
// playback notification while blocks render, and two threads setting one parameter at the same moment.
// Meant to run under ThreadSanitizer as well as plainly.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RaceTrials.h"
#include "VelmoTestSupport.h"

using namespace velmo_test;
using test_threads::RaceTrials;

namespace {

constexpr auto kRender = iplug::AAX_CIPlugParameters::StaticRenderAudio;

// Counts the resets that run on the audio thread and those that run anywhere else.
class ResetCountingVelmo : public Velmo {
public:
  ResetCountingVelmo() : Velmo(iplug::InstanceInfo{}) {}
  void OnProcessingReset() override {
    (std::this_thread::get_id() == audioThread.load() ? onAudioThread : elsewhere).fetch_add(1);
    Velmo::OnProcessingReset();
  }
  std::atomic<std::thread::id> audioThread{};
  std::atomic<int> onAudioThread{0};
  std::atomic<int> elsewhere{0};
};

TEST(ConcurrencyTest, PlaybackNotificationsFromTheHostsThreadWhileTheAudioThreadRenders) {
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  auto* velmo = new ResetCountingVelmo();
  VelmoPtr owner(velmo);
  ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);
  velmo->SetParameterNormalizedValue("5", 0.8);  // Output
  velmo->SetParameterNormalizedValue("12", 1.0); // Oversampling
  velmo->elsewhere = 0;                          // the one at initialisation

  constexpr int kBlocks = 400;
  std::atomic<bool> done{false};
  std::atomic<bool> outputFinite{true};
  std::thread audio([&] {
    velmo->audioThread = std::this_thread::get_id();
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    for (int b = 0; b < kBlocks; ++b) {
      for (size_t i = 0; i < inL.size(); ++i) {
        inL[i] = float(0.5 * std::sin(0.05 * double(i + 512 * size_t(b))));
        inR[i] = -inL[i];
      }
      test_host::Render<float>(kRender, velmo, {inL.data(), inR.data()}, {outL.data(), outR.data()}, 512);
      for (size_t i = 0; i < outL.size(); ++i)
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
          outputFinite = false;
    }
    done = true;
  });
  int notifications = 0;
  while (!done.load()) {
    EXPECT_EQ(velmo->NotificationReceived(AAX_eNotificationEvent_PlaybackStarting, nullptr, 0), AAX_SUCCESS);
    ++notifications;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio.join();

  EXPECT_TRUE(outputFinite.load());
  EXPECT_EQ(velmo->elsewhere.load(), 0)
      << "of " << notifications << " notifications, resets not on the audio thread";
  EXPECT_GT(velmo->onAudioThread.load(), 0);
  EXPECT_LE(velmo->onAudioThread.load(), kBlocks) << "at most one reset per block";
}

double ChunkValue(const std::vector<uint8_t>& chunk, int paramIdx) {
  double value = -1.0;
  if (chunk.size() == 116u)
    std::memcpy(&value, chunk.data() + 12 + 8 * paramIdx, 8);
  return value;
}

class ConcurrentSetTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS); }

  // The first thread is the host's automation or, with the parameter true, the editor's drag.
  void First(int paramIdx, double normalized) {
    if (GetParam()) {
      velmo->BeginInformHostOfParamChangeFromUI(paramIdx);
      velmo->SendParameterValueFromUI(paramIdx, normalized);
      velmo->EndInformHostOfParamChangeFromUI(paramIdx);
    } else {
      velmo->SetParameterNormalizedValue(std::to_string(paramIdx + 1).c_str(), normalized);
    }
  }
  void Second(int paramIdx, double normalized) {
    velmo->SetParameterNormalizedValue(std::to_string(paramIdx + 1).c_str(), normalized);
  }
  double HostValue(int paramIdx) {
    double value = -1.0;
    velmo->GetParameterNormalizedValue(std::to_string(paramIdx + 1).c_str(), &value);
    return value;
  }
  void RenderBlock() {
    std::vector<float> inL(64, 0.0f), inR(64, 0.0f), outL(64), outR(64);
    test_host::Render<float>(kRender, velmo.get(), {inL.data(), inR.data()}, {outL.data(), outR.data()}, 64);
  }

  static constexpr int kTrials = 2000;
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  VelmoPtr velmo = MakeVelmo();
};

// Each trial the two threads set Oversampling to 0 and 1, which of them sets which alternating. Once
// both have returned, the value the host reads, the saved value, the factor and latency the signal
// path holds and the latency the next block reports are all of one of the two.
TEST_P(ConcurrentSetTest, OversamplingHoldsOneValueEverywhere) {
  int split = 0;
  std::string first;
  RaceTrials(
      kTrials, [&](int64_t trial) { First(kOversampling, double(trial % 2)); },
      [&](int64_t trial) { Second(kOversampling, double(1 - trial % 2)); },
      [&](int64_t trial) {
        RenderBlock();
        const double host = HostValue(kOversampling);
        const double saved = ChunkValue(test_host::SaveChunk(*velmo, kVelmoChunkID), kOversampling);
        const SignalPathSettings& settings = velmo->GetSignalPathSettings();
        const int factor = settings.oversamplingFactor.load(), latency = settings.processingLatency.load();
        int32_t reported = -1;
        controller.GetSignalLatency(&reported);
        const bool on = host == 1.0;
        if ((on ? 1.0 : 0.0) != saved || factor != (on ? 2 : 0) || latency != (on ? 64 : 0) ||
            reported != latency || (host != 0.0 && host != 1.0)) {
          if (split++ == 0)
            first = "trial " + std::to_string(trial) + ": host " + std::to_string(host) + ", saved " +
                    std::to_string(saved) + ", factor " + std::to_string(factor) + ", latency " +
                    std::to_string(latency) + ", reported " + std::to_string(reported);
        }
      });
  EXPECT_EQ(split, 0) << "of " << kTrials << " trials; the first: " << first;
}

// Output at 0.2 against 0.8 (-9 dB against +9 dB): the value the host reads, the saved value and the
// gain the signal path moves to are all of one of the two.
TEST_P(ConcurrentSetTest, OutputHoldsOneValueEverywhere) {
  int split = 0;
  std::string first;
  const double values[2] = {0.2, 0.8};
  RaceTrials(
      kTrials, [&](int64_t trial) { First(kOutput, values[trial % 2]); },
      [&](int64_t trial) { Second(kOutput, values[1 - trial % 2]); },
      [&](int64_t trial) {
        const double host = HostValue(kOutput);
        const double saved = ChunkValue(test_host::SaveChunk(*velmo, kVelmoChunkID), kOutput);
        const double gain = velmo->GetSignalPathSettings().outputGainTarget.load();
        const double dB = host == 0.2 ? -9.0 : 9.0;
        if ((host != 0.2 && host != 0.8) || std::fabs(saved - dB) > 1e-9 ||
            gain != std::pow(10.0, saved / 20.0)) {
          if (split++ == 0)
            first = "trial " + std::to_string(trial) + ": host " + std::to_string(host) + ", saved " +
                    std::to_string(saved) + " dB, gain " + std::to_string(gain);
        }
      });
  EXPECT_EQ(split, 0) << "of " << kTrials << " trials; the first: " << first;
}

INSTANTIATE_TEST_SUITE_P(HostAgainstHostOrEditor, ConcurrentSetTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "EditorDragAgainstHost" : "TwoHostThreads";
                         });

} // namespace
