// Deterministic test signals built from integer arithmetic and exact scalings only, so that every
// machine generates the same bits.
#pragma once

#include <cstdint>
#include <vector>

// Uniform noise in [-amplitude, amplitude) from a 64-bit linear congruential generator.
inline std::vector<double> Noise(int frames, uint64_t seed, double amplitude) {
  std::vector<double> out(frames);
  uint64_t state = seed * 2 + 1;
  for (double& v : out) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v = (static_cast<double>(state >> 11) * 0x1p-53 * 2.0 - 1.0) * amplitude;
  }
  return out;
}
