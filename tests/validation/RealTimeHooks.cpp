/*
 * Counts, per thread, the allocations and lock calls made between BeginCounting and EndCounting,
 * and keeps a process-wide count of live allocations. In sanitizer builds a load-time constructor
 * installs the sanitizer's allocator hooks. Otherwise the file defines malloc and its relatives,
 * forwarding to the C library's internal entry points, and the pthread and semaphore lock
 * functions, forwarding to the next definition found through dlsym. The counting flag and counters
 * are thread-local, so only the calling thread is measured; the live count is a relaxed atomic
 * shared by all threads.
 */
#include "RealTimeHooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set when the build uses AddressSanitizer or ThreadSanitizer; it picks the hook mechanism below.
#define VALIDATION_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VALIDATION_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef VALIDATION_SANITIZER_ALLOCATOR
// The sanitizers' allocator hooks (declared here: not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Initial-exec thread-locals live in the executable's static block: reading them never allocates.
[[gnu::tls_model("initial-exec")]] thread_local bool tCounting = false;
// These keep their values after EndCounting until the next BeginCounting resets them.
[[gnu::tls_model("initial-exec")]] thread_local int64_t tAllocations = 0;
[[gnu::tls_model("initial-exec")]] thread_local int64_t tLocks = 0;
// Shared by every thread; relaxed order is enough because only the total is read.
std::atomic<int64_t> gLive{0};

// Counts only while the calling thread is counting.
inline void NoteAllocation() {
  if (tCounting)
    ++tAllocations;
}

// Unused in sanitizer builds, which do not intercept locks.
[[maybe_unused]] inline void NoteLock() {
  if (tCounting)
    ++tLocks;
}

} // namespace

namespace validation {

// The counters are reset before counting is switched on, so each measurement starts at zero.
void BeginCounting() {
  tAllocations = 0;
  tLocks = 0;
  tCounting = true;
}

RealTimeCounts EndCounting() {
  tCounting = false;
  return {tAllocations, tLocks};
}

int64_t LiveAllocations() {
  return gLive.load(std::memory_order_relaxed);
}

#ifdef VALIDATION_SANITIZER_ALLOCATOR

// Sanitizer builds do not define the lock functions, so no lock is seen.
bool LocksCounted() {
  return false;
}

#else

bool LocksCounted() {
  return true;
}

#endif

} // namespace validation

#ifdef VALIDATION_SANITIZER_ALLOCATOR

namespace {

void OnAllocation(const volatile void*, size_t) {
  // Each hooked allocation raises the live count and is noted for the counting thread.
  gLive.fetch_add(1, std::memory_order_relaxed);
  NoteAllocation();
}

void OnRelease(const volatile void* pointer) {
  // Freeing null is not counted as a release.
  if (pointer)
    gLive.fetch_sub(1, std::memory_order_relaxed);
}

[[gnu::constructor]] void InstallHooks() {
  // Runs at load time, before main, so allocations made from then on are seen.
  __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease);
}

} // namespace

#else

// The C library's own entry points, which these definitions forward to.
extern "C" {
// Forwarding to these rather than to malloc itself keeps the definitions below from calling
// themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// A failed allocation still counts as an attempt for the counting thread but does not raise the
// live count.
void* Allocated(void* pointer) {
  if (pointer)
    gLive.fetch_add(1, std::memory_order_relaxed);
  NoteAllocation();
  return pointer;
}

// The next definition of a lock function after this executable's, found on first use.
template <typename Function> Function Real(std::atomic<Function>& slot, const char* name) {
  Function function = slot.load(std::memory_order_relaxed);
  if (!function) {
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    slot.store(function, std::memory_order_relaxed);
  }
  return function;
}

} // namespace

extern "C" {

void* malloc(size_t size) noexcept {
  return Allocated(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) noexcept {
  return Allocated(__libc_calloc(count, size));
}

void* realloc(void* pointer, size_t size) noexcept {
  // Reallocating null acts as malloc and so counts as a new live block.
  if (!pointer)
    return Allocated(__libc_realloc(pointer, size));
  // A resize counts as an allocation but leaves the live count alone, since one block replaces
  // another.
  NoteAllocation();
  void* result = __libc_realloc(pointer, size);
  // realloc to size 0 returning null is taken as a release of the old block.
  if (!result && size == 0)
    gLive.fetch_sub(1, std::memory_order_relaxed);
  return result;
}

void free(void* pointer) noexcept {
  if (pointer)
    gLive.fetch_sub(1, std::memory_order_relaxed);
  __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) noexcept {
  return Allocated(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return Allocated(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
  // The alignment must be a power of two and at least a pointer's size.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
    return 22; // EINVAL
  void* pointer = Allocated(__libc_memalign(alignment, size));
  // On failure the result pointer is left untouched.
  if (!pointer)
    return 12; // ENOMEM
  *result = pointer;
  return 0;
}

void* valloc(size_t size) noexcept {
  return Allocated(__libc_memalign(4096, size));
}

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  static std::atomic<int (*)(pthread_mutex_t*)> real{nullptr};
  // The call is counted before it is forwarded, so a trylock that fails still counts.
  NoteLock();
  return Real(real, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
  static std::atomic<int (*)(pthread_mutex_t*)> real{nullptr};
  NoteLock();
  return Real(real, "pthread_mutex_trylock")(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) noexcept {
  static std::atomic<int (*)(pthread_mutex_t*, const struct timespec*)> real{nullptr};
  NoteLock();
  return Real(real, "pthread_mutex_timedlock")(mutex, until);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
  static std::atomic<int (*)(pthread_rwlock_t*)> real{nullptr};
  NoteLock();
  return Real(real, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
  static std::atomic<int (*)(pthread_rwlock_t*)> real{nullptr};
  NoteLock();
  return Real(real, "pthread_rwlock_wrlock")(lock);
}

int pthread_spin_lock(pthread_spinlock_t* lock) noexcept {
  static std::atomic<int (*)(pthread_spinlock_t*)> real{nullptr};
  NoteLock();
  return Real(real, "pthread_spin_lock")(lock);
}

int sem_wait(sem_t* semaphore) {
  static std::atomic<int (*)(sem_t*)> real{nullptr};
  NoteLock();
  return Real(real, "sem_wait")(semaphore);
}

// Waiting on a condition is counted as taking a lock.
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  static std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*)> real{nullptr};
  NoteLock();
  return Real(real, "pthread_cond_wait")(condition, mutex);
}

} // extern "C"

#endif
