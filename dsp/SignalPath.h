// The equaliser's signal path: smoothers, half-band filters, the 70 sections and the block routine.
#pragma once

#include <cstdint>

#include "SignalPathSettings.h"

class SignalPath {
public:
  // Smoothers at state 0, half-band filters cleared with their own offset, every section zero,
  // the chain's guard offset at its starting value.
  SignalPath();

  // One block of two channels. Returns the latency target; the caller sets the latency when it
  // differs from the current one. connectedOutputs is used only when processing is disabled.
  int32_t ProcessAudioBlock(const SignalPathSettings& settings, const double* const* inputs,
                            double* const* outputs, int32_t nFrames, double sampleRate,
                            int32_t connectedOutputs);

  // Clears the half-band filters and snaps every smoother to its target.
  void OnProcessingReset(const SignalPathSettings& settings);
};
