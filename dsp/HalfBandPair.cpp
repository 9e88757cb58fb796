#include "HalfBandPair.h"

namespace {

constexpr int kOddTaps = kHalfBandCentre / 2;

} // namespace

alignas(16) const DoublePair kHalfBandOddTaps[kOddTaps] = {
#define VELMO_TAP(j)                                                                                         \
  DoublePair {                                                                                               \
    kHalfBandTaps[j], kHalfBandTaps[j]                                                                       \
  }
    VELMO_TAP(1),  VELMO_TAP(3),  VELMO_TAP(5),  VELMO_TAP(7),  VELMO_TAP(9),  VELMO_TAP(11), VELMO_TAP(13),
    VELMO_TAP(15), VELMO_TAP(17), VELMO_TAP(19), VELMO_TAP(21), VELMO_TAP(23), VELMO_TAP(25), VELMO_TAP(27),
    VELMO_TAP(29), VELMO_TAP(31), VELMO_TAP(33), VELMO_TAP(35), VELMO_TAP(37), VELMO_TAP(39), VELMO_TAP(41),
    VELMO_TAP(43), VELMO_TAP(45), VELMO_TAP(47), VELMO_TAP(49), VELMO_TAP(51), VELMO_TAP(53), VELMO_TAP(55),
    VELMO_TAP(57), VELMO_TAP(59), VELMO_TAP(61), VELMO_TAP(63),
#undef VELMO_TAP
};

void HalfBandPair::Load(const HalfBandFilter& left, const HalfBandFilter& right, bool zeroStuffed) {
  newest = kHalfBandLength - 1;
  unsafeCalls = 0;
  for (int k = 0; k < kHalfBandLength; ++k) {
    line[newest - k] = DoublePair{left.delayLine[k], right.delayLine[k]};
    if (!PairSumsStayFinite(line[newest - k])) {
      unsafeCalls = kHalfBandLength;
    }
  }
  offset = DoublePair{left.offset, right.offset};
  // The shortcuts in Output rely on a non-zero offset, which the filters always have.
  if (!BothLanes(offset != Both(0.0))) {
    unsafeCalls = 1 << 30;
  }
  // Slot 0 has parity 0 and slot k parity k % 2: per parity, how many of the youngest slots in a row hold
  // the youngest one's value.
  parity = 0;
  for (int p = 0; p < 2; ++p) {
    repeated[p] = Slot(p);
    repeats[p] = 0;
    for (int k = p; zeroStuffed && k < kHalfBandLength && BothLanes(Slot(k) == repeated[p]); k += 2) {
      ++repeats[p];
    }
  }
}

DoublePair HalfBandPair::Store(HalfBandFilter& left, HalfBandFilter& right) const {
  DoublePair residue{};
  // Two slots at a time: their left lanes make one pair of the left line, their right lanes one of the right.
  int k = 0;
  for (; k + 1 < kHalfBandLength; k += 2) {
    const DoublePair a = Slot(k);
    const DoublePair b = Slot(k + 1);
    StoreLanes(&left.delayLine[k], FirstLanes(a, b));
    StoreLanes(&right.delayLine[k], SecondLanes(a, b));
    residue = residue + (a - a) + (b - b);
  }
  const DoublePair v = Slot(k);
  left.delayLine[k] = v[0];
  right.delayLine[k] = v[1];
  residue = residue + (v - v);
  left.offset = offset[0];
  right.offset = offset[1];
  return residue;
}

void HalfBandPair::Compact() {
  // Slots 0 .. 127 move to the front: slot 128 drops out with the next call anyway.
  for (int k = kHalfBandLength - 2; k >= 0; --k) {
    line[kHalfBandLength - 2 - k] = Slot(k);
  }
  newest = kHalfBandLength - 2;
}
