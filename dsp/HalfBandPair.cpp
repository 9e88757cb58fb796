#include "HalfBandPair.h"

void HalfBandPair::Load(const HalfBandFilter& left, const HalfBandFilter& right) {
  newest = kHalfBandLength - 1;
  unsafeCalls = 0;
  for (int k = 0; k < kHalfBandLength; ++k) {
    line[newest - k] = DoublePair{left.delayLine[k], right.delayLine[k]};
    if (!PairSumsStayFinite(line[newest - k])) {
      unsafeCalls = kHalfBandLength;
    }
  }
  offset = DoublePair{left.offset, right.offset};
  // The shortcut in Output relies on a non-zero offset, which the filters always have.
  if (!BothLanes(offset != Both(0.0))) {
    unsafeCalls = 1 << 30;
  }
}

DoublePair HalfBandPair::Store(HalfBandFilter& left, HalfBandFilter& right) const {
  DoublePair residue{};
  for (int k = 0; k < kHalfBandLength; ++k) {
    const DoublePair v = Slot(k);
    left.delayLine[k] = v[0];
    right.delayLine[k] = v[1];
    residue = residue + (v - v);
  }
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
