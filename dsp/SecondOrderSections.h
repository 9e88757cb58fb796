// The second-order families: Low Boost (4 members), Mid Boost (8) and Mid Cut (8). Each member is a row of
// prototype constants; the doubled constants are stored values of their own and used as stored.
#pragma once

#include "FilterSection.h"

// ---- Low Boost, chosen by "Low Frequency" ----------------------------------------------------------
// H(s) = (B2 s^2 + (B1 + BP p) s + B0) / (A2 s^2 + (B1 + AP p) s + A0); B1 serves both polynomials.
struct LowBoostMember {
  const char* text;
  double B2, B1, BP, B0, A2, AP, A0, twoB2, twoB0, twoA2, twoA0;
};

inline constexpr int kLowBoostMembers = 4;
inline constexpr LowBoostMember kLowBoostTable[kLowBoostMembers] = {
    // text    B2  B1  BP  B0  A2  AP  A0  2*B2  2*B0  2*A2  2*A0
    {"60Hz", 7.9272956536734e-11, 8.72002521904074e-8, 1.98182391341835e-7, 2.91444693149758e-6,
     4.2123472983245e-10, 1.05308682458112e-6, 1.54865709497224e-5, 1.58545913073468e-10, 5.82889386299515e-6,
     8.42469459664899e-10, 3.09731418994448e-5},
    {"100Hz", 7.92708450070015e-11, 8.71979295077016e-8, 1.98177112517504e-7, 7.92708450070015e-6,
     4.21223509743086e-10, 1.05305877435772e-6, 4.21223509743086e-5, 1.58541690014003e-10,
     1.58541690014003e-5, 8.42447019486173e-10, 8.42447019486173e-5},
    {"200Hz", 7.92613426268911e-11, 8.71874768895803e-8, 1.98153356567228e-7, 3.04851317795735e-5,
     4.21173016703676e-10, 1.05293254175919e-6, 0.000161989621809106, 1.58522685253782e-10,
     6.0970263559147e-5, 8.42346033407353e-10, 0.000323979243618213},
    {"300Hz", 7.9246366023219e-11, 8.71710026255409e-8, 1.98115915058047e-7, 6.60386383526825e-5,
     4.21093435142987e-10, 1.05273358785747e-6, 0.000350911195952489, 1.58492732046438e-10,
     0.000132077276705365, 8.42186870285974e-10, 0.000701822391904978},
};

struct LowBoostSection : SecondOrderSection {
  static constexpr bool kHasMakeupGain = true;

  // The terms of the evaluation below that depend on the sample rate alone, formed as it forms them:
  // the block routine keeps them while the rate stays, and they give the same doubles.
  struct RateTerms {
    double K, tPlusB1TimesK, tMinusB1TimesK, b1, wPlusB1TimesK, wMinusB1TimesK, a1;
  };
  static RateTerms TermsAt(const LowBoostMember& m, double sampleRate, double rateSquared) {
    const double K = sampleRate;
    const double t = K * m.B2;
    const double w = K * m.A2;
    return {K,
            (t + m.B1) * K,
            (t - m.B1) * K,
            m.twoB0 - rateSquared * m.twoB2,
            (w + m.B1) * K,
            (w - m.B1) * K,
            m.twoA0 - rateSquared * m.twoA2};
  }

  void UpdateCoefficients(const LowBoostMember& m, double sampleRate, double pot) {
    UpdateCoefficients(m, TermsAt(m, sampleRate, SampleRateSquared(sampleRate)), pot);
  }
  void UpdateCoefficients(const LowBoostMember& m, const RateTerms& r, double pot) {
    const double K = r.K;
    const double p = pot;
    // Order and grouping fixed: they decide the last bit. With t = K B2 and w = K A2:
    const double u = (p * m.BP) * K;
    b0 = (r.tPlusB1TimesK + u) + m.B0;  // ((t + B1) K + u) + B0
    b1 = r.b1;                          // 2 B0 - K^2 (2 B2)
    b2 = (r.tMinusB1TimesK - u) + m.B0; // ((t - B1) K - u) + B0
    const double v = (p * m.AP) * K;
    a0 = (r.wPlusB1TimesK + v) + m.A0;  // ((w + B1) K + v) + A0
    a1 = r.a1;                          // 2 A0 - K^2 (2 A2)
    a2 = (r.wMinusB1TimesK - v) + m.A0; // ((w - B1) K - v) + A0
  }
  double ProcessSample(double in) { return kSectionMakeupGain * Recur(in); }
};

// ---- Mid Boost, chosen by "Mid Boost Frequency" ----------------------------------------------------
// H(s) = (B2 s^2 + BP p s + B0) / (A2 s^2 + (A1 - AP p) p s + A0): the damping term is itself scaled by p.
struct MidBoostMember {
  const char* text;
  double B2, BP, B0, A2, A1, AP, A0, twoB2, twoB0, twoA2, twoA0;
};

inline constexpr int kMidBoostMembers = 8;
inline constexpr MidBoostMember kMidBoostTable[kMidBoostMembers] = {
    // text     B2  BP  B0  A2  A1  AP  A0  2*B2  2*B0  2*A2  2*A0
    {".7kHz", 7.71456538938163e-11, 7.07168494026649e-7, 0.000365272982451782, 4.09930827553416e-10,
     3.75769925257298e-6, 3.05053075854633e-6, 0.00194096035773398, 1.54291307787633e-10,
     0.000730545964903563, 8.19861655106832e-10, 0.00388192071546795},
    {"1kHz", 7.41502714677671e-11, 1.16521855163634e-6, 0.00073561777249769, 3.94014187603233e-10,
     6.19165151947938e-6, 5.02643296784304e-6, 0.00390887090876223, 1.48300542935534e-10, 0.00147123554499538,
     7.88028375206466e-10, 0.00781774181752447},
    {"1.4kHz", 6.931451976096e-11, 1.9061492934264e-6, 0.00131277499547273, 3.68318330494513e-10,
     1.01287540885991e-5, 8.22260479517271e-6, 0.00697572595633548, 1.3862903952192e-10, 0.00262554999094546,
     7.36636660989026e-10, 0.013951451912671},
    {"2kHz", 6.8739113499059e-11, 1.89032562122412e-6, 0.00286412972912746, 3.65260779573431e-10,
     1.00446714382694e-5, 8.15434581704523e-6, 0.015219199148893, 1.37478226998118e-10, 0.00572825945825492,
     7.30521559146862e-10, 0.0304383982977859},
    {"2.8kHz", 6.68097915369542e-11, 2.04141029696249e-6, 0.00515507650748103, 3.550088922846e-10,
     1.08474939309183e-5, 8.80608363395583e-6, 0.0273926614417129, 1.33619583073908e-10, 0.0103101530149621,
     7.10017784569199e-10, 0.0547853228834259},
    {"3.5kHz", 6.38836842144192e-11, 2.3424017545287e-6, 0.00760520050171657, 3.39460361217796e-10,
     1.24468799113192e-5, 1.01044781567905e-5, 0.0404119477640233, 1.27767368428838e-10, 0.0152104010034331,
     6.78920722435592e-10, 0.0808238955280467},
    {"4.5kHz", 6.07159982167995e-11, 2.56875377071075e-6, 0.0116761535032307, 3.22628147387307e-10,
     1.3649652389463e-5, 1.10808986187523e-5, 0.0620438744975591, 1.21431996433599e-10, 0.0233523070064614,
     6.45256294774615e-10, 0.124087748995118},
    {"6kHz", 5.47797347443511e-11, 3.01288541093931e-6, 0.0190207412306775, 2.91084472857238e-10,
     1.60096460071481e-5, 1.29967605962088e-5, 0.101070997519874, 1.09559469488702e-10, 0.0380414824613549,
     5.82168945714476e-10, 0.202141995039749},
};

struct MidBoostSection : SecondOrderSection {
  static constexpr bool kHasMakeupGain = true;

  // The terms that depend on the sample rate alone (Q = K^2), formed as the evaluation below forms them.
  struct RateTerms {
    double K, c, b1, g, e, a1;
  };
  static RateTerms TermsAt(const MidBoostMember& m, double sampleRate, double rateSquared) {
    const double K = sampleRate;
    const double Q = rateSquared;
    return {K, Q * m.B2, m.twoB0 - Q * m.twoB2, K * m.A1, Q * m.A2, m.twoA0 - Q * m.twoA2};
  }

  void UpdateCoefficients(const MidBoostMember& m, double sampleRate, double pot) {
    UpdateCoefficients(m, TermsAt(m, sampleRate, SampleRateSquared(sampleRate)), pot);
  }
  void UpdateCoefficients(const MidBoostMember& m, const RateTerms& r, double pot) {
    const double K = r.K;
    const double p = pot;
    // Order and grouping fixed: they decide the last bit. With c = Q B2, g = K A1 and e = Q A2:
    const double u = (p * m.BP) * K;
    b0 = (u + r.c) + m.B0;
    b1 = r.b1; // 2 B0 - Q (2 B2)
    b2 = (r.c - u) + m.B0;
    const double h = (p * m.AP) * K;
    a0 = ((r.g - h) * p + r.e) + m.A0;
    a1 = r.a1; // 2 A0 - Q (2 A2)
    a2 = ((h - r.g) * p + r.e) + m.A0;
  }
  double ProcessSample(double in) { return kSectionMakeupGain * Recur(in); }
};

// ---- Mid Cut, chosen by "Mid Cut Frequency" --------------------------------------------------------
// H(s) = (A2 s^2 + (A1 - BP p) s + A0) / (A2 s^2 + A1 s + A0): both polynomials share A2, A1 and A0,
// so p = 0 passes the signal exactly.
struct MidCutMember {
  const char* text;
  double A2, A1, BP, A0, twoA2, twoA0;
};

inline constexpr int kMidCutMembers = 8;
inline constexpr MidCutMember kMidCutTable[kMidCutMembers] = {
    // text     A2  A1  BP  A0  2*A2  2*A0
    {".7kHz", 3.91151674988517e-10, 2.01946868564147e-6, 1.48163513253226e-6, 0.00185204391566533,
     7.82303349977035e-10, 0.00370408783133066},
    {"1kHz", 3.7485629928972e-10, 2.76476805157948e-6, 2.02844317797468e-6, 0.00362221996066907,
     7.49712598579441e-10, 0.00724443992133813},
    {"1.4kHz", 3.58010621104762e-10, 3.52069607911826e-6, 2.58304921432007e-6, 0.00615011717695255,
     7.16021242209524e-10, 0.0123002343539051},
    {"2kHz", 3.27793215795376e-10, 4.83530468754434e-6, 3.54754562549108e-6, 0.0126698058053253,
     6.55586431590752e-10, 0.0253396116106506},
    {"2.8kHz", 2.96645212326058e-10, 6.12617309697602e-6, 4.4946244291827e-6, 0.0224731221459135,
     5.93290424652116e-10, 0.044946244291827},
    {"3.5kHz", 2.7582123955506e-10, 6.94649574119635e-6, 5.09647523198559e-6, 0.031076068487717,
     5.5164247911012e-10, 0.062152136975434},
    {"4.5kHz", 2.43907969115481e-10, 8.12430503187685e-6, 5.96060530585243e-6, 0.0480693976278421,
     4.87815938230962e-10, 0.0961387952556843},
    {"6kHz", 2.10258930597876e-10, 9.23864998081575e-6, 6.7781731333938e-6, 0.0721082248233383,
     4.20517861195751e-10, 0.144216449646677},
};

struct MidCutSection : SecondOrderSection {
  static constexpr bool kHasMakeupGain = false;

  // The terms that depend on the sample rate alone, formed as the evaluation below forms them.
  struct RateTerms {
    double K, r, q, a0, b1, a2;
  };
  static RateTerms TermsAt(const MidCutMember& m, double sampleRate, double rateSquared) {
    const double K = sampleRate;
    const double t = K * m.A2;
    const double r = (t + m.A1) * K;
    const double q = (t - m.A1) * K;
    return {K, r, q, r + m.A0, m.twoA0 - rateSquared * m.twoA2, q + m.A0};
  }

  void UpdateCoefficients(const MidCutMember& m, double sampleRate, double pot) {
    UpdateCoefficients(m, TermsAt(m, sampleRate, SampleRateSquared(sampleRate)), pot);
  }
  void UpdateCoefficients(const MidCutMember& m, const RateTerms& rt, double pot) {
    const double K = rt.K;
    const double p = pot;
    // Order and grouping fixed: they decide the last bit. With t = K A2, r = (t + A1) K, q = (t - A1) K:
    const double u = (p * m.BP) * K;
    b0 = (rt.r - u) + m.A0;
    a0 = rt.a0; // r + A0
    b1 = rt.b1; // b1 and a1 both receive 2 A0 - K^2 (2 A2)
    a1 = rt.b1;
    b2 = (rt.q + u) + m.A0;
    a2 = rt.a2; // q + A0
  }
  double ProcessSample(double in) { return Recur(in); }
};
