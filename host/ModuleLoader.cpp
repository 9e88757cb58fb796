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

#include <cstdio>
#include <filesystem>

namespace host {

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
}

bool Module::Open(const std::string& path, std::string& error) {
  Close();
  mPath = path;
  mRegisterResult = AAX_SUCCESS;
  if (!std::filesystem::exists(path)) {
    error = "module file '" + path + "' does not exist";
    return false;
  }
  // RTLD_LOCAL keeps the module's symbols to itself, as another module loaded beside it would expect.
  mHandle = dlopen(LoadableModulePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* why = dlerror();
    error = "cannot load module '" + path + "': " + (why ? why : "unknown reason");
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
