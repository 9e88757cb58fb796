// Real time: once the instance has seen a block of the largest size, a render call allocates nothing and
// takes no lock, whatever the parameters, the latency and the block sizes do between calls.
#include <mutex>

#include "CheckSupport.h"
#include "Validation.h"
#include "ValidationHost.h"

namespace validation {

namespace {

// The warm-up block uses this size so the instance has seen its largest block before anything is
// measured; random blocks range from 0 to this.
constexpr int kLargest = 8192;

// Saves the instance's state and gives it back, as a host recalling a setting between blocks.
bool RecallState(AAX_IEffectParameters* effect, Random& random) {
  AAX_CTypeID id = 0;
  uint32_t size = 0;
  // Only the first chunk is used, and any failing call makes the recall report false.
  if (effect->GetChunkIDFromIndex(0, &id) != AAX_SUCCESS || effect->GetChunkSize(id, &size) != AAX_SUCCESS)
    return false;
  HostChunk saved(size);
  // A chunk shorter than 12 bytes plus 8 per chunk parameter is refused before any value is
  // rewritten.
  if (effect->GetChunk(id, saved.chunk) != AAX_SUCCESS || saved.chunk->fSize < 12 + 8 * kChunkParameters)
    return false;
  std::vector<char> bytes(saved.chunk->fData, saved.chunk->fData + saved.chunk->fSize);
  // Index 0 is never rewritten; each other parameter has an even chance of a new value drawn
  // uniformly between its range's min and max.
  for (int index = 1; index < kChunkParameters; ++index) {
    const ParameterRange& range = kChunkRanges[size_t(index)];
    if (random.Chance(0.5))
      PutChunkValue(bytes, index, range.min + random.Uniform() * (range.max - range.min));
  }
  // A fresh chunk with the same ID carries the edited bytes back.
  HostChunk recalled(uint32_t(bytes.size()));
  recalled.chunk->fChunkID = id;
  std::copy(bytes.begin(), bytes.end(), recalled.chunk->fData);
  return effect->SetChunk(id, recalled.chunk) == AAX_SUCCESS;
}

// The hooks must see an allocation and a lock, and the module's own allocations must reach them.
void SelfTest(AAX_IEffectParameters* effect, CheckResult& result) {
  // The volatile function pointer keeps the compiler from removing the malloc and free pair, so
  // the hook has a real call to see.
  void* (*volatile allocate)(size_t) = std::malloc;
  BeginCounting();
  void* block = allocate(64);
  RealTimeCounts counts = EndCounting();
  std::free(block);
  // Exactly one allocation must be counted: the validator's own calls have to reach the hook.
  result.Expect(counts.allocations == 1, "the allocation hook did not see an allocation of the validator");

  AAX_CTypeID id = 0;
  uint32_t size = 0;
  effect->GetChunkIDFromIndex(0, &id);
  BeginCounting();
  // Counting around a module call shows that the module's allocations reach the hooks as well.
  effect->GetChunkSize(id, &size); // saves the state into a temporary buffer
  counts = EndCounting();
  result.Expect(counts.allocations > 0, "the allocation hook did not see the module's allocations");

  // The lock test runs only in builds where lock calls are counted.
  if (LocksCounted()) {
    std::mutex mutex;
    BeginCounting();
    mutex.lock();
    mutex.unlock();
    counts = EndCounting();
    result.Expect(counts.locks == 1, "the lock hook did not see a lock");
  }
}

} // namespace

CheckResult CheckRealTime(Session& session) {
  CheckResult result;
  const int64_t blocksPerRun = session.Scaled(3000);
  // The same seed replays the same blocks, sizes and changes.
  Random random(session.Settings().seed + 9);
  // An empty ID, when no parameter has this name, disables the bypass branch below.
  const std::string bypassID = [&] {
    for (const host::ParameterInfo& parameter : session.Parameters())
      if (parameter.name == "Master Bypass")
        return parameter.id;
    return std::string();
  }();

  struct Run {
    int channels;
    int bits;
  };
  int64_t blocks = 0, changes = 0, recalls = 0, latencyChanges = 0, frames = 0;
  RealTimeCounts total;
  bool selfTested = false;
  // Three runs: stereo at 32 and 64 bits, then mono at 32 bits.
  for (const Run run : {Run{2, 32}, Run{2, 64}, Run{1, 32}}) {
    const std::string name =
        std::string(run.channels == 1 ? "mono" : "stereo") + ", " + std::to_string(run.bits) + "-bit";
    QuietInstance instance(48000.0);
    std::string error;
    if (!result.Expect(instance.Create(session.Effect(), error), name + ": " + error))
      continue;
    AAX_IEffectParameters* effect = instance.Effect();
    // The self test runs once, on the first instance that was created.
    if (!selfTested) {
      SelfTest(effect, result);
      selfTested = true;
    }
    Processor processor(effect, session.ProcFor(run.channels), run.channels, run.bits, kLargest);
    // A full-size block without a probe, so the instance's first-use allocations fall outside the
    // measurement.
    FillNoise(processor, random, kLargest, 0.5);
    processor.Process(kLargest);

    RealTimeProbe probe;
    const int64_t reportsBefore = instance.Controller().LatencyReports();
    bool oversampling = false, processing = true, bypassed = false;
    for (int64_t b = 0; b < blocksPerRun; ++b) {
      // Between blocks, on the host's side: what a session does to a running instance.
      const int64_t what = random.Below(10);
      // For what from 0 to 9: 0 toggles Oversampling, 1 toggles the bypass index, 2 the named
      // bypass with a 30% chance, 3 recalls state, 4 to 6 set a random parameter, 7 to 9 change
      // nothing. A 2 that fails its condition falls through to a random parameter change.
      if (what == 0) {
        oversampling = !oversampling;
        SetValue(effect, kOversamplingIndex, oversampling ? 1.0 : 0.0);
        ++changes;
      } else if (what == 1) {
        processing = !processing;
        SetValue(effect, kBypassIndex, processing ? 1.0 : 0.0);
        ++changes;
      } else if (what == 2 && !bypassID.empty() && random.Chance(0.3)) {
        bypassed = !bypassed;
        effect->SetParameterNormalizedValue(bypassID.c_str(), bypassed ? 1.0 : 0.0);
        ++changes;
      } else if (what == 3) {
        result.Expect(RecallState(effect, random), name + ": recalling a state failed");
        ++recalls;
      } else if (what < 7) {
        // Index runs from 1 to kChunkParameters - 1, the same range RecallState rewrites.
        const int index = 1 + int(random.Below(kChunkParameters - 1));
        effect->SetParameterNormalizedValue(HostID(index).c_str(), random.Uniform());
        ++changes;
      }
      // One block in ten is the largest size; the rest are uniform from 0 to 8192 inclusive, so
      // zero-frame calls are rendered too.
      const int n = random.Chance(0.1) ? kLargest : int(random.Below(kLargest + 1));
      FillNoise(processor, random, n, 0.5);
      const BlockStats stats = processor.Process(n, &probe);
      result.Expect(stats.nonFinite == 0,
                    name + ": block " + std::to_string(b) + " has samples that are not finite");
      frames += n;
      ++blocks;
    }
    // Latency reports are counted across the run; over all runs at least one must have occurred.
    latencyChanges += instance.Controller().LatencyReports() - reportsBefore;
    total.allocations += probe.total.allocations;
    total.locks += probe.total.locks;
    // The probe counts render calls that allocated or locked, and the run fails if there was any.
    result.Expect(probe.faultyBlocks == 0, name + ": " + Grouped(probe.total.allocations) +
                                               " allocations and " + Grouped(probe.total.locks) +
                                               " locks in " + Grouped(probe.faultyBlocks) + " render calls");
  }
  result.Expect(latencyChanges > 0, "the latency never changed, so the check did not cover latency changes");
  result.figure =
      Grouped(blocks) + " render calls of 0 to 8192 frames (" + Grouped(frames) +
      " frames; mono and stereo, 32 and 64 bits; " + Grouped(changes) + " parameter changes, " +
      Grouped(recalls) + " state recalls, " + Grouped(latencyChanges) +
      " latency changes between them): " + Grouped(total.allocations) + " allocations, " +
      (LocksCounted() ? Grouped(total.locks) + " locks" : std::string("locks not counted in this build"));
  return result;
}

} // namespace validation
