// What every filter section shares: the state record, the two recurrences and the makeup gain.
#pragma once

#include <cmath>

// +14.5 dB, the double that pow(10, 0.725) yields; multiplied into the outputs of the Low Boost, Mid Boost,
// Low Cut and High Boost sections, never into their stored outputs, so it stays out of the feedback.
inline constexpr double kSectionMakeupGain = 5.3088444423098835;

// One channel's section state, the same record for both kinds. The coefficients stay 0 until the first
// refresh; the first-order kind leaves x2, y2, a2 and b2 at 0. x3 and y3 are kept for the record only.
// T is double; the block routine also runs the left and right sections of one member together, with T a
// pair of doubles in SIMD lanes, through the very same recurrence code.
template <typename T> struct BasicSectionState {
  T x{};
  T y{};
  T x1{};
  T x2{};
  T x3{};
  T y1{};
  T y2{};
  T y3{};
  T a0{};
  T a1{};
  T a2{};
  T b0{};
  T b1{};
  T b2{};

  // Past values only; the coefficients are left for the next refresh.
  void ClearHistory() { x = y = x1 = x2 = x3 = y1 = y2 = y3 = T{}; }
};

using SectionState = BasicSectionState<double>;

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 divided by on every sample, never
// normalised away. Returns the new output before any makeup gain.
template <typename T> struct BasicSecondOrderSection : BasicSectionState<T> {
  T Recur(T in) {
    auto& r = *this;
    // Order fixed: it decides the last bit.
    T s = r.b0 * in + r.b1 * r.x1;
    s = s + r.b2 * r.x2;
    s = s - r.a1 * r.y1;
    s = s - r.a2 * r.y2;
    const T out = s / r.a0;
    r.x = in;
    r.x2 = r.x1;
    r.x1 = in;
    r.y2 = r.y1;
    r.y = out;
    r.y1 = out;
    return out;
  }
};

// H(z) = (b0 + b1 z^-1) / (a0 + a1 z^-1), a0 divided by on every sample.
template <typename T> struct BasicFirstOrderSection : BasicSectionState<T> {
  T Recur(T in) {
    auto& r = *this;
    // Order fixed: feed-forward sum, then the feedback product taken away, then the division.
    const T out = ((r.b0 * in + r.b1 * r.x1) - r.a1 * r.y1) / r.a0;
    r.x = in;
    r.x1 = in;
    r.y = out;
    r.y1 = out;
    return out;
  }
};

using SecondOrderSection = BasicSecondOrderSection<double>;
using FirstOrderSection = BasicFirstOrderSection<double>;

// K squared as the refreshes take it: the maths library's power function (K * K for whole-number rates).
// The block routine evaluates it once per sample rate and hands the same double to every refresh.
inline double SampleRateSquared(double sampleRate) {
  return std::pow(sampleRate, 2.0);
}
