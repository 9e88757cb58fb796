// Two threads released at the same moment, again and again, for tests of what two threads doing one
// thing at once leave behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace test_threads {

// Runs first(trial) and second(trial) on two threads released at the same moment, trials times, and
// check(trial) on this thread once both have returned.
template <typename First, typename Second, typename Check>
void RaceTrials(int64_t trials, First first, Second second, Check check) {
  std::atomic<int64_t> go{0}, finished{0};
  auto runner = [&](auto set) {
    for (int64_t trial = 1; trial <= trials; ++trial) {
      while (go.load(std::memory_order_acquire) < trial)
        std::this_thread::yield();
      set(trial);
      finished.fetch_add(1, std::memory_order_release);
    }
  };
  std::thread a(runner, first), b(runner, second);
  for (int64_t trial = 1; trial <= trials; ++trial) {
    go.store(trial, std::memory_order_release);
    while (finished.load(std::memory_order_acquire) < 2 * trial)
      std::this_thread::yield();
    check(trial);
  }
  a.join();
  b.join();
}

} // namespace test_threads
