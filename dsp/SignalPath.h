// The equaliser's signal path: smoothers, half-band filters, the 70 sections and the block routine.
#pragma once

#include <array>
#include <cstdint>

#include "FirstOrderSections.h"
#include "HalfBandFilter.h"
#include "HalfBandPair.h"
#include "SecondOrderSections.h"
#include "SignalPathSettings.h"
#include "SmootherAndSaturation.h"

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

  // The state below is a plain record: only the two operations above change it; tests look inside.
  // (The block routine relies on that: a section's coefficients are rewritten only when the rate or its
  // pot changes.)
  template <typename Section, int Members> using SectionPairs = std::array<std::array<Section, 2>, Members>;

  ParamSmoother lowBoostSmoother;
  ParamSmoother midBoostSmoother;
  ParamSmoother midCutSmoother;
  ParamSmoother outputGainSmoother;

  HalfBandFilter upFilterL;
  HalfBandFilter downFilterL;
  HalfBandFilter upFilterR;
  HalfBandFilter downFilterR;

  // [member][channel], channel 0 left; Low Cut, High Boost and High Cut are indexed by step - 1.
  SectionPairs<LowBoostSection, kLowBoostMembers> lowBoostSections{};
  SectionPairs<LowCutSection, kLowCutMembers> lowCutSections{};
  SectionPairs<MidBoostSection, kMidBoostMembers> midBoostSections{};
  SectionPairs<MidCutSection, kMidCutMembers> midCutSections{};
  SectionPairs<HighBoostSection, kHighBoostMembers> highBoostSections{};
  SectionPairs<HighCutSection, kHighCutMembers> highCutSections{};

  // Added at the chain's input and taken off at its output with alternating sign, so that the filters'
  // values stay clear of subnormal numbers and the offset itself cancels.
  double guardOffset = kDenormalGuardOffset;

private:
  void RefreshCoefficients(const SignalPathSettings& settings, double sampleRate);
  void ClearChannel(int channel);
  DoublePair SaturateOversampled(const SignalPathSettings& settings, DoublePair x, int32_t& n,
                                 bool& oversampled);
  [[gnu::noinline]] void SaturateFrames(const SignalPathSettings& settings, const double* inL,
                                        const double* inR, int32_t from, int32_t end, DoublePair* results,
                                        double& guard, bool& oversampled);

  // What the refresh takes from the sample rate alone, evaluated again only when the rate changes: the
  // smoothers' coefficient and the rate terms of the second-order refreshes, the same doubles that
  // evaluating them every block gives.
  uint64_t refreshRateBits = 0;
  bool refreshRateKnown = false;
  ParamSmoother rateSmoother;
  std::array<LowBoostSection::RateTerms, kLowBoostMembers> lowBoostTerms{};
  std::array<MidBoostSection::RateTerms, kMidBoostMembers> midBoostTerms{};
  std::array<MidCutSection::RateTerms, kMidCutMembers> midCutTerms{};
  // The bits of the pot each pot-driven section was last refreshed with, [2 * member + channel].
  std::array<uint64_t, 2 * kLowBoostMembers> lowBoostPots{};
  std::array<uint64_t, 2 * kMidBoostMembers> midBoostPots{};
  std::array<uint64_t, 2 * kMidCutMembers> midCutPots{};

  // Working copies of the up and down filters (left and right in lanes) for the 2x path. Every block that
  // runs it writes them back to the filters above; while linesCurrent holds, they still equal the filters,
  // so the next 2x block goes on with them instead of loading the filters again.
  HalfBandPair upLines;
  HalfBandPair downLines;
  bool linesCurrent = false;
  // Whether the last frame went through the 2x path: a run that follows one starts on the general path.
  bool lastFrameOversampled = false;

  // The chain's frames within the block routine, as its stages hand them on: stage 0 saturates, stages 1
  // to 6 are Low Cut, Low Boost, Mid Boost, Mid Cut, High Boost and High Cut. Frame f of the run that
  // starts at frame r sits at slot kRunHistory + f - r; the slots before the run's first frame hold the
  // frames before it, carried over from the end of the run before, or a member's past values where its
  // selection began. Nothing here outlives a block.
  static constexpr int32_t kStages = 6;
  static constexpr int32_t kRun = 64;
  static constexpr int32_t kLag = 3;
  static constexpr int32_t kDepth = kLag * kStages;
  static constexpr int32_t kRunHistory = kDepth + 2;
  struct RunBuffers {
    DoublePair carried[kStages][kRunHistory + kRun]{};  // [k]: what stage k hands to stage k + 1
    DoublePair feedback[kStages][kRunHistory + kRun]{}; // [k - 1]: stage k's output before makeup gain
  };
  RunBuffers runBuffers;
};
