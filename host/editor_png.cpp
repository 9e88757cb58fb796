// PNG output of the editor's screenshots, through stb_image_write.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "editor_command.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace host {

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int strideBytes,
              std::string& error) {
  // A null buffer or an empty size is refused before any file is touched.
  if (!pixels || width <= 0 || height <= 0) {
    error = "no image to write";
    return false;
  }
  std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(pixels) +
                                                        size_t(y) * size_t(strideBytes));
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      // Each pixel holds alpha in its top byte, then red, green and blue; the output bytes are in
      // the order R, G, B, A.
      const uint32_t a = p >> 24;
      // Premultiplied to straight alpha.
      auto channel = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2u) / a); };
      unsigned char* out = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      out[0] = static_cast<unsigned char>(channel((p >> 16) & 255u));
      out[1] = static_cast<unsigned char>(channel((p >> 8) & 255u));
      out[2] = static_cast<unsigned char>(channel(p & 255u));
      out[3] = static_cast<unsigned char>(a);
    }
  }
  // Encoded whole first, then written under a temporary name, so that a failed write is said and
  // leaves what was there.
  std::vector<char> png;
  // stb calls this sink with each piece of the encoded file; it appends the piece to the vector
  // passed as the context.
  const auto append = [](void* context, void* data, int size) {
    auto& bytes = *static_cast<std::vector<char>*>(context);
    bytes.insert(bytes.end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) {
    error = "cannot encode the screenshot for " + path;
    return false;
  }
  // Commit runs only when all the bytes were written.
  PendingFile pending(path);
  return WriteWholeFile(pending, png, error) && pending.Commit(error);
}

} // namespace host
