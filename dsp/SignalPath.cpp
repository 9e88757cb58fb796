#include "SignalPath.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "SectionLanes.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The stage's own saturation, u + S(u), is added by the caller; this is S on each lane.
DoublePair SaturatePair(DoublePair u) {
  return DoublePair{Saturate(u[0]), Saturate(u[1])};
}

// Frame f's place in a ring of `size` entries (a power of two); f is never negative.
constexpr uint32_t Ring(int32_t f, uint32_t size) {
  return static_cast<uint32_t>(f) & (size - 1);
}

} // namespace

SignalPath::SignalPath() {
  // Placeholder coefficients: every block recomputes them from the sample rate before the first step.
  for (ParamSmoother* smoother :
       {&lowBoostSmoother, &midBoostSmoother, &midCutSmoother, &outputGainSmoother}) {
    smoother->state = 0.0;
    smoother->a = std::exp(-0.02617993877991494);
    smoother->oneMinusA = 1.0 - smoother->a;
  }
  for (HalfBandFilter* filter : {&upFilterL, &downFilterL, &upFilterR, &downFilterR}) {
    filter->offset = kDenormalGuardOffset;
    filter->Reset();
  }
}

void SignalPath::OnProcessingReset(const SignalPathSettings& settings) {
  linesCurrent = false;
  upFilterL.Reset();
  upFilterR.Reset();
  downFilterL.Reset();
  downFilterR.Reset();
  lowBoostSmoother.Snap(settings.lowBoostTarget.load(kRelaxed));
  midBoostSmoother.Snap(settings.midBoostTarget.load(kRelaxed));
  midCutSmoother.Snap(settings.midCutTarget.load(kRelaxed));
  outputGainSmoother.Snap(settings.outputGainTarget.load(kRelaxed));
}

void SignalPath::RefreshCoefficients(const SignalPathSettings& settings, double sampleRate) {
  const bool rateChanged = !refreshRateKnown || std::bit_cast<uint64_t>(sampleRate) != refreshRateBits;
  if (rateChanged) {
    rateSmoother.UpdateCoefficient(sampleRate);
    const double rateSquared = SampleRateSquared(sampleRate);
    for (int m = 0; m < kLowBoostMembers; ++m) {
      lowBoostTerms[m] = LowBoostSection::TermsAt(kLowBoostTable[m], sampleRate, rateSquared);
    }
    for (int m = 0; m < kMidBoostMembers; ++m) {
      midBoostTerms[m] = MidBoostSection::TermsAt(kMidBoostTable[m], sampleRate, rateSquared);
    }
    for (int m = 0; m < kMidCutMembers; ++m) {
      midCutTerms[m] = MidCutSection::TermsAt(kMidCutTable[m], sampleRate, rateSquared);
    }
    refreshRateBits = std::bit_cast<uint64_t>(sampleRate);
    refreshRateKnown = true;
  }
  // What UpdateCoefficient with this rate gives, on each of the four smoothers in turn.
  for (ParamSmoother* smoother :
       {&lowBoostSmoother, &midBoostSmoother, &midCutSmoother, &outputGainSmoother}) {
    smoother->a = rateSmoother.a;
    smoother->oneMinusA = rateSmoother.oneMinusA;
  }

  // Every section is refreshed every block, selected or not, and each of the pot-driven ones takes its
  // own smoother step: 8 Low Boost steps and 16 each for Mid Boost and Mid Cut, whatever the block length.
  // A refresh is a function of the rate and the pot alone, so a section whose rate and pot are those of
  // its last refresh already holds what the refresh would write, and is left as it is.
  auto refresh = [rateChanged](auto& section, const auto& member, const auto& terms, double pot,
                               uint64_t& lastPot) {
    const uint64_t bits = std::bit_cast<uint64_t>(pot);
    if (rateChanged || bits != lastPot) {
      section.UpdateCoefficients(member, terms, pot);
      lastPot = bits;
    }
  };
  for (int m = 0; m < kLowBoostMembers; ++m) {
    for (int c = 0; c < 2; ++c) {
      // The Low Boost target runs from -1 (0 dB) to 0 (15 dB); its sections take the negated value.
      const double pot = -lowBoostSmoother.Step(settings.lowBoostTarget.load(kRelaxed));
      refresh(lowBoostSections[m][c], kLowBoostTable[m], lowBoostTerms[m], pot, lowBoostPots[2 * m + c]);
    }
  }
  for (int m = 0; m < kMidBoostMembers; ++m) {
    for (int c = 0; c < 2; ++c) {
      const double pot = midBoostSmoother.Step(settings.midBoostTarget.load(kRelaxed));
      refresh(midBoostSections[m][c], kMidBoostTable[m], midBoostTerms[m], pot, midBoostPots[2 * m + c]);
    }
  }
  for (int m = 0; m < kMidCutMembers; ++m) {
    for (int c = 0; c < 2; ++c) {
      const double pot = midCutSmoother.Step(settings.midCutTarget.load(kRelaxed));
      refresh(midCutSections[m][c], kMidCutTable[m], midCutTerms[m], pot, midCutPots[2 * m + c]);
    }
  }
  // The first-order sections depend on the rate alone.
  if (rateChanged) {
    for (int m = 0; m < kLowCutMembers; ++m) {
      for (LowCutSection& section : lowCutSections[m]) {
        section.UpdateCoefficients(kLowCutTable[m], sampleRate);
      }
    }
    for (int m = 0; m < kHighBoostMembers; ++m) {
      for (HighBoostSection& section : highBoostSections[m]) {
        section.UpdateCoefficients(kHighBoostTable[m], sampleRate);
      }
    }
    for (int m = 0; m < kHighCutMembers; ++m) {
      for (HighCutSection& section : highCutSections[m]) {
        section.UpdateCoefficients(kHighCutTable[m], sampleRate);
      }
    }
  }
}

// One channel back to silence: every section history and both half-band delay lines; the coefficients
// and the filters' offsets are kept.
void SignalPath::ClearChannel(int channel) {
  auto clear = [channel](auto& family) {
    for (auto& pair : family) {
      pair[channel].ClearHistory();
    }
  };
  clear(lowBoostSections);
  clear(lowCutSections);
  clear(midBoostSections);
  clear(midCutSections);
  clear(highBoostSections);
  clear(highCutSections);
  linesCurrent = false;
  (channel == 0 ? upFilterL : upFilterR).Reset();
  (channel == 0 ? downFilterL : downFilterR).Reset();
}

// The 2x saturation of frame x, from n, the factor read for it: the factor is read again after every phase,
// and left in n as last read; only phase 0's decimated pair is kept and returned.
[[gnu::always_inline]] inline DoublePair SignalPath::SaturateOversampled(const SignalPathSettings& settings,
                                                                         DoublePair x, int32_t& n,
                                                                         bool& oversampled) {
  auto loadLines = [&] {
    if (!oversampled) {
      if (!linesCurrent) {
        upLines.Load(upFilterL, upFilterR, true);
        downLines.Load(downFilterL, downFilterR, false);
        linesCurrent = true;
      }
      oversampled = true;
    }
  };
  DoublePair kept{};
  int32_t j = 0;
  if (n > 1) {
    // Both phases' up-filter outputs first, so that the four saturations follow one another while the
    // up filter's sum of phase 1 is still in flight. The factor read after phase 0 comes before that
    // phase's saturation, which only makes a change take effect sooner.
    loadLines();
    upLines.PushTracked(x);
    // The factor 2 restores the level that zero stuffing halves.
    const DoublePair u0 = 2.0 * upLines.Output();
    n = settings.oversamplingFactor.load(kRelaxed);
    j = 1;
    if (n > 1) {
      upLines.PushTracked(Both(0.0));
      const DoublePair u1 = 2.0 * upLines.Output();
      const DoublePair d0 = u0 + SaturatePair(u0);
      const DoublePair d1 = u1 + SaturatePair(u1);
      downLines.Push(d0);
      kept = downLines.Output();
      downLines.Push(d1);
      n = settings.oversamplingFactor.load(kRelaxed);
      j = 2;
    } else {
      downLines.Push(u0 + SaturatePair(u0));
      kept = downLines.Output();
    }
  }
  for (; j < n; ++j, n = settings.oversamplingFactor.load(kRelaxed)) {
    loadLines();
    upLines.PushTracked(j == 0 ? x : Both(0.0));
    const DoublePair u = 2.0 * upLines.Output();
    downLines.Push(u + SaturatePair(u));
    if (j == 0) {
      kept = downLines.Output();
    }
  }
  return kept;
}

// The saturation stage of frames [from, end), each at the factor read for it, with each result at
// results[frame - from]. Out of line, so that the block routine's 1x loops stay small.
void SignalPath::SaturateFrames(const SignalPathSettings& settings, const double* inL, const double* inR,
                                int32_t from, int32_t end, DoublePair* results, double& guard,
                                bool& oversampled) {
  for (int32_t i = from; i < end; ++i) {
    guard = -guard;
    const DoublePair x = {inL[i] + guard, inR[i] + guard};
    DoublePair& result = results[i - from];

    // Saturation, at twice the rate through the half-band filters while the factor is 2.
    int32_t n = settings.oversamplingFactor.load(kRelaxed);
    if (n == 0) {
      result = x + SaturatePair(x);
      lastFrameOversampled = false;
      continue;
    }
    const DoublePair kept = SaturateOversampled(settings, x, n, oversampled);
    lastFrameOversampled = n != 0;
    result = n == 0 ? x + SaturatePair(x) : kept;
  }
}

int32_t SignalPath::ProcessAudioBlock(const SignalPathSettings& settings, const double* const* inputs,
                                      double* const* outputs, int32_t nFrames, double sampleRate,
                                      int32_t connectedOutputs) {
  RefreshCoefficients(settings, sampleRate);

  if (settings.processingEnabled.load(kRelaxed) == 0) {
    for (int32_t i = 0; i < nFrames; ++i) {
      for (int32_t c = 0; c < connectedOutputs; ++c) {
        outputs[c][i] = inputs[c][i];
      }
    }
    return 0;
  }

  const double* inL = inputs[0];
  const double* inR = inputs[1];
  double* outL = outputs[0];
  double* outR = outputs[1];
  // Left and right run side by side in the lanes of one register, each lane the scalar sequence.
  SectionLanes<LowCutSection, kLowCutMembers, true> lowCut;
  SectionLanes<LowBoostSection, kLowBoostMembers, false> lowBoost;
  SectionLanes<MidBoostSection, kMidBoostMembers, false> midBoost;
  SectionLanes<MidCutSection, kMidCutMembers, false> midCut;
  SectionLanes<HighBoostSection, kHighBoostMembers, true> highBoost;
  SectionLanes<HighCutSection, kHighCutMembers, true> highCut;
  ParamSmoother outputGain = outputGainSmoother;
  // The guard offset alternates in sign from frame to frame: the saturation stage adds frame f's, and the
  // output stage, which takes the frames in the same order, takes the same value off again.
  double guard = guardOffset;
  DoublePair outputGuard = Both(guardOffset);
  bool oversampled = false;
  // Per lane, 0 while every chain value and output has been finite, NaN after one that was not.
  DoublePair nonFinite{};
  RunBuffers& buffers = runBuffers;
  DoublePair* const saturated = buffers.carried[0];
  int32_t runStart = 0;

  // The chain runs as a pipeline: in iteration t section stage k (1 Low Cut .. 6 High Cut) takes frame
  // t - kLag k, and the output stage takes High Cut's frame as it leaves. A stage's frame was handed on
  // kLag iterations before, so the stages of one iteration and of the next few overlap: the frame time
  // is bound by one section's own recurrence rather than by the whole chain. The saturation stage runs
  // ahead over a run of kRun frames at a time, so that its library calls follow one another and the
  // section stages run between none. Every stage still takes its frames in order and reads its setting
  // once per frame.
  // kEveryStage: t is far enough from both ends of the block that every stage has a frame.
  auto iteration = [&]<bool kEveryStage>(int32_t t) __attribute__((always_inline)) {
    auto runs = [t, nFrames](int32_t k) {
      return kEveryStage || (t - kLag * k >= 0 && t - kLag * k < nFrames);
    };
    // Stage k's frame in its input, its past outputs and what it hands on.
    const int32_t slot = kRunHistory + t - runStart;
    auto in = [&](int32_t k) { return &buffers.carried[k - 1][slot - kLag * k]; };
    auto past = [&](int32_t k) { return &buffers.feedback[k - 1][slot - kLag * k]; };
    auto handOn = [&](int32_t k) -> DoublePair& { return buffers.carried[k][slot - kLag * k]; };
    // The settings' address passes through an empty asm, so that the fields are addressed from it instead
    // of from one kept pointer per field.
    const SignalPathSettings* cfg = &settings;
    asm("" : "+r"(cfg));
    if (runs(6)) {
      const int32_t i = t - kDepth;
      const DoublePair y =
          highCut.ProcessSample(highCutSections, cfg->highCutStep.load(kRelaxed), in(6), past(6));
      outputGuard = -outputGuard;
      // A non-finite value anywhere in a channel's chain reaches its end in the same frame, and stays
      // non-finite through the output gain.
      if (cfg->processingEnabled.load(kRelaxed) == 0) {
        outL[i] = inL[i];
        outR[i] = inR[i];
        nonFinite = nonFinite + (y - y);
      } else {
        // The left output takes the first of the frame's two output-gain steps, the right one the second.
        const double gL = outputGain.Step(cfg->outputGainTarget.load(kRelaxed));
        const double gR = outputGain.Step(cfg->outputGainTarget.load(kRelaxed));
        const DoublePair o = (y - outputGuard) * DoublePair{gL, gR};
        outL[i] = o[0];
        outR[i] = o[1];
        // The output gain can also overflow a finite chain value that is already absurdly large.
        nonFinite = nonFinite + (o - o);
      }
    }
    if (runs(5)) {
      handOn(5) =
          highBoost.ProcessSample(highBoostSections, cfg->highBoostStep.load(kRelaxed), in(5), past(5));
    }
    if (runs(4)) {
      handOn(4) =
          midCut.ProcessSample(midCutSections, cfg->midCutFrequencyIndex.load(kRelaxed), in(4), past(4));
    }
    if (runs(3)) {
      handOn(3) = midBoost.ProcessSample(midBoostSections, cfg->midBoostFrequencyIndex.load(kRelaxed), in(3),
                                         past(3));
    }
    if (runs(2)) {
      handOn(2) =
          lowBoost.ProcessSample(lowBoostSections, cfg->lowFrequencyIndex.load(kRelaxed), in(2), past(2));
    }
    if (runs(1)) {
      handOn(1) = lowCut.ProcessSample(lowCutSections, cfg->lowCutStep.load(kRelaxed), in(1), past(1));
    }
  };
  for (; runStart < nFrames; runStart += kRun) {
    const int32_t end = std::min(runStart + kRun, nFrames);
    if (runStart > 0) {
      // What each section stage still reads of the run before: its input's last three slots and its own
      // last two outputs, the run's length further back.
      for (int32_t k = 1; k <= kStages; ++k) {
        for (int32_t s = kRunHistory - kLag * k - 2; s < kRunHistory - kLag * (k - 1); ++s) {
          buffers.carried[k - 1][s] = buffers.carried[k - 1][s + kRun];
        }
        for (int32_t s = kRunHistory - kLag * k - 2; s < kRunHistory - kLag * k; ++s) {
          buffers.feedback[k - 1][s] = buffers.feedback[k - 1][s + kRun];
        }
      }
    }
    int32_t t = runStart;
    if (!lastFrameOversampled) {
      // 1x frames first, the factor read for each; the first frame that reads another one goes the general
      // way below. Each lane's saturation is a plain call, its argument and result in the frame's slot.
      int32_t i = t;
      for (; i < end && settings.oversamplingFactor.load(kRelaxed) == 0; ++i) {
        guard = -guard;
        DoublePair& x = saturated[kRunHistory + i - runStart];
        x[0] = inL[i] + guard;
        x[1] = inR[i] + guard;
        const double sL = Saturate(x[0]);
        x[0] = x[0] + sL;
        const double sR = Saturate(x[1]);
        x[1] = x[1] + sR;
      }
      if (i > runStart) {
        lastFrameOversampled = false;
      }
      for (; t < std::min(i, kDepth); ++t) {
        iteration.template operator()<false>(t);
      }
      for (; t < i; ++t) {
        iteration.template operator()<true>(t);
      }
    }
    // The rest of the run: its saturations first, then its iterations.
    if (t < end) {
      SaturateFrames(settings, inL, inR, t, end, &saturated[kRunHistory + t - runStart], guard, oversampled);
    }
    for (; t < std::min(end, kDepth); ++t) {
      iteration.template operator()<false>(t);
    }
    for (; t < end; ++t) {
      iteration.template operator()<true>(t);
    }
    if (end == nFrames) {
      break;
    }
  }
  for (int32_t t = std::max(nFrames, 0); t < nFrames + kDepth; ++t) {
    iteration.template operator()<false>(t);
  }

  outputGainSmoother = outputGain;
  guardOffset = guard;
  // The slots of frame nFrames: the past values of the last frame processed sit just before them.
  const int32_t next = kRunHistory + std::max(nFrames, 0) - runStart;
  lowCut.Release(&buffers.carried[0][next], &buffers.feedback[0][next]);
  lowBoost.Release(&buffers.carried[1][next], &buffers.feedback[1][next]);
  midBoost.Release(&buffers.carried[2][next], &buffers.feedback[2][next]);
  midCut.Release(&buffers.carried[3][next], &buffers.feedback[3][next]);
  highBoost.Release(&buffers.carried[4][next], &buffers.feedback[4][next]);
  highCut.Release(&buffers.carried[5][next], &buffers.feedback[5][next]);
  // A value that entered a down filter only in a discarded phase shows in its delay line.
  if (oversampled) {
    nonFinite = nonFinite + upLines.Store(upFilterL, upFilterR);
    nonFinite = nonFinite + downLines.Store(downFilterL, downFilterR);
  }

  // Recovery: the sections would carry a NaN or an infinity in their feedback for ever, so a channel whose
  // chain went non-finite in this block starts the next one from silence. Finite blocks leave everything
  // as it is.
  if (!(nonFinite[0] == 0.0)) {
    ClearChannel(0);
  }
  if (!(nonFinite[1] == 0.0)) {
    ClearChannel(1);
  }

  return settings.processingLatency.load(kRelaxed) * settings.processingEnabled.load(kRelaxed);
}
