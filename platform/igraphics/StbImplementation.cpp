// The one translation unit that compiles stb_image (PNG decoding) and stb_truetype (glyphs).
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

// The declarations first, then the implementation once.
#include "IGraphicsFont.h"
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace iplug::igraphics {

std::shared_ptr<const IFontData> IFontData::Create(const unsigned char* data, uint32_t size) {
  if (!data || size < 12)
    return nullptr;
  auto font = std::make_shared<IFontData>();
  font->bytes.assign(data, data + size);
  const int offset = stbtt_GetFontOffsetForIndex(font->bytes.data(), 0);
  if (offset < 0 || uint32_t(offset) >= size || !stbtt_InitFont(&font->info, font->bytes.data(), offset))
    return nullptr;
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &lineGap);
  font->ascent = float(ascent);
  font->descent = float(descent);
  return font;
}

} // namespace iplug::igraphics
