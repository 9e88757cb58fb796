// The parameter smoother and the fixed saturation stage of the chain.
#pragma once

#include <cmath>

#include "CompilerDevices.h"

// One-pole smoother: state := a * state + (1 - a) * target, a = exp(-2 pi / (0.01 * sample rate)).
struct ParamSmoother {
  double a = 0.0;
  double oneMinusA = 1.0;
  double state = 0.0;

  void UpdateCoefficient(double sampleRate);

  double Step(double target) {
    state = a * state + oneMinusA * target;
    // A zero of either sign or a subnormal (all eleven exponent bits zero: magnitude below 2^-1022)
    // becomes +0, so that no subnormal reaches the sections.
    if (std::fabs(state) < 0x1p-1022) [[unlikely]] {
      state = 0.0;
      // A real branch, not a select: the flush stays off the path from one step to the next.
      VELMO_FORGET_VALUE(state);
    }
    return state;
  }

  void Snap(double target) { state = target; }
};

// S(u) = tan(atan(0.01 tanh(u^3) - 1e-05 tanh(u^2)) + 0.01 atan(u^7)); the stage adds u to it.
// Not odd: the tanh(u^2) term is even.
double Saturate(double u);
