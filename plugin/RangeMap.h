// A straight-line map from one interval onto another, unclamped.
#pragma once

#include <atomic>

// The parameter-change hook may run on two threads at once; both write the same bounds, so each
// field is a relaxed atomic word rather than a lock.
struct RangeMap {
  std::atomic<double> inMin{0.0};
  std::atomic<double> inMax{1.0};
  std::atomic<double> outMin{0.0};
  std::atomic<double> outMax{1.0};
  std::atomic<double> last{0.0}; // the most recent result; nothing reads it

  void SetRange(double newInMin, double newInMax, double newOutMin, double newOutMax) {
    inMin.store(newInMin, std::memory_order_relaxed);
    inMax.store(newInMax, std::memory_order_relaxed);
    outMin.store(newOutMin, std::memory_order_relaxed);
    outMax.store(newOutMax, std::memory_order_relaxed);
  }

  // (value - inMin) / (inMax - inMin) x (outMax - outMin) + outMin, in that order.
  double Map(double value) {
    const double a = inMin.load(std::memory_order_relaxed);
    const double b = inMax.load(std::memory_order_relaxed);
    const double c = outMin.load(std::memory_order_relaxed);
    const double d = outMax.load(std::memory_order_relaxed);
    const double result = (value - a) / (b - a) * (d - c) + c;
    last.store(result, std::memory_order_relaxed);
    return result;
  }
};
