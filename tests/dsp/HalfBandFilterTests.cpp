/*
 * Checks the half-band filter sample by sample: the tiny offset it adds alternates in sign from
 * call to call, an impulse reads back its taps, a constant settles at its DC gain, a quarter-rate
 * tone comes out halved and delayed, and a non-finite input stays in the output for a fixed number
 * of calls. Reset is checked to clear the delay line without breaking the offset's alternation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HalfBandFilter.h"

namespace {

// The weight the filter gives a sample k calls after it arrived.
double TapAt(int k) {
  // Only the first half of the tap table is read; a later k is mirrored about the centre onto its
  // match.
  if (k == kHalfBandCentre) {
    return kHalfBandTaps[kHalfBandCentre];
  }
  return kHalfBandTaps[k < kHalfBandCentre ? k : kHalfBandLength - 1 - k];
}

TEST(HalfBandFilter, ZerosInGiveTheOffsetsResidue) {
  HalfBandFilter f;
  EXPECT_EQ(f.ProcessSample(0.0), 1e-15);
  EXPECT_NEAR(f.ProcessSample(0.0), -9.99995e-16, 1e-21);
  EXPECT_NEAR(f.ProcessSample(0.0), 9.99995e-16, 1e-21);
  EXPECT_NEAR(f.ProcessSample(0.0), -1.000007e-15, 1e-21);
  for (int call = 5; call <= 400; ++call) {
    const double out = f.ProcessSample(0.0);
    // From call 128 on, the residue has settled to one size and only flips sign each call.
    if (call >= 128) {
      EXPECT_NEAR(out, call % 2 == 0 ? -9.99994e-16 : 9.99994e-16, 1e-21) << "call " << call;
    }
  }
}

TEST(HalfBandFilter, ImpulseGivesTheTapsThenOnlyTheResidue) {
  HalfBandFilter f;
  f.ProcessSample(1.0);
  for (int k = 1; k <= 300; ++k) {
    const double out = f.ProcessSample(0.0);
    // Once the impulse has left the line only the offset residue remains, which lies within the
    // tolerance of zero.
    const double expected = k < kHalfBandLength ? TapAt(k) : 0.0;
    EXPECT_NEAR(out, expected, 3e-15) << k << " calls after the impulse";
  }
  HalfBandFilter g;
  g.ProcessSample(1.0);
  double out[129];
  for (double& v : out) {
    v = g.ProcessSample(0.0);
  }
  EXPECT_NEAR(out[0], -5e-06, 3e-15);
  EXPECT_NEAR(out[2], 1.2e-05, 3e-15);
  EXPECT_NEAR(out[62], 0.317956, 3e-15);
  EXPECT_NEAR(out[63], 0.5, 3e-15);
  EXPECT_NEAR(out[64], 0.317956, 3e-15);
  EXPECT_NEAR(out[126], -5e-06, 3e-15);
}

TEST(HalfBandFilter, ConstantSettlesAtItsDcGainWithTheResidueAlternating) {
  HalfBandFilter f;
  double previous = 0.0;
  for (int call = 1; call <= 300; ++call) {
    const double out = f.ProcessSample(1.0);
    if (call > 130) {
      EXPECT_NEAR(out, 0.999994, 2e-15);
      EXPECT_NE(out, previous); // the residue alternates about the settled value
    }
    previous = out;
  }
}

TEST(HalfBandFilter, ResetKeepsTheOffsetAlternating) {
  for (int calls : {1, 2, 7, 128}) {
    HalfBandFilter f;
    for (int i = 0; i < calls; ++i) {
      f.ProcessSample(0.75);
    }
    f.Reset();
    for (double slot : f.delayLine) {
      ASSERT_EQ(slot, 0.0);
    }
    // The offset's sign follows the count of calls before the reset: after one call the next
    // output is -1e-15.
    const double sign = calls % 2 == 1 ? 1.0 : -1.0;
    EXPECT_EQ(f.ProcessSample(0.0), -sign * 1e-15) << calls;
    EXPECT_EQ(f.delayLine[0], sign * 1e-15) << calls;
  }
}

TEST(HalfBandFilter, QuarterRateComesOutAtHalfAmplitude64CallsLate) {
  HalfBandFilter f;
  const double cycle[4] = {1.0, 0.0, -1.0, 0.0};
  for (int n = 0; n < 400; ++n) {
    const double out = f.ProcessSample(cycle[n % 4]);
    if (n >= 128) {
      // Checked only once the line has been filled by 128 calls.
      EXPECT_NEAR(out, 0.5 * cycle[(n - 64) % 4], 2e-15) << n;
    }
  }
}

TEST(HalfBandFilter, NonFiniteInputLeavesAfterExactly129Calls) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    HalfBandFilter f;
    EXPECT_FALSE(std::isfinite(f.ProcessSample(bad)));
    // The bad value stays in the output through call 129, and the next call is finite.
    for (int call = 2; call <= 129; ++call) {
      EXPECT_FALSE(std::isfinite(f.ProcessSample(0.0))) << call;
    }
    EXPECT_TRUE(std::isfinite(f.ProcessSample(0.0)));
  }
}

} // namespace
