// The instance's saved state as a host stores it: 116 bytes, little-endian, the editor's width, height
// and scale, then the 13 parameter values in their own units, index order. Parameter i is published
// under the host identifier i + 1 (index 0 is never published).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace validation {

constexpr size_t kChunkBytes = 116;
constexpr size_t kChunkValuesOffset = 12;
constexpr int kChunkParameters = 13;

struct ParameterRange {
  const char* name;
  double min;
  double max;
  bool stepped;
};

inline constexpr std::array<ParameterRange, kChunkParameters> kChunkRanges = {{
    {"(unused)", 0, 1, false}, // never defined: the framework's blank object, clipped to 0..1
    {"Low Boost", 0, 15, false},
    {"Mid Boost", 0, 15, false},
    {"Mid Cut", 0, 15, false},
    {"Output", -15, 15, false},
    {"High Boost", 0, 8, true},
    {"High Cut", 0, 2, true},
    {"Low Cut", 0, 5, true},
    {"Low Frequency", 0, 3, true},
    {"Mid Boost Frequency", 0, 7, true},
    {"Mid Cut Frequency", 0, 7, true},
    {"Oversampling", 0, 1, true},
    {"Bypass", 0, 1, true},
}};
constexpr int kOversamplingIndex = 11;
constexpr int kBypassIndex = 12;

inline std::string HostID(int index) {
  return std::to_string(index + 1);
}

inline double ChunkValue(const std::vector<char>& chunk, int index) {
  double value = 0.0;
  std::memcpy(&value, chunk.data() + kChunkValuesOffset + 8 * size_t(index), sizeof value);
  return value;
}

inline void PutChunkValue(std::vector<char>& chunk, int index, double value) {
  std::memcpy(chunk.data() + kChunkValuesOffset + 8 * size_t(index), &value, sizeof value);
}

// Whether a saved chunk has the layout's size and every value within its range (stepped ones whole);
// the first fault otherwise.
inline bool ChunkInRange(const std::vector<char>& chunk, std::string& fault) {
  if (chunk.size() != kChunkBytes) {
    fault = "the saved state has " + std::to_string(chunk.size()) + " bytes, not 116";
    return false;
  }
  for (int i = 0; i < kChunkParameters; ++i) {
    const double value = ChunkValue(chunk, i);
    const ParameterRange& range = kChunkRanges[size_t(i)];
    if (!(value >= range.min && value <= range.max) || (range.stepped && value != std::round(value))) {
      fault = std::string("parameter ") + std::to_string(i) + " (" + range.name + ") holds " +
              std::to_string(value);
      return false;
    }
  }
  return true;
}

} // namespace validation
