// Chunks from damaged files and hostile hosts. With --fuzzer the chunk fuzzer (a libFuzzer target built
// with the sanitizers) runs for a fixed number of executions and its figures are reported; without it,
// the validation mutates chunks itself and hands them to the module through SetChunk.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "AAX_SPlugInChunk.h"
#include "CheckSupport.h"
#include "Validation.h"
#include "ValidationHost.h"

// Passed to posix_spawn so that each fuzzer process runs with this process's environment
// unchanged.
extern char** environ;

namespace validation {

namespace {

// The first number after key in text, or -1.
int64_t NumberAfter(const std::string& text, const std::string& key, size_t from = 0) {
  // Searching from from lets a caller read a figure after a given point, such as the final DONE
  // line, rather than the first one in the log.
  const size_t at = text.find(key, from);
  if (at == std::string::npos)
    return -1;
  // strtoll skips leading spaces and reads the digits after the key; with "cov: 512 ft: 900" and
  // key "cov:" the result is 512. If no digits follow, the result is 0.
  return std::strtoll(text.c_str() + at + key.size(), nullptr, 10);
}

// pid stays -1 if the process never started, and status stays -1 until waitpid fills it in; both
// are later read to tell a clean exit from a failed start.
struct FuzzerRun {
  pid_t pid = -1;
  std::filesystem::path log;
  std::string output;
  int status = -1;
};

// One fuzzer process, its output in a log file of its own.
bool StartFuzzer(const Options& options, int64_t runs, uint64_t seed, FuzzerRun& run, std::string& error) {
  // -print_final_stats=1 makes libFuzzer end its output with the stat:: lines that RunFuzzer
  // parses. -max_len=256 caps each input at 256 bytes. Corpus directories follow the flags.
  std::vector<std::string> args = {options.fuzzerPath, "-runs=" + std::to_string(runs), "-max_len=256",
                                   "-seed=" + std::to_string(seed), "-print_final_stats=1"};
  for (const std::string& corpus : options.fuzzCorpus)
    args.push_back(corpus);
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must stay alive and unchanged until
  // posix_spawn has returned.
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions are applied in order. Stdin comes from /dev/null, stdout truncates the run's log,
  // and then stderr is duplicated onto that same log so that sanitizer reports end up in it too.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned =
      posix_spawn(&run.pid, options.fuzzerPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno, hence
  // strerror(spawned). On failure run.pid keeps -1.
  if (spawned != 0) {
    error = "cannot start the chunk fuzzer " + options.fuzzerPath + ": " + std::strerror(spawned);
    return false;
  }
  return true;
}

CheckResult RunFuzzer(Session& session) {
  CheckResult result;
  const Options& options = session.Settings();
  // The job count is clamped to between 1 and fuzzRuns so that no process is given zero runs: 8
  // jobs for 5 runs gives 5 processes. With fuzzRuns at 0 it is still 1.
  const int jobs = int(std::max<int64_t>(1, std::min<int64_t>(options.fuzzJobs, options.fuzzRuns)));
  const auto start = std::chrono::steady_clock::now();

  // The runs are split over the processes, each with a seed of its own; they share the corpus.
  std::vector<FuzzerRun> runs(static_cast<size_t>(jobs));
  for (int j = 0; j < jobs; ++j) {
    FuzzerRun& run = runs[size_t(j)];
    run.log = std::filesystem::temp_directory_path() /
              ("velmo-validate-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(j) + ".log");
    // The remainder goes to the first processes: 10 runs over 4 jobs gives 3, 3, 2 and 2.
    const int64_t share = options.fuzzRuns / jobs + (j < options.fuzzRuns % jobs ? 1 : 0);
    std::string error;
    if (!StartFuzzer(options, share, options.seed + uint64_t(j), run, error))
      result.Fail(error);
  }
  int64_t executed = 0, coverage = -1, features = -1, peakMegabytes = 0;
  bool reported = false, exited = true;
  for (FuzzerRun& run : runs) {
    // All the processes run at once; they are waited for one by one, and those that never started
    // are skipped.
    if (run.pid > 0)
      waitpid(run.pid, &run.status, 0);
    std::ifstream in(run.log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    std::filesystem::remove(run.log);

    // A missing figure (-1) adds nothing to the total. Peak memory is the largest of any single
    // process, which is why the figure says "each".
    executed += std::max<int64_t>(0, NumberAfter(run.output, "stat::number_of_executed_units:"));
    peakMegabytes = std::max(peakMegabytes, NumberAfter(run.output, "stat::peak_rss_mb:"));
    // Coverage and features are read only after the last "DONE " line, so they come from the final
    // figures and not from progress lines. They stay -1 if no process reached that line.
    const size_t done = run.output.rfind("DONE ");
    if (done != std::string::npos) {
      coverage = std::max(coverage, NumberAfter(run.output, "cov:", done));
      features = std::max(features, NumberAfter(run.output, "ft:", done));
    }
    // Any one of these markers in any process's output fails the whole run, even if every process
    // exited with 0.
    for (const char* sign : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "deadly signal", "ERROR: libFuzzer", "chunk fuzzer:"}) {
      reported = reported || run.output.find(sign) != std::string::npos;
    }
    // A process that never started, or was ended by a signal (so that WIFEXITED is false), counts
    // as not having exited cleanly.
    exited = exited && run.pid > 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  result.Expect(exited && !reported, "the chunk fuzzer failed");
  result.Expect(executed >= options.fuzzRuns, "the chunk fuzzer ran " + Grouped(executed) + " of " +
                                                  Grouped(options.fuzzRuns) + " executions");
  if (!result.Passed()) {
    // The fuzzer's own account of the fault: the last lines of the first process that failed.
    for (const FuzzerRun& run : runs) {
      // A process is skipped only if it exited with 0 and printed no "ERROR". Only the first
      // process not skipped is reported, and the loop breaks after it.
      if (run.pid > 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 &&
          run.output.find("ERROR") == std::string::npos)
        continue;
      std::stringstream lines(run.output);
      std::vector<std::string> tail;
      for (std::string line; std::getline(lines, line);)
        tail.push_back(line);
      for (size_t i = tail.size() > 12 ? tail.size() - 12 : 0; i < tail.size(); ++i)
        result.Fail("fuzzer: " + tail[i]);
      break;
    }
  }
  result.figure =
      "chunk fuzzer: " + Grouped(executed) + " executions in " + std::to_string(jobs) + " processes in " +
      Fixed(seconds, 0) + " s (coverage " + Grouped(coverage) + ", features " + Grouped(features) +
      ", peak " + Grouped(peakMegabytes) + " MB each): " +
      (result.Passed()
           ? "no crash, no sanitizer report, every parameter in range after each load"
           : "a crash, a sanitizer report or a parameter out of range (the fuzzer's account below)");
  return result;
}

// A chunk as a damaged file or a hostile host could hand it over.
std::vector<char> Mutated(const std::vector<char>& valid, Random& random) {
  std::vector<char> bytes = valid;
  // Below(6) picks 0 to 5, and both 4 and 5 fall to the default, so flipped bits are chosen twice
  // as often as each of the other kinds.
  switch (random.Below(6)) {
  case 0: // anything at all
    // A length from 0 to 256 bytes, each byte random.
    bytes.resize(size_t(random.Below(257)));
    for (char& byte : bytes)
      byte = char(random.Next());
    break;
  case 1: // cut short
    // The new length is always shorter than the valid chunk, from 0 up to one byte less.
    bytes.resize(size_t(random.Below(int64_t(valid.size()))));
    break;
  case 2: // too long
    // One to 140 extra bytes are appended, so a 116-byte chunk grows to at most 256 bytes.
    for (int64_t extra = 1 + random.Below(140); extra > 0; --extra)
      bytes.push_back(char(random.Next()));
    break;
  case 3: { // a hostile value in a slot
    // Non-finite values, extremes, negative zero and the smallest denormal, alongside 0.5 and 2.5,
    // which are within some ranges but not whole numbers for the stepped parameters.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             1e9,
                             -1e9,
                             0.5,
                             2.5};
    const int slot = int(random.Below(kChunkParameters));
    PutChunkValue(bytes, slot, values[random.Below(11)]);
    break;
  }
  default: // flipped bits
    // One to eight flips, each at a random bit of a random byte of the full-length copy.
    for (int64_t flips = 1 + random.Below(8); flips > 0; --flips)
      bytes[size_t(random.Below(int64_t(bytes.size())))] ^= char(1 << random.Below(8));
    break;
  }
  return bytes;
}

CheckResult RunHostSide(Session& session) {
  CheckResult result;
  const int64_t executions = session.Scaled(100000);
  Random random(session.Settings().seed + 6);
  std::string error;
  auto instance = session.NewInstance(48000.0, error);
  if (!result.Expect(instance != nullptr, error))
    return result;
  std::vector<char> valid, saved;
  if (!result.Expect(instance->SaveState(valid, error), error))
    return result;
  Processor processor(instance->Effect(), session.ProcFor(2), 2, 32, 64);

  int64_t outOfRange = 0, refused = 0, foreignTaken = 0, nonFinite = 0;
  for (int64_t execution = 0; execution < executions; ++execution) {
    const std::vector<char> bytes = Mutated(valid, random);
    // A refusal counts as a failure. A mangled chunk under the right identifier is expected to be
    // taken, and whatever it holds must then come back in range when the state is saved.
    if (!instance->LoadState(bytes, error)) {
      ++refused;
      result.Fail("a chunk of " + std::to_string(bytes.size()) +
                  " bytes under the right identifier was refused: " + error);
    }
    if (!result.Expect(instance->SaveState(saved, error), error))
      return result;
    std::string fault;
    if (!ChunkInRange(saved, fault)) {
      ++outOfRange;
      result.Fail("after a chunk of " + std::to_string(bytes.size()) + " bytes: " + fault);
    }
    // On every 16th execution, 64 frames of noise are processed to show that the state just loaded
    // yields only finite output.
    if (execution % 16 == 0) {
      FillNoise(processor, random, 64, 0.5);
      nonFinite += processor.Process(64).nonFinite;
    }
    // On every 1000th execution, the mutated bytes go out under the identifier XXXX. They must be
    // answered with AAX_ERROR_INVALID_CHUNK_ID and must leave the saved state byte for byte as it
    // was.
    if (execution % 1000 == 0) {
      // A chunk under another identifier changes nothing.
      HostChunk foreign(uint32_t(bytes.size()));
      foreign.chunk->fChunkID = AAX_FourCC("XXXX");
      std::copy(bytes.begin(), bytes.end(), foreign.chunk->fData);
      std::vector<char> after;
      const bool refusedForeign =
          instance->Effect()->SetChunk(AAX_FourCC("XXXX"), foreign.chunk) == AAX_ERROR_INVALID_CHUNK_ID;
      if (!(refusedForeign && instance->SaveState(after, error) && after == saved)) {
        ++foreignTaken;
        result.Fail("a chunk under a foreign identifier was taken or changed the state");
      }
    }
    // With a chance of one in a hundred, later mutations start from the state the module kept
    // after a mangled load, instead of the first valid one.
    if (random.Chance(0.01))
      valid = saved; // go on from somewhere else
  }
  result.Expect(nonFinite == 0, Grouped(nonFinite) + " output samples were not finite");
  result.figure = Grouped(executions) +
                  " mutated chunks of 0 to 256 bytes through SetChunk: " + Grouped(refused) + " refused, " +
                  Grouped(outOfRange) + " left a parameter out of range, " + Grouped(foreignTaken) +
                  " foreign chunks taken (the libFuzzer run needs --fuzzer)";
  return result;
}

} // namespace

CheckResult CheckChunks(Session& session) {
  // Without a fuzzer path, the chunks are mutated here in the process; with one, the external
  // libFuzzer target runs instead.
  return session.Settings().fuzzerPath.empty() ? RunHostSide(session) : RunFuzzer(session);
}

// Hosts that hand GetChunk a record with less room than the state (an older or a smaller buffer, or
// none set): the host allocated the header and fSize bytes. A record with less room than the size
// GetChunkSize gives is refused and left as the host filled it; one with room enough gets the state,
// its fSize set to the state's length, and nothing is written past that. Guard bytes after the room,
// as many as the state has, show a write past it without corrupting the validation's own heap.
CheckResult CheckChunkRoom(Session& session) {
  CheckResult result;
  // The 132 guard bytes after the allocation, all holding kFill, make any stray write show up as a
  // changed byte.
  constexpr size_t kGuard = kChunkBytes + 16;
  constexpr unsigned char kFill = 0xa5;
  const int64_t states = session.Scaled(200);
  Random random(session.Settings().seed + 12);
  std::string error;
  auto instance = session.NewInstance(48000.0, error);
  if (!result.Expect(instance != nullptr, error))
    return result;
  AAX_IEffectParameters* effect = instance->Effect();
  AAX_CTypeID id = 0;
  uint32_t size = 0;
  // Only the first chunk identifier is used, and it must announce exactly 116 bytes before any
  // room is tried.
  if (!result.Expect(effect->GetChunkIDFromIndex(0, &id) == AAX_SUCCESS &&
                         effect->GetChunkSize(id, &size) == AAX_SUCCESS && size == kChunkBytes,
                     "the instance announces a chunk of " + std::to_string(size) + " bytes, not 116"))
    return result;

  // The smallest int32_t, then -1 through 132, gives 135 rooms per state. Of these, 118 are under
  // 116 bytes and must be refused, and 17 must be served.
  std::vector<int32_t> rooms = {std::numeric_limits<int32_t>::min()};
  for (int32_t room = -1; room <= int32_t(size) + 16; ++room)
    rooms.push_back(room);
  int64_t calls = 0, refused = 0, writtenRefused = 0, served = 0, wrongState = 0, writtenPast = 0;
  std::vector<char> state;
  for (int64_t round = 0; round < states; ++round) {
    for (int index = 1; index < kChunkParameters; ++index) {
      const ParameterRange& range = kChunkRanges[size_t(index)];
      // Every published parameter, 1 to 12, gets a random value across its range, so that each
      // round's state differs.
      SetValue(effect, index, range.min + random.Uniform() * (range.max - range.min));
    }
    if (!result.Expect(instance->SaveState(state, error), error))
      return result;
    for (int32_t room : rooms) {
      // A negative room is allocated as a record with no data bytes, while fSize still holds the
      // negative value.
      const size_t allocated = AAX_ChunkAllocationSize(uint32_t(std::max(room, 0)));
      std::vector<unsigned char> storage(allocated + kGuard, kFill);
      // Placement new builds the record's header at the start of the filled buffer, with fData
      // running on into the allocation and then the guard.
      auto* chunk = new (storage.data()) AAX_SPlugInChunk;
      chunk->fSize = room;
      const std::vector<unsigned char> before = storage;
      const AAX_Result answer = effect->GetChunk(id, chunk);
      ++calls;
      const std::string where = "a record with room for " + std::to_string(room) + " bytes";
      // Negative rooms fall here as well. For a refusal the whole buffer must match its copy,
      // fSize and the header included.
      if (room < int32_t(size)) {
        ++refused;
        result.Expect(answer != AAX_SUCCESS, where + " was not refused");
        if (storage != before) {
          ++writtenRefused;
          result.Fail(where + " was written into");
        }
        continue;
      }
      ++served;
      // Every byte from the end of the 116 state bytes onward must be untouched. For rooms above
      // 116 that includes the unused part of the record as well as the guard.
      const size_t end = offsetof(AAX_SPlugInChunk, fData) + size;
      // A served record must report success, have its fSize lowered to 116 (so a room of 132 reads
      // back 116), and hold exactly the bytes SaveState gave.
      const bool same = answer == AAX_SUCCESS && chunk->fSize == int32_t(size) &&
                        std::memcmp(chunk->fData, state.data(), size) == 0;
      if (!same) {
        ++wrongState;
        result.Fail(where + " did not receive the saved state");
      }
      if (!std::equal(storage.begin() + ptrdiff_t(end), storage.end(), before.begin() + ptrdiff_t(end))) {
        ++writtenPast;
        result.Fail(where + " was written past the state's " + std::to_string(size) + " bytes");
      }
    }
  }
  result.figure = Grouped(calls) + " GetChunk calls over " + Grouped(states) +
                  " states, with room for -2147483648 and -1 to 132 bytes: " + Grouped(refused) +
                  " with less room than the 116 bytes, " + Grouped(refused - writtenRefused) +
                  " of them refused untouched; " + Grouped(served) + " with room enough, " +
                  Grouped(wrongState) + " not given the state, " + Grouped(writtenPast) + " written past it";
  return result;
}

} // namespace validation
