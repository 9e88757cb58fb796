// Threads as a host has them: blocks on an audio thread while two other threads change every parameter
// and save and restore the state (asking for editor sizes of their own) and the editor's thread opens and
// closes the view, and instances created on two threads at once. Under ThreadSanitizer a race ends the
// run with its report.
#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

#include "AAX_IEffectGUI.h"
#include "CheckSupport.h"
#include "Validation.h"
#include "ValidationHost.h"

#if defined(__SANITIZE_THREAD__)
#define VALIDATION_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VALIDATION_TSAN 1
#endif
#endif

namespace validation {

namespace {

constexpr int kBlock = 128;
// The editor opens and closes at least this often, however quickly the blocks go by.
constexpr int64_t kMinimumOpenings = 4;

#ifdef VALIDATION_TSAN
constexpr const char* kUnder = "under ThreadSanitizer";
#else
constexpr const char* kUnder = "without ThreadSanitizer in this build";
#endif

} // namespace

CheckResult CheckThreads(Session& session) {
  CheckResult result;
  const int64_t blocks = session.Scaled(9999);
  std::string error;
  auto instance = session.NewInstance(48000.0, error);
  if (!result.Expect(instance != nullptr, error))
    return result;
  const std::string bypassID = instance->MasterBypassID();
  Processor processor(instance->Effect(), session.ProcFor(2), 2, 32, kBlock);

  const AAX_CProcPtr guiProc = session.Effect().ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
  std::atomic<bool> done{false};
  std::atomic<int64_t> changes{0}, trips{0}, refused{0};
  int64_t nonFinite = 0, guardWrites = 0, opens = 0, closes = 0;
  std::latch start(4);

  std::thread audio([&] {
    Random random(session.Settings().seed + 4);
    start.arrive_and_wait();
    for (int64_t b = 0; b < blocks; ++b) {
      FillNoise(processor, random, kBlock, 0.5);
      const BlockStats stats = processor.Process(kBlock);
      nonFinite += stats.nonFinite;
      guardWrites += stats.guardWritten;
    }
    done.store(true);
  });
  auto changer = [&](uint64_t seed) {
    Random random(seed);
    std::vector<char> chunk;
    std::string failure;
    start.arrive_and_wait();
    while (!done.load()) {
      for (int index = 1; index < kChunkParameters; ++index) {
        instance->Effect()->SetParameterNormalizedValue(HostID(index).c_str(), random.Uniform());
        changes.fetch_add(1);
      }
      if (!bypassID.empty()) {
        instance->Effect()->SetParameterNormalizedValue(bypassID.c_str(), random.Chance(0.1) ? 1.0 : 0.0);
        changes.fetch_add(1);
      }
      bool saved = instance->SaveState(chunk, failure);
      // Now and then the restored record asks for another editor scale.
      if (saved && chunk.size() >= 12 && random.Chance(0.5)) {
        const float scale = float(0.5 + 1.5 * random.Uniform());
        std::memcpy(chunk.data() + 8, &scale, 4);
      }
      if (!saved || !instance->LoadState(chunk, failure))
        refused.fetch_add(1);
      trips.fetch_add(1);
    }
  };
  // The editor's thread: opens the view off-screen, lets it draw, closes it, again and again, while a
  // second instance's editor stays open (so that each opening finds the bitmaps loaded).
  auto other = session.NewInstance(48000.0, error);
  std::thread editor([&] {
    OffscreenView view;
    OpenEditor kept(session.Effect(), other ? other->Effect() : nullptr);
    start.arrive_and_wait();
    while (guiProc && (!done.load() || opens < kMinimumOpenings)) {
      AAX_IEffectGUI* gui = reinterpret_cast<AAX_CCreateEffectGUIProc>(guiProc)();
      if (!gui)
        break;
      if (gui->Initialize(instance->Effect()) == AAX_SUCCESS && gui->SetViewContainer(&view) == AAX_SUCCESS) {
        ++opens;
        gui->TimerWakeup();
        if (gui->SetViewContainer(nullptr) == AAX_SUCCESS)
          ++closes;
      }
      gui->Uninitialize();
      gui->Release();
    }
  });
  std::thread first(changer, session.Settings().seed + 40);
  std::thread second(changer, session.Settings().seed + 41);
  audio.join();
  first.join();
  second.join();
  editor.join();

  result.Expect(nonFinite == 0, Grouped(nonFinite) + " output samples were not finite");
  result.Expect(guardWrites == 0,
                "the instance wrote outside the block's buffers in " + Grouped(guardWrites) + " blocks");
  result.Expect(refused == 0, "saving or restoring the state failed " + Grouped(refused) + " times");
  result.Expect(guiProc != nullptr, "the effect registered no editor");
  result.Expect(opens >= kMinimumOpenings && closes == opens,
                "the editor opened " + Grouped(opens) + " times and closed " + Grouped(closes) + " times");
  std::vector<char> saved;
  std::string fault;
  if (result.Expect(instance->SaveState(saved, error), "saving the state failed: " + error))
    result.Expect(ChunkInRange(saved, fault), "after the run: " + fault);

  // Two threads creating an instance each at the same moment.
  const int64_t rounds = session.Scaled(100);
  int64_t created = 0;
  for (int64_t round = 0; round < rounds; ++round) {
    std::unique_ptr<host::Instance> made[2];
    std::string errors[2];
    std::latch together(2);
    auto create = [&](int which) {
      together.arrive_and_wait();
      made[which] = session.NewInstance(48000.0, errors[which]);
    };
    std::thread a(create, 0), b(create, 1);
    a.join();
    b.join();
    for (int which = 0; which < 2; ++which) {
      if (result.Expect(made[which] != nullptr, "round " + std::to_string(round) + ": " + errors[which]))
        ++created;
    }
    if (made[0] && made[1]) {
      result.Expect(made[0]->Effect() != made[1]->Effect(),
                    "round " + std::to_string(round) + ": one instance for two");
      result.Expect(made[0]->Parameters().size() == session.Parameters().size() &&
                        made[1]->Parameters().size() == session.Parameters().size(),
                    "round " + std::to_string(round) + ": an instance did not publish every parameter");
    }
  }

  result.figure = Grouped(blocks) + " blocks on the audio thread against " + Grouped(changes.load()) +
                  " parameter changes and " + Grouped(trips.load()) +
                  " state saves and restores from 2 threads and the editor opened " + Grouped(opens) +
                  " and closed " + Grouped(closes) + " times, " + Grouped(created) +
                  " instances created 2 at a time, " + kUnder + ": " + Grouped(nonFinite) +
                  " samples not finite";
  return result;
}

} // namespace validation
