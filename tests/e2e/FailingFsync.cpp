// Put before the C library with LD_PRELOAD: fsync fails with EIO, as on a disk that loses a write, for
// every file whose path holds the text in VELMO_FAILING_FSYNC; the others reach the real fsync.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int descriptor) {
  const char* const failing = std::getenv("VELMO_FAILING_FSYNC");
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  char path[PATH_MAX];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (failing && *failing && length > 0) {
    path[length] = '\0';
    if (std::strstr(path, failing)) {
      errno = EIO;
      return -1;
    }
  }
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real(descriptor);
}
