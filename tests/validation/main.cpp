// velmo-validate [options]: every check, or those named, one line each, then "N passed, M failed".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Validation.h"

namespace {

using namespace validation;

// The position in this table is each check's number: PrintChecks shows it and main prints it as
// the index plus one, so an entry inserted before the end renumbers all those after it. When the
// boolean in an entry is false, main closes the session before that check runs, as it does for
// "lifecycle" and "x-errors".
const CheckSpec kChecks[] = {
    {"rates", "rates and blocks", CheckRates, true},
    {"blocks", "random block sizes", CheckBlocks, true},
    {"params", "parameter fuzz", CheckParameterFuzz, true},
    {"threads", "threads", CheckThreads, true},
    {"gestures", "editor gestures", CheckGestures, true},
    {"state", "state round trips", CheckState, true},
    {"chunks", "chunk fuzz", CheckChunks, true},
    {"silence", "silence after noise", CheckSilence, true},
    {"bad-audio", "bad audio", CheckBadAudio, true},
    {"realtime", "real time", CheckRealTime, true},
    {"lifecycle", "life cycle", CheckLifeCycle, false},
    {"description", "description", CheckDescription, true},
    {"bypass", "bypass delay", CheckBypass, true},
    {"chunk-room", "chunk record room", CheckChunkRoom, true},
    {"view-reentry", "the view changed from inside the editor's calls", CheckViewReentry, true},
    {"view-refusals", "views that cannot open", CheckViewRefusals, true},
    {"x-errors", "X error handler", CheckXErrorHandler, false},
    {"locate", "playback notifications against rendering, and a locate while bypassed", CheckLocate, true},
    {"concurrent-sets", "one parameter set from two threads at once", CheckConcurrentSets, true},
    {"teardown-drag", "the instance uninitialised during an editor drag", CheckTeardownDuringDrag, true},
    {"editor-reinit", "an editor object initialised again with its view open", CheckEditorReinitialisation,
     true},
};

// The text ends at "Checks:" because --help prints PrintChecks' numbered list right after it.
const char* const kHelp =
    "usage: velmo-validate [options]\n"
    "\n"
    "Loads the module as a host does and runs the checks below, or only those named with --check. Prints\n"
    "one line per check with its figure, then \"N passed, M failed\"; exits 1 when any check fails.\n"
    "\n"
    "  -c, --check NAME      run this check (repeatable, or names separated by commas)\n"
    "  -q, --quick           a tenth of the work of each check\n"
    "  -m, --module FILE     the module to load (default: the built Velmo.aaxplugin)\n"
    "      --seed N          seed of the random sources (default 1)\n"
    "      --fuzzer FILE     the chunk check runs this libFuzzer target instead of its own chunks\n"
    "      --fuzz-runs N     executions of the libFuzzer target (default 1000000)\n"
    "      --fuzz-jobs N     fuzzer processes at once, sharing the runs (default 4)\n"
    "      --fuzz-corpus DIR corpus folder for the libFuzzer target (repeatable; the first is written)\n"
    "  -l, --list            list the checks\n"
    "\n"
    "Checks:\n";

// Only decimal text with nothing after the digits and no minus sign is accepted: "12" gives 12,
// while "12x", "" and "-3" return false and leave value unchanged; strtoll skips leading spaces
// and accepts a plus sign, so " +5" gives 5.
bool ParseNumber(const std::string& text, int64_t& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The empty test is needed because strtoll on "" leaves end on the terminator, so the end check
  // alone would accept it.
  if (text.empty() || *end != '\0' || parsed < 0)
    return false;
  value = parsed;
  return true;
}

// Exact, case-sensitive match against the table. The pointer returned points into kChecks, which
// lets main work out the check's number by subtraction.
const CheckSpec* FindCheck(const std::string& name) {
  for (const CheckSpec& check : kChecks) {
    if (name == check.name)
      return &check;
  }
  return nullptr;
}

void PrintChecks(std::ostream& out) {
  // Counting from 1 matches the number main prints in each result line.
  int number = 1;
  for (const CheckSpec& check : kChecks)
    out << "  " << number++ << " " << check.name << ": " << check.what << "\n";
}

// Returns 2 so that a usage error differs from the 1 that main returns when a check fails.
int Usage(const std::string& message) {
  std::cerr << "velmo-validate: " << message << "\n(see velmo-validate --help)\n";
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<const CheckSpec*> selected;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument by advancing i, so the outer loop does not read it again as an
    // option; returns false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc)
        return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      std::cout << kHelp;
      PrintChecks(std::cout);
      return 0;
    } else if (arg == "-l" || arg == "--list") {
      PrintChecks(std::cout);
      return 0;
    } else if (arg == "-q" || arg == "--quick") {
      options.quick = true;
    } else if (arg == "-c" || arg == "--check") {
      if (!value(text))
        return Usage(arg + " needs a check name");
      // Each comma-separated piece must name a check. An empty piece, as in "a,,b", is refused
      // because every name in the table is non-empty. A name given twice is kept, so that check
      // runs twice.
      std::stringstream names(text);
      std::string name;
      while (std::getline(names, name, ',')) {
        const CheckSpec* check = FindCheck(name);
        if (!check)
          return Usage("no check '" + name + "'");
        selected.push_back(check);
      }
    } else if (arg == "-m" || arg == "--module") {
      if (!value(options.modulePath))
        return Usage(arg + " needs a file");
    } else if (arg == "--seed") {
      int64_t seed = 0;
      if (!value(text) || !ParseNumber(text, seed))
        return Usage("--seed needs a whole number");
      // ParseNumber has already refused negatives, so the cast keeps the value.
      options.seed = uint64_t(seed);
    } else if (arg == "--fuzzer") {
      if (!value(options.fuzzerPath))
        return Usage("--fuzzer needs a file");
    } else if (arg == "--fuzz-runs") {
      // ParseNumber accepts 0, so zero has to be refused here.
      if (!value(text) || !ParseNumber(text, options.fuzzRuns) || options.fuzzRuns == 0)
        return Usage("--fuzz-runs needs a positive whole number");
    } else if (arg == "--fuzz-jobs") {
      if (!value(text) || !ParseNumber(text, options.fuzzJobs) || options.fuzzJobs == 0)
        return Usage("--fuzz-jobs needs a positive whole number");
    } else if (arg == "--fuzz-corpus") {
      if (!value(text))
        return Usage("--fuzz-corpus needs a folder");
      options.fuzzCorpus.push_back(text);
    } else {
      return Usage("unknown argument '" + arg + "'");
    }
  }
  // With no --check, every check runs in table order.
  if (selected.empty()) {
    for (const CheckSpec& check : kChecks)
      selected.push_back(&check);
  }

  Session session(options);
  std::cout << "velmo-validate: " << session.ModulePath() << (options.quick ? " (quick)" : "") << std::endl;
  int passed = 0, failed = 0;
  for (const CheckSpec* check : selected) {
    const auto start = std::chrono::steady_clock::now();
    CheckResult result;
    std::string error;
    // The chunk check with the fuzzer runs a program of its own.
    const bool needsModule =
        check->needsModule && !(check->run == CheckChunks && !options.fuzzerPath.empty());
    // The session is closed for these checks rather than left as the previous check left it. The
    // chunk check with --fuzzer only skips opening the module and does not close it.
    if (!check->needsModule)
      session.Close();
    // A module that fails to load counts as a failure of this check, and the remaining checks
    // still run.
    if (needsModule && !session.Open(error)) {
      result.figure = "the module did not load";
      result.Fail(error);
    } else {
      // An exception fails only this check, and the loop goes on to the next one.
      try {
        result = check->run(session);
      } catch (const std::exception& e) {
        result.Fail(std::string("the check stopped on an exception: ") + e.what());
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The pointer's offset into kChecks is its index, which gives the same number PrintChecks
    // shows.
    const int number = int(check - kChecks) + 1;
    char timing[32];
    std::snprintf(timing, sizeof timing, " (%.1f s)", seconds);
    std::cout << (result.Passed() ? "PASS " : "FAIL ") << number << " " << check->name << ": "
              << result.figure << timing << "\n";
    for (const std::string& fault : result.Faults())
      std::cout << "       ! " << fault << "\n";
    // Faults() can hold fewer entries than FaultCount; the extra faults are summarised as "... N
    // more".
    if (result.FaultCount() > int64_t(result.Faults().size()))
      std::cout << "       ! ... " << Grouped(result.FaultCount() - int64_t(result.Faults().size()))
                << " more\n";
    std::cout.flush();
    (result.Passed() ? passed : failed)++;
  }
  // Closes the module left open by the last check before the totals are printed.
  session.Close();
  std::cout << passed << " passed, " << failed << " failed" << std::endl;
  // Exits 0 when every selected check passed and 1 otherwise; usage errors have already returned
  // 2.
  return failed == 0 ? 0 : 1;
}
