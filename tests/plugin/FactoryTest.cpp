/*
 * Checks that plug-in creation holds up when two threads call CreatePlugin at the same moment.
 * Each of 20 rounds lines both threads up at a shared start, then requires two distinct, fully
 * set-up instances and releases them.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoTestSupport.h"

using namespace velmo_test;

namespace {

TEST(FactoryTest, TwoThreadsCreatingAtOnceGetTwoCompleteInstances) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ready{0};
    Velmo* made[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        // Busy-waits until both threads have raised ready, so the two CreatePlugin calls begin as
        // close together as possible.
        while (ready.load() < 2) {
        }
        made[t] = static_cast<Velmo*>(CreatePlugin(iplug::InstanceInfo{}));
      });
    for (auto& thread : threads)
      thread.join();

    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_NE(made[0], made[1]);
    for (Velmo* velmo : made) {
      EXPECT_EQ(velmo->GetParam(kBypass)->Value(), 1.0);
      EXPECT_STREQ(velmo->GetParam(kMidCutFrequency)->GetDisplayTextAtIdx(7), "6kHz");
      EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), StartSettings());
      static_cast<AAX_IEffectParameters*>(velmo)->Release();
    }
  }
}

} // namespace
