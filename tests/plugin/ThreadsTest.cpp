// Parameter changes from a host thread and an editor thread while the audio thread renders.
// Meant to run under ThreadSanitizer as well as plainly.
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoTestSupport.h"

using namespace velmo_test;

namespace {

TEST(ThreadsTest, ParameterChangesFromTwoThreadsWhileBlocksAreProcessed) {
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  VelmoPtr velmo = MakeVelmo();
  ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> outputFinite{true};

  std::thread audio([&] {
    std::vector<float> inL(128), inR(128), outL(128), outR(128);
    for (size_t i = 0; i < inL.size(); ++i) {
      inL[i] = float(0.5 * std::sin(0.05 * double(i)));
      inR[i] = -inL[i];
    }
    while (!stop.load()) {
      test_host::Render<float>(iplug::AAX_CIPlugParameters::StaticRenderAudio, velmo.get(),
                               {inL.data(), inR.data()}, {outL.data(), outR.data()}, 128);
      for (float s : outL)
        if (!std::isfinite(s))
          outputFinite = false;
      blocks.fetch_add(1);
    }
  });

  auto changer = [&](unsigned seed, bool fromEditor) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> index(kLowBoost, kBypass);
    std::uniform_real_distribution<double> normalized(-0.25, 1.25);
    // Enough changes to span a few hundred blocks.
    for (int i = 0; i < 2000 || blocks.load() < 300; ++i) {
      const int paramIdx = index(random);
      if (fromEditor)
        velmo->SendParameterValueFromUI(paramIdx, normalized(random));
      else
        velmo->SetParameterNormalizedValue(std::to_string(paramIdx + 1).c_str(), normalized(random));
    }
  };
  std::thread host(changer, 1u, false);
  std::thread editor(changer, 2u, true);
  host.join();
  editor.join();

  // Let the audio thread see the final values for a few blocks.
  const int seen = blocks.load();
  while (blocks.load() < seen + 4)
    std::this_thread::yield();
  stop = true;
  audio.join();

  EXPECT_TRUE(outputFinite.load());
  std::string failure;
  EXPECT_TRUE(SettingsInRange(velmo->GetSignalPathSettings(), &failure)) << failure;
  const int latency = velmo->GetLatency();
  EXPECT_TRUE(latency == 0 || latency == 64);
}

} // namespace
