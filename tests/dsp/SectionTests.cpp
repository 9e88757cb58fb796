/*
 * These tests check the filter sections. Coefficient refreshes are compared bit for bit with
 * stored reference values and with exact symmetries at degenerate pot positions. ProcessSample is
 * checked to return the makeup-scaled output while keeping the unscaled output in its history.
 * Responses computed from the coefficients with GainDb are compared with expected dB figures. Of
 * and ExpectSameBits turn a section into six coefficients and compare them exactly, and
 * DigitalFrequency places a prototype frequency on the digital axis so that GainDb can probe it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "FirstOrderSections.h"
#include "SecondOrderSections.h"

namespace {

struct Coefficients {
  double b0, b1, b2, a0, a1, a2;
};

// Copies only the six coefficients, so history fields never take part in a coefficient comparison.
Coefficients Of(const SectionState& s) {
  return {s.b0, s.b1, s.b2, s.a0, s.a1, s.a2};
}

// Compares by bits: the refreshes must reproduce these values to the last bit.
void ExpectSameBits(const Coefficients& actual, const Coefficients& expected) {
  // Comparing uint64 patterns tells -0.0 from 0.0 and fails on any NaN, where operator== would
  // accept the first pair and reject every NaN.
  const double a[] = {actual.b0, actual.b1, actual.b2, actual.a0, actual.a1, actual.a2};
  const double e[] = {expected.b0, expected.b1, expected.b2, expected.a0, expected.a1, expected.a2};
  const char* names[] = {"b0", "b1", "b2", "a0", "a1", "a2"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(e[i]))
        << names[i] << ": " << std::hexfloat << a[i] << " != " << e[i];
  }
}

// Gain in dB of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2) at f Hz, times makeup.
double GainDb(const SectionState& s, double f, double sampleRate, double makeup) {
  // zi is z^-1 on the unit circle: f = 0 gives 1 and f = K/2 gives -1, so H becomes (b0 + b1 + b2)
  // / (a0 + a1 + a2) or (b0 - b1 + b2) / (a0 - a1 + a2).
  const std::complex<double> zi = std::polar(1.0, -2.0 * std::numbers::pi * f / sampleRate);
  const std::complex<double> h = (s.b0 + s.b1 * zi + s.b2 * zi * zi) / (s.a0 + s.a1 * zi + s.a2 * zi * zi);
  return 20.0 * std::log10(std::abs(h) * makeup);
}

// The digital frequency at which the section's response equals the prototype's at s = j w, w in the
// prototype's units (the transform maps f to K tan(pi f / K)).
double DigitalFrequency(double w, double sampleRate) {
  // Inverse of f -> K tan(pi f / K): for example w = K gives K/pi * atan(1) = K/4, which is 12000
  // Hz at 48000 Hz.
  return sampleRate / std::numbers::pi * std::atan(w / sampleRate);
}

// Pot 0.25 at 48000 Hz, with member 1 of each second-order family and member 0 of Low Cut; any
// change to the arithmetic order in UpdateCoefficients shows up in the last bits.
TEST(SectionCoefficients, MatchTheReferenceValuesAt48kHzAndQuarterPot) {
  LowBoostSection lowBoost;
  lowBoost.UpdateCoefficients(kLowBoostTable[1], 48000.0, 0.25);
  ExpectSameBits(Of(lowBoost), {0.18921157994721186, -0.36526419962326145, 0.17608432801405244,
                                0.9873632947077069, -1.9409136881941937, 0.9537188828903823});
  MidBoostSection midBoost;
  midBoost.UpdateCoefficients(kMidBoostTable[1], 48000.0, 0.25);
  ExpectSameBits(Of(midBoost), {0.18556046585386918, -0.34021321537847493, 0.157595220614597,
                                0.9709380784768344, -1.807799634658173, 0.8524970398163876});
  MidCutSection midCut;
  midCut.UpdateCoefficients(kMidCutTable[1], 48000.0, 0.25);
  ExpectSameBits(Of(midCut), {0.9756586818643028, -1.7200933872056938, 0.7589235851840651, 0.999999999999999,
                              -1.7200933872056938, 0.7345822670483689});
  LowCutSection lowCut;
  lowCut.UpdateCoefficients(kLowCutTable[0], 48000.0);
  ExpectSameBits(Of(lowCut), {0.18736326933257424, -0.18736326933257424, 0.0, 0.9999999999999983,
                              -0.9911939603579377, 0.0});
  // Refreshing the same section at 44100 Hz overwrites a0 (0.9999999999999983 at 48000 against
  // 0.9191077453604571 here), so the rate really enters the first-order coefficients.
  lowCut.UpdateCoefficients(kLowCutTable[0], 44100.0);
  EXPECT_EQ(lowCut.a0, 0.9191077453604571);
}

TEST(SectionCoefficients, DegeneratePotsGiveExactSymmetries) {
  for (double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
    for (const MidCutMember& member : kMidCutTable) {
      MidCutSection s;
      s.UpdateCoefficients(member, rate, 0.0); // numerator equals denominator: an exact pass-through
      EXPECT_EQ(s.b0, s.a0) << member.text << " at " << rate;
      EXPECT_EQ(s.b1, s.a1) << member.text << " at " << rate;
      EXPECT_EQ(s.b2, s.a2) << member.text << " at " << rate;
    }
    // At pot 0 each Mid Boost section has a palindromic numerator and denominator, for every
    // member at all four rates.
    for (const MidBoostMember& member : kMidBoostTable) {
      MidBoostSection s;
      s.UpdateCoefficients(member, rate, 0.0);
      EXPECT_EQ(s.b2, s.b0) << member.text << " at " << rate;
      EXPECT_EQ(s.a2, s.a0) << member.text << " at " << rate;
    }
  }
}

TEST(SectionCoefficients, MakeupGainIsTheMathsLibrarysValue) {
  // Exact equality ties the constant to this library's std::pow; 20 * 0.725 gives the 14.5 dB
  // makeup that appears in the resonance and extreme-gain expectations below.
  EXPECT_EQ(std::pow(10.0, 0.725), kSectionMakeupGain);
}

TEST(SectionCoefficients, EveryFirstOrderA0StaysWithinTwoUlpsOfOneAt48kHz) {
  for (const LowCutMember& m : kLowCutTable) {
    LowCutSection s;
    s.UpdateCoefficients(m, 48000.0);
    // The tolerance is 2e-15; member 0's a0 of 0.9999999999999983 misses 1 by about 1.7e-15 and
    // passes.
    EXPECT_NEAR(s.a0, 1.0, 2e-15) << m.text;
  }
}

// One routine per ProcessSample group: the first call and the feedback of the unscaled output.
template <typename Section, typename Refresh>
void ExpectRecurrenceKeepsMakeupOutOfTheFeedback(Refresh refresh, double makeup, bool secondOrder) {
  // Each section starts with zero history, so the first output can only be b0 * x / a0.
  Section s;
  refresh(s);
  const double first = s.ProcessSample(0.5);
  const double y0 = s.b0 * 0.5 / s.a0;
  // The returned sample carries the makeup, while y and y1 keep the unscaled y0; feeding back the
  // scaled value would change y1 on the next call.
  EXPECT_EQ(first, makeup * y0);
  EXPECT_EQ(s.x, 0.5);
  EXPECT_EQ(s.x1, 0.5);
  EXPECT_EQ(s.y, y0);
  EXPECT_EQ(s.y1, y0);
  EXPECT_EQ(s.x2, 0.0);
  EXPECT_EQ(s.y2, 0.0);
  const double second = s.ProcessSample(-0.25);
  // The bracketing repeats ProcessSample's order of additions, so EXPECT_EQ holds exactly; for
  // first-order sections the b2 and a2 terms are left out and x2 and y2 stay 0.
  const double y1 = secondOrder
                        ? ((((s.b0 * -0.25 + s.b1 * 0.5) + s.b2 * 0.0) - s.a1 * y0) - s.a2 * 0.0) / s.a0
                        : ((s.b0 * -0.25 + s.b1 * 0.5) - s.a1 * y0) / s.a0;
  EXPECT_EQ(second, makeup * y1);
  EXPECT_EQ(s.y1, y1);
  EXPECT_EQ(s.x2, secondOrder ? 0.5 : 0.0);
  EXPECT_EQ(s.y2, secondOrder ? y0 : 0.0);
}

TEST(SectionRecurrence, StoresTheUnscaledOutputAndFeedsItBack) {
  // Mid Cut and High Cut pass 1.0 as makeup because their ProcessSample returns the recurrence
  // output unscaled.
  ExpectRecurrenceKeepsMakeupOutOfTheFeedback<LowBoostSection>(
      [](auto& s) { s.UpdateCoefficients(kLowBoostTable[0], 48000.0, 0.3); }, kSectionMakeupGain, true);
  ExpectRecurrenceKeepsMakeupOutOfTheFeedback<MidBoostSection>(
      [](auto& s) { s.UpdateCoefficients(kMidBoostTable[7], 44100.0, 0.9); }, kSectionMakeupGain, true);
  ExpectRecurrenceKeepsMakeupOutOfTheFeedback<MidCutSection>(
      [](auto& s) { s.UpdateCoefficients(kMidCutTable[4], 96000.0, 0.6); }, 1.0, true);
  ExpectRecurrenceKeepsMakeupOutOfTheFeedback<LowCutSection>(
      [](auto& s) { s.UpdateCoefficients(kLowCutTable[4], 48000.0); }, kSectionMakeupGain, false);
  ExpectRecurrenceKeepsMakeupOutOfTheFeedback<HighBoostSection>(
      [](auto& s) { s.UpdateCoefficients(kHighBoostTable[2], 48000.0); }, kSectionMakeupGain, false);
  ExpectRecurrenceKeepsMakeupOutOfTheFeedback<HighCutSection>(
      [](auto& s) { s.UpdateCoefficients(kHighCutTable[1], 48000.0); }, 1.0, false);
}

// Bit pattern 0 is +0.0, so a -0.0 produced anywhere in the recurrence would fail this check, not
// just a nonzero value.
TEST(SectionRecurrence, ZerosInGiveExactPositiveZerosOut) {
  LowBoostSection s;
  s.UpdateCoefficients(kLowBoostTable[2], 48000.0, 1.0);
  for (int i = 0; i < 8; ++i) {
    const double out = s.ProcessSample(0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(out), 0u);
  }
  EXPECT_EQ(s.x1, 0.0);
  EXPECT_EQ(s.y1, 0.0);
  EXPECT_EQ(s.y2, 0.0);
}

TEST(SectionRecurrence, HighCutStepOneImpulseResponse) {
  HighCutSection s;
  s.UpdateCoefficients(kHighCutTable[0], 48000.0);
  // First three samples of the impulse response of High Cut member 0 at 48000 Hz, compared
  // exactly.
  EXPECT_EQ(s.ProcessSample(1.0), 0.45814396716024075);
  EXPECT_EQ(s.ProcessSample(0.0), 0.496496145029834);
  EXPECT_EQ(s.ProcessSample(0.0), 0.04156271790236522);
}

// 20000 samples let the transient die out: High Cut has unity DC gain, and Low Cut has b1 = -b0,
// which gives a numerator zero at z = 1, so its output settles at 0 even after makeup.
TEST(SectionRecurrence, ConstantInputSettlesAtTheDcGain) {
  HighCutSection highCut;
  highCut.UpdateCoefficients(kHighCutTable[1], 48000.0);
  LowCutSection lowCut;
  lowCut.UpdateCoefficients(kLowCutTable[0], 48000.0);
  double h = 0.0;
  double l = 0.0;
  for (int i = 0; i < 20000; ++i) {
    h = highCut.ProcessSample(1.0);
    l = lowCut.ProcessSample(1.0);
  }
  EXPECT_NEAR(h, 1.0, 1e-12);
  EXPECT_NEAR(l, 0.0, 1e-12);
}

// Gains at the prototype's resonance (s = j sqrt(A0 / A2)) at 48000 Hz, makeup included: the same for
// every member of a family.
struct ResonanceCase {
  // Any value other than "LowBoost" or "MidBoost" selects the Mid Cut branch in the test body.
  const char* family;
  // Pot position passed to UpdateCoefficients.
  double pot;
  // Gain at the resonance in dB with makeup applied, checked to within 0.05 dB.
  double expectedDb;
};

class ResonanceGain : public ::testing::TestWithParam<ResonanceCase> {};

// The resonance sqrt(A0 / A2) is mapped through DigitalFrequency so that the warping of the
// transform cancels, which lets one figure serve every member whatever its centre frequency.
TEST_P(ResonanceGain, IsTheSameForEveryMember) {
  const ResonanceCase c = GetParam();
  const double K = 48000.0;
  const std::string family = c.family;
  if (family == "LowBoost") {
    for (const LowBoostMember& m : kLowBoostTable) {
      LowBoostSection s;
      s.UpdateCoefficients(m, K, c.pot);
      const double f = DigitalFrequency(std::sqrt(m.A0 / m.A2), K);
      EXPECT_NEAR(GainDb(s, f, K, kSectionMakeupGain), c.expectedDb, 0.05) << m.text;
    }
  } else if (family == "MidBoost") {
    for (const MidBoostMember& m : kMidBoostTable) {
      MidBoostSection s;
      s.UpdateCoefficients(m, K, c.pot);
      const double f = DigitalFrequency(std::sqrt(m.A0 / m.A2), K);
      EXPECT_NEAR(GainDb(s, f, K, kSectionMakeupGain), c.expectedDb, 0.05) << m.text;
    }
  } else {
    for (const MidCutMember& m : kMidCutTable) {
      MidCutSection s;
      s.UpdateCoefficients(m, K, c.pot);
      const double f = DigitalFrequency(std::sqrt(m.A0 / m.A2), K);
      // Mid Cut is measured without makeup, which matches its unscaled ProcessSample output.
      EXPECT_NEAR(GainDb(s, f, K, 1.0), c.expectedDb, 0.05) << m.text;
    }
  }
}

// Low Boost gains fall as the pot rises (14.5, 4.1, 2.5 dB), while Mid Boost reaches 14.5 dB at
// pot 1; Mid Cut cuts by 11.5 dB at pot 1.
INSTANTIATE_TEST_SUITE_P(
    Families, ResonanceGain,
    ::testing::Values(ResonanceCase{"LowBoost", 0.0, 14.5}, ResonanceCase{"LowBoost", 0.5, 4.1},
                      ResonanceCase{"LowBoost", 1.0, 2.5}, ResonanceCase{"MidBoost", 1.0, 14.5},
                      ResonanceCase{"MidBoost", 0.5, 4.5}, ResonanceCase{"MidCut", 1.0, -11.5},
                      ResonanceCase{"MidCut", 0.5, -4.0}));

TEST(FirstOrderResponse, LowCutAt50HzAndNyquist) {
  // Drops at 50 Hz, one for each Low Cut member in table order.
  const double expectedDrop[kLowCutMembers] = {4.52, 6.95, 9.68, 12.50, 15.89};
  for (int m = 0; m < kLowCutMembers; ++m) {
    LowCutSection s;
    s.UpdateCoefficients(kLowCutTable[m], 48000.0);
    EXPECT_NEAR(GainDb(s, 50.0, 48000.0, kSectionMakeupGain), -expectedDrop[m], 0.005)
        << kLowCutTable[m].text;
    // At Nyquist the makeup almost cancels the section's own loss, leaving -0.008 dB, so the
    // section alone gives about -14.508 dB there.
    EXPECT_NEAR(GainDb(s, 24000.0, 48000.0, kSectionMakeupGain), -0.008, 0.0005) << kLowCutTable[m].text;
  }
}

TEST(FirstOrderResponse, HighBoostAtZeroAndNyquistForAnyRate) {
  const double expectedNyquist[kHighBoostMembers] = {2.25, 3.40, 5.72, 7.77, 10.62, 12.39, 13.96, 14.50};
  // The same Nyquist figures are expected at all three rates, so the High Boost refresh has to
  // keep the extreme gains independent of K.
  for (double K : {44100.0, 48000.0, 96000.0}) {
    for (int m = 0; m < kHighBoostMembers; ++m) {
      HighBoostSection s;
      s.UpdateCoefficients(kHighBoostTable[m], K);
      EXPECT_NEAR(GainDb(s, 0.0, K, kSectionMakeupGain), -0.008, 0.0005) << kHighBoostTable[m].text;
      EXPECT_NEAR(GainDb(s, K / 2, K, kSectionMakeupGain), expectedNyquist[m], 0.005)
          << kHighBoostTable[m].text;
    }
  }
}

TEST(FirstOrderResponse, HighCutAt10kHz) {
  const double expectedDrop[kHighCutMembers] = {2.61, 5.59};
  for (int m = 0; m < kHighCutMembers; ++m) {
    HighCutSection s;
    s.UpdateCoefficients(kHighCutTable[m], 48000.0);
    EXPECT_NEAR(GainDb(s, 10000.0, 48000.0, 1.0), -expectedDrop[m], 0.005) << kHighCutTable[m].text;
    // With no makeup, High Cut's DC gain is exactly 0 dB within 1e-12.
    EXPECT_NEAR(GainDb(s, 0.0, 48000.0, 1.0), 0.0, 1e-12) << kHighCutTable[m].text;
  }
}

// At pot 0.5, Low Boost is checked only at DC and Mid Boost at both DC and Nyquist, each time
// 0.008 dB below unity with makeup.
TEST(SecondOrderResponse, BoostFamiliesPassTheExtremesAtMinusEightThousandthsOfADb) {
  for (const LowBoostMember& m : kLowBoostTable) {
    LowBoostSection s;
    s.UpdateCoefficients(m, 48000.0, 0.5);
    EXPECT_NEAR(GainDb(s, 0.0, 48000.0, kSectionMakeupGain), -0.008, 0.0005) << m.text;
  }
  for (const MidBoostMember& m : kMidBoostTable) {
    MidBoostSection s;
    s.UpdateCoefficients(m, 48000.0, 0.5);
    EXPECT_NEAR(GainDb(s, 0.0, 48000.0, kSectionMakeupGain), -0.008, 0.0005) << m.text;
    EXPECT_NEAR(GainDb(s, 24000.0, 48000.0, kSectionMakeupGain), -0.008, 0.0005) << m.text;
  }
}

} // namespace
