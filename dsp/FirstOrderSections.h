// The first-order families: Low Cut (5 members), High Boost (8) and High Cut (2). Each member is a row of
// prototype constants; step 0 of each family runs no section (the block routine passes the signal on).
#pragma once

#include "FilterSection.h"

// ---- Low Cut, steps 1..5 of "Low Cut" --------------------------------------------------------------
// H(s) = B1 s / (A1 s + A0): a high-pass with no constant term in its numerator.
struct LowCutMember {
  const char* text;
  double B1, A1, A0;
};

inline constexpr int kLowCutMembers = 5;
inline constexpr LowCutMember kLowCutTable[kLowCutMembers] = {
    // text            B1                    A1                    A0
    {"-3dB@50Hz", 3.90340144442863e-06, 2.07416037537285e-05, 0.00440301982103032},
    {"-6dB@50Hz", 3.89533028374684e-06, 2.06987158214783e-05, 0.0064616405690437},
    {"-9dB@50Hz", 3.88411638917792e-06, 2.0639128264063e-05, 0.00932184332497503},
    {"-12dB@50Hz", 3.86881629852847e-06, 2.05578277823767e-05, 0.0132242664459174},
    {"-15dB@50Hz", 3.8434032045107e-06, 2.04227895769097e-05, 0.0197061003083324},
};

struct LowCutSection : FirstOrderSection {
  static constexpr bool kHasMakeupGain = true;
  void UpdateCoefficients(const LowCutMember& m, double sampleRate) {
    const double K = sampleRate;
    const double kb = K * m.B1; // formed once: b1 is exactly -b0
    const double ka = K * m.A1;
    b0 = kb;
    b1 = -kb;
    a0 = ka + m.A0;
    a1 = m.A0 - ka;
  }
  double ProcessSample(double in) { return kSectionMakeupGain * Recur(in); }
};

// ---- High Boost, steps 1..8 of "High Boost" --------------------------------------------------------
// H(s) = (B1 s + B0) / (A1 s + A0): a shelf, B0/A0 at 0 Hz and B1/A1 towards the Nyquist frequency.
struct HighBoostMember {
  const char* text;
  double B1, B0, A1, A0;
};

inline constexpr int kHighBoostMembers = 8;
inline constexpr HighBoostMember kHighBoostTable[kHighBoostMembers] = {
    // text     B1                    B0                  A1                    A0
    {"2dB", 3.88374809166907e-06, 0.0444568233936479, 1.59118467566673e-05, 0.236231355679971},
    {"4dB", 4.53428599140022e-06, 0.041220781740002, 1.62700850279655e-05, 0.219035918657657},
    {"6dB", 5.56129706619723e-06, 0.0501017753711462, 1.52869358147138e-05, 0.266227080893737},
    {"8dB", 6.93432353857031e-06, 0.0521848550464352, 1.50563334486994e-05, 0.27729599446243},
    {"10dB", 9.36064902293766e-06, 0.0560585041498243, 1.4627510365767e-05, 0.297879502443183},
    {"12dB", 1.17272597816166e-05, 0.0530885458651726, 1.49562925124748e-05, 0.282097959401211},
    {"14dB", 1.38299720888828e-05, 0.0552986536725211, 1.47116278001417e-05, 0.2938418655932},
    {"16dB", 1.5204874627358e-05, 0.0508161214174691, 1.52078558398145e-05, 0.270022919688904},
};

struct HighBoostSection : FirstOrderSection {
  static constexpr bool kHasMakeupGain = true;
  void UpdateCoefficients(const HighBoostMember& m, double sampleRate) {
    const double K = sampleRate;
    const double kb = K * m.B1;
    const double ka = K * m.A1;
    b0 = kb + m.B0;
    b1 = m.B0 - kb;
    a0 = ka + m.A0;
    a1 = m.A0 - ka;
  }
  double ProcessSample(double in) { return kSectionMakeupGain * Recur(in); }
};

// ---- High Cut, steps 1..2 of "High Cut" ------------------------------------------------------------
// H(s) = B0 / (A1 s + B0): B0 is also the denominator's constant term, so the gain at 0 Hz is exactly 1.
struct HighCutMember {
  const char* text;
  double A1, B0;
};

inline constexpr int kHighCutMembers = 2;
inline constexpr HighCutMember kHighCutTable[kHighCutMembers] = {
    // text      A1                    B0
    {"-3dB", 1.12886673508283e-05, 0.45814396716024},
    {"-6dB", 1.41388174807198e-05, 0.32133676092545},
};

struct HighCutSection : FirstOrderSection {
  static constexpr bool kHasMakeupGain = false;
  void UpdateCoefficients(const HighCutMember& m, double sampleRate) {
    const double K = sampleRate;
    const double ka = K * m.A1;
    b0 = m.B0;
    b1 = m.B0;
    a0 = ka + m.B0;
    a1 = m.B0 - ka;
  }
  double ProcessSample(double in) { return Recur(in); }
};
