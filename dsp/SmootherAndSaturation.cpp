#include "SmootherAndSaturation.h"

#include <cmath>

void ParamSmoother::UpdateCoefficient(double sampleRate) {
  // -6.283185307179586 is the double nearest to -2 pi; product, quotient, then exp.
  a = std::exp(-6.283185307179586 / (sampleRate * 0.01));
  oneMinusA = 1.0 - a;
}

// Aligned so that its speed, which the benchmark compares everything against, does not move with the
// layout of the code around it.
VELMO_ALIGN_FUNCTION(64) double Saturate(double u) {
  // Order fixed: it decides the last bit.
  const double u2 = u * u;
  const double u3 = u2 * u;
  const double t = std::tanh(u3) * 0.01 - std::tanh(u2) * 1e-05;
  const double A = std::atan(t);
  const double u7 = (((u3 * u) * u) * u) * u;
  return std::tan(std::atan(u7) * 0.01 + A);
}
