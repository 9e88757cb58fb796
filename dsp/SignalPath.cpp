#include "SignalPath.h"

#include <cmath>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool AllFinite(const HalfBandFilter& filter) {
  // The sum of v - v over the delay line is 0 exactly when every slot is finite, NaN otherwise.
  double residue = 0.0;
  for (double v : filter.delayLine) {
    residue += v - v;
  }
  return residue == 0.0;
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
  lowBoostSmoother.UpdateCoefficient(sampleRate);
  midBoostSmoother.UpdateCoefficient(sampleRate);
  midCutSmoother.UpdateCoefficient(sampleRate);
  outputGainSmoother.UpdateCoefficient(sampleRate);

  // Every section is refreshed every block, selected or not, and each of the pot-driven ones takes its
  // own smoother step: 8 Low Boost steps and 16 each for Mid Boost and Mid Cut, whatever the block length.
  for (int m = 0; m < kLowBoostMembers; ++m) {
    for (LowBoostSection& section : lowBoostSections[m]) {
      // The Low Boost target runs from -1 (0 dB) to 0 (15 dB); its sections take the negated value.
      const double pot = -lowBoostSmoother.Step(settings.lowBoostTarget.load(kRelaxed));
      section.UpdateCoefficients(kLowBoostTable[m], sampleRate, pot);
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
      section.UpdateCoefficients(kMidBoostTable[m], sampleRate, pot);
    }
  }
  for (int m = 0; m < kMidCutMembers; ++m) {
    for (MidCutSection& section : midCutSections[m]) {
      const double pot = midCutSmoother.Step(settings.midCutTarget.load(kRelaxed));
      section.UpdateCoefficients(kMidCutTable[m], sampleRate, pot);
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
  bool faultL = false;
  bool faultR = false;
  bool oversampled = false;

  for (int32_t i = 0; i < nFrames; ++i) {
    guardOffset = -guardOffset;
    const double xL = inL[i] + guardOffset;
    const double xR = inR[i] + guardOffset;

    // Saturation, at twice the rate through the half-band filters while the factor is 2. The factor is
    // read again after every phase; only phase 0's decimated pair is kept.
    double sL = 0.0;
    double sR = 0.0;
    int32_t n = settings.oversamplingFactor.load(kRelaxed);
    for (int32_t j = 0; j < n; ++j, n = settings.oversamplingFactor.load(kRelaxed)) {
      const double pL = j == 0 ? xL : 0.0;
      const double pR = j == 0 ? xR : 0.0;
      // The factor 2 restores the level that zero stuffing halves.
      const double uL = 2.0 * upFilterL.ProcessSample(pL);
      const double uR = 2.0 * upFilterR.ProcessSample(pR);
      const double wL = downFilterL.ProcessSample(uL + Saturate(uL));
      const double wR = downFilterR.ProcessSample(uR + Saturate(uR));
      if (j == 0) {
        sL = wL;
        sR = wR;
      }
      oversampled = true;
    }
    if (n == 0) {
      sL = xL + Saturate(xL);
      sR = xR + Saturate(xR);
    }

    double yL = sL;
    double yR = sR;
    const int32_t lowCutStep = settings.lowCutStep.load(kRelaxed);
    if (lowCutStep != 0) {
      yL = lowCutSections[lowCutStep - 1][0].ProcessSample(yL);
      yR = lowCutSections[lowCutStep - 1][1].ProcessSample(yR);
    }
    const int32_t lowFrequency = settings.lowFrequencyIndex.load(kRelaxed);
    yL = lowBoostSections[lowFrequency][0].ProcessSample(yL);
    yR = lowBoostSections[lowFrequency][1].ProcessSample(yR);
    const int32_t midBoostFrequency = settings.midBoostFrequencyIndex.load(kRelaxed);
    yL = midBoostSections[midBoostFrequency][0].ProcessSample(yL);
    yR = midBoostSections[midBoostFrequency][1].ProcessSample(yR);
    const int32_t midCutFrequency = settings.midCutFrequencyIndex.load(kRelaxed);
    yL = midCutSections[midCutFrequency][0].ProcessSample(yL);
    yR = midCutSections[midCutFrequency][1].ProcessSample(yR);
    const int32_t highBoostStep = settings.highBoostStep.load(kRelaxed);
    if (highBoostStep != 0) {
      yL = highBoostSections[highBoostStep - 1][0].ProcessSample(yL);
      yR = highBoostSections[highBoostStep - 1][1].ProcessSample(yR);
    }
    const int32_t highCutStep = settings.highCutStep.load(kRelaxed);
    if (highCutStep != 0) {
      yL = highCutSections[highCutStep - 1][0].ProcessSample(yL);
      yR = highCutSections[highCutStep - 1][1].ProcessSample(yR);
    }
    // A non-finite value anywhere in a channel's chain reaches its end in the same frame.
    faultL |= !std::isfinite(yL);
    faultR |= !std::isfinite(yR);

    if (settings.processingEnabled.load(kRelaxed) == 0) {
      outL[i] = inL[i];
      outR[i] = inR[i];
    } else {
      const double gL = outputGainSmoother.Step(settings.outputGainTarget.load(kRelaxed));
      const double oL = (yL - guardOffset) * gL;
      outL[i] = oL;
      const double gR = outputGainSmoother.Step(settings.outputGainTarget.load(kRelaxed));
      const double oR = (yR - guardOffset) * gR;
      outR[i] = oR;
      // The output gain can still overflow a finite chain value that is already absurdly large.
      faultL |= !std::isfinite(oL);
      faultR |= !std::isfinite(oR);
    }
  }

  // Recovery: the sections would carry a NaN or an infinity in their feedback for ever, so a channel whose
  // chain went non-finite in this block starts the next one from silence. A value that entered a down
  // filter only in a discarded phase shows in its delay line. Finite blocks leave everything as it is.
  if (oversampled) {
    faultL = faultL || !AllFinite(upFilterL) || !AllFinite(downFilterL);
    faultR = faultR || !AllFinite(upFilterR) || !AllFinite(downFilterR);
  }
  if (faultL) {
    ClearChannel(0);
  }
  if (faultR) {
    ClearChannel(1);
  }

  return settings.processingLatency.load(kRelaxed) * settings.processingEnabled.load(kRelaxed);
}
