// The left and right half-band filters of one position of the 2x path, run together in SIMD lanes.
#pragma once

#include "HalfBandFilter.h"
#include "StereoLanes.h"

// The 32 odd taps h[1], h[3], .. h[63], each in both lanes (read from memory, so that every product takes
// its tap as an operand).
extern const DoublePair kHalfBandOddTaps[kHalfBandCentre / 2];

// A block's working copy of two filters: their delay lines side by side in one time-ordered line that the
// calls append to, so no slot moves per call; loaded from the filters at the block's first phase, written
// back at its end. Each lane computes bit for bit what HalfBandFilter::ProcessSample computes.
class HalfBandPair {
public:
  // zeroStuffed: the pair is fed through PushTracked, every other call with 0 (the up filters).
  void Load(const HalfBandFilter& left, const HalfBandFilter& right, bool zeroStuffed);

  // Writes the delay lines and offsets back. Returns, per lane, 0 if that filter's delay line is all
  // finite and NaN otherwise.
  DoublePair Store(HalfBandFilter& left, HalfBandFilter& right) const;

  // One call of both filters up to its sum: the offset negated, input plus offset stored.
  VELMO_ALWAYS_INLINE void Push(DoublePair in) {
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

  // Push for the up filters, which also follow the slots that zero stuffing fills: every other call
  // stores 0 plus the offset, the same value while the calls alternate. Only for a pair loaded zeroStuffed.
  VELMO_ALWAYS_INLINE void PushTracked(DoublePair in) {
    Push(in);
    parity ^= 1;
    if (BothLanes(line[newest] == repeated[parity])) {
      ++repeats[parity];
    } else {
      repeated[parity] = line[newest];
      repeats[parity] = 1;
    }
  }

  // The output of the last pushed call.
  VELMO_ALWAYS_INLINE DoublePair Output() {
    if (unsafeCalls > 0) {
      return HalfBandOrderedSum<DoublePair>([this](int k) { return Slot(k); }) - offset;
    }
    // Every pair sum in the window is finite, so each zero tap would add a zero of one sign or the other:
    // that changes nothing once a non-zero term has been added, and the sign of a zero sum is lost when
    // the non-zero offset comes off. So only the 32 odd taps and the centre tap are summed, in order.
    if (repeats[parity ^ 1] >= kHalfBandCentre) {
      // Slots 1, 3, .. 127 all hold one value (the stuffed zeros plus their offset): the odd-tap sum is
      // the same double every time.
      return (OddTapSumOfRepeated(repeated[parity ^ 1]) +
              kHalfBandTaps[kHalfBandCentre] * Slot(kHalfBandCentre)) -
             offset;
    }
    DoublePair s = kHalfBandOddTaps[0] * (Slot(1) + Slot(kHalfBandLength - 2));
    VELMO_UNROLL(32)
    for (int m = 1; m < kHalfBandCentre / 2; ++m) {
      const int j = 2 * m + 1;
      s = s + kHalfBandOddTaps[m] * (Slot(j) + Slot(kHalfBandLength - 1 - j));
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

  // The odd-tap sum, in order, with every odd slot holding v; kept for the last v asked for.
  DoublePair OddTapSumOfRepeated(DoublePair v) {
    if (!BothLanes(v == sumRepeated)) {
      sumRepeated = v;
      oddTapSum = kHalfBandOddTaps[0] * (v + v);
      for (int m = 1; m < kHalfBandCentre / 2; ++m) {
        oddTapSum = oddTapSum + kHalfBandOddTaps[m] * (v + v);
      }
    }
    return oddTapSum;
  }

  void Compact();

  // line[newest] is slot 0, line[newest - k] slot k; older entries are no longer read.
  alignas(16) DoublePair line[kCapacity];
  int newest = kHalfBandLength - 1;
  DoublePair offset{};
  // Calls for which the window may still hold a value whose pair sums could be non-finite; while it is
  // not 0, every output takes the full sum with all 64 pairs.
  int unsafeCalls = 0;
  // Per parity of the call count, the value the latest calls of that parity stored and how many of them
  // in a row stored it; always 0 for a pair not loaded zeroStuffed.
  int parity = 0;
  DoublePair repeated[2]{};
  int repeats[2] = {0, 0};
  DoublePair sumRepeated{};
  DoublePair oddTapSum{};
};
