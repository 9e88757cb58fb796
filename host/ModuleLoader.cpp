#include "ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMO_LEAK_CHECK 1
#endif
#endif
#ifdef VELMO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "ModuleFile.h"

namespace host {

namespace {

// The name that loads the file a descriptor holds, and no other: what was checked is what is loaded,
// even if another file takes the path's place meanwhile. Without /proc, or for a module that finds
// its libraries beside itself (which the loader would look for in /proc/self/fd), the path itself.
std::string LoadName(int descriptor, const std::string& path) {
  const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
  if (access(name.c_str(), F_OK) != 0 || NamesItsOwnFolder(descriptor))
    return LoadableModulePath(path);
  return name;
}

// The dynamic loader knows a module by the name it was first loaded under, and answers a later load
// of the same name with that module. So a descriptor whose /proc name a loaded module still goes by
// (another Module holds it) stays open after its own Module lets go, lest another file opened
// meanwhile get the number and be taken for that module; each close looks again for those now free.
std::mutex gHeldMutex;
std::vector<int> gHeldDescriptors;

bool LoadedAs(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle != nullptr;
}

void LetGo(int descriptor) {
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  if (descriptor >= 0)
    gHeldDescriptors.push_back(descriptor);
  std::erase_if(gHeldDescriptors, [](int held) {
    if (LoadedAs("/proc/self/fd/" + std::to_string(held)))
      return false;
    close(held);
    return true;
  });
}

// dlerror's text names the file by the name it was loaded under; the user named it path.
std::string LoaderReason(const std::string& loadName, const std::string& path) {
  const char* why = dlerror();
  std::string reason = why ? why : "unknown reason";
  for (size_t at = reason.find(loadName); at != std::string::npos;
       at = reason.find(loadName, at + path.size()))
    reason.replace(at, loadName.size(), path);
  return reason;
}

} // namespace

AAX_Result HostServices::HandleAssertFailure(const char* file, int32_t line, const char* note,
                                             int32_t flags) {
  mAssertions.push_back({file ? file : "", line, note ? note : "", flags});
  if (mEcho)
    std::fprintf(stderr, "module assertion: %s:%d: %s (flags %d)\n", file ? file : "?", line,
                 note ? note : "", flags);
  return AAX_SUCCESS;
}

AAX_Result HostServices::Trace(int32_t priority, const char* message) {
  mTraces.emplace_back(message ? message : "");
  if (mEcho)
    std::fprintf(stderr, "module trace [%d]: %s\n", priority, message ? message : "");
  return AAX_SUCCESS;
}

Module::~Module() {
  Close();
}

void Module::Close() {
  if (mStarted && mEntry.shutdown)
    mEntry.shutdown();
  mStarted = false;
  if (mHandle) {
#ifdef VELMO_LEAK_CHECK
    // Libraries that the module brings in keep allocations from their own load-time constructors
    // (the pixel library under the drawing library), reachable only from their globals: once unloaded
    // they would count as leaks. So the leak check runs now, once, with everything still loaded.
    __lsan_do_leak_check();
#endif
    dlclose(mHandle);
  }
  mHandle = nullptr;
  if (mDescriptor >= 0)
    LetGo(mDescriptor);
  mDescriptor = -1;
}

bool Module::Open(const std::string& path, std::string& error) {
  Close();
  mPath = path;
  mRegisterResult = AAX_SUCCESS;
  mDescriptor = OpenModuleFile(path, error);
  if (mDescriptor < 0)
    return false;
  // RTLD_LOCAL keeps the module's symbols to itself, as another module loaded beside it would expect.
  const std::string loadName = LoadName(mDescriptor, path);
  mHandle = dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    error = "cannot load module '" + path + "': " + LoaderReason(loadName, path);
    Close();
    return false;
  }

  bool missing = false;
  auto find = [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(mHandle, name));
    if (!entry) {
      error += error.empty() ? "" : ", ";
      error += name;
      missing = true;
    }
  };
  error.clear();
  find(mEntry.startup, "ACFStartup");
  find(mEntry.registerPlugin, "ACFRegisterPlugin");
  find(mEntry.registerComponent, "ACFRegisterComponent");
  find(mEntry.getClassFactory, "ACFGetClassFactory");
  find(mEntry.getSDKVersion, "ACFGetSDKVersion");
  find(mEntry.canUnloadNow, "ACFCanUnloadNow");
  find(mEntry.shutdown, "ACFShutdown");
  if (missing) {
    error = "module '" + path + "' lacks the entry point(s) " + error;
    Close();
    return false;
  }

  const AAX_Result started = mEntry.startup(&mServices);
  if (started != AAX_SUCCESS) {
    error = "module '" + path + "' failed to start: result " + DescribeResult(started);
    Close();
    return false;
  }
  mStarted = true;
  if (mEntry.getSDKVersion(&mSDKVersion) != AAX_SUCCESS)
    mSDKVersion = 0;

  AAX_ICollection* description = nullptr;
  mRegisterResult = mEntry.registerPlugin(&mCollection, &description);
  if (mRegisterResult != AAX_SUCCESS || description != &mCollection) {
    error = "module '" + path + "' failed to register: result " + DescribeResult(mRegisterResult);
    for (const std::string& trace : mServices.Traces())
      error += "\n  module trace: " + trace;
    if (mRegisterResult == AAX_SUCCESS)
      mRegisterResult = AAX_ERROR_NULL_OBJECT;
    Close();
    return false;
  }
  return true;
}

AAX_Result Module::CanUnloadNow() const {
  return mEntry.canUnloadNow ? mEntry.canUnloadNow() : AAX_ERROR_NOT_INITIALIZED;
}

AAX_Result Module::GetClassFactory(AAX_CProcPtrID id, AAX_CProcPtr* proc) const {
  return mEntry.getClassFactory ? mEntry.getClassFactory(id, proc) : AAX_ERROR_NOT_INITIALIZED;
}

const char* ResultName(AAX_Result result) {
  const char* name = AAX_ResultName(result);
  return name ? name : "unknown result";
}

std::string DescribeResult(AAX_Result result) {
  return std::to_string(result) + " (" + ResultName(result) + ")";
}

std::string LoadableModulePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

std::vector<std::string> DefaultModulePaths() {
  std::vector<std::string> paths;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    paths.push_back((self.parent_path() / "Velmo.aaxplugin").string());
#ifdef VELMO_BUILT_MODULE
  paths.emplace_back(VELMO_BUILT_MODULE);
#endif
  return paths;
}

bool OpenModule(Module& module, const std::string& path, std::string& error) {
  if (!path.empty())
    return module.Open(path, error);
  const std::vector<std::string> candidates = DefaultModulePaths();
  for (const std::string& candidate : candidates) {
    if (std::filesystem::exists(candidate))
      return module.Open(candidate, error);
  }
  error = "no module found; looked for";
  for (const std::string& candidate : candidates)
    error += " '" + candidate + "'";
  error += " (name one with --module)";
  return false;
}

const EffectDescriptor* OpenModuleEffect(Module& module, const std::string& path, std::string& error) {
  if (!OpenModule(module, path, error))
    return nullptr;
  if (module.Description().Effects().empty()) {
    error = "the module describes no effect";
    return nullptr;
  }
  return module.Description().Effects().front().descriptor;
}

} // namespace host
