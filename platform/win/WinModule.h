// The module handle: which loaded file this code belongs to, so that its embedded resources can be
// found. Set by the module's load-time entry, before any other code of the module runs.
#pragma once

using HMODULE = void*;
using HINSTANCE = HMODULE;

// The dlopen handle of the shared object (or program) holding this code; null only if the loader
// could not name it.
extern HMODULE gHINSTANCE;

// The file the handle belongs to ("" when unknown).
const char* GetModuleFileName();
