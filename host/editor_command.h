// velmo-host editor: opens an instance's editor in a real X11 window, or renders it off-screen to
// a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

int RunEditor(const std::vector<std::string>& args);

// Writes premultiplied native-endian ARGB pixels as an 8-bit RGBA PNG; false with a message.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int strideBytes,
              std::string& error);

} // namespace host
