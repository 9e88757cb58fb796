// Small pieces the checks share: setting a parameter in its own units, noise, figures.
#pragma once

#include <cstdio>
#include <string>

#include "AAX_IEffectParameters.h"
#include "ChunkLayout.h"
#include "Processor.h"
#include "Random.h"

namespace validation {

// Sets parameter index (1 to 12) to value in its own units, as the host's automation would.
inline bool SetValue(AAX_IEffectParameters* effect, int index, double value) {
  const ParameterRange& range = kChunkRanges[size_t(index)];
  const double normalized = (value - range.min) / (range.max - range.min);
  return effect->SetParameterNormalizedValue(HostID(index).c_str(), normalized) == AAX_SUCCESS;
}

inline void FillNoise(Processor& processor, Random& random, int frames, double level) {
  for (int c = 0; c < processor.Channels(); ++c) {
    double* input = processor.Input(c);
    for (int i = 0; i < frames; ++i)
      input[i] = level * random.Noise();
  }
}

inline std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

inline std::string Scientific(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

} // namespace validation
