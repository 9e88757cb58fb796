// Resources embedded in a module, found by type and name like the operating system's resource
// calls: FindResource, then LoadResource, LockResource and SizeofResource.
#pragma once

#include <cstddef>
#include <cstdint>

using HMODULE = void*;
using HINSTANCE = HMODULE;

// One embedded resource; the build's generated resource table holds an array of them.
struct WinResourceEntry {
  const char* name;
  const char* type;
  const unsigned char* data;
  uint32_t size;
};

// Registers a table of resources for the module whose code holds the table; a static object of
// this type in the generated table's source does it when the module loads, and withdraws the
// table when the module unloads.
class WinResourceRegistration {
public:
  WinResourceRegistration(const WinResourceEntry* entries, size_t count);
  ~WinResourceRegistration();
  WinResourceRegistration(const WinResourceRegistration&) = delete;
  WinResourceRegistration& operator=(const WinResourceRegistration&) = delete;

private:
  HMODULE mModule;
  const WinResourceEntry* mEntries;
};

using HRSRC = const WinResourceEntry*;
using HGLOBAL = const void*;

// The resource of the given type and name in the module, both compared without regard to case;
// null when the module has none. A null module means the program itself.
HRSRC FindResource(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
uint32_t SizeofResource(HMODULE module, HRSRC resource);

// The handle of the loaded module (shared object or program) whose code or data holds the address.
HMODULE WinModuleOfAddress(const void* address);
