// A host that uninitialises its instance, then frees its controller and automation delegate, while the
// editor's thread drags a control, the audio thread renders and another host thread restores the state.
// Meant to run under ThreadSanitizer and AddressSanitizer as well as plainly.
#include <array>
#include <atomic>
#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LateCallCounter.h"
#include "VelmoTestSupport.h"

using namespace velmo_test;
using namespace test_controllers;

namespace {

// Thousands of teardowns, each of a fresh instance mid-drag: the editor's thread holds Oversampling and
// Output and moves them (each Oversampling change makes the audio thread report a latency), a host
// thread restores the state (telling the host every value), and the host uninitialises. No call of any
// kind reaches the host after that.
TEST(TeardownThreadsTest, NoCallReachesTheHostOnceUninitializeHasReturned) {
  const int teardowns = 2000;
  const std::vector<uint8_t> state = MakeChunk(0, 0, 0.0f, {0, 7.5, 3.2, 15, -4.5, 6, 2, 4, 3, 5, 7, 1, 1});
  // Kept to the end: a call that came late reaches memory the host would have freed.
  std::vector<std::unique_ptr<LateCallCounter>> hosts;
  int64_t midDrag = 0;

  // The three threads work on each teardown's instance from the round's start to its end.
  VelmoPtr velmo;
  std::atomic<bool> stop{false}, held{false}, finished{false};
  std::atomic<int> steps{0};
  std::barrier round(4);
  auto worker = [&](auto work) {
    return std::thread([&, work] {
      for (round.arrive_and_wait(); !finished.load(); round.arrive_and_wait()) {
        while (!stop.load())
          work();
        round.arrive_and_wait();
      }
    });
  };
  int i = 0;
  std::thread editor = worker([&] {
    velmo->BeginInformHostOfParamChangeFromUI(kOversampling);
    velmo->BeginInformHostOfParamChangeFromUI(kOutput);
    held = true;
    for (int move = 0; move < 4 && !stop.load(); ++move) {
      velmo->SendParameterValueFromUI(kOversampling, double((i + move) % 2));
      velmo->SendParameterValueFromUI(kOutput, double(move) / 4.0);
      steps.fetch_add(1);
    }
    held = false;
    velmo->EndInformHostOfParamChangeFromUI(kOutput);
    velmo->EndInformHostOfParamChangeFromUI(kOversampling);
    ++i;
  });
  std::vector<float> in(16, 0.25f), out(16);
  std::thread audio = worker([&] {
    test_host::Render<float>(iplug::AAX_CIPlugParameters::StaticRenderAudio, velmo.get(),
                             {in.data(), in.data()}, {out.data(), out.data()}, 16);
  });
  std::thread restorer = worker([&] {
    test_host::RestoreChunk(*velmo, kVelmoChunkID, state);
    std::this_thread::yield();
  });

  for (int t = 0; t < teardowns; ++t) {
    hosts.push_back(std::make_unique<LateCallCounter>());
    LateCallCounter& host = *hosts.back();
    velmo = MakeVelmo();
    EXPECT_EQ(velmo->Initialize(&host, &host), AAX_SUCCESS);
    stop = false;
    steps = 0;
    round.arrive_and_wait();

    // A few moves in, varied from one teardown to the next.
    while (steps.load() < 1 + t % 7)
      std::this_thread::yield();
    midDrag += held.load() ? 1 : 0;
    EXPECT_EQ(velmo->Uninitialize(), AAX_SUCCESS);
    host.LetGo();
    // The threads go on for a few more moves and blocks, which reach no host.
    const int seen = steps.load();
    while (steps.load() < seen + 2)
      std::this_thread::yield();
    stop = true;
    round.arrive_and_wait();
    velmo.reset();
  }
  finished = true;
  round.arrive_and_wait();
  editor.join();
  audio.join();
  restorer.join();

  std::array<int64_t, kHostCalls> calls{}, late{};
  for (const auto& host : hosts)
    for (int kind = 0; kind < kHostCalls; ++kind) {
      calls[size_t(kind)] += host->Calls(kind);
      late[size_t(kind)] += host->Late(kind);
    }
  for (int kind = 0; kind < kHostCalls; ++kind)
    EXPECT_EQ(late[size_t(kind)], 0) << kHostCallNames[kind] << " after Uninitialize returned, of "
                                     << calls[size_t(kind)] << " in " << teardowns << " teardowns";
  EXPECT_GT(calls[kSet], teardowns) << "the drags asked the host for values";
  EXPECT_GT(calls[kLatency], 0) << "the audio thread reported latencies";
  EXPECT_GT(calls[kCurrent], 0) << "the restores told the host their values";
  EXPECT_GT(midDrag, teardowns / 2) << "most teardowns came with the controls held";
}

} // namespace
