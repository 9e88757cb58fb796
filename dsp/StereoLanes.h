// Left and right side by side in a DoublePair, left in lane 0.
#pragma once

#include "CompilerDevices.h"

// Every operator acts on each lane as the scalar operator acts on a double (one IEEE operation per lane,
// no contraction), so a lane computes bit for bit the scalar sequence written in the code.

inline DoublePair Both(double v) {
  return DoublePair{v, v};
}

// True when both lanes of a comparison result hold.
inline bool BothLanes(MaskPair m) {
  return (m[0] & m[1]) != 0;
}
