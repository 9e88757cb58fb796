/*
 * Counts references for each object and live objects across the module; the release that brings an
 * object's count to zero deletes it.
 */
#include "CACFUnknown.h"

std::atomic<int32_t> CACFUnknown::sActiveObjects{0};

CACFUnknown::CACFUnknown() {
  sActiveObjects.fetch_add(1, std::memory_order_relaxed);
}

CACFUnknown::~CACFUnknown() {
  sActiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t CACFUnknown::InternalAddRef() {
  return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CACFUnknown::InternalRelease() {
  // fetch_sub returns the count before the decrement, so subtracting one gives what remains;
  // acq_rel orders earlier writes before the delete.
  const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0)
    delete this;
  return left;
}

int32_t CACFUnknown::GetActiveObjectCount() {
  return sActiveObjects.load(std::memory_order_relaxed);
}
