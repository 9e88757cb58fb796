// The 129-tap half-band low-pass of the 2x path, with its own alternating anti-denormal offset.
#pragma once

#include <array>

// Starting magnitude of every alternating offset that keeps the filters' values away from subnormal
// numbers: each half-band filter's own offset and the chain's guard offset.
inline constexpr double kDenormalGuardOffset = 1e-15;

inline constexpr int kHalfBandLength = 129;
inline constexpr int kHalfBandCentre = 64;

// h[j] weighs the pair of slots j and 128 - j; the last entry, 0.5, weighs the centre slot 64.
// Every even j is 0; the signs alternate with the distance 64 - j from the centre.
inline constexpr std::array<double, kHalfBandCentre + 1> kHalfBandTaps = {
    0.0, -5e-06,    0.0, 1.2e-05,  0.0, -2.5e-05,  0.0, 4.5e-05,  // h[0] .. h[7]
    0.0, -7.5e-05,  0.0, 0.000118, 0.0, -0.00018,  0.0, 0.000264, // h[8] .. h[15]
    0.0, -0.000377, 0.0, 0.000524, 0.0, -0.000713, 0.0, 0.000954, // h[16] .. h[23]
    0.0, -0.001255, 0.0, 0.001627, 0.0, -0.002082, 0.0, 0.002635, // h[24] .. h[31]
    0.0, -0.003301, 0.0, 0.004099, 0.0, -0.005051, 0.0, 0.006187, // h[32] .. h[39]
    0.0, -0.007542, 0.0, 0.009163, 0.0, -0.011119, 0.0, 0.013505, // h[40] .. h[47]
    0.0, -0.01647,  0.0, 0.020254, 0.0, -0.025272, 0.0, 0.032309, // h[48] .. h[55]
    0.0, -0.043056, 0.0, 0.061915, 0.0, -0.105047, 0.0, 0.317956, // h[56] .. h[63]
    0.5,                                                          // centre
};

// The filter's sum in its fixed order, before the offset comes off; slot(k) is the value stored k calls
// earlier. Each pair is summed, weighed and added in turn, the zero taps included (a zero tap times an
// infinity is NaN), then the centre tap. T is double, or a pair of doubles in SIMD lanes.
template <typename T, typename Slot> T HalfBandOrderedSum(const Slot& slot) {
  T s = kHalfBandTaps[0] * (slot(0) + slot(kHalfBandLength - 1));
  for (int j = 1; j < kHalfBandCentre; ++j) {
    s = s + kHalfBandTaps[j] * (slot(j) + slot(kHalfBandLength - 1 - j));
  }
  return s + kHalfBandTaps[kHalfBandCentre] * slot(kHalfBandCentre);
}

class HalfBandFilter {
public:
  // Advances the filter by one sample of its own rate (twice the host rate).
  double ProcessSample(double in);

  // Clears the delay line; the offset keeps its value and sign, so its alternation goes on.
  void Reset() { delayLine.fill(0.0); }

  double offset = kDenormalGuardOffset;
  // Slot 0 holds the newest input plus its offset, slot k the value stored k calls earlier.
  std::array<double, kHalfBandLength> delayLine{};
};
