// A small, fast and reproducible random source (splitmix64): the same seed gives the same run.
#pragma once

#include <cstdint>

namespace validation {

class Random {
public:
  explicit Random(uint64_t seed) : mState(seed) {}

  uint64_t Next() {
    uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // 0 <= result < 1.
  double Uniform() { return double(Next() >> 11) * 0x1.0p-53; }
  // -1 <= result < 1: full-scale noise.
  double Noise() { return 2.0 * Uniform() - 1.0; }
  // 0 <= result < n.
  int64_t Below(int64_t n) { return n > 0 ? int64_t(Next() % uint64_t(n)) : 0; }
  bool Chance(double probability) { return Uniform() < probability; }

private:
  uint64_t mState;
};

} // namespace validation
