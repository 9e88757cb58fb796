#include "HalfBandFilter.h"

#include <algorithm>

double HalfBandFilter::ProcessSample(double in) {
  offset = -offset;
  std::copy_backward(delayLine.begin(), delayLine.end() - 1, delayLine.end());
  delayLine[0] = in + offset;
  // Order fixed, it decides the last bit: each pair is summed, weighed and added in turn, the zero taps
  // included (a zero tap times an infinity is NaN), then the centre tap, then the offset comes off.
  double s = kHalfBandTaps[0] * (delayLine[0] + delayLine[kHalfBandLength - 1]);
  for (int j = 1; j < kHalfBandCentre; ++j) {
    s = s + kHalfBandTaps[j] * (delayLine[j] + delayLine[kHalfBandLength - 1 - j]);
  }
  s = s + kHalfBandTaps[kHalfBandCentre] * delayLine[kHalfBandCentre];
  return s - offset;
}
