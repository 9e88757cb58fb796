// The block routine in its plain form: the steps in the order the behaviour reads, one function per
// stage, standard C++ alone. The fast form in SignalPath.h computes the same bits (the tests compare the
// two, settings that change within a block included); this one is the reference, not the one the plug-in
// runs.
//
// The chain, file by file: SignalPathSettings.h (what the routine reads), SignalPathState.h (what it
// keeps), this file (the routine), SmootherAndSaturation.h (the smoothers and Saturate), HalfBandFilter.h
// (the 2x path's filters), ChainStages.h (the six section stages in chain order and the kernels both forms
// share), FirstOrderSections.h and SecondOrderSections.h (the families), FilterSection.h (the recurrences).
//
// Settings is any type with SignalPathSettings' field names whose fields offer load(std::memory_order).
// Within a block each field is read only at the points named below, in this order:
//   the three pot targets at their smoother steps of the refresh (8, 16 and 16 reads);
//   processingEnabled for the path choice, then once per frame in the output stage, then for the latency;
//   oversamplingFactor at the start of every frame and again after every 2x phase;
//   each step and index once per frame, in its stage;
//   outputGainTarget twice per frame while the output stage processes;
//   processingLatency once, at the end of a processed block.
#pragma once

#include <cmath>
#include <cstdint>

#include "ChainStages.h"
#include "SignalPathState.h"

struct StereoSample {
  double left;
  double right;
};

// ---- Per block: the refresh ---------------------------------------------------------------------------

// The smoothers' coefficient from the sample rate, then all 70 sections in their fixed order, selected
// or not. Each pot-driven section takes its own smoother step, so a block advances the Low Boost smoother
// by 8 steps and the Mid Boost and Mid Cut smoothers by 16, whatever its length. The Low Boost target runs
// from -1 (0 dB) to 0 (15 dB); its sections take the negated value.
template <typename Settings>
void RefreshCoefficients(SignalPathState& state, const Settings& settings, double sampleRate) {
  for (ParamSmoother* smoother :
       {&state.lowBoostSmoother, &state.midBoostSmoother, &state.midCutSmoother, &state.outputGainSmoother}) {
    smoother->UpdateCoefficient(sampleRate);
  }
  for (int m = 0; m < kLowBoostMembers; ++m) {
    for (LowBoostSection& section : state.lowBoostSections[m]) {
      const double pot = -state.lowBoostSmoother.Step(settings.lowBoostTarget.load(kSettingsLoad));
      section.UpdateCoefficients(kLowBoostTable[m], sampleRate, pot);
    }
  }
  for (int m = 0; m < kLowCutMembers; ++m) {
    for (LowCutSection& section : state.lowCutSections[m]) {
      section.UpdateCoefficients(kLowCutTable[m], sampleRate);
    }
  }
  for (int m = 0; m < kMidBoostMembers; ++m) {
    for (MidBoostSection& section : state.midBoostSections[m]) {
      section.UpdateCoefficients(kMidBoostTable[m], sampleRate,
                                 state.midBoostSmoother.Step(settings.midBoostTarget.load(kSettingsLoad)));
    }
  }
  for (int m = 0; m < kMidCutMembers; ++m) {
    for (MidCutSection& section : state.midCutSections[m]) {
      section.UpdateCoefficients(kMidCutTable[m], sampleRate,
                                 state.midCutSmoother.Step(settings.midCutTarget.load(kSettingsLoad)));
    }
  }
  for (int m = 0; m < kHighBoostMembers; ++m) {
    for (HighBoostSection& section : state.highBoostSections[m]) {
      section.UpdateCoefficients(kHighBoostTable[m], sampleRate);
    }
  }
  for (int m = 0; m < kHighCutMembers; ++m) {
    for (HighCutSection& section : state.highCutSections[m]) {
      section.UpdateCoefficients(kHighCutTable[m], sampleRate);
    }
  }
}

// ---- The copy path ------------------------------------------------------------------------------------

// Processing disabled: every connected output is its input; nothing of the chain runs.
inline void CopyBlock(const double* const* inputs, double* const* outputs, int32_t nFrames,
                      int32_t connectedOutputs) {
  for (int32_t i = 0; i < nFrames; ++i) {
    for (int32_t c = 0; c < connectedOutputs; ++c) {
      outputs[c][i] = inputs[c][i];
    }
  }
}

// ---- Per frame: the processed path --------------------------------------------------------------------

// Step 1 and 2: the guard offset changes sign every frame and is added to both inputs.
inline StereoSample GuardedInput(SignalPathState& state, const double* const* inputs, int32_t i) {
  state.guardOffset = -state.guardOffset;
  return {inputs[0][i] + state.guardOffset, inputs[1][i] + state.guardOffset};
}

// One phase of the 2x path for one channel: the up filter, the saturation at twice the rate, the down
// filter. Returns the down filter's output.
inline double OversampledPhase(HalfBandFilter& up, HalfBandFilter& down, double stuffed) {
  const double u = RestoreStuffedLevel(up.ProcessSample(stuffed));
  return down.ProcessSample(Saturated(u));
}

// Step 3 and 4: the saturation stage, u + S(u), at the sample rate while the factor is 0, else through
// the half-band filters at twice the rate. The factor is read at the start of the frame and again after
// every phase; the value last read decides which result the frame takes. Phase 0 carries the input, later
// phases zeros (zero stuffing); only phase 0's decimated pair is kept, though every phase runs the down
// filters.
template <typename Settings>
StereoSample SaturationStage(SignalPathState& state, const Settings& settings, StereoSample x) {
  StereoSample kept{0.0, 0.0};
  int32_t n = settings.oversamplingFactor.load(kSettingsLoad);
  for (int32_t j = 0; j < n; ++j, n = settings.oversamplingFactor.load(kSettingsLoad)) {
    const double wL = OversampledPhase(state.upFilterL, state.downFilterL, j == 0 ? x.left : 0.0);
    const double wR = OversampledPhase(state.upFilterR, state.downFilterR, j == 0 ? x.right : 0.0);
    if (j == 0) {
      kept = {wL, wR};
    }
  }
  if (n == 0) {
    return {Saturated(x.left), Saturated(x.right)};
  }
  return kept;
}

// Step 5, one section stage: the member its setting selects, left then right.
template <typename Stage, typename Settings>
StereoSample SectionStage(SignalPathState& state, const Settings& settings, StereoSample in) {
  const int32_t key = Stage::Key(settings);
  if constexpr (Stage::kStepZeroPasses) {
    if (key == 0) {
      return in;
    }
  }
  auto& member = Stage::Family(state)[Stage::kStepZeroPasses ? key - 1 : key];
  const double left = member[0].ProcessSample(in.left);
  const double right = member[1].ProcessSample(in.right);
  return {left, right};
}

// Step 5: the six section stages in chain order.
template <typename Settings>
StereoSample SectionStages(SignalPathState& state, const Settings& settings, StereoSample y) {
  ForEachSectionStage([&]<typename Stage, int>() { y = SectionStage<Stage>(state, settings, y); });
  return y;
}

// Which channels produced a value that was not finite in this block.
struct NonFiniteChannels {
  bool channel[2] = {false, false};
  void Note(StereoSample v) {
    channel[0] = channel[0] || !std::isfinite(v.left);
    channel[1] = channel[1] || !std::isfinite(v.right);
  }
};

// Step 6, the output stage: the input unchanged while processing is off (the chain above has still run),
// else the chain's output less the guard offset times the output gain, the left output taking the first
// of the frame's two smoother steps and the right output the second.
template <typename Settings>
void OutputStage(SignalPathState& state, const Settings& settings, const double* const* inputs,
                 double* const* outputs, int32_t i, StereoSample y, NonFiniteChannels& nonFinite) {
  if (settings.processingEnabled.load(kSettingsLoad) == 0) {
    outputs[0][i] = inputs[0][i];
    outputs[1][i] = inputs[1][i];
    nonFinite.Note(y);
    return;
  }
  const double gL = state.outputGainSmoother.Step(settings.outputGainTarget.load(kSettingsLoad));
  outputs[0][i] = OutputSample(y.left, state.guardOffset, gL);
  const double gR = state.outputGainSmoother.Step(settings.outputGainTarget.load(kSettingsLoad));
  outputs[1][i] = OutputSample(y.right, state.guardOffset, gR);
  nonFinite.Note({outputs[0][i], outputs[1][i]});
}

// ---- Per block: the end -------------------------------------------------------------------------------

// A value that entered a down filter only in a discarded phase shows in its delay line alone.
inline bool HoldsNonFinite(const HalfBandFilter& filter) {
  for (double v : filter.delayLine) {
    if (!std::isfinite(v)) {
      return true;
    }
  }
  return false;
}

// A channel whose chain went non-finite in this block starts the next one from silence.
inline void RecoverNonFiniteChannels(SignalPathState& state, NonFiniteChannels nonFinite) {
  nonFinite.channel[0] =
      nonFinite.channel[0] || HoldsNonFinite(state.upFilterL) || HoldsNonFinite(state.downFilterL);
  nonFinite.channel[1] =
      nonFinite.channel[1] || HoldsNonFinite(state.upFilterR) || HoldsNonFinite(state.downFilterR);
  for (int c = 0; c < 2; ++c) {
    if (nonFinite.channel[c]) {
      ClearChannel(state, c);
    }
  }
}

// The latency to report after a processed block: 64 while oversampling is on and processing enabled.
template <typename Settings> int32_t LatencyTarget(const Settings& settings) {
  const int32_t latency = settings.processingLatency.load(kSettingsLoad);
  return latency * settings.processingEnabled.load(kSettingsLoad);
}

// ---- The block routine --------------------------------------------------------------------------------

// One block of two channels. Returns the latency target; the caller sets the latency when it differs from
// the current one. connectedOutputs is used only by the copy path.
template <typename Settings>
int32_t ProcessAudioBlockPlain(SignalPathState& state, const Settings& settings, const double* const* inputs,
                               double* const* outputs, int32_t nFrames, double sampleRate,
                               int32_t connectedOutputs) {
  RefreshCoefficients(state, settings, sampleRate);
  if (settings.processingEnabled.load(kSettingsLoad) == 0) {
    CopyBlock(inputs, outputs, nFrames, connectedOutputs);
    return 0;
  }
  NonFiniteChannels nonFinite;
  for (int32_t i = 0; i < nFrames; ++i) {
    const StereoSample x = GuardedInput(state, inputs, i);
    const StereoSample saturated = SaturationStage(state, settings, x);
    const StereoSample y = SectionStages(state, settings, saturated);
    OutputStage(state, settings, inputs, outputs, i, y, nonFinite);
  }
  RecoverNonFiniteChannels(state, nonFinite);
  return LatencyTarget(settings);
}

// The plain form with SignalPath's interface.
class PlainSignalPath : public SignalPathState {
public:
  template <typename Settings>
  int32_t ProcessAudioBlock(const Settings& settings, const double* const* inputs, double* const* outputs,
                            int32_t nFrames, double sampleRate, int32_t connectedOutputs) {
    return ProcessAudioBlockPlain(*this, settings, inputs, outputs, nFrames, sampleRate, connectedOutputs);
  }
  template <typename Settings> void OnProcessingReset(const Settings& settings) {
    ResetSignalPath(*this, settings);
  }
};
