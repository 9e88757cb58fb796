// The reference count behind every object the module hands the host.
#pragma once

#include <atomic>
#include <cstdint>

// A new object holds one reference, its creator's. The release of the last reference deletes the
// object through this class's virtual destructor, so the whole most-derived object goes.
class CACFUnknown {
public:
  CACFUnknown();
  CACFUnknown(const CACFUnknown&) = delete;
  CACFUnknown& operator=(const CACFUnknown&) = delete;
  virtual ~CACFUnknown();

  uint32_t InternalAddRef();
  // Deletes the object when the count reaches 0; returns the count left.
  uint32_t InternalRelease();

  // Objects of the module that are alive now, for the module's unload check.
  static int32_t GetActiveObjectCount();

private:
  std::atomic<uint32_t> mRefCount{1};
  static std::atomic<int32_t> sActiveObjects;
};
