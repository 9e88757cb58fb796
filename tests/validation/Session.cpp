/*
 * Implements the session shared by the checks and their result type. Open loads the module once,
 * keeps the libraries it pulled in, requires at least one effect, then creates a temporary 48 kHz
 * instance to read the parameter list; on failure it drops the module. Effect, ProcFor and
 * NewInstance all go through the first described effect, so they need a successful Open.
 * CheckResult counts every fault but keeps only the first kFaultsKept texts.
 */
#include <algorithm>
#include <filesystem>

#include "Validation.h"
#include "ValidationHost.h"

namespace validation {

void CheckResult::Fail(const std::string& fault) {
  ++mFaultCount;
  // Every fault is counted; only the first kFaultsKept keep their text.
  if (mFaults.size() < kFaultsKept)
    mFaults.push_back(fault);
}

bool CheckResult::Expect(bool condition, const std::string& fault) {
  if (!condition)
    Fail(fault);
  // The condition is returned so callers can branch on it.
  return condition;
}

std::string Grouped(int64_t value) {
  // For 1234567, commas go in at 4 then 1: "1234,567", then "1,234,567"; a negative value is
  // grouped without its sign, which is added back.
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int i = int(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(size_t(i), ",");
  return value < 0 ? "-" + digits : digits;
}

int64_t Session::Scaled(int64_t full) const {
  // Quick mode runs a tenth, never fewer than one: 3000 becomes 300, and 5 becomes 1.
  return mOptions.quick ? std::max<int64_t>(1, full / 10) : full;
}

std::string Session::ModulePath() const {
  // As the loader opens it, so that the checks that look for the loaded module find it by that name.
  if (!mOptions.modulePath.empty())
    return host::LoadableModulePath(mOptions.modulePath);
  const std::vector<std::string> candidates = host::DefaultModulePaths();
  for (const std::string& candidate : candidates) {
    if (std::filesystem::exists(candidate))
      return candidate;
  }
  // With no existing candidate, the first one is still returned so that the open error names a
  // path.
  return candidates.empty() ? std::string() : candidates.front();
}

bool Session::Open(std::string& error) {
  // A second call while a module is held changes nothing.
  if (mModule)
    return true;
  // The snapshot taken before opening lets KeepNewLibraries tell which libraries the module
  // brought in.
  const std::set<std::string> before = LoadedObjects();
  auto module = std::make_unique<host::Module>();
  if (!module->Open(ModulePath(), error))
    return false;
  KeepNewLibraries(before, ModulePath());
  if (module->Description().Effects().empty()) {
    error = "the module describes no effect";
    return false;
  }
  // Must be set before NewInstance, which reaches the effect through mModule.
  mModule = std::move(module);
  std::unique_ptr<host::Instance> instance = NewInstance(48000.0, error);
  if (!instance) {
    mModule.reset();
    return false;
  }
  mParameters = instance->Parameters();
  return true;
}

void Session::Close() {
  mParameters.clear();
  mModule.reset();
}

const host::EffectDescriptor& Session::Effect() const {
  return *mModule->Description().Effects().front().descriptor;
}

AAX_CProcessProc Session::ProcFor(int channels) const {
  for (const host::ComponentDescriptor* component : Effect().Components()) {
    const host::PropertyMap* properties = component->Properties();
    if (!properties || !component->ProcessProc())
      continue;
    const auto in = properties->Find(AAX_eProperty_InputStemFormat);
    const auto out = properties->Find(AAX_eProperty_OutputStemFormat);
    // Only the low 16 bits of each stem format are compared with the channel count, and input and
    // output must both match.
    if (in && out && int(uint32_t(*in) & 0xffff) == channels && int(uint32_t(*out) & 0xffff) == channels)
      return component->ProcessProc();
  }
  return nullptr;
}

std::unique_ptr<host::Instance> Session::NewInstance(double sampleRate, std::string& error) const {
  auto instance = std::make_unique<host::Instance>();
  if (!instance->Create(Effect(), sampleRate, error))
    return nullptr;
  return instance;
}

} // namespace validation
