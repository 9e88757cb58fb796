// Random editor sessions, driven as a host drives an off-screen view with pointer input of its own:
// presses, drags, wheel turns and releases anywhere on the view, then the view closed, the editor
// released, or the instance uninitialised under the open view, often while a control is still held.
// The host must hear a release after every touch, in order: never a second touch of a parameter
// already touched, never a release of one not touched, nothing touched once the instance is
// uninitialised, and nothing touched once a session is over.
#include <memory>
#include <set>
#include <string>

#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "CheckSupport.h"
#include "HostInstance.h"
#include "Validation.h"
#include "ValidationHost.h"

namespace validation {

namespace {

// The host's side of the instance, keeping the touched parameters.
class GestureRecorder : public AAX_IController, public AAX_IAutomationDelegate {
public:
  AAX_Result GetSampleRate(double* sampleRate) const override {
    return sampleRate ? (*sampleRate = 48000.0, AAX_SUCCESS) : AAX_ERROR_NULL_ARGUMENT;
  }
  AAX_Result SetSignalLatency(int32_t) override { return AAX_SUCCESS; }
  AAX_Result GetSignalLatency(int32_t* samples) const override {
    return samples ? (*samples = 0, AAX_SUCCESS) : AAX_ERROR_NULL_ARGUMENT;
  }
  AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const override {
    return timestamp ? (*timestamp = 0, AAX_SUCCESS) : AAX_ERROR_NULL_ARGUMENT;
  }
  AAX_Result RegisterParameter(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result UnregisterParameter(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result PostSetValueRequest(AAX_CParamID, double) override {
    ++edits;
    return AAX_SUCCESS;
  }
  AAX_Result PostCurrentValue(AAX_CParamID, double) override { return AAX_SUCCESS; }
  AAX_Result PostTouchRequest(AAX_CParamID id) override {
    ++begins;
    if (!touched.insert(id ? id : "").second)
      faults.push_back("parameter " + std::string(id ? id : "") + " touched again before its release");
    return AAX_SUCCESS;
  }
  AAX_Result PostReleaseRequest(AAX_CParamID id) override {
    ++ends;
    if (touched.erase(id ? id : "") == 0)
      faults.push_back("parameter " + std::string(id ? id : "") + " released without a touch");
    return AAX_SUCCESS;
  }

  std::set<std::string> touched;
  std::vector<std::string> faults;
  int64_t begins = 0, ends = 0, edits = 0;
};

struct Tally {
  int64_t presses = 0, drags = 0, wheels = 0, closedHeld = 0, releasedOpen = 0, uninitialised = 0,
          uninitialisedHeld = 0;
};

// One session: opens the view, makes a few random gestures, then closes the view, lets go of the
// editor with the view still open, or uninitialises the instance with the view open (and initialises
// it again, before or after the view closes).
void RunSession(AAX_IEffectGUI& gui, AAX_IEffectParameters* effect, GestureRecorder& recorder,
                PointerView& view, Random& random, Tally& tally) {
  gui.Initialize(effect);
  view.input.clear();
  gui.SetViewContainer(&view);
  auto event = [&](AAX_EViewPointer_Type type, float x, float y, float wheel = 0.0f) {
    AAX_SViewPointerEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.wheel = wheel;
    if (random.Chance(0.2))
      e.modifiers = uint32_t(1 + random.Below(7));
    view.input.push_back(e);
  };
  auto point = [&](float& x, float& y) {
    AAX_Point size;
    gui.GetViewSize(&size);
    x = float(random.Uniform()) * size.horz;
    y = float(random.Uniform()) * size.vert;
  };

  bool held = false;
  float x = 0.0f, y = 0.0f;
  const int64_t actions = 1 + random.Below(8);
  for (int64_t a = 0; a < actions; ++a) {
    const double pick = random.Uniform();
    if (!held && pick < 0.6) {
      point(x, y);
      event(AAX_eViewPointer_Press, x, y);
      held = true;
      ++tally.presses;
    } else if (held && pick < 0.6) {
      for (int64_t m = 1 + random.Below(4); m > 0; --m) {
        x += float(random.Noise() * 10.0);
        y += float(random.Noise() * 40.0);
        event(AAX_eViewPointer_Move, x, y);
      }
      ++tally.drags;
    } else if (held && pick < 0.85) {
      event(AAX_eViewPointer_Release, x, y);
      held = false;
    } else {
      float wx = 0.0f, wy = 0.0f;
      point(wx, wy);
      event(AAX_eViewPointer_Wheel, wx, wy,
            float(random.Chance(0.5) ? 1 + random.Below(2) : -1 - random.Below(2)));
      ++tally.wheels;
    }
    if (random.Chance(0.5))
      gui.TimerWakeup();
  }
  gui.TimerWakeup();
  const double ending = random.Uniform();
  if (ending < 0.2) {
    // The host uninitialises the instance under the open view: it has heard every gesture end by then.
    ++tally.uninitialised;
    tally.uninitialisedHeld += held ? 1 : 0;
    effect->Uninitialize();
    for (const std::string& id : recorder.touched)
      recorder.faults.push_back("parameter " + id + " still touched when the instance was uninitialised");
    recorder.touched.clear();
    const bool again = random.Chance(0.5);
    if (again)
      effect->Initialize(&recorder, &recorder);
    // The user lets go after that: the editor's own end reaches no host, the new one included.
    event(AAX_eViewPointer_Release, x, y);
    gui.TimerWakeup();
    gui.SetViewContainer(nullptr);
    gui.Uninitialize();
    if (!again)
      effect->Initialize(&recorder, &recorder);
    return;
  }
  tally.closedHeld += held ? 1 : 0;
  if (ending < 0.44) {
    // The host lets go of the editor object with its view still open.
    ++tally.releasedOpen;
  } else {
    gui.SetViewContainer(nullptr);
    gui.Uninitialize();
  }
}

} // namespace

CheckResult CheckGestures(Session& session) {
  CheckResult result;
  const AAX_CProcPtr guiProc = session.Effect().ProcPtr(AAX_eProcPtrID_Create_EffectGUI);
  if (!result.Expect(guiProc != nullptr, "the effect registered no editor"))
    return result;
  GestureRecorder recorder;
  std::string error;
  AAX_IEffectParameters* effect =
      host::CreateInitializedEffect(session.Effect(), &recorder, &recorder, error);
  if (!result.Expect(effect != nullptr, error))
    return result;

  // A second instance keeps its editor open meanwhile, so that each session opens as quickly as a
  // host's second editor.
  auto second = session.NewInstance(48000.0, error);
  auto kept = std::make_unique<OpenEditor>(session.Effect(), second ? second->Effect() : nullptr);

  const int64_t sessions = session.Scaled(1500);
  Random random(session.Settings().seed + 60);
  PointerView view;
  Tally tally;
  for (int64_t s = 0; s < sessions; ++s) {
    AAX_IEffectGUI* gui = reinterpret_cast<AAX_CCreateEffectGUIProc>(guiProc)();
    if (!result.Expect(gui != nullptr, "the editor's creation procedure gave no editor"))
      break;
    RunSession(*gui, effect, recorder, view, random, tally);
    gui->Release();
    for (const std::string& fault : recorder.faults)
      result.Fail("session " + std::to_string(s) + ": " + fault);
    recorder.faults.clear();
    for (const std::string& id : recorder.touched)
      result.Fail("session " + std::to_string(s) + ": parameter " + id + " left touched");
    recorder.touched.clear();
  }
  host::ReleaseInitializedEffect(effect);
  kept.reset();

  result.Expect(recorder.begins == recorder.ends,
                Grouped(recorder.begins) + " gestures begun but " + Grouped(recorder.ends) + " ended");
  result.figure = Grouped(sessions) + " editor sessions (" + Grouped(tally.presses) + " presses, " +
                  Grouped(tally.drags) + " drags, " + Grouped(tally.wheels) + " wheel turns, " +
                  Grouped(tally.closedHeld) + " ended with the button down, " + Grouped(tally.releasedOpen) +
                  " editors released with the view open, " + Grouped(tally.uninitialised) +
                  " instances uninitialised under the open view, " + Grouped(tally.uninitialisedHeld) +
                  " of them with a control held): " + Grouped(recorder.begins) + " gestures begun, " +
                  Grouped(recorder.ends) + " ended";
  return result;
}

} // namespace validation
