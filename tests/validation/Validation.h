// velmo-validate: the built module put through a validator's paces, only through its entry points and
// the host interfaces, like a host. Each check prints one line with its figure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AAX_RenderContext.h"
#include "HostInstance.h"
#include "ModuleLoader.h"

namespace validation {

struct Options {
  std::string modulePath;          // empty: the built module
  std::vector<std::string> checks; // empty: every check
  bool quick = false;              // a tenth of the work, for a fast look
  uint64_t seed = 1;
  std::string fuzzerPath; // the libFuzzer chunk target; empty: the host-side chunk run
  int64_t fuzzRuns = 1000000;
  int64_t fuzzJobs = 4;                // fuzzer processes at once; the runs are split over them
  std::vector<std::string> fuzzCorpus; // the first one is written to
};

// What a check found: its figure and, on failure, the first few faults it saw.
class CheckResult {
public:
  void Fail(const std::string& fault);
  // Fails when condition is false; returns condition.
  bool Expect(bool condition, const std::string& fault);
  bool Passed() const { return mFaultCount == 0; }
  int64_t FaultCount() const { return mFaultCount; }
  const std::vector<std::string>& Faults() const { return mFaults; }

  std::string figure;

private:
  static constexpr size_t kFaultsKept = 8;
  std::vector<std::string> mFaults;
  int64_t mFaultCount = 0;
};

// The loaded module and what it describes, shared by the checks. The life-cycle check closes it, so
// that its own loads really load and unload the file.
class Session {
public:
  explicit Session(const Options& options) : mOptions(options) {}

  const Options& Settings() const { return mOptions; }
  // The count to use: full, or a tenth of it (at least 1) with --quick.
  int64_t Scaled(int64_t full) const;
  std::string ModulePath() const;

  bool Open(std::string& error);
  void Close();
  host::Module& LoadedModule() { return *mModule; }
  const host::EffectDescriptor& Effect() const;
  // The render procedure of the component for mono (1) or stereo (2); null when there is none.
  AAX_CProcessProc ProcFor(int channels) const;
  // A new instance initialised at sampleRate; null with error set.
  std::unique_ptr<host::Instance> NewInstance(double sampleRate, std::string& error) const;
  // The published parameters of a fresh instance, in index order (the framework's bypass first).
  const std::vector<host::ParameterInfo>& Parameters() const { return mParameters; }

private:
  const Options& mOptions;
  std::unique_ptr<host::Module> mModule;
  std::vector<host::ParameterInfo> mParameters;
};

using CheckFunction = CheckResult (*)(Session&);

struct CheckSpec {
  const char* name;
  const char* what;
  CheckFunction run;
  bool needsModule; // false: the check loads the module itself
};

CheckResult CheckRates(Session& session);
CheckResult CheckBlocks(Session& session);
CheckResult CheckParameterFuzz(Session& session);
CheckResult CheckThreads(Session& session);
CheckResult CheckGestures(Session& session);
CheckResult CheckState(Session& session);
CheckResult CheckChunks(Session& session);
CheckResult CheckSilence(Session& session);
CheckResult CheckBadAudio(Session& session);
CheckResult CheckRealTime(Session& session);
CheckResult CheckLifeCycle(Session& session);
CheckResult CheckDescription(Session& session);
CheckResult CheckBypass(Session& session);
CheckResult CheckChunkRoom(Session& session);
CheckResult CheckViewReentry(Session& session);
CheckResult CheckViewRefusals(Session& session);
CheckResult CheckXErrorHandler(Session& session);
CheckResult CheckLocate(Session& session);
CheckResult CheckConcurrentSets(Session& session);
CheckResult CheckTeardownDuringDrag(Session& session);
CheckResult CheckEditorReinitialisation(Session& session);

// 1234567 as "1,234,567".
std::string Grouped(int64_t value);

} // namespace validation
