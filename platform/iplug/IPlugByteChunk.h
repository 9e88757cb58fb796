// A growable run of bytes for saved state: values are appended and read back raw, little-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug {

static_assert(std::endian::native == std::endian::little, "saved state is written in native order");

class IByteChunk {
public:
  // Appends size bytes; returns the new length.
  int PutBytes(const void* data, int size) {
    if (size > 0) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      mBytes.insert(mBytes.end(), bytes, bytes + size);
    }
    return Size();
  }

  // Reads size bytes from startPos; returns the position after them, or -1 (nothing read) when the
  // position is negative or fewer bytes remain.
  int GetBytes(void* data, int size, int startPos) const {
    if (startPos < 0 || size < 0 || int64_t(startPos) + int64_t(size) > int64_t(Size()))
      return -1;
    if (size > 0)
      std::memcpy(data, mBytes.data() + startPos, size_t(size));
    return startPos + size;
  }

  template <typename T> int Put(const T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, int(sizeof(T)));
  }

  template <typename T> int Get(T* value, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, int(sizeof(T)), startPos);
  }

  int Size() const { return int(mBytes.size()); }
  void Resize(int size) { mBytes.resize(size_t(size > 0 ? size : 0)); }
  void Clear() { mBytes.clear(); }
  uint8_t* GetData() { return mBytes.data(); }
  const uint8_t* GetData() const { return mBytes.data(); }
  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
