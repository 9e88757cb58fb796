// What every filter section shares: the state record, the two recurrences and the makeup gain.
#pragma once

#include <cmath>

// +14.5 dB, the double that pow(10, 0.725) yields; multiplied into the outputs of the Low Boost, Mid Boost,
// Low Cut and High Boost sections, never into their stored outputs, so it stays out of the feedback.
inline constexpr double kSectionMakeupGain = 5.3088444423098835;

// One step of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 divided by on every sample,
// never normalised away; moves the past values on and returns the new output before any makeup gain.
// T is double, or a pair of doubles when the left and right sections of one member run in SIMD lanes.
template <typename T>
inline T SecondOrderStep(T in, T b0, T b1, T b2, T a0, T a1, T a2, T& x1, T& x2, T& y1, T& y2) {
  // Order fixed: it decides the last bit.
  T s = b0 * in + b1 * x1;
  s = s + b2 * x2;
  s = s - a1 * y1;
  s = s - a2 * y2;
  const T out = s / a0;
  x2 = x1;
  x1 = in;
  y2 = y1;
  y1 = out;
  return out;
}

// One step of H(z) = (b0 + b1 z^-1) / (a0 + a1 z^-1), a0 divided by on every sample.
template <typename T> inline T FirstOrderStep(T in, T b0, T b1, T a0, T a1, T& x1, T& y1) {
  // Order fixed: feed-forward sum, then the feedback product taken away, then the division.
  const T out = ((b0 * in + b1 * x1) - a1 * y1) / a0;
  x1 = in;
  y1 = out;
  return out;
}

// One channel's section state, the same record for both kinds. The coefficients stay 0 until the first
// refresh; the first-order kind leaves x2, y2, a2 and b2 at 0. x3 and y3 are kept for the record only.
// x always equals x1 and y equals y1: both hold the newest input and output.
struct SectionState {
  double x = 0.0;
  double y = 0.0;
  double x1 = 0.0;
  double x2 = 0.0;
  double x3 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
  double y3 = 0.0;
  double a0 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;

  // Past values only; the coefficients are left for the next refresh.
  void ClearHistory() { x = y = x1 = x2 = x3 = y1 = y2 = y3 = 0.0; }
};

struct SecondOrderSection : SectionState {
  static constexpr bool kSecondOrder = true;
  double Recur(double in) {
    y = SecondOrderStep(in, b0, b1, b2, a0, a1, a2, x1, x2, y1, y2);
    x = in;
    return y;
  }
};

struct FirstOrderSection : SectionState {
  static constexpr bool kSecondOrder = false;
  double Recur(double in) {
    y = FirstOrderStep(in, b0, b1, a0, a1, x1, y1);
    x = in;
    return y;
  }
};

// K squared as the refreshes take it: the maths library's power function (K * K for whole-number rates).
// The block routine evaluates it once per sample rate and hands the same double to every refresh.
inline double SampleRateSquared(double sampleRate) {
  return std::pow(sampleRate, 2.0);
}
