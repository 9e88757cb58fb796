#include "WinModule.h"

#include <dlfcn.h>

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
    ModuleFile() = info.dli_fname;
    if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD)) {
      gHINSTANCE = handle;
      dlclose(handle);
      return;
    }
  }
  // Linked into a program: the program's own handle.
  if (void* handle = dlopen(nullptr, RTLD_NOW)) {
    gHINSTANCE = handle;
    dlclose(handle);
  }
}

} // namespace

const char* GetModuleFileName() {
  return ModuleFile().c_str();
}
