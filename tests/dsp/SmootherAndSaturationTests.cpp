/*
 * Checks a parameter smoother and a saturation curve by their numbers. UpdateCoefficient sets the
 * coefficient a and its complement from a sample rate, Snap sets the state, and Step moves the
 * state toward a target. The tests require three things: a snapped smoother stays bit for bit on
 * its target, a decay to zero never stores a subnormal and ends on positive zero, and Saturate
 * matches fixed reference values up to DBL_MAX.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>

#include "SmootherAndSaturation.h"

namespace {

TEST(ParamSmoother, CoefficientFollowsTheSampleRate) {
  ParamSmoother s;
  s.UpdateCoefficient(48000.0);
  EXPECT_NEAR(s.a, 0.98699533, 1e-8);
  EXPECT_EQ(s.oneMinusA, 1.0 - s.a);
  s.UpdateCoefficient(44100.0);
  EXPECT_NEAR(s.a, 0.98585343, 1e-8);
}

TEST(ParamSmoother, AfterSnapEveryStepReturnsTheSameValueAtTheTarget) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (double target :
         {-1.0, -0.4, 0.0, 0.25, 1.0 / 3.0, 1.0, std::pow(10.0, -0.75), std::pow(10.0, 0.75)}) {
      ParamSmoother s;
      s.UpdateCoefficient(rate);
      s.Snap(target);
      const double first = s.Step(target);
      // Both terms multiply the same target, so the first step is exactly a*t + (1-a)*t. Its
      // rounding stays within 4e-16 of t, and every later step must return that identical value.
      EXPECT_EQ(first, s.a * target + s.oneMinusA * target);
      EXPECT_NEAR(first, target, 4e-16 * std::abs(target));
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s.Step(target), first) << target << " at " << rate;
      }
    }
  }
}

TEST(ParamSmoother, DecayFlushesToPositiveZeroInsteadOfSubnormals) {
  ParamSmoother s;
  s.UpdateCoefficient(48000.0);
  s.Snap(1.0);
  int steps = 0;
  while (s.Step(0.0) != 0.0) {
    ASSERT_NE(std::fpclassify(s.state), FP_SUBNORMAL);
    ASSERT_LT(++steps, 200000);
  }
  // Comparing the bit pattern with 0 tells positive zero apart from negative zero, which == 0.0
  // would accept.
  EXPECT_EQ(std::bit_cast<uint64_t>(s.state), 0u);

  s.Snap(-4 * DBL_MIN); // decays through negative subnormals: stored as +0
  while (s.Step(0.0) != 0.0) {
    ASSERT_NE(std::fpclassify(s.state), FP_SUBNORMAL);
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(s.state), 0u);
  s.Snap(-0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(s.Step(-0.0)), 0u);
}

TEST(Saturate, ReferenceValues) {
  EXPECT_EQ(Saturate(0.0), 0.0);
  EXPECT_NEAR(1.0 + Saturate(1.0), 1.015463, 1e-6);
  EXPECT_NEAR(Saturate(1.0), 0.0154634, 1e-7);
  EXPECT_NEAR(Saturate(-1.0), -0.0154786, 1e-7);
  EXPECT_NEAR(Saturate(1e3), 0.0257033, 1e-7);
  EXPECT_NEAR(Saturate(-1e3), -0.0257233, 1e-7);
  EXPECT_NEAR(Saturate(DBL_MAX), 0.0257033, 1e-7); // overflowing powers still give the limit
}

} // namespace
