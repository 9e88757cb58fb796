// The host letting go while the editor is busy: an instance uninitialised during an editor drag, with
// audio and automation running, must call the host no more once Uninitialize has returned (a host frees
// its controller then); and an editor object initialised again while its view is open mid-drag must
// leave nothing open: no view, no window in the host's window, no gesture unended.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "CheckSupport.h"
#include "HookedView.h"
#include "HostInstance.h"
#include "LateCallCounter.h"
#include "Validation.h"
#include "ValidationHost.h"

// Last: Xlib's macros (Below, None, ...) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace validation {

namespace {

using test_views::At;
using test_views::HookedView;
using namespace test_controllers;

// The Output knob's middle, in points at scale 1.
constexpr float kKnobX = 705.0f, kKnobY = 122.0f;

// The instance's saved state, to restore from a host thread.
std::vector<char> SavedState(AAX_IEffectParameters* effect, AAX_CTypeID& id) {
  uint32_t size = 0;
  if (effect->GetChunkIDFromIndex(0, &id) != AAX_SUCCESS || effect->GetChunkSize(id, &size) != AAX_SUCCESS)
    return {};
  HostChunk chunk(size);
  if (effect->GetChunk(id, chunk.chunk) != AAX_SUCCESS)
    return {};
  return std::vector<char>(chunk.chunk->fData, chunk.chunk->fData + chunk.chunk->fSize);
}

} // namespace

CheckResult CheckTeardownDuringDrag(Session& session) {
  CheckResult result;
  if (!result.Expect(session.Effect().ProcPtr(AAX_eProcPtrID_Create_EffectGUI) != nullptr,
                     "the effect registered no editor"))
    return result;
  std::string error;
  // A second instance keeps its editor open meanwhile, so that each opening finds the bitmaps loaded.
  auto other = session.NewInstance(48000.0, error);
  auto kept = std::make_unique<OpenEditor>(session.Effect(), other ? other->Effect() : nullptr);

  const int64_t teardowns = session.Scaled(2000);
  // Kept to the end: a late call reaches memory a host would have freed.
  std::vector<std::unique_ptr<LateCallCounter>> hosts;
  int64_t held = 0, opened = 0;
  for (int64_t t = 0; t < teardowns; ++t) {
    const std::string where = "teardown " + std::to_string(t);
    hosts.push_back(std::make_unique<LateCallCounter>());
    LateCallCounter& host = *hosts.back();
    AAX_IEffectParameters* effect = host::CreateInitializedEffect(session.Effect(), &host, &host, error);
    if (!result.Expect(effect != nullptr, where + ": " + error))
      break;
    AAX_CTypeID chunkID = 0;
    const std::vector<char> state = SavedState(effect, chunkID);
    std::atomic<bool> stop{false}, editorDone{false};
    std::atomic<int64_t> moves{0};

    // The editor's thread: opens the view, presses on the Output knob and drags it up and down.
    std::thread editor([&] {
      AAX_IEffectGUI* gui = NewGui(session.Effect(), effect);
      HookedView view;
      if (gui && gui->SetViewContainer(&view) == AAX_SUCCESS) {
        ++opened;
        view.input.push_back(At(AAX_eViewPointer_Press, kKnobX, kKnobY));
        for (int64_t m = 0; !stop.load(); ++m) {
          view.input.push_back(At(AAX_eViewPointer_Move, kKnobX, kKnobY - float(m % 40)));
          gui->TimerWakeup();
          moves.fetch_add(1);
        }
        view.input.push_back(At(AAX_eViewPointer_Release, kKnobX, kKnobY));
        gui->TimerWakeup();
      }
      CloseGui(gui);
      editorDone = true;
    });
    // The audio thread, reporting a latency at every change of Oversampling.
    std::thread audio([&] {
      Processor processor(effect, session.ProcFor(2), 2, 32, 32);
      processor.FillInput(0.25);
      while (!stop.load())
        processor.Process(32);
    });
    // A host thread: automation of Oversampling, and now and then a restore, which tells the host the
    // restored values.
    std::thread automation([&] {
      for (int64_t i = 0; !stop.load(); ++i) {
        SetValue(effect, kOversamplingIndex, double(i % 2));
        if (i % 8 == 0 && !state.empty()) {
          HostChunk chunk(uint32_t(state.size()));
          std::copy(state.begin(), state.end(), chunk.chunk->fData);
          effect->SetChunk(chunkID, chunk.chunk);
        }
      }
    });

    // A few moves into the drag, varied from one teardown to the next.
    while (moves.load() < 1 + t % 5 && !editorDone.load())
      std::this_thread::yield();
    held += host.Held() > 0 ? 1 : 0;
    result.Expect(effect->Uninitialize() == AAX_SUCCESS, where + ": Uninitialize failed");
    host.LetGo();
    // The drag, the audio and the automation go on a little, reaching no host.
    const int64_t seen = moves.load();
    while (moves.load() < seen + 2 && !editorDone.load())
      std::this_thread::yield();
    stop = true;
    editor.join();
    audio.join();
    automation.join();
    host::ReleaseInitializedEffect(effect);
  }
  kept.reset();

  std::array<int64_t, kHostCalls> calls{}, late{};
  int64_t lateTotal = 0;
  for (const auto& host : hosts) {
    for (int kind = 0; kind < kHostCalls; ++kind) {
      calls[size_t(kind)] += host->Calls(kind);
      late[size_t(kind)] += host->Late(kind);
      lateTotal += host->Late(kind);
    }
  }
  const int64_t done = int64_t(hosts.size());
  result.Expect(opened == done,
                "the editor opened in " + Grouped(opened) + " of " + Grouped(done) + " teardowns");
  std::string lateText, callText;
  for (int kind = 0; kind < kHostCalls; ++kind) {
    result.Expect(late[size_t(kind)] == 0, Grouped(late[size_t(kind)]) + " " + kHostCallNames[kind] +
                                               " reached the host after Uninitialize returned");
    lateText += (kind ? ", " : "") + Grouped(late[size_t(kind)]) + " " + kHostCallNames[kind];
    callText += (kind ? ", " : "") + Grouped(calls[size_t(kind)]) + " " + kHostCallNames[kind];
  }
  result.figure = Grouped(done) + " teardowns during an editor drag (" + Grouped(held) +
                  " with the knob held) while the audio thread rendered and a host thread automated "
                  "Oversampling and restored the state: " +
                  Grouped(lateTotal) + " late calls after Uninitialize returned (" + lateText + ") of " +
                  callText;
  return result;
}

CheckResult CheckEditorReinitialisation(Session& session) {
  CheckResult result;
  if (!result.Expect(session.Effect().ProcPtr(AAX_eProcPtrID_Create_EffectGUI) != nullptr,
                     "the effect registered no editor"))
    return result;
  Display* display = XOpenDisplay(nullptr);
  Window parent = 0;
  if (display) {
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 230, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
  }
  auto childWindows = [&] {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    XSync(display, False);
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
      return -1;
    if (children)
      XFree(children);
    return int(count);
  };

  // A second instance keeps its editor open meanwhile, so that each opening finds the bitmaps loaded.
  std::string error;
  auto other = session.NewInstance(48000.0, error);
  auto kept = std::make_unique<OpenEditor>(session.Effect(), other ? other->Effect() : nullptr);

  const int64_t rounds = session.Scaled(100);
  int64_t refused = 0, leftOpen = 0, windowsLeft = 0, inWindow = 0, shownAgain = 0, begun = 0, ended = 0;
  for (int64_t round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round);
    LateCallCounter first;
    AAX_IEffectParameters* effect = host::CreateInitializedEffect(session.Effect(), &first, &first, error);
    auto second = session.NewInstance(48000.0, error);
    if (!result.Expect(effect && second, where + ": " + error)) {
      host::ReleaseInitializedEffect(effect);
      break;
    }
    // Every other round in an X11 window of the host's, when there is a display; otherwise off-screen,
    // mid-drag on the Output knob.
    const bool x11 = display && round % 2 == 1;
    HookedView view =
        x11 ? HookedView(AAX_eViewContainer_Type_X11Window, parent, DisplayString(display)) : HookedView();
    AAX_IEffectGUI* gui = NewGui(session.Effect(), effect);
    if (!result.Expect(gui && gui->SetViewContainer(&view) == AAX_SUCCESS,
                       where + ": the view did not open")) {
      CloseGui(gui);
      host::ReleaseInitializedEffect(effect);
      continue;
    }
    if (x11) {
      ++inWindow;
      gui->TimerWakeup();
      result.Expect(childWindows() == 1, where + ": the editor's window is not in the host's window");
    } else {
      view.input = {At(AAX_eViewPointer_Press, kKnobX, kKnobY),
                    At(AAX_eViewPointer_Move, kKnobX, kKnobY - 20)};
      gui->TimerWakeup();
      result.Expect(first.Held() == 1, where + ": the drag touched no parameter");
    }

    // The host initialises the editor object again, on the second instance, then closes the view.
    if (gui->Initialize(second->Effect()) != AAX_SUCCESS)
      ++refused;
    gui->SetViewContainer(nullptr);
    gui->Uninitialize();
    gui->Release();

    if (x11 &&
        !result.Expect(childWindows() == 0, where + ": the editor's window stayed in the host's window"))
      ++windowsLeft;
    // A new editor object shows the first instance, unless a view was left open on it.
    AAX_IEffectGUI* next = NewGui(session.Effect(), effect);
    HookedView again;
    if (!result.Expect(next && next->SetViewContainer(&again) == AAX_SUCCESS,
                       where + ": a new editor object could not show the first instance"))
      ++leftOpen;
    else if (result.Expect(next->TimerWakeup() == AAX_SUCCESS && again.frames > 0,
                           where + ": the new editor object drew nothing"))
      ++shownAgain;
    CloseGui(next);
    begun += first.Calls(kTouch);
    ended += first.Calls(kRelease);
    result.Expect(first.Held() == 0, where + ": " + Grouped(first.Held()) + " gestures never ended");
    host::ReleaseInitializedEffect(effect);
  }
  kept.reset();
  if (display) {
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }
  result.figure = Grouped(rounds) + " editor objects initialised again while their view was open (" +
                  Grouped(rounds - inWindow) + " mid-drag off-screen, " + Grouped(inWindow) +
                  " in an X11 window" + (display ? "" : ": no X display") + "): " + Grouped(refused) +
                  " refused, " + Grouped(leftOpen) + " views left open, " + Grouped(windowsLeft) +
                  " X11 windows left in the host's window, " + Grouped(begun) + " gestures begun, " +
                  Grouped(ended) + " ended, " + Grouped(shownAgain) +
                  " instances shown again by a new editor object";
  return result;
}

} // namespace validation
