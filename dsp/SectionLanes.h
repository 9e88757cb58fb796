// The left and right sections of one family's selected member, run together in the two SIMD lanes.
#pragma once

#include <array>
#include <cstdint>

#include "FilterSection.h"
#include "StereoLanes.h"

// The pair's coefficients and past values live in the lanes (left in lane 0) while its member stays
// selected, and go back to the two channel records when another member is selected or the block ends;
// each lane runs the scalar recurrence.
// kStepZeroPasses: the family is chosen by a step whose member is step - 1, and step 0 passes the frame on;
// otherwise by a position, the member's index.
template <typename Section, int Members, bool kStepZeroPasses> class SectionLanes {
public:
  using Family = std::array<std::array<Section, 2>, Members>;

  // One frame through the member that `key`, the setting's value, selects.
  [[gnu::always_inline]] DoublePair ProcessSample(Family& family, int32_t key, DoublePair in) {
    if (__builtin_expect(key != currentKey, 0)) {
      Select(family, key);
    }
    if constexpr (kStepZeroPasses) {
      if (key == 0) {
        return in;
      }
    }
    DoublePair out;
    if constexpr (Section::kSecondOrder) {
      out = SecondOrderStep(in, b0, b1, b2, a0, a1, a2, x1, x2, y1, y2);
    } else {
      out = FirstOrderStep(in, b0, b1, a0, a1, x1, y1);
    }
    if constexpr (Section::kHasMakeupGain) {
      return kMakeupGainPair * out;
    } else {
      return out;
    }
  }

  // Hands the past values back to the channel records.
  void Release() {
    if (current != nullptr) {
      Unload();
    }
    current = nullptr;
    currentKey = -1;
  }

private:
  static constexpr DoublePair kMakeupGainPair = {kSectionMakeupGain, kSectionMakeupGain};

  // Inline, so that no call in the frame loop forces the lanes out of registers; it runs only when the
  // selection changes.
  [[gnu::always_inline]] void Select(Family& family, int32_t key) {
    if (current != nullptr) {
      Unload();
    }
    currentKey = key;
    current = kStepZeroPasses ? (key == 0 ? nullptr : &family[key - 1]) : &family[key];
    if (current != nullptr) {
      const SectionState& l = (*current)[0];
      const SectionState& r = (*current)[1];
      b0 = DoublePair{l.b0, r.b0};
      b1 = DoublePair{l.b1, r.b1};
      b2 = DoublePair{l.b2, r.b2};
      a0 = DoublePair{l.a0, r.a0};
      a1 = DoublePair{l.a1, r.a1};
      a2 = DoublePair{l.a2, r.a2};
      x1 = DoublePair{l.x1, r.x1};
      x2 = DoublePair{l.x2, r.x2};
      y1 = DoublePair{l.y1, r.y1};
      y2 = DoublePair{l.y2, r.y2};
    }
  }

  // The coefficients cannot have changed within the block: only the past values go back; x and y hold
  // the newest input and output, as x1 and y1 do.
  void Unload() {
    for (int c = 0; c < 2; ++c) {
      SectionState& s = (*current)[c];
      s.x = s.x1 = x1[c];
      s.x2 = x2[c];
      s.y = s.y1 = y1[c];
      s.y2 = y2[c];
    }
  }

  std::array<Section, 2>* current = nullptr;
  int32_t currentKey = -1;
  DoublePair b0{}, b1{}, b2{}, a0{}, a1{}, a2{};
  DoublePair x1{}, x2{}, y1{}, y2{};
};
