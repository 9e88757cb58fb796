#include "WinModule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

HMODULE gHINSTANCE = nullptr;

namespace {

std::string& ModuleFile() {
  static std::string file;
  return file;
}

// The load-time entry. The handle is taken with RTLD_NOLOAD and the extra reference given back at
// once: the host's own reference keeps the module loaded as long as this code can run, and an
// unload must not be held back by the module itself.
__attribute__((constructor)) void StoreModuleHandle() {
  Dl_info info{};
  if (dladdr(&gHINSTANCE, &info) && info.dli_fname) {
    if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD)) {
      gHINSTANCE = handle;
      dlclose(handle);
      // The name as it was loaded, made absolute while the working folder is still the loader's.
      char* absolute = realpath(info.dli_fname, nullptr);
      ModuleFile() = absolute ? absolute : info.dli_fname;
      std::free(absolute);
      return;
    }
  }
  // Linked into a program, which dlopen does not find by its file name: the program's own handle.
  if (void* handle = dlopen(nullptr, RTLD_NOW)) {
    gHINSTANCE = handle;
    dlclose(handle);
  }
  char* program = realpath("/proc/self/exe", nullptr);
  ModuleFile() = program ? program : "";
  std::free(program);
}

} // namespace

const char* GetModuleFileName() {
  return ModuleFile().c_str();
}
