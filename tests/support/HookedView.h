// A host's view for tests: off-screen or an X11 window, whose calls from the editor can run the host's
// hook once, so that a test can close, re-create or uninitialise the view from inside them. It counts
// what the editor asked of it and hands the editor the pointer input queued in it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AAX_IEffectGUI.h"

namespace test_views {

class HookedView : public AAX_IViewContainer {
public:
  explicit HookedView(AAX_EViewContainer_Type type = AAX_eViewContainer_Type_Offscreen,
                      unsigned long window = 0, std::string display = {})
      : mType(type), mWindow(window), mDisplay(std::move(display)) {}
  AAX_EViewContainer_Type GetType() const override { return mType; }
  void* GetPtr() const override { return reinterpret_cast<void*>(uintptr_t(mWindow)); }
  const char* GetDisplayName() const override { return mDisplay.empty() ? nullptr : mDisplay.c_str(); }
  AAX_Result SetViewSize(const AAX_Point& size) override {
    sizes.push_back(size);
    Fire(onSize);
    return AAX_SUCCESS;
  }
  void OffscreenFrameDrawn(const uint32_t*, int32_t, int32_t, int32_t) override { ++frames; }
  bool NextOffscreenPointerEvent(AAX_SViewPointerEvent* event) override {
    if (input.empty())
      return false;
    *event = input.front();
    input.pop_front();
    Fire(onInput);
    return true;
  }

  std::function<void()> onSize, onInput;
  std::deque<AAX_SViewPointerEvent> input;
  std::vector<AAX_Point> sizes;
  int64_t frames = 0;

private:
  static void Fire(std::function<void()>& hook) {
    if (hook)
      std::exchange(hook, nullptr)();
  }
  AAX_EViewContainer_Type mType;
  unsigned long mWindow;
  std::string mDisplay;
};

// A pointer event at (x, y) in the view's points.
inline AAX_SViewPointerEvent At(AAX_EViewPointer_Type type, float x, float y) {
  AAX_SViewPointerEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  return event;
}

} // namespace test_views
