// A TrueType font as the drawing layer uses it: the file's bytes and stb_truetype's view of them.
#pragma once

#include <stb/stb_truetype.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace iplug::igraphics {

struct IFontData {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  float ascent = 0.0f;  // in font units
  float descent = 0.0f; // negative, in font units

  // A copy of the font file; null when the bytes are no TrueType font.
  static std::shared_ptr<const IFontData> Create(const unsigned char* data, uint32_t size);
};

} // namespace iplug::igraphics
