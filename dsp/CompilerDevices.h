// Every compiler-specific device of the signal path, each with a plain standard C++ form. None of them
// changes a bit of the output: the vector type computes each lane as the scalar code does (one IEEE
// operation per lane, no contraction), and the rest only steer inlining, unrolling, alignment and which
// values the optimiser may keep in registers. Building with VELMO_PORTABLE_DSP, or with a compiler that
// is neither GCC nor Clang, selects the standard forms; the golden renders pass either way.
#pragma once

#include <cstdint>
#include <cstring>

#if !defined(VELMO_PORTABLE_DSP) && (defined(__GNUC__) || defined(__clang__))
#define VELMO_DSP_GNU 1
#else
#define VELMO_DSP_GNU 0
#endif

#if VELMO_DSP_GNU

// Speed only: inlining and layout.
#define VELMO_ALWAYS_INLINE [[gnu::always_inline]] inline
#define VELMO_LAMBDA_ALWAYS_INLINE __attribute__((always_inline))
#define VELMO_NOINLINE [[gnu::noinline]]
#define VELMO_ALIGN_FUNCTION(bytes) [[gnu::aligned(bytes)]]
#define VELMO_PRAGMA(text) _Pragma(#text)
// Speed only: a condition that seldom holds (GCC lays this out better than [[unlikely]]).
#define VELMO_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)
#define VELMO_UNROLL(count) VELMO_PRAGMA(GCC unroll count)
// Speed only: the value passes through an empty asm, so the optimiser must hold it in a register
// (KEEP_IN_REGISTER) or cannot see what it is afterwards (FORGET_VALUE).
#define VELMO_KEEP_IN_REGISTER(value) asm("" : "+r"(value))
#define VELMO_FORGET_VALUE(value) asm volatile("" : "+g"(value))

// Left and right in the two lanes of one SIMD register (SSE2 on baseline x86-64), left in lane 0.
using DoublePair = double __attribute__((vector_size(16)));
// A lane-wise comparison result: all bits set where it holds.
using MaskPair = int64_t __attribute__((vector_size(16)));

// (a[0], b[0]) and (a[1], b[1]).
VELMO_ALWAYS_INLINE DoublePair FirstLanes(DoublePair a, DoublePair b) {
  return __builtin_shufflevector(a, b, 0, 2);
}
VELMO_ALWAYS_INLINE DoublePair SecondLanes(DoublePair a, DoublePair b) {
  return __builtin_shufflevector(a, b, 1, 3);
}

#else

#define VELMO_ALWAYS_INLINE inline
#define VELMO_LAMBDA_ALWAYS_INLINE
#define VELMO_NOINLINE
#define VELMO_ALIGN_FUNCTION(bytes)
#define VELMO_UNLIKELY(condition) static_cast<bool>(condition)
#define VELMO_UNROLL(count)
#define VELMO_KEEP_IN_REGISTER(value) static_cast<void>(value)
#define VELMO_FORGET_VALUE(value) static_cast<void>(value)

struct MaskPair {
  int64_t lane[2];
  int64_t operator[](int i) const { return lane[i]; }
  friend MaskPair operator&(MaskPair a, MaskPair b) {
    return {{a.lane[0] & b.lane[0], a.lane[1] & b.lane[1]}};
  }
};

struct DoublePair {
  double lane[2];
  double& operator[](int i) { return lane[i]; }
  double operator[](int i) const { return lane[i]; }

  friend DoublePair operator+(DoublePair a, DoublePair b) {
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}};
  }
  friend DoublePair operator-(DoublePair a, DoublePair b) {
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}};
  }
  friend DoublePair operator*(DoublePair a, DoublePair b) {
    return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}};
  }
  friend DoublePair operator/(DoublePair a, DoublePair b) {
    return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}};
  }
  friend DoublePair operator*(double a, DoublePair b) { return {{a * b.lane[0], a * b.lane[1]}}; }
  friend DoublePair operator-(DoublePair a) { return {{-a.lane[0], -a.lane[1]}}; }

  friend MaskPair operator==(DoublePair a, DoublePair b) {
    return Mask(a.lane[0] == b.lane[0], a.lane[1] == b.lane[1]);
  }
  friend MaskPair operator!=(DoublePair a, DoublePair b) {
    return Mask(a.lane[0] != b.lane[0], a.lane[1] != b.lane[1]);
  }
  friend MaskPair operator<=(DoublePair a, DoublePair b) {
    return Mask(a.lane[0] <= b.lane[0], a.lane[1] <= b.lane[1]);
  }
  friend MaskPair operator>=(DoublePair a, DoublePair b) {
    return Mask(a.lane[0] >= b.lane[0], a.lane[1] >= b.lane[1]);
  }

private:
  static MaskPair Mask(bool l, bool r) { return {{l ? int64_t{-1} : 0, r ? int64_t{-1} : 0}}; }
};

inline DoublePair FirstLanes(DoublePair a, DoublePair b) {
  return {{a[0], b[0]}};
}
inline DoublePair SecondLanes(DoublePair a, DoublePair b) {
  return {{a[1], b[1]}};
}

#endif

// Two lanes into two consecutive doubles.
VELMO_ALWAYS_INLINE void StoreLanes(double* to, DoublePair v) {
  std::memcpy(to, &v, sizeof v);
}
