// Left and right in the two lanes of one SIMD register (SSE2 on baseline x86-64), left in lane 0.
#pragma once

#include <cstdint>

// Every operator acts on each lane as the scalar operator acts on a double (one IEEE operation per lane,
// no contraction), so a lane computes bit for bit the scalar sequence written in the code.
using DoublePair = double __attribute__((vector_size(16)));
using MaskPair = int64_t __attribute__((vector_size(16)));

inline DoublePair Both(double v) {
  return DoublePair{v, v};
}

// True when both lanes of a comparison result hold.
inline bool BothLanes(MaskPair m) {
  return (m[0] & m[1]) != 0;
}

// True when neither lane is NaN or an infinity.
inline bool BothFinite(DoublePair v) {
  const DoublePair zero = v - v; // 0 for a finite lane, NaN otherwise
  return BothLanes(zero == Both(0.0));
}
