/*
 * Keeps a process-wide list of resource tables, each tied to the module that holds it, and looks
 * resources up by module, name and type under one mutex. A registration object adds its table when
 * built and removes it when destroyed, so its lifetime bounds when the table can be found.
 */
#include "WinResources.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Table {
  HMODULE module;
  const WinResourceEntry* entries;
  size_t count;
};

std::mutex& TablesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Table>& Tables() {
  static std::vector<Table> tables;
  return tables;
}

// The handle is returned after dlclose: the program stays loaded, so the handle still names it,
// with no reference held.
HMODULE ProgramHandle() {
  void* handle = dlopen(nullptr, RTLD_NOW);
  if (handle)
    dlclose(handle); // the program stays loaded; no reference is kept
  return handle;
}

} // namespace

HMODULE WinModuleOfAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname) {
    // RTLD_NOLOAD finds a shared object already loaded; the program itself is not found by its
    // file name, so it falls through to the program's own handle.
    if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(handle);
      return handle;
    }
  }
  return ProgramHandle();
}

// The module is found from the entries' own address, so tables built into different shared objects
// stay apart.
WinResourceRegistration::WinResourceRegistration(const WinResourceEntry* entries, size_t count)
    : mModule(WinModuleOfAddress(entries)), mEntries(entries) {
  std::lock_guard<std::mutex> lock(TablesMutex());
  Tables().push_back({mModule, entries, count});
}

WinResourceRegistration::~WinResourceRegistration() {
  std::lock_guard<std::mutex> lock(TablesMutex());
  auto& tables = Tables();
  tables.erase(
      std::remove_if(tables.begin(), tables.end(), [this](const Table& t) { return t.entries == mEntries; }),
      tables.end());
}

// A null module means the program. Name and type match without regard to case; the first match in
// registration order wins, and the entry itself serves as the handle.
HRSRC FindResource(HMODULE module, const char* name, const char* type) {
  if (!name || !type)
    return nullptr;
  if (!module)
    module = ProgramHandle();
  std::lock_guard<std::mutex> lock(TablesMutex());
  for (const Table& table : Tables()) {
    if (table.module != module)
      continue;
    for (size_t i = 0; i < table.count; ++i) {
      const WinResourceEntry& entry = table.entries[i];
      if (strcasecmp(entry.name, name) == 0 && strcasecmp(entry.type, type) == 0)
        return &entry;
    }
  }
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return resource ? resource->data : nullptr;
}

const void* LockResource(HGLOBAL data) {
  return data;
}

uint32_t SizeofResource(HMODULE, HRSRC resource) {
  return resource ? resource->size : 0;
}
