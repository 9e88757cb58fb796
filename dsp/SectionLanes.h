// The left and right sections of one family's selected member, run together in the two SIMD lanes.
#pragma once

#include <array>
#include <type_traits>

#include "FilterSection.h"
#include "StereoLanes.h"

// The pair's record lives in the lanes while its member stays selected and goes back to the two channel
// records when another member is selected or the block ends; each lane runs the scalar recurrence.
template <typename Section> class SectionLanes {
public:
  using Pair = std::array<Section, 2>;
  using Kind = std::conditional_t<std::is_base_of_v<SecondOrderSection, Section>,
                                  BasicSecondOrderSection<DoublePair>, BasicFirstOrderSection<DoublePair>>;

  // Runs the sections of `selected` (nullptr: the stage passes its input on) on one frame.
  DoublePair ProcessSample(Pair* selected, DoublePair in) {
    if (selected != current) {
      Select(selected);
    }
    if (current == nullptr) {
      return in;
    }
    const DoublePair out = lanes.Recur(in);
    if constexpr (Section::kHasMakeupGain) {
      return Both(kSectionMakeupGain) * out;
    } else {
      return out;
    }
  }

  // Hands the record back to the channel sections; the next frame loads whichever member it selects.
  void Release() { Select(nullptr); }

private:
  static constexpr double SectionState::*kFields[] = {
      &SectionState::x,  &SectionState::y,  &SectionState::x1, &SectionState::x2, &SectionState::x3,
      &SectionState::y1, &SectionState::y2, &SectionState::y3, &SectionState::a0, &SectionState::a1,
      &SectionState::a2, &SectionState::b0, &SectionState::b1, &SectionState::b2};
  static constexpr DoublePair BasicSectionState<DoublePair>::*kLaneFields[] = {
      &Kind::x,  &Kind::y,  &Kind::x1, &Kind::x2, &Kind::x3, &Kind::y1, &Kind::y2,
      &Kind::y3, &Kind::a0, &Kind::a1, &Kind::a2, &Kind::b0, &Kind::b1, &Kind::b2};

  void Select(Pair* selected) {
    if (current != nullptr) {
      for (int f = 0; f < 14; ++f) {
        (*current)[0].*kFields[f] = (lanes.*kLaneFields[f])[0];
        (*current)[1].*kFields[f] = (lanes.*kLaneFields[f])[1];
      }
    }
    current = selected;
    if (current != nullptr) {
      for (int f = 0; f < 14; ++f) {
        lanes.*kLaneFields[f] = DoublePair{(*current)[0].*kFields[f], (*current)[1].*kFields[f]};
      }
    }
  }

  Pair* current = nullptr;
  Kind lanes;
};
