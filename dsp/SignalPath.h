// The block routine in its fast form, the one the plug-in runs. It computes bit for bit what the plain
// form in PlainBlockRoutine.h computes, reads each setting at the same points and as often, and calls the
// same kernels (the section recurrences, Saturate, the half-band sum, the output sample); read that one
// first. What this one does differently, and why:
// - Left and right run side by side in the lanes of a DoublePair, each lane the scalar sequence.
// - The section stages run as a pipeline: in iteration t the stage at chain position p takes frame
//   t - LagOf(p), and the output stage takes High Cut's frame as it leaves. Within an iteration the stages
//   run from High Cut back to Low Cut, each on an older frame than the one before it, so their work
//   overlaps and the frame time is bound by one section's own recurrence rather than by the whole chain.
// - The saturation stage runs ahead over runs of kRun frames, so that its library calls follow one
//   another with no section stage between them.
// - The half-band filters run as appended delay lines kept across blocks (HalfBandPair), and the refresh
//   skips a section whose rate and pot are those of its last refresh (it would write the same values).
// Every stage still takes its frames in order, so each field is read in the plain form's order; only
// reads of different fields interleave differently, and nothing depends on the order between fields.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <tuple>

#include "ChainStages.h"
#include "CompilerDevices.h"
#include "HalfBandPair.h"
#include "PlainBlockRoutine.h"
#include "SectionLanes.h"
#include "SignalPathSettings.h"
#include "SignalPathState.h"
#include "StereoLanes.h"

// The pipeline: the section stage at chain position p takes frame t - LagOf(p) in iteration t, and
// the output stage takes High Cut's frame as it leaves, kDepth iterations after the frame's saturation.
namespace pipeline {
inline constexpr int32_t kLag = 3;
constexpr int32_t LagOf(int position) {
  return kLag * (position + 1);
}
inline constexpr int32_t kDepth = LagOf(kSectionStages - 1);
} // namespace pipeline

class SignalPath : public SignalPathState {
public:
  // One block of two channels. Returns the latency target; the caller sets the latency when it differs
  // from the current one. connectedOutputs is used only when processing is disabled.
  template <typename Settings>
  int32_t ProcessAudioBlock(const Settings& settings, const double* const* inputs, double* const* outputs,
                            int32_t nFrames, double sampleRate, int32_t connectedOutputs);

  // Clears the half-band filters and snaps every smoother to its target.
  template <typename Settings> void OnProcessingReset(const Settings& settings) {
    linesCurrent = false;
    ResetSignalPath(*this, settings);
  }

  // The state of SignalPathState is a plain record that only these two operations change; tests look
  // inside. (The refresh relies on that: a section's coefficients are rewritten only when the rate or its
  // pot changes.)

private:
  template <typename Settings> void Refresh(const Settings& settings, double sampleRate);
  template <typename Settings>
  DoublePair SaturateOversampled(const Settings& settings, DoublePair x, int32_t& n, bool& linesInUse);
  template <typename Settings>
  VELMO_NOINLINE void SaturateFrames(const Settings& settings, const double* inL, const double* inR,
                                     int32_t from, int32_t end, int32_t firstFactor, DoublePair* results,
                                     double& guard, bool& linesInUse);
  void ClearChannelAndLines(int channel) {
    ClearChannel(*this, channel);
    linesCurrent = false;
  }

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

  // Working copies of the up and down filters (left and right in lanes) for the 2x path, loaded at a
  // block's first 2x phase and written back to the filters at the end of every block that ran one. While
  // linesCurrent holds they still equal the filters, so the next 2x block goes on with them instead of
  // loading the filters again; a reset or a channel's recovery clears it.
  HalfBandPair upLines;
  HalfBandPair downLines;
  bool linesCurrent = false;

  static constexpr int32_t kDepth = pipeline::kDepth;
  static constexpr int32_t kRun = 64;
  // The frames of one run of kRun, as the stages hand them on. In a run that starts at frame r, frame f
  // sits at slot kRunHistory + f - r of every row. The kRunHistory slots before a run's first frame hold
  // the frames before it, which the stages still read: carried over from the end of the run before, or,
  // where a member's selection began, that member's past values. Nothing here outlives a block.
  static constexpr int32_t kRunHistory = kDepth + 2;
  struct RunBuffers {
    // [p]: what the stage at position p takes: the saturation stage's results for p = 0, otherwise the
    // output of the stage before it, makeup gain included.
    DoublePair input[kSectionStages][kRunHistory + kRun]{};
    // [p]: the stage's own outputs before any makeup gain, which its recurrence feeds back.
    DoublePair output[kSectionStages][kRunHistory + kRun]{};
  };
  RunBuffers runBuffers;

  // Entering a new run that starts at frame r: the stage at position p next takes frame r - LagOf(p) and
  // reads the inputs and its own outputs of the two frames before that one, so both its rows keep their
  // slots from frame r - LagOf(p) - 2 on. Its input row holds the old run's frames up to the last one its
  // feeder wrote (the stage before it at lag LagOf(p - 1), or the saturation stage, which is done with the
  // whole old run), its output row those up to the frame before the one it takes next.
  void CarryOverRun() {
    for (int p = 0; p < kSectionStages; ++p) {
      const int32_t from = kRunHistory - pipeline::LagOf(p) - 2;
      const int32_t inputEnd = kRunHistory - (p == 0 ? 0 : pipeline::LagOf(p - 1));
      for (int32_t s = from; s < inputEnd; ++s) {
        runBuffers.input[p][s] = runBuffers.input[p][s + kRun];
      }
      for (int32_t s = from; s < kRunHistory - pipeline::LagOf(p); ++s) {
        runBuffers.output[p][s] = runBuffers.output[p][s + kRun];
      }
    }
  }

  // One SectionLanes per stage, in chain order.
  template <typename Chain> struct LanesOf;
  template <typename... Stages> struct LanesOf<StageList<Stages...>> {
    using Type =
        std::tuple<SectionLanes<typename Stages::Section, Stages::kMembers, Stages::kStepZeroPasses>...>;
  };
};

// Saturated on each lane.
inline DoublePair Saturated(DoublePair u) {
  return u + DoublePair{Saturate(u[0]), Saturate(u[1])};
}

template <typename Settings> void SignalPath::Refresh(const Settings& settings, double sampleRate) {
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

  // Each pot-driven section takes its own smoother step, as in the plain refresh; a section whose rate and
  // pot are those of its last refresh already holds what the refresh would write, and is left as it is.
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
      const double pot = -lowBoostSmoother.Step(settings.lowBoostTarget.load(kSettingsLoad));
      refresh(lowBoostSections[m][c], kLowBoostTable[m], lowBoostTerms[m], pot, lowBoostPots[2 * m + c]);
    }
  }
  for (int m = 0; m < kMidBoostMembers; ++m) {
    for (int c = 0; c < 2; ++c) {
      const double pot = midBoostSmoother.Step(settings.midBoostTarget.load(kSettingsLoad));
      refresh(midBoostSections[m][c], kMidBoostTable[m], midBoostTerms[m], pot, midBoostPots[2 * m + c]);
    }
  }
  for (int m = 0; m < kMidCutMembers; ++m) {
    for (int c = 0; c < 2; ++c) {
      const double pot = midCutSmoother.Step(settings.midCutTarget.load(kSettingsLoad));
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

// The 2x saturation of frame x, from n, the factor read at the frame's start: the factor is read again
// after every phase and left in n as last read; only phase 0's decimated pair is kept and returned.
template <typename Settings>
VELMO_ALWAYS_INLINE DoublePair SignalPath::SaturateOversampled(const Settings& settings, DoublePair x,
                                                               int32_t& n, bool& linesInUse) {
  auto useLines = [&] {
    if (!linesInUse) {
      if (!linesCurrent) {
        upLines.Load(upFilterL, upFilterR, true);
        downLines.Load(downFilterL, downFilterR, false);
        linesCurrent = true;
      }
      linesInUse = true;
    }
  };
  DoublePair kept{};
  int32_t j = 0;
  if (n > 1) {
    // Both phases' up-filter outputs first, so that the four saturations follow one another while the
    // up filter's sum of phase 1 is still in flight. The factor read after phase 0 comes before that
    // phase's saturation, which changes no value: nothing of the phase depends on it.
    useLines();
    upLines.PushTracked(x);
    const DoublePair u0 = RestoreStuffedLevel(upLines.Output());
    n = settings.oversamplingFactor.load(kSettingsLoad);
    j = 1;
    if (n > 1) {
      upLines.PushTracked(Both(0.0));
      const DoublePair u1 = RestoreStuffedLevel(upLines.Output());
      const DoublePair d0 = Saturated(u0);
      const DoublePair d1 = Saturated(u1);
      downLines.Push(d0);
      kept = downLines.Output();
      downLines.Push(d1);
      n = settings.oversamplingFactor.load(kSettingsLoad);
      j = 2;
    } else {
      downLines.Push(Saturated(u0));
      kept = downLines.Output();
    }
  }
  for (; j < n; ++j, n = settings.oversamplingFactor.load(kSettingsLoad)) {
    useLines();
    upLines.PushTracked(j == 0 ? x : Both(0.0));
    const DoublePair u = RestoreStuffedLevel(upLines.Output());
    downLines.Push(Saturated(u));
    if (j == 0) {
      kept = downLines.Output();
    }
  }
  return kept;
}

// The guard offset and the saturation stage of frames [from, end), with each result at
// results[frame - from]; firstFactor is the factor already read for frame `from`, every later frame reads
// its own. Out of line, so that the block routine's 1x loops stay small.
template <typename Settings>
void SignalPath::SaturateFrames(const Settings& settings, const double* inL, const double* inR, int32_t from,
                                int32_t end, int32_t firstFactor, DoublePair* results, double& guard,
                                bool& linesInUse) {
  int32_t n = firstFactor;
  for (int32_t i = from;;) {
    guard = -guard;
    const DoublePair x = {inL[i] + guard, inR[i] + guard};
    DoublePair& result = results[i - from];
    if (n == 0) {
      result = Saturated(x);
    } else {
      const DoublePair kept = SaturateOversampled(settings, x, n, linesInUse);
      result = n == 0 ? Saturated(x) : kept;
    }
    if (++i == end) {
      break;
    }
    n = settings.oversamplingFactor.load(kSettingsLoad);
  }
}

template <typename Settings>
int32_t SignalPath::ProcessAudioBlock(const Settings& settings, const double* const* inputs,
                                      double* const* outputs, int32_t nFrames, double sampleRate,
                                      int32_t connectedOutputs) {
  Refresh(settings, sampleRate);

  if (settings.processingEnabled.load(kSettingsLoad) == 0) {
    CopyBlock(inputs, outputs, nFrames, connectedOutputs);
    return 0;
  }

  const double* inL = inputs[0];
  const double* inR = inputs[1];
  double* outL = outputs[0];
  double* outR = outputs[1];
  typename LanesOf<SectionChain>::Type lanes;
  ParamSmoother outputGain = outputGainSmoother;
  // The guard offset alternates in sign from frame to frame: the saturation stage adds frame f's, and the
  // output stage, which takes the frames in the same order, takes the same value off again.
  double guard = guardOffset;
  DoublePair outputGuard = Both(guardOffset);
  bool linesInUse = false;
  // Per lane, 0 while every chain value and output has been finite, NaN after one that was not.
  DoublePair nonFinite{};
  RunBuffers& buffers = runBuffers;
  DoublePair* const saturated = buffers.input[0];
  int32_t runStart = 0;

  // One pipeline iteration. kEveryStage: t is far enough from both ends of the block that every stage
  // has a frame.
  auto iteration = [&]<bool kEveryStage>(int32_t t) VELMO_LAMBDA_ALWAYS_INLINE {
    const int32_t slot = kRunHistory + t - runStart;
    // The settings' address is held in a register, so that the fields are addressed from it instead of
    // from one kept pointer per field.
    const Settings* cfg = &settings;
    VELMO_KEEP_IN_REGISTER(cfg);
    // The output stage of frame i, y the High Cut stage's output.
    auto outputStage = [&](int32_t i, DoublePair y) VELMO_LAMBDA_ALWAYS_INLINE {
      outputGuard = -outputGuard;
      // A non-finite value anywhere in a channel's chain reaches its end in the same frame, and stays
      // non-finite through the output gain.
      if (cfg->processingEnabled.load(kSettingsLoad) == 0) {
        outL[i] = inL[i];
        outR[i] = inR[i];
        nonFinite = nonFinite + (y - y);
      } else {
        // The left output takes the first of the frame's two output-gain steps, the right one the second.
        const double gL = outputGain.Step(cfg->outputGainTarget.load(kSettingsLoad));
        const double gR = outputGain.Step(cfg->outputGainTarget.load(kSettingsLoad));
        const DoublePair o = OutputSample(y, outputGuard, DoublePair{gL, gR});
        outL[i] = o[0];
        outR[i] = o[1];
        // The output gain can also overflow a finite chain value that is already absurdly large.
        nonFinite = nonFinite + (o - o);
      }
    };
    // Each stage takes its frame's input and hands its output on, the last one to the output stage.
    ForEachSectionStageFromLast([&]<typename Stage, int kPosition>() VELMO_LAMBDA_ALWAYS_INLINE {
      constexpr int32_t lag = pipeline::LagOf(kPosition);
      if (!(kEveryStage || (t - lag >= 0 && t - lag < nFrames))) {
        return;
      }
      const DoublePair y = std::get<kPosition>(lanes).ProcessSample(Stage::Family(*this), Stage::Key(*cfg),
                                                                    &buffers.input[kPosition][slot - lag],
                                                                    &buffers.output[kPosition][slot - lag]);
      if constexpr (kPosition + 1 < kSectionStages) {
        buffers.input[kPosition + 1][slot - lag] = y;
      } else {
        outputStage(t - lag, y);
      }
    });
  };
  for (; runStart < nFrames; runStart += kRun) {
    const int32_t end = std::min(runStart + kRun, nFrames);
    if (runStart > 0) {
      CarryOverRun();
    }
    // 1x frames first, each reading the factor; the first frame that reads another one goes the general
    // way below with the value it read. Saturated lane by lane, each call's argument and result in the
    // frame's slot.
    int32_t i = runStart;
    int32_t factor = 0;
    for (; i < end && (factor = settings.oversamplingFactor.load(kSettingsLoad)) == 0; ++i) {
      guard = -guard;
      DoublePair& x = saturated[kRunHistory + i - runStart];
      x[0] = inL[i] + guard;
      x[1] = inR[i] + guard;
      const double sL = Saturate(x[0]);
      x[0] = x[0] + sL;
      const double sR = Saturate(x[1]);
      x[1] = x[1] + sR;
    }
    int32_t t = runStart;
    for (; t < std::min(i, kDepth); ++t) {
      iteration.template operator()<false>(t);
    }
    for (; t < i; ++t) {
      iteration.template operator()<true>(t);
    }
    // The rest of the run: its saturations first, then its iterations.
    if (t < end) {
      SaturateFrames(settings, inL, inR, t, end, factor, &saturated[kRunHistory + t - runStart], guard,
                     linesInUse);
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
  ForEachSectionStage([&]<typename Stage, int kPosition>() {
    std::get<kPosition>(lanes).Release(&buffers.input[kPosition][next], &buffers.output[kPosition][next]);
  });
  // A value that entered a down filter only in a discarded phase shows in its delay line.
  if (linesInUse) {
    nonFinite = nonFinite + upLines.Store(upFilterL, upFilterR);
    nonFinite = nonFinite + downLines.Store(downFilterL, downFilterR);
  }
  // Recovery, as in the plain form: a channel whose chain went non-finite starts the next block from
  // silence. Finite blocks leave everything as it is.
  if (!(nonFinite[0] == 0.0)) {
    ClearChannelAndLines(0);
  }
  if (!(nonFinite[1] == 0.0)) {
    ClearChannelAndLines(1);
  }
  return LatencyTarget(settings);
}

// The plug-in's instance, compiled once in SignalPath.cpp.
extern template int32_t SignalPath::ProcessAudioBlock<SignalPathSettings>(const SignalPathSettings&,
                                                                          const double* const*,
                                                                          double* const*, int32_t, double,
                                                                          int32_t);
