// The left and right sections of one family's selected member, run together in the two SIMD lanes.
#pragma once

#include <array>
#include <cstdint>

#include "FilterSection.h"
#include "StereoLanes.h"

// Each lane runs the scalar recurrence. The pair's coefficients and newest output live in the lanes while
// its member stays selected; its other past values live in the caller's frame buffers: `in` points at the
// frame's input, with the inputs of the two frames before it at in[-1] and in[-2], and `out` at the slot
// for the frame's output before any makeup gain, with the two outputs before it at out[-1] and out[-2].
// The past values go back to the two channel records when another member is selected or the block ends.
// kStepZeroPasses: the family is chosen by a step whose member is step - 1, and step 0 passes the frame on;
// otherwise by a position, the member's index.
template <typename Section, int Members, bool kStepZeroPasses> class SectionLanes {
public:
  using Family = std::array<std::array<Section, 2>, Members>;

  // One frame through the member that `key`, the setting's value, selects; stores the section output at
  // out[0] and returns it with the family's makeup gain.
  VELMO_ALWAYS_INLINE DoublePair ProcessSample(Family& family, int32_t key, DoublePair* in, DoublePair* out) {
    if (VELMO_UNLIKELY(key != currentKey)) {
      Select(family, key, in, out);
    }
    if constexpr (kStepZeroPasses) {
      if (key == 0) {
        return in[0];
      }
    }
    // The older past values are read from the buffers; the moved-along copies the steps leave are not
    // needed, since the next frame's are one slot further on. Only y1 is carried in the lanes.
    DoublePair x1 = in[-1];
    DoublePair y;
    if constexpr (Section::kSecondOrder) {
      DoublePair x2 = in[-2];
      DoublePair y2 = out[-2];
      y = SecondOrderStep(in[0], b0, b1, b2, a0, a1, a2, x1, x2, y1, y2);
    } else {
      y = FirstOrderStep(in[0], b0, b1, a0, a1, x1, y1);
    }
    out[0] = y;
    if constexpr (Section::kHasMakeupGain) {
      return kMakeupGainPair * y;
    } else {
      return y;
    }
  }

  // Hands the past values back to the channel records; in and out point at the slots of the frame after
  // the last one processed.
  void Release(const DoublePair* in, const DoublePair* out) {
    if (current != nullptr) {
      Unload(in, out);
    }
    current = nullptr;
    currentKey = -1;
  }

private:
  static constexpr DoublePair kMakeupGainPair = {kSectionMakeupGain, kSectionMakeupGain};

  // Inline, so that the frame loop makes no call; it runs only when the selection changes. The slots
  // before the frame take the new member's past values; the frames they held have been processed.
  VELMO_ALWAYS_INLINE void Select(Family& family, int32_t key, DoublePair* in, DoublePair* out) {
    if (current != nullptr) {
      Unload(in, out);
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
      in[-1] = DoublePair{l.x1, r.x1};
      y1 = DoublePair{l.y1, r.y1};
      out[-1] = y1;
      if constexpr (Section::kSecondOrder) {
        in[-2] = DoublePair{l.x2, r.x2};
        out[-2] = DoublePair{l.y2, r.y2};
      }
    }
  }

  // The coefficients cannot have changed within the block: only the past values go back; x and y hold
  // the newest input and output, as x1 and y1 do. A first-order section has no x2 or y2 to give back.
  void Unload(const DoublePair* in, const DoublePair* out) {
    for (int c = 0; c < 2; ++c) {
      SectionState& s = (*current)[c];
      s.x = s.x1 = in[-1][c];
      s.y = s.y1 = y1[c];
      if constexpr (Section::kSecondOrder) {
        s.x2 = in[-2][c];
        s.y2 = out[-2][c];
      }
    }
  }

  std::array<Section, 2>* current = nullptr;
  int32_t currentKey = -1;
  DoublePair b0{}, b1{}, b2{}, a0{}, a1{}, a2{};
  // The newest output, also at out[-1]: carried here, so that the recurrence does not wait on memory.
  DoublePair y1{};
};
