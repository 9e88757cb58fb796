// What every filter section shares: the state record, the two recurrences and the makeup gain.
#pragma once

#include <cmath>

// +14.5 dB, the double that pow(10, 0.725) yields; multiplied into the outputs of the Low Boost, Mid Boost,
// Low Cut and High Boost sections, never into their stored outputs, so it stays out of the feedback.
inline constexpr double kSectionMakeupGain = 5.3088444423098835;

// One channel's section state, the same record for both kinds. The coefficients stay 0 until the first
// refresh; the first-order kind leaves x2, y2, a2 and b2 at 0. x3 and y3 are kept for the record only.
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

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 divided by on every sample, never
// normalised away. Returns the new output before any makeup gain.
struct SecondOrderSection : SectionState {
  double Recur(double in) {
    // Order fixed: it decides the last bit.
    double s = b0 * in + b1 * x1;
    s = s + b2 * x2;
    s = s - a1 * y1;
    s = s - a2 * y2;
    const double out = s / a0;
    x = in;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y = out;
    y1 = out;
    return out;
  }
};

// H(z) = (b0 + b1 z^-1) / (a0 + a1 z^-1), a0 divided by on every sample.
struct FirstOrderSection : SectionState {
  double Recur(double in) {
    // Order fixed: feed-forward sum, then the feedback product taken away, then the division.
    const double out = ((b0 * in + b1 * x1) - a1 * y1) / a0;
    x = in;
    x1 = in;
    y = out;
    y1 = out;
    return out;
  }
};

// K squared as the refreshes take it: the maths library's power function (K * K for whole-number rates).
inline double SampleRateSquared(double sampleRate) {
  return std::pow(sampleRate, 2.0);
}
