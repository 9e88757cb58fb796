// Parameter changes from a host thread and an editor thread while the audio thread renders, and the
// editor opening and closing while the host saves and restores. Meant to run under ThreadSanitizer and
// AddressSanitizer as well as plainly.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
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

// The host uninitialises its instance, the view still open, while the editor's thread is in the middle
// of gestures: the host has heard every gesture end by the time Uninitialize returns, and the gestures
// after that reach no host.
TEST(ThreadsTest, TheHostUninitialisesWhileTheEditorsThreadGestures) {
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  VelmoPtr velmo = MakeVelmo();
  ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);
  std::atomic<int> gestures{0};
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    for (int i = 0; !stop.load() || i < 200; ++i) {
      velmo->BeginInformHostOfParamChangeFromUI(kOutput);
      velmo->SendParameterValueFromUI(kOutput, double(i % 10) / 9.0);
      velmo->EndInformHostOfParamChangeFromUI(kOutput);
      gestures.fetch_add(1);
    }
  });
  while (gestures.load() < 100)
    std::this_thread::yield();
  EXPECT_EQ(velmo->Uninitialize(), AAX_SUCCESS);
  const size_t calls = automation.Calls().size();
  stop = true;
  editor.join();
  const auto all = automation.Calls();
  EXPECT_LE(all.size(), calls + 1) << "at most the value change under way as the host let go";
  std::string heard;
  for (size_t i = 0; i < calls; ++i) {
    if (all[i].kind != "Set")
      heard += all[i].kind == "Touch" ? "(" : ")";
  }
  std::string paired;
  for (size_t i = 0; i < heard.size() / 2; ++i)
    paired += "()";
  EXPECT_EQ(heard, paired) << "every touch released before the next, and none left open";
}

// The editor opens, takes a frame and closes on its own thread while the host saves and restores the
// state on another, the restored record asking for a size of its own. Every saved record holds a size
// that the editor had or that a restore asked for, field by field.
TEST(ThreadsTest, TheEditorOpensAndClosesWhileTheHostSavesAndRestores) {
  VelmoPtr velmo = MakeVelmo();
  std::vector<std::string> log; // written on the editor's thread only
  velmo->mMakeGraphicsFunc = [&log] { return new test_host::FakeGraphics(log, 789, 217, 1.0f); };
  velmo->mLayoutFunc = nullptr; // no controls: the editor's size is what meets the host's thread
  const std::vector<double> values{0, 7.5, 3.2, 15, -4.5, 6, 2, 4, 3, 5, 7, 1, 1};
  const std::vector<uint8_t> restored = MakeChunk(600, 165, 0.75f, values);

  std::atomic<bool> stop{false};
  std::atomic<int> trips{0};
  std::atomic<bool> recordsKnown{true};
  std::thread host([&] {
    while (!stop.load()) {
      const std::vector<uint8_t> saved = test_host::SaveChunk(*velmo, kVelmoChunkID);
      int32_t width = -1, height = -1;
      float scale = -1.0f;
      if (saved.size() == 116u) {
        std::memcpy(&width, saved.data(), 4);
        std::memcpy(&height, saved.data() + 4, 4);
        std::memcpy(&scale, saved.data() + 8, 4);
      }
      if (!(width == 0 || width == 600 || width == 789) || !(height == 0 || height == 165 || height == 217) ||
          !(scale == 0.0f || scale == 0.75f || scale == 1.0f))
        recordsKnown = false;
      test_host::RestoreChunk(*velmo, kVelmoChunkID, restored);
      trips.fetch_add(1);
      std::this_thread::yield();
    }
  });

  int cycle = 0;
  for (; cycle < 2000 || trips.load() < 200; ++cycle) {
    velmo->OpenWindow(nullptr);
    velmo->OnEditorIdle();
    velmo->CloseWindow();
    log.clear();
  }
  stop = true;
  host.join();

  EXPECT_TRUE(recordsKnown.load());
  EXPECT_FALSE(velmo->IsEditorOpen());
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings())["midBoostTarget"], 3.2 / 15.0);
}

// A host that restores on its own thread while the editor opens on another: each restore arrives while
// the editor is laying itself out, and every one is taken once the editor has opened.
TEST(ThreadsTest, ARestoreWhileTheEditorOpensIsNotLost) {
  VelmoPtr velmo = MakeVelmo();
  std::vector<std::string> log; // written on the editor's thread only
  test_host::FakeGraphics* graphics = nullptr;
  velmo->mMakeGraphicsFunc = [&] { return graphics = new test_host::FakeGraphics(log, 789, 217, 1.0f); };
  const std::vector<double> values{0, 7.5, 3.2, 15, -4.5, 6, 2, 4, 3, 5, 7, 1, 1};
  const std::vector<uint8_t> restored = MakeChunk(789, 217, 1.5f, values);

  std::atomic<int> asked{0}, done{0};
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (int seen = 0; !stop.load();) {
      if (asked.load() == seen) {
        std::this_thread::yield();
        continue;
      }
      ++seen;
      test_host::RestoreChunk(*velmo, kVelmoChunkID, restored);
      done.store(seen);
    }
  });
  velmo->mLayoutFunc = [&](iplug::igraphics::IGraphics*) {
    const int cycle = asked.fetch_add(1) + 1;
    while (done.load() != cycle)
      std::this_thread::yield();
  };

  const int cycles = 200;
  int lost = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    velmo->SetEditorSize(789, 217, 1.0f);
    velmo->OpenWindow(nullptr);
    velmo->OnEditorIdle();
    if (graphics->GetDrawScale() != 1.5f)
      ++lost;
    velmo->CloseWindow();
    log.clear();
  }
  stop = true;
  host.join();
  EXPECT_EQ(lost, 0) << "of " << cycles << " restores while the editor opened";
}

} // namespace
