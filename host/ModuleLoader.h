// Loading a module file and reaching it only through its exported entry points, as a host does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AAX_Exports.h"
#include "AAX_IHostServices.h"
#include "HostDescription.h"

namespace host {

// What the module told the host through its host-services object.
class HostServices : public AAX_IHostServices {
public:
  struct Assertion {
    std::string file;
    int32_t line = 0;
    std::string note;
    int32_t flags = 0;
  };

  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) override;
  AAX_Result Trace(int32_t priority, const char* message) override;

  const std::vector<Assertion>& Assertions() const { return mAssertions; }
  const std::vector<std::string>& Traces() const { return mTraces; }
  // Each report also goes to standard error at once.
  void SetEcho(bool echo) { mEcho = echo; }

private:
  std::vector<Assertion> mAssertions;
  std::vector<std::string> mTraces;
  bool mEcho = false;
};

// A loaded, started and registered module. Open fails with a message that says what went wrong;
// the destructor shuts the module down and unloads it, after every object made from it is gone.
class Module {
public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Loads the file that path names (never one found on the library search path), once it is known
  // to be a whole shared object (see ModuleFile.h), finds the seven entry points, starts the module
  // and registers it. On failure returns false with error set; registerResult holds the result of a
  // failed registration.
  bool Open(const std::string& path, std::string& error);

  const std::string& Path() const { return mPath; }
  const Collection& Description() const { return mCollection; }
  HostServices& Services() { return mServices; }
  AAX_Result RegisterResult() const { return mRegisterResult; }
  uint64_t SDKVersion() const { return mSDKVersion; }
  // The module's own answer to whether it may be unloaded now.
  AAX_Result CanUnloadNow() const;
  AAX_Result GetClassFactory(AAX_CProcPtrID id, AAX_CProcPtr* proc) const;

private:
  struct EntryPoints {
    decltype(&ACFStartup) startup = nullptr;
    decltype(&ACFRegisterPlugin) registerPlugin = nullptr;
    decltype(&ACFRegisterComponent) registerComponent = nullptr;
    decltype(&ACFGetClassFactory) getClassFactory = nullptr;
    decltype(&ACFGetSDKVersion) getSDKVersion = nullptr;
    decltype(&ACFCanUnloadNow) canUnloadNow = nullptr;
    decltype(&ACFShutdown) shutdown = nullptr;
  };

  void Close();

  std::string mPath;
  int mDescriptor = -1; // the checked file, which the module is loaded from
  void* mHandle = nullptr;
  EntryPoints mEntry;
  bool mStarted = false;
  HostServices mServices;
  Collection mCollection;
  AAX_Result mRegisterResult = AAX_SUCCESS;
  uint64_t mSDKVersion = 0;
};

// The name of an AAX result ("AAX_ERROR_NULL_OBJECT"), or "unknown result".
const char* ResultName(AAX_Result result);
// "-20004 (AAX_ERROR_NULL_OBJECT)".
std::string DescribeResult(AAX_Result result);

// The name to hand the dynamic loader for a module file: one without a slash is made "./NAME", since
// the loader would otherwise look it up on the library search path and may load another file.
std::string LoadableModulePath(const std::string& path);

// Where velmo-host looks for the module when none is named: beside the program, then the build's own.
std::vector<std::string> DefaultModulePaths();
// Opens the named module, or the first default path that exists when path is empty.
bool OpenModule(Module& module, const std::string& path, std::string& error);
// Opens the module as OpenModule does and gives its first effect, or null with the reason in error.
const EffectDescriptor* OpenModuleEffect(Module& module, const std::string& path, std::string& error);

} // namespace host
