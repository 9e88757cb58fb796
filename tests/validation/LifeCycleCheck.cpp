// The whole life of a module, again and again: load, create, initialise, process, save, restore, open and
// close the editor off-screen, destroy, unload. Under AddressSanitizer, LeakSanitizer then looks for
// what the cycles left behind.
#include <dlfcn.h>

#include "CheckSupport.h"
#include "Validation.h"
#include "ValidationHost.h"

#if defined(__SANITIZE_ADDRESS__)
// Under GCC, __SANITIZE_ADDRESS__ marks an AddressSanitizer build. Under Clang,
// __has_feature(address_sanitizer) does the same. Either way VALIDATION_LSAN is defined, which
// switches the leak check below from counting allocations to asking LeakSanitizer.
#define VALIDATION_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VALIDATION_LSAN 1
#endif
#endif
#ifdef VALIDATION_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace validation {

namespace {

// RTLD_NOLOAD returns a handle only if the library is already mapped, and never loads it. The
// handle it returns raises the reference count, so the dlclose that follows is needed to leave the
// count as it was.
bool StillLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle)
    return false;
  dlclose(handle);
  return true;
}

// Runs one full life of the module on a fresh load and records every problem in result under the
// label where. instanceFirst counts the cycles in which the instance was released while its editor
// was still open.
void Cycle(const std::string& path, Random& random, CheckResult& result, OffscreenView& view,
           const std::string& where, int64_t& instanceFirst) {
  host::Module module;
  std::string error;
  if (!result.Expect(module.Open(path, error), where + ": " + error))
    return;
  // Uses the first described effect only; the module must describe at least one effect.
  const host::EffectDescriptor& effect = *module.Description().Effects().front().descriptor;
  {
    // The inner scope destroys the instance before the unload check below, so CanUnloadNow is
    // asked only once every object from this cycle is gone.
    host::Instance instance;
    if (!result.Expect(instance.Create(effect, 48000.0, error), where + ": " + error))
      return;
    // Picks the oversampling value at random, so that both the oversampled and the plain path get
    // exercised over the cycles.
    SetValue(instance.Effect(), kOversamplingIndex, random.Chance(0.5) ? 1.0 : 0.0);
    AAX_CProcessProc proc = nullptr;
    // If more than one component has a render procedure, the last one found is the one used.
    for (const host::ComponentDescriptor* component : effect.Components()) {
      if (component->ProcessProc())
        proc = component->ProcessProc();
    }
    if (!result.Expect(proc != nullptr, where + ": no render procedure"))
      return;
    Processor processor(instance.Effect(), proc, 2, 32, 256);
    for (int b = 0; b < 4; ++b) {
      FillNoise(processor, random, 256, 0.5);
      result.Expect(processor.Process(256).nonFinite == 0, where + ": output not finite");
    }
    std::vector<char> state;
    result.Expect(instance.SaveState(state, error) && instance.LoadState(state, error), where + ": " + error);

    const AAX_CProcPtr guiProc = effect.ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
    AAX_IEffectGUI* gui = guiProc ? reinterpret_cast<AAX_CCreateEffectGUIProc>(guiProc)() : nullptr;
    if (result.Expect(gui != nullptr, where + ": the effect gave no editor")) {
      // Taking the frame count before the first wakeup shows whether this editor, and not an
      // earlier cycle, drew something.
      const int64_t framesBefore = view.Frames();
      result.Expect(gui->Initialize(instance.Effect()) == AAX_SUCCESS,
                    where + ": the editor did not initialise");
      result.Expect(gui->SetViewContainer(&view) == AAX_SUCCESS, where + ": the editor did not open");
      gui->TimerWakeup();
      result.Expect(view.Frames() > framesBefore, where + ": the editor drew no frame");
      // Now and then the host releases the instance first; the view goes on until it closes.
      if (random.Chance(0.5)) {
        // Here the instance goes before its view. While the view still holds the instance, the
        // module must refuse to unload, and the next wakeup must still work.
        instance.Release();
        ++instanceFirst;
        result.Expect(module.CanUnloadNow() != AAX_SUCCESS,
                      where + ": the module may unload while a view holds its instance");
        gui->TimerWakeup();
      }
      result.Expect(gui->SetViewContainer(nullptr) == AAX_SUCCESS, where + ": the editor did not close");
      gui->Uninitialize();
      gui->Release();
    }
    // After the early release above, Effect() is expected to be empty, so the instance-lives check
    // runs only when the instance was kept.
    if (instance.Effect())
      result.Expect(module.CanUnloadNow() != AAX_SUCCESS,
                    where + ": the module may unload while an instance lives");
  }
  result.Expect(module.CanUnloadNow() == AAX_SUCCESS,
                where + ": the module may not unload after its objects are gone");
  // Each assertion the module reported through the host services during this cycle becomes a
  // failure, with its file, line and note.
  for (const host::HostServices::Assertion& assertion : module.Services().Assertions())
    result.Fail(where + ": the module reported " + assertion.file + ":" + std::to_string(assertion.line) +
                " " + assertion.note);
}

} // namespace

// Runs the scaled number of cycles, then checks that the module unloads after each one and that
// nothing leaks. The seed offset keeps this check's random stream apart from the other checks'.
CheckResult CheckLifeCycle(Session& session) {
  CheckResult result;
  const int64_t cycles = session.Scaled(100);
  const std::string path = session.ModulePath();
  Random random(session.Settings().seed + 10);
  OffscreenView view;

  // A first load learns which system libraries the module brings in, and keeps them.
  int kept = 0;
  {
    // The loaded objects are listed before the probe load, so anything new that appears afterwards
    // was brought in by the module.
    const std::set<std::string> before = LoadedObjects();
    host::Module probe;
    std::string error;
    if (result.Expect(probe.Open(path, error), error))
      kept = KeepNewLibraries(before, path);
  }
  // The probe's scope has ended, so its Module is destroyed and the library must no longer be
  // mapped.
  result.Expect(!StillLoaded(path), "the module stayed loaded after the first load");
  int64_t liveAfterFirst = 0, unloaded = 0, instanceFirst = 0;
  for (int64_t cycle = 0; cycle < cycles; ++cycle) {
    const std::string where = "cycle " + std::to_string(cycle);
    Cycle(path, random, result, view, where, instanceFirst);
    if (result.Expect(!StillLoaded(path), where + ": the module stayed loaded"))
      ++unloaded;
    // The baseline is taken after the first cycle, not before it, so that allocations made once on
    // first use are not counted as growth.
    if (cycle == 0)
      liveAfterFirst = LiveAllocations();
  }
  std::string leaks;
#ifdef VALIDATION_LSAN
  (void)liveAfterFirst;
  // The recoverable form reports leaks and returns nonzero, but lets the process go on, so the
  // remaining checks still run.
  const bool leaked = __lsan_do_recoverable_leak_check() != 0;
  result.Expect(!leaked, "LeakSanitizer found leaks (its report is above)");
  leaks = leaked ? "leaks found by LeakSanitizer" : "no leak under LeakSanitizer";
#else
  // Without LeakSanitizer: whatever a cycle allocates, the next cycles must not keep more of it.
  const int64_t growth = LiveAllocations() - liveAfterFirst;
  result.Expect(growth <= 0,
                Grouped(growth) + " more allocations are held after the last cycle than after the first");
  // A negative growth is shown as zero.
  leaks = Grouped(std::max<int64_t>(growth, 0)) +
          " more allocations held after the last cycle than after the first " +
          "(no LeakSanitizer in this build)";
#endif
  result.figure = Grouped(cycles) +
                  " cycles of load, create, process, save, restore, editor open and closed off-screen (" +
                  Grouped(view.Frames()) + " frames drawn, the instance released before the view closed in " +
                  Grouped(instanceFirst) + "), destroy, unload (" + Grouped(unloaded) + " unloaded, " +
                  std::to_string(kept) + " more system libraries kept loaded): " + leaks;
  return result;
}

} // namespace validation
