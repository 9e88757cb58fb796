#include "HalfBandFilter.h"

#include <algorithm>

double HalfBandFilter::ProcessSample(double in) {
  offset = -offset;
  std::copy_backward(delayLine.begin(), delayLine.end() - 1, delayLine.end());
  delayLine[0] = in + offset;
  // Order fixed, it decides the last bit; then the offset comes off.
  return HalfBandOrderedSum<double>([this](int k) { return delayLine[k]; }) - offset;
}
