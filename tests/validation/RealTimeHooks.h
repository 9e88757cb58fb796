// Counts what the calling thread allocates and which locks it takes between BeginCounting and
// EndCounting. This executable defines malloc and its relatives and the pthread lock functions, so the
// module's calls (and the C++ library's, for operator new) resolve here. Under AddressSanitizer and
// ThreadSanitizer, which own the allocator, the sanitizer's allocator hooks count instead and locks are
// not counted.
#pragma once

#include <cstdint>

namespace validation {

struct RealTimeCounts {
  int64_t allocations = 0;
  int64_t locks = 0;
};

void BeginCounting();
RealTimeCounts EndCounting();

// Whether lock calls are seen in this build.
bool LocksCounted();
// Allocations minus releases so far, on every thread.
int64_t LiveAllocations();

} // namespace validation
