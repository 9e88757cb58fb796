// The chain's stages and the kernels that both forms of the block routine run: the plain form in
// PlainBlockRoutine.h and the fast form in SignalPath.h. The order of the six section stages is written
// once, in SectionChain below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "CompilerDevices.h"
#include "SignalPathState.h"

// ---- Kernels ------------------------------------------------------------------------------------------
// T is double, or a DoublePair when left and right run side by side.

// The saturation stage's output: its input plus S of it (the stage has gain 1).
inline double Saturated(double u) {
  return u + Saturate(u);
}

// Zero stuffing halves the level of the 2x path; the up filter's output is doubled to restore it.
template <typename T> T RestoreStuffedLevel(T upFiltered) {
  return 2.0 * upFiltered;
}

// The output stage of one channel: the guard offset taken off, then the smoothed gain.
template <typename T> T OutputSample(T chainOutput, T guard, T gain) {
  return (chainOutput - guard) * gain;
}

// ---- The six section stages ---------------------------------------------------------------------------
// Each stage names the setting that selects its member and the family it runs. A stage runs the left and
// then the right section of the selected member; a stage chosen by a step passes the pair on at step 0.

struct LowCutStage {
  using Section = LowCutSection;
  static constexpr int kMembers = kLowCutMembers;
  static constexpr bool kStepZeroPasses = true;
  template <typename Settings> static int32_t Key(const Settings& s) {
    return s.lowCutStep.load(kSettingsLoad);
  }
  static auto& Family(SignalPathState& state) { return state.lowCutSections; }
};

struct LowBoostStage {
  using Section = LowBoostSection;
  static constexpr int kMembers = kLowBoostMembers;
  static constexpr bool kStepZeroPasses = false;
  template <typename Settings> static int32_t Key(const Settings& s) {
    return s.lowFrequencyIndex.load(kSettingsLoad);
  }
  static auto& Family(SignalPathState& state) { return state.lowBoostSections; }
};

struct MidBoostStage {
  using Section = MidBoostSection;
  static constexpr int kMembers = kMidBoostMembers;
  static constexpr bool kStepZeroPasses = false;
  template <typename Settings> static int32_t Key(const Settings& s) {
    return s.midBoostFrequencyIndex.load(kSettingsLoad);
  }
  static auto& Family(SignalPathState& state) { return state.midBoostSections; }
};

struct MidCutStage {
  using Section = MidCutSection;
  static constexpr int kMembers = kMidCutMembers;
  static constexpr bool kStepZeroPasses = false;
  template <typename Settings> static int32_t Key(const Settings& s) {
    return s.midCutFrequencyIndex.load(kSettingsLoad);
  }
  static auto& Family(SignalPathState& state) { return state.midCutSections; }
};

struct HighBoostStage {
  using Section = HighBoostSection;
  static constexpr int kMembers = kHighBoostMembers;
  static constexpr bool kStepZeroPasses = true;
  template <typename Settings> static int32_t Key(const Settings& s) {
    return s.highBoostStep.load(kSettingsLoad);
  }
  static auto& Family(SignalPathState& state) { return state.highBoostSections; }
};

struct HighCutStage {
  using Section = HighCutSection;
  static constexpr int kMembers = kHighCutMembers;
  static constexpr bool kStepZeroPasses = true;
  template <typename Settings> static int32_t Key(const Settings& s) {
    return s.highCutStep.load(kSettingsLoad);
  }
  static auto& Family(SignalPathState& state) { return state.highCutSections; }
};

template <typename... Stages> struct StageList { static constexpr int kCount = sizeof...(Stages); };

// The chain order.
using SectionChain =
    StageList<LowCutStage, LowBoostStage, MidBoostStage, MidCutStage, HighBoostStage, HighCutStage>;
inline constexpr int kSectionStages = SectionChain::kCount;

template <typename F, typename... Stages, std::size_t... Positions>
VELMO_ALWAYS_INLINE void ForEachStageAt(F& f, StageList<Stages...>, std::index_sequence<Positions...>) {
  (f.template operator()<Stages, static_cast<int>(Positions)>(), ...);
}

// f.template operator()<Stage, kPosition>() for every section stage in chain order, kPosition 0 to 5.
template <typename F> VELMO_ALWAYS_INLINE void ForEachSectionStage(F&& f) {
  ForEachStageAt(f, SectionChain{}, std::make_index_sequence<kSectionStages>{});
}

template <typename F, typename... Stages, std::size_t... Positions>
VELMO_ALWAYS_INLINE void ForEachStageFromLastAt(F& f, StageList<Stages...>,
                                                std::index_sequence<Positions...>) {
  constexpr int kLast = sizeof...(Stages) - 1;
  (f.template operator()<std::tuple_element_t<kLast - Positions, std::tuple<Stages...>>,
                         kLast - static_cast<int>(Positions)>(),
   ...);
}

// The same, from the last stage back to the first.
template <typename F> VELMO_ALWAYS_INLINE void ForEachSectionStageFromLast(F&& f) {
  ForEachStageFromLastAt(f, SectionChain{}, std::make_index_sequence<kSectionStages>{});
}
