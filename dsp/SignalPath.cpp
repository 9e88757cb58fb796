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
  if (!refreshRateKnown || std::bit_cast<uint64_t>(sampleRate) != refreshRateBits) {
    rateSmoother.UpdateCoefficient(sampleRate);
    rateSquared = SampleRateSquared(sampleRate);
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
  for (int m = 0; m < kLowBoostMembers; ++m) {
    for (LowBoostSection& section : lowBoostSections[m]) {
      // The Low Boost target runs from -1 (0 dB) to 0 (15 dB); its sections take the negated value.
      const double pot = -lowBoostSmoother.Step(settings.lowBoostTarget.load(kRelaxed));
      section.UpdateCoefficients(kLowBoostTable[m], sampleRate, rateSquared, pot);
    }
  }
  for (int m = 0; m < kLowCutMembers; ++m) {
    for (LowCutSection& section : lowCutSections[m]) {
      section.UpdateCoefficients(kLowCutTable[m], sampleRate);
    }
  }
  for (int m = 0; m < kMidBoostMembers; ++m) {
    for (MidBoostSection& section : midBoostSections[m]) {
      const double pot = midBoostSmoother.Step(settings.midBoostTarget.load(kRelaxed));
      section.UpdateCoefficients(kMidBoostTable[m], sampleRate, rateSquared, pot);
    }
  }
  for (int m = 0; m < kMidCutMembers; ++m) {
    for (MidCutSection& section : midCutSections[m]) {
      const double pot = midCutSmoother.Step(settings.midCutTarget.load(kRelaxed));
      section.UpdateCoefficients(kMidCutTable[m], sampleRate, rateSquared, pot);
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
  (channel == 0 ? upFilterL : upFilterR).Reset();
  (channel == 0 ? downFilterL : downFilterR).Reset();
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
  SectionLanes<LowCutSection> lowCut;
  SectionLanes<LowBoostSection> lowBoost;
  SectionLanes<MidBoostSection> midBoost;
  SectionLanes<MidCutSection> midCut;
  SectionLanes<HighBoostSection> highBoost;
  SectionLanes<HighCutSection> highCut;
  bool oversampled = false;
  // Per lane, 0 while every chain value and output has been finite, NaN after one that was not.
  DoublePair nonFinite{};

  // The frames go through in runs: first the saturation stage for every frame of the run, then the
  // section stages and the output for every frame of it. Each stage still reads its settings once per
  // frame, and no frame's saturation waits for the sections of the frame before it.
  constexpr int32_t kRun = 16;
  DoublePair saturated[kRun];
  double guards[kRun];
  for (int32_t begin = 0; begin < nFrames; begin += kRun) {
    const int32_t count = std::min(kRun, nFrames - begin);

    for (int32_t f = 0; f < count; ++f) {
      const int32_t i = begin + f;
      guardOffset = -guardOffset;
      guards[f] = guardOffset;
      const DoublePair x = {inL[i] + guardOffset, inR[i] + guardOffset};

      // Saturation, at twice the rate through the half-band filters while the factor is 2. The factor is
      // read again after every phase; only phase 0's decimated pair is kept.
      DoublePair kept{};
      int32_t n = settings.oversamplingFactor.load(kRelaxed);
      for (int32_t j = 0; j < n; ++j, n = settings.oversamplingFactor.load(kRelaxed)) {
        if (!oversampled) {
          upLines.Load(upFilterL, upFilterR);
          downLines.Load(downFilterL, downFilterR);
          oversampled = true;
        }
        upLines.Push(j == 0 ? x : Both(0.0));
        // The factor 2 restores the level that zero stuffing halves.
        const DoublePair u = 2.0 * upLines.Output();
        downLines.Push(u + SaturatePair(u));
        if (j == 0) {
          kept = downLines.Output();
        }
      }
      saturated[f] = n == 0 ? x + SaturatePair(x) : kept;
    }

    for (int32_t f = 0; f < count; ++f) {
      const int32_t i = begin + f;
      DoublePair y = saturated[f];
      const int32_t lowCutStep = settings.lowCutStep.load(kRelaxed);
      y = lowCut.ProcessSample(lowCutStep != 0 ? &lowCutSections[lowCutStep - 1] : nullptr, y);
      y = lowBoost.ProcessSample(&lowBoostSections[settings.lowFrequencyIndex.load(kRelaxed)], y);
      y = midBoost.ProcessSample(&midBoostSections[settings.midBoostFrequencyIndex.load(kRelaxed)], y);
      y = midCut.ProcessSample(&midCutSections[settings.midCutFrequencyIndex.load(kRelaxed)], y);
      const int32_t highBoostStep = settings.highBoostStep.load(kRelaxed);
      y = highBoost.ProcessSample(highBoostStep != 0 ? &highBoostSections[highBoostStep - 1] : nullptr, y);
      const int32_t highCutStep = settings.highCutStep.load(kRelaxed);
      y = highCut.ProcessSample(highCutStep != 0 ? &highCutSections[highCutStep - 1] : nullptr, y);
      // A non-finite value anywhere in a channel's chain reaches its end in the same frame.
      nonFinite = nonFinite + (y - y);

      if (settings.processingEnabled.load(kRelaxed) == 0) {
        outL[i] = inL[i];
        outR[i] = inR[i];
      } else {
        const double gL = outputGainSmoother.Step(settings.outputGainTarget.load(kRelaxed));
        const double oL = (y[0] - guards[f]) * gL;
        outL[i] = oL;
        const double gR = outputGainSmoother.Step(settings.outputGainTarget.load(kRelaxed));
        const double oR = (y[1] - guards[f]) * gR;
        outR[i] = oR;
        // The output gain can still overflow a finite chain value that is already absurdly large.
        nonFinite = nonFinite + DoublePair{oL - oL, oR - oR};
      }
    }
  }

  lowCut.Release();
  lowBoost.Release();
  midBoost.Release();
  midCut.Release();
  highBoost.Release();
  highCut.Release();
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
