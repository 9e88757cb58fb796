// A host that closes, re-creates or uninitialises the view from inside a call the editor makes to it:
// the size request, or the pointer input it hands over. Run under AddressSanitizer,
// a freed graphics object or instance touched on the way back out is a failure.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AAX_CEffectGUI_IPLUG.h"
#include "EditorTestSupport.h"
#include "FakeHost.h"
#include "HookedView.h"

namespace editor_test {
namespace {

constexpr AAX_CTypeID kChunkID = AAX_FourCC("VEM1");

using test_views::At;
using test_views::HookedView;

enum class HostAction { Close, Recreate, Uninitialise };
enum class Trigger { RestoredSize, HandleDrag, InputCallback };

struct ReentryCase {
  Trigger trigger;
  HostAction action;
};

std::string Name(const ::testing::TestParamInfo<ReentryCase>& info) {
  const char* triggers[] = {"RestoredSize", "HandleDrag", "InputCallback"};
  const char* actions[] = {"Close", "Recreate", "Uninitialise"};
  return std::string(triggers[int(info.param.trigger)]) + actions[int(info.param.action)];
}

class HostReentryTest : public ::testing::TestWithParam<ReentryCase> {
protected:
  void SetUp() override {
    effect = CreatePlugin(iplug::InstanceInfo{});
    ASSERT_EQ(effect->Initialize(&controller, &automation), AAX_SUCCESS);
    gui = iplug::AAX_CEffectGUI_IPLUG::Create();
    ASSERT_EQ(gui->Initialize(effect), AAX_SUCCESS);
    ASSERT_EQ(gui->SetViewContainer(&view), AAX_SUCCESS);
    gui->TimerWakeup();
  }
  void TearDown() override {
    gui->SetViewContainer(nullptr);
    gui->Uninitialize();
    gui->Release();
    if (effect)
      effect->Release();
  }

  // What the host does from inside the editor's call. Uninitialising lets go of the instance's last
  // reference: the host released its own first.
  std::function<void()> Action(HostAction action) {
    switch (action) {
    case HostAction::Close:
      return [this] { EXPECT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS); };
    case HostAction::Recreate:
      return [this] {
        EXPECT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
        EXPECT_EQ(gui->SetViewContainer(&second), AAX_SUCCESS);
      };
    case HostAction::Uninitialise:
      effect->Release();
      effect = nullptr;
      return [this] { EXPECT_EQ(gui->Uninitialize(), AAX_SUCCESS); };
    }
    return nullptr;
  }

  void RestoreScale(float scale) {
    std::vector<uint8_t> chunk = test_host::SaveChunk(*effect, kChunkID);
    ASSERT_EQ(chunk.size(), 116u);
    std::memcpy(chunk.data() + 8, &scale, 4);
    ASSERT_EQ(test_host::RestoreChunk(*effect, kChunkID, chunk), AAX_SUCCESS);
  }

  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  AAX_IEffectParameters* effect = nullptr;
  AAX_IEffectGUI* gui = nullptr;
  HookedView view, second;
};

TEST_P(HostReentryTest, TheEditorSurvivesTheHostChangingTheViewFromInsideItsCall) {
  const ReentryCase c = GetParam();
  switch (c.trigger) {
  case Trigger::RestoredSize:
    RestoreScale(1.5f);
    view.onSize = Action(c.action);
    break;
  case Trigger::HandleDrag: // the corner handle, dragged outwards, then more input the host still has
    view.input = {At(AAX_eViewPointer_Press, 779, 207), At(AAX_eViewPointer_Move, 900, 300),
                  At(AAX_eViewPointer_Move, 950, 320), At(AAX_eViewPointer_Release, 950, 320)};
    view.onSize = Action(c.action);
    break;
  case Trigger::InputCallback: // a press on the Output knob, handed over as the host lets go
    view.input = {At(AAX_eViewPointer_Press, 705, 122), At(AAX_eViewPointer_Move, 705, 100)};
    view.onInput = Action(c.action);
    break;
  }
  for (int i = 0; i < 200 && (view.onSize || view.onInput); ++i) {
    EXPECT_EQ(gui->TimerWakeup(), AAX_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(view.onSize || view.onInput) << "the editor never called the hook";
  const size_t sizesAsked = view.sizes.size();
  const int framesDrawn = view.frames;
  EXPECT_EQ(gui->TimerWakeup(), AAX_SUCCESS);
  EXPECT_EQ(view.sizes.size(), sizesAsked) << "nothing more is asked of a view that closed";
  EXPECT_EQ(view.frames, framesDrawn);

  if (c.action == HostAction::Recreate) {
    // The new view works as any other: it draws and takes input.
    for (int i = 0; i < 200 && second.frames == 0; ++i) {
      gui->TimerWakeup();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(second.frames, 0);
    second.input = {At(AAX_eViewPointer_Press, 80, 31), At(AAX_eViewPointer_Release, 80, 31)};
    gui->TimerWakeup();
    EXPECT_TRUE(second.input.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostReentryTest,
                         ::testing::Values(ReentryCase{Trigger::RestoredSize, HostAction::Close},
                                           ReentryCase{Trigger::RestoredSize, HostAction::Recreate},
                                           ReentryCase{Trigger::RestoredSize, HostAction::Uninitialise},
                                           ReentryCase{Trigger::HandleDrag, HostAction::Close},
                                           ReentryCase{Trigger::HandleDrag, HostAction::Recreate},
                                           ReentryCase{Trigger::HandleDrag, HostAction::Uninitialise},
                                           ReentryCase{Trigger::InputCallback, HostAction::Close},
                                           ReentryCase{Trigger::InputCallback, HostAction::Recreate},
                                           ReentryCase{Trigger::InputCallback, HostAction::Uninitialise}),
                         Name);

// Closing takes a size a restore asked for without resizing the closing editor: the host hears no
// size request from a view it is closing, and may close it again from inside anything it does hear.
TEST(HostCloseTest, ClosingTakesARestoredSizeWithoutAskingTheView) {
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  VelmoPtr velmo = MakeVelmo();
  ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);
  AAX_IEffectGUI* gui = iplug::AAX_CEffectGUI_IPLUG::Create();
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  HookedView view;
  ASSERT_EQ(gui->SetViewContainer(&view), AAX_SUCCESS);
  std::vector<uint8_t> chunk = test_host::SaveChunk(*velmo, kChunkID);
  const float scale = 1.5f;
  std::memcpy(chunk.data() + 8, &scale, 4);
  ASSERT_EQ(test_host::RestoreChunk(*velmo, kChunkID, chunk), AAX_SUCCESS);
  view.onSize = [&] { gui->SetViewContainer(nullptr); };

  EXPECT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  EXPECT_TRUE(view.sizes.empty());
  EXPECT_EQ(velmo->GetUI(), nullptr);
  EXPECT_EQ(velmo->GetEditorScale(), 1.5f) << "the closing editor took the restored size";
  EXPECT_EQ(velmo->GetEditorWidth(), 789);
  gui->Uninitialize();
  gui->Release();
}

} // namespace
} // namespace editor_test
