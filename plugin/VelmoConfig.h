// The plug-in's compiled-in configuration: names, identifiers, channel configurations, editor size.
#pragma once

#include <cstdint>

namespace velmo_config {

// A four-character identifier, first character in the top byte ('VEM1' is 0x56454D31).
constexpr int32_t FourCC(const char (&s)[5]) {
  return int32_t((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                 (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

} // namespace velmo_config

constexpr const char* kPluginName = "Velmo";
constexpr const char* kProductName = "Velmo";
constexpr const char* kMakerName = "BrightmereAudio";
constexpr int32_t kPluginVersion = 0x00050000;
constexpr int32_t kUniqueId = velmo_config::FourCC("VEM1");
constexpr int32_t kMakerId = velmo_config::FourCC("Qarn");
constexpr const char* kChannelIO = "1-1 2-2";
constexpr int32_t kNumPresets = 1;
constexpr int32_t kPluginLatency = 0;

constexpr int32_t kEditorWidth = 789;
constexpr int32_t kEditorHeight = 217;
// Half and double the designed size, the halves truncated to whole pixels.
constexpr int32_t kEditorMinWidth = 394;
constexpr int32_t kEditorMaxWidth = 1578;
constexpr int32_t kEditorMinHeight = 108;
constexpr int32_t kEditorMaxHeight = 434;
constexpr int32_t kEditorFps = 60;
