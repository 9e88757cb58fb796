// What the signal path keeps from block to block: the four smoothers, the four half-band filters, the 70
// sections and the chain's guard offset. Both forms of the block routine run this record.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "FirstOrderSections.h"
#include "HalfBandFilter.h"
#include "SecondOrderSections.h"
#include "SmootherAndSaturation.h"

// Every settings field is loaded whole and on its own: no order between fields is relied on.
inline constexpr auto kSettingsLoad = std::memory_order_relaxed;

struct SignalPathState {
  // [member][channel], channel 0 left; Low Cut, High Boost and High Cut are indexed by step - 1.
  template <typename Section, int Members> using SectionPairs = std::array<std::array<Section, 2>, Members>;

  // Smoothers at state 0, half-band filters cleared with their own offset, every section zero, the
  // chain's guard offset at its starting value.
  SignalPathState() {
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

  ParamSmoother lowBoostSmoother;
  ParamSmoother midBoostSmoother;
  ParamSmoother midCutSmoother;
  ParamSmoother outputGainSmoother;

  HalfBandFilter upFilterL;
  HalfBandFilter downFilterL;
  HalfBandFilter upFilterR;
  HalfBandFilter downFilterR;

  SectionPairs<LowBoostSection, kLowBoostMembers> lowBoostSections{};
  SectionPairs<LowCutSection, kLowCutMembers> lowCutSections{};
  SectionPairs<MidBoostSection, kMidBoostMembers> midBoostSections{};
  SectionPairs<MidCutSection, kMidCutMembers> midCutSections{};
  SectionPairs<HighBoostSection, kHighBoostMembers> highBoostSections{};
  SectionPairs<HighCutSection, kHighCutMembers> highCutSections{};

  // Added at the chain's input and taken off at its output with alternating sign, so that the filters'
  // values stay clear of subnormal numbers and the offset itself cancels.
  double guardOffset = kDenormalGuardOffset;
};

// The reset hook: the half-band filters cleared (their offsets go on alternating), every smoother snapped
// to its target. Sections, the guard offset and the smoothers' coefficients are left as they are.
template <typename Settings> void ResetSignalPath(SignalPathState& state, const Settings& settings) {
  state.upFilterL.Reset();
  state.upFilterR.Reset();
  state.downFilterL.Reset();
  state.downFilterR.Reset();
  state.lowBoostSmoother.Snap(settings.lowBoostTarget.load(kSettingsLoad));
  state.midBoostSmoother.Snap(settings.midBoostTarget.load(kSettingsLoad));
  state.midCutSmoother.Snap(settings.midCutTarget.load(kSettingsLoad));
  state.outputGainSmoother.Snap(settings.outputGainTarget.load(kSettingsLoad));
}

// Recovery from a non-finite value: the sections would carry a NaN or an infinity in their feedback for
// ever, so a channel whose chain went non-finite in a block starts the next one from silence. Every
// section history and both half-band delay lines of the channel are cleared; the coefficients and the
// filters' offsets are kept.
inline void ClearChannel(SignalPathState& state, int channel) {
  auto clear = [channel](auto& family) {
    for (auto& pair : family) {
      pair[channel].ClearHistory();
    }
  };
  clear(state.lowBoostSections);
  clear(state.lowCutSections);
  clear(state.midBoostSections);
  clear(state.midCutSections);
  clear(state.highBoostSections);
  clear(state.highCutSections);
  (channel == 0 ? state.upFilterL : state.upFilterR).Reset();
  (channel == 0 ? state.downFilterL : state.downFilterR).Reset();
}
