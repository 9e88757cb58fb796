// The left and right half-band filters of one position of the 2x path, run together in SIMD lanes.
#pragma once

#include "HalfBandFilter.h"
#include "StereoLanes.h"

// A block's working copy of two filters: their delay lines side by side in one time-ordered line that the
// calls append to, so no slot moves per call; loaded from the filters at the block's first phase, written
// back at its end. Each lane computes bit for bit what HalfBandFilter::ProcessSample computes.
class HalfBandPair {
public:
  void Load(const HalfBandFilter& left, const HalfBandFilter& right);

  // Writes the delay lines and offsets back. Returns, per lane, 0 if that filter's delay line is all
  // finite and NaN otherwise.
  DoublePair Store(HalfBandFilter& left, HalfBandFilter& right) const;

  // One call of both filters up to its sum: the offset negated, input plus offset stored.
  void Push(DoublePair in) {
    offset = -offset;
    if (newest == kCapacity - 1) {
      Compact();
    }
    ++newest;
    line[newest] = in + offset;
    if (unsafeCalls > 0) {
      --unsafeCalls;
    }
    if (!PairSumsStayFinite(line[newest])) {
      unsafeCalls = kHalfBandLength; // this value stays in the window for this call and the next 128
    }
  }

  // The output of the last pushed call.
  DoublePair Output() const {
    if (unsafeCalls > 0) {
      return HalfBandOrderedSum<DoublePair>([this](int k) { return Slot(k); }) - offset;
    }
    // Every pair sum in the window is finite, so each zero tap would add a zero of one sign or the other:
    // that changes nothing once a non-zero term has been added, and the sign of a zero sum is lost when
    // the non-zero offset comes off. So only the 32 odd taps and the centre tap are summed, in order.
    DoublePair s = kHalfBandTaps[1] * (Slot(1) + Slot(kHalfBandLength - 2));
    for (int j = 3; j < kHalfBandCentre; j += 2) {
      s = s + kHalfBandTaps[j] * (Slot(j) + Slot(kHalfBandLength - 1 - j));
    }
    s = s + kHalfBandTaps[kHalfBandCentre] * Slot(kHalfBandCentre);
    return s - offset;
  }

private:
  static constexpr int kCapacity = 512;

  // Slot k of the filters' delay lines: the pair stored k calls ago.
  DoublePair Slot(int k) const { return line[newest - k]; }

  // Below 2^1022 in magnitude, the sum of any two stored values is finite.
  static bool PairSumsStayFinite(DoublePair v) {
    return BothLanes((v <= Both(0x1p1022)) & (v >= Both(-0x1p1022)));
  }

  void Compact();

  // line[newest] is slot 0, line[newest - k] slot k; older entries are no longer read.
  alignas(16) DoublePair line[kCapacity];
  int newest = kHalfBandLength - 1;
  DoublePair offset{};
  // Calls for which the window may still hold a value whose pair sums could be non-finite; while it is
  // not 0, every output takes the full sum with all 64 pairs.
  int unsafeCalls = 0;
};
