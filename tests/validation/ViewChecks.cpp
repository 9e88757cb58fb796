// The editor's view under a demanding host: a host that closes, re-creates or uninitialises the view
// from inside the editor's calls to it; containers no view can open in and a second view on an
// instance, which must be refused; and the X error handler, which must be the host's again once the
// editor has closed and the module is unloaded.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AAX_IEffectGUI.h"
#include "CheckSupport.h"
#include "HookedView.h"
#include "HostInstance.h"
#include "Validation.h"
#include "ValidationHost.h"

// Last: Xlib's macros (Below, None, ...) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace validation {

namespace {

using test_views::At;
using test_views::HookedView;

// Wakes the editor until the hook has run, as a host's event loop does.
bool WakeUntil(AAX_IEffectGUI& gui, const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i) {
    gui.TimerWakeup();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

enum Trigger { kRestoredSize, kHandleDrag, kPointerInput, kTriggers };
enum Action { kClose, kRecreate, kUninitialise, kActions };
const char* const kTriggerNames[] = {"a restored size's size request", "a corner drag's size request",
                                     "handing over pointer input"};
const char* const kActionNames[] = {"closed", "re-created", "uninitialised"};

// One session: the host does the action from inside the trigger's call; true when the hook ran.
bool Reentry(Session& session, Trigger trigger, Action action, CheckResult& result,
             const std::string& where) {
  std::string error;
  host::Instance instance;
  if (!result.Expect(instance.Create(session.Effect(), 48000.0, error), where + ": " + error))
    return false;
  AAX_IEffectGUI* gui = NewGui(session.Effect(), instance.Effect());
  if (!result.Expect(gui != nullptr, where + ": no editor"))
    return false;
  HookedView view, second;
  if (!result.Expect(gui->SetViewContainer(&view) == AAX_SUCCESS, where + ": the view did not open")) {
    CloseGui(gui);
    return false;
  }
  gui->TimerWakeup();

  std::function<void()> act;
  switch (action) {
  case kClose:
    act = [&] { result.Expect(gui->SetViewContainer(nullptr) == AAX_SUCCESS, where + ": closing failed"); };
    break;
  case kRecreate:
    act = [&] {
      gui->SetViewContainer(nullptr);
      result.Expect(gui->SetViewContainer(&second) == AAX_SUCCESS, where + ": the new view did not open");
    };
    break;
  default:
    // The host lets go of the instance first: uninitialising the view lets go of the last reference.
    act = [&] { result.Expect(gui->Uninitialize() == AAX_SUCCESS, where + ": uninitialising failed"); };
    break;
  }
  switch (trigger) {
  case kRestoredSize: {
    std::vector<char> state;
    result.Expect(instance.SaveState(state, error), where + ": " + error);
    const float scale = 1.5f;
    std::memcpy(state.data() + 8, &scale, 4);
    result.Expect(instance.LoadState(state, error), where + ": " + error);
    view.onSize = act;
    break;
  }
  case kHandleDrag:
    view.input = {At(AAX_eViewPointer_Press, 779, 207), At(AAX_eViewPointer_Move, 900, 300),
                  At(AAX_eViewPointer_Move, 950, 320), At(AAX_eViewPointer_Release, 950, 320)};
    view.onSize = act;
    break;
  default:
    view.input = {At(AAX_eViewPointer_Press, 705, 122), At(AAX_eViewPointer_Move, 705, 100)};
    view.onInput = act;
    break;
  }
  if (action == kUninitialise)
    instance.Release();

  const bool ran = WakeUntil(*gui, [&] { return !view.onSize && !view.onInput; });
  result.Expect(ran, where + ": the editor never made the call");
  const size_t sizes = view.sizes.size();
  const int64_t frames = view.frames;
  result.Expect(gui->TimerWakeup() == AAX_SUCCESS, where + ": the next wakeup failed");
  result.Expect(view.sizes.size() == sizes && view.frames == frames,
                where + ": the editor went on with the view that closed");
  if (action == kRecreate)
    result.Expect(WakeUntil(*gui, [&] { return second.frames > 0; }), where + ": the new view drew nothing");
  CloseGui(gui);
  return ran;
}

// Xlib's error handler is one for the process: the host's, counting what reaches it.
int gHostErrors = 0;
int HostErrorHandler(Display*, XErrorEvent*) {
  ++gHostErrors;
  return 0;
}
// One the host puts in place while an editor is open: it stays after the editor closes.
int LaterHostErrorHandler(Display*, XErrorEvent*) {
  ++gHostErrors;
  return 0;
}

// An X error on the host's own connection: a request on a window that does not exist.
void ProvokeError(Display* display, Window gone) {
  XMapWindow(display, gone);
  XSync(display, False);
}

// A window id that names no window: one made and destroyed.
Window GoneWindow(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display, window);
  XSync(display, False);
  return window;
}

bool StillLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle)
    return false;
  dlclose(handle);
  return true;
}

} // namespace

CheckResult CheckViewReentry(Session& session) {
  CheckResult result;
  const int64_t rounds = session.Scaled(10);
  int64_t survived[kTriggers] = {};
  for (int64_t round = 0; round < rounds; ++round) {
    for (int t = 0; t < kTriggers; ++t) {
      for (int a = 0; a < kActions; ++a) {
        const std::string where = std::string("the view ") + kActionNames[a] + " from inside " +
                                  kTriggerNames[t] + " (round " + std::to_string(round) + ")";
        const int64_t faults = result.FaultCount();
        if (Reentry(session, Trigger(t), Action(a), result, where) && result.FaultCount() == faults)
          ++survived[t];
      }
    }
  }
  const int64_t each = rounds * kActions;
  result.figure = "the view closed, re-created or uninitialised from inside the editor's calls: " +
                  Grouped(survived[kRestoredSize]) + " of " + Grouped(each) +
                  " in a restored size's size request, " + Grouped(survived[kHandleDrag]) + " of " +
                  Grouped(each) + " in a corner drag's, " + Grouped(survived[kPointerInput]) + " of " +
                  Grouped(each) + " in handing over pointer input";
  return result;
}

CheckResult CheckViewRefusals(Session& session) {
  CheckResult result;
  std::string error;
  host::Instance instance;
  if (!result.Expect(instance.Create(session.Effect(), 48000.0, error), error))
    return result;
  AAX_IEffectGUI* first = NewGui(session.Effect(), instance.Effect());
  AAX_IEffectGUI* second = NewGui(session.Effect(), instance.Effect());
  if (!result.Expect(first && second, "no editor")) {
    CloseGui(first);
    CloseGui(second);
    return result;
  }

  // Containers that cannot hold a view; with an X display, a window id that names no window too.
  std::vector<std::pair<std::string, HookedView>> bad;
  bad.emplace_back("no type", HookedView(AAX_eViewContainer_Type_NULL));
  bad.emplace_back("an unknown type", HookedView(AAX_EViewContainer_Type(99)));
  bad.emplace_back("an X11 window 0", HookedView(AAX_eViewContainer_Type_X11Window, 0));
  bad.emplace_back("a display that does not exist",
                   HookedView(AAX_eViewContainer_Type_X11Window, 0x200001, ":7777"));
  Display* display = XOpenDisplay(nullptr);
  if (display)
    bad.emplace_back("a window that does not exist", HookedView(AAX_eViewContainer_Type_X11Window,
                                                                GoneWindow(display), DisplayString(display)));
  int64_t refused = 0;
  for (auto& [what, view] : bad) {
    if (result.Expect(first->SetViewContainer(&view) != AAX_SUCCESS, "a view in " + what + " reported open"))
      ++refused;
    first->TimerWakeup();
    result.Expect(view.frames == 0 && view.sizes.empty(),
                  "the editor used a view in " + what + " that never opened");
  }

  // One editor to an instance: the second view is refused while the first is open, and the first goes on.
  const int64_t pairs = session.Scaled(20);
  int64_t secondRefused = 0, secondLater = 0;
  for (int64_t i = 0; i < pairs; ++i) {
    HookedView one, two;
    if (!result.Expect(first->SetViewContainer(&one) == AAX_SUCCESS, "the first view did not open"))
      break;
    if (result.Expect(second->SetViewContainer(&two) != AAX_SUCCESS,
                      "a second view on the instance reported open"))
      ++secondRefused;
    second->TimerWakeup();
    result.Expect(WakeUntil(*first, [&] { return one.frames > 0; }), "the first view stopped drawing");
    result.Expect(two.frames == 0, "the refused view was drawn into");
    first->SetViewContainer(nullptr);
    if (result.Expect(second->SetViewContainer(&two) == AAX_SUCCESS,
                      "the second view did not open after the first closed") &&
        WakeUntil(*second, [&] { return two.frames > 0; }))
      ++secondLater;
    second->SetViewContainer(nullptr);
  }
  CloseGui(first);
  CloseGui(second);
  if (display)
    XCloseDisplay(display);
  result.figure = Grouped(refused) + " of " + Grouped(int64_t(bad.size())) +
                  " containers that cannot hold a view refused" +
                  (display ? "" : " (no X display: no window id tried)") + ", " + Grouped(secondRefused) +
                  " of " + Grouped(pairs) + " second views on an open instance refused, " +
                  Grouped(secondLater) + " opened once the first closed";
  return result;
}

CheckResult CheckXErrorHandler(Session& session) {
  CheckResult result;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    result.figure = "no X display to open the editor on ($DISPLAY): nothing checked";
    return result;
  }
  const XErrorHandler before = XSetErrorHandler(HostErrorHandler);
  const Window gone = GoneWindow(display);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 230, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  const std::string path = session.ModulePath();
  const int64_t cycles = session.Scaled(10);
  int64_t errors = 0, reached = 0, whileOpen = 0, handlerKept = 0, unloaded = 0;
  for (int64_t cycle = 0; cycle < cycles; ++cycle) {
    const std::string where = "cycle " + std::to_string(cycle);
    {
      host::Module module;
      std::string error;
      if (!result.Expect(module.Open(path, error), where + ": " + error))
        break;
      const host::EffectDescriptor& effect = *module.Description().Effects().front().descriptor;
      host::Instance instance;
      if (!result.Expect(instance.Create(effect, 48000.0, error), where + ": " + error))
        break;
      AAX_IEffectGUI* gui = NewGui(effect, instance.Effect());
      HookedView view(AAX_eViewContainer_Type_X11Window, parent, DisplayString(display));
      if (result.Expect(gui && gui->SetViewContainer(&view) == AAX_SUCCESS,
                        where + ": the editor did not open")) {
        for (int i = 0; i < 5; ++i)
          gui->TimerWakeup();
        // While the editor is open, an error on the host's connection still reaches the host's handler.
        const int counted = gHostErrors;
        ProvokeError(display, gone);
        ++errors;
        if (result.Expect(gHostErrors == counted + 1, where + ": an X error while the editor was open missed "
                                                              "the host's handler"))
          ++reached, ++whileOpen;
      }
      const bool replaced = cycle % 2 == 1;
      if (replaced)
        XSetErrorHandler(LaterHostErrorHandler);
      CloseGui(gui);
      instance.Release();
      // Closed: the handler in place is the host's own again. Xlib only tells it in exchange for
      // another, so what was there is put back as it was.
      const XErrorHandler current = XSetErrorHandler(HostErrorHandler);
      XSetErrorHandler(current);
      if (result.Expect(current == (replaced ? LaterHostErrorHandler : HostErrorHandler),
                        where + ": the handler in place after the editor closed is not the host's last"))
        ++handlerKept;
    }
    if (result.Expect(!StillLoaded(path), where + ": the module stayed loaded"))
      ++unloaded;
    XSetErrorHandler(HostErrorHandler);
    const int counted = gHostErrors;
    ProvokeError(display, gone);
    ++errors;
    if (result.Expect(gHostErrors == counted + 1,
                      where + ": an X error after the unload missed the host's handler"))
      ++reached;
  }
  XDestroyWindow(display, parent);
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
  result.figure = Grouped(cycles) + " cycles of load, editor opened in an X11 window and closed, unload (" +
                  Grouped(unloaded) + " unloaded): " + Grouped(reached) + " of " + Grouped(errors) +
                  " X errors on the host's connection reached its handler (" + Grouped(whileOpen) +
                  " with the editor open), the host's handler in place after " + Grouped(handlerKept) +
                  " of " + Grouped(cycles) +
                  " closes (one it set while the editor was open, in half of them)";
  return result;
}

} // namespace validation
