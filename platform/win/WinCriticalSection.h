// Critical sections: the process-local, re-entrant lock of the operating system.
#pragma once

#include <mutex>
#include <new>

// Storage for one lock; initialise it before use and delete it after the last use.
struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

namespace win_detail {
inline std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}
} // namespace win_detail

inline void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  new (section->storage) std::recursive_mutex();
}

inline void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  win_detail::MutexOf(section).~recursive_mutex();
}

// The same thread may enter again; it must leave as often as it entered.
inline void EnterCriticalSection(LPCRITICAL_SECTION section) {
  win_detail::MutexOf(section).lock();
}

inline void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  win_detail::MutexOf(section).unlock();
}
