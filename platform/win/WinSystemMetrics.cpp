/*
 * Keeps the test-set SM_DIGITIZER bits in a relaxed atomic; other metric indices report 0.
 */
#include "WinSystemMetrics.h"

#include <atomic>

namespace {
std::atomic<int> gDigitizer{0};
}

int GetSystemMetrics(int index) {
  return index == SM_DIGITIZER ? gDigitizer.load(std::memory_order_relaxed) : 0;
}

void VelmoSetDigitizerForTesting(int bits) {
  gDigitizer.store(bits, std::memory_order_relaxed);
}
