// Every gesture the editor begins ends, also when the editor closes or goes while a control is held.
#include <string>
#include <vector>

#include "AAX_CEffectGUI_IPLUG.h"
#include "EditorTestSupport.h"
#include "FakeHost.h"

namespace editor_test {
namespace {

// Initialize runs before the base SetUp, so the fake controller and automation are attached before
// the base fixture does anything. TearDown lets the base finish first and destroys the instance
// last.
class GestureTest : public EditorTest {
protected:
  void SetUp() override {
    ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);
    EditorTest::SetUp();
  }
  void TearDown() override {
    EditorTest::TearDown();
    velmo.reset();
  }

  // The host's touch and release calls, in order, as "Touch 5" and "Release 5".
  std::vector<std::string> Gestures() const {
    std::vector<std::string> seen;
    for (const auto& call : automation.Calls())
      if (call.kind == "Touch" || call.kind == "Release")
        seen.push_back(call.kind + " " + call.id);
    return seen;
  }
  // Presses with the left button at the centre of the control's rectangle. touch is the identifier
  // passed as IMouseMod's last field, 0 for a plain mouse.
  void Press(int paramIdx, int touch = 0) {
    const IRECT r = ControlFor(paramIdx)->GetRECT();
    g->OnMouseDown(r.MW(), r.MH(), IMouseMod(true, false, false, false, false, touch));
  }

  test_host::FakeController controller;
  test_host::FakeAutomation automation;
};

TEST_F(GestureTest, ReleasingTheMouseEndsTheGesture) {
  Press(kOutput);
  g->OnMouseDrag(0.0f, 0.0f, 0.0f, -20.0f, IMouseMod(true));
  g->OnMouseUp(0.0f, 0.0f, IMouseMod(true));
  // No press comes before the wheel, yet its change is expected to come bracketed by its own touch
  // and release, Low Cut's 8.
  g->OnMouseWheel(ControlFor(kLowCut)->GetRECT().MW(), ControlFor(kLowCut)->GetRECT().MH(), IMouseMod(),
                  1.0f);
  EXPECT_EQ(Gestures(), (std::vector<std::string>{"Touch 5", "Release 5", "Touch 8", "Release 8"}));
}

TEST_F(GestureTest, ClosingTheEditorMidDragEndsTheGesture) {
  Press(kOutput);
  g->OnMouseDrag(0.0f, 0.0f, 0.0f, -20.0f, IMouseMod(true));
  // The window closes with the drag still held and no mouse-up, so the expected release can only
  // come from the close.
  velmo->CloseWindow();
  EXPECT_EQ(Gestures(), (std::vector<std::string>{"Touch 5", "Release 5"}));

  // A switch held down as the editor closes.
  OpenEditor();
  // Clearing after the reopen keeps the first part's calls out of the second expectation.
  automation.Clear();
  Press(kOversampling);
  velmo->CloseWindow();
  EXPECT_EQ(Gestures(), (std::vector<std::string>{"Touch 12", "Release 12"}));
}

TEST_F(GestureTest, GesturesOpenOnSeveralTouchesEndInTheOrderTheyBegan) {
  // Multi-touch is off by default, as LayoutTest checks, so it is turned on here for the touch
  // identifiers to count.
  g->EnableMultiTouch(true);
  Press(kMidCut, 1);
  Press(kLowBoost, 2);
  Press(kHighBoost, 3);
  // Lifting touch 2 (Low Boost) releases 2 first. The close then releases Mid Cut (4) and High
  // Boost (6) in the order they were pressed.
  g->OnMouseUp(0.0f, 0.0f, IMouseMod(true, false, false, false, false, 2));
  velmo->CloseWindow();
  EXPECT_EQ(Gestures(), (std::vector<std::string>{"Touch 4", "Touch 2", "Touch 6", "Release 2", "Release 4",
                                                  "Release 6"}));
}

TEST_F(GestureTest, AnEditorThatGoesWithItsInstanceEndsItsGesture) {
  Press(kLowFrequency);
  // Destroys the instance with its editor open and Low Frequency held. TearDown's later reset
  // finds an empty pointer.
  velmo.reset();
  EXPECT_EQ(Gestures(), (std::vector<std::string>{"Touch 9", "Release 9"}));
}

TEST_F(GestureTest, AViewReleasedByTheHostWhileHeldEndsItsGesture) {
  velmo->CloseWindow();
  struct View : AAX_IViewContainer {
    AAX_EViewContainer_Type GetType() const override { return AAX_eViewContainer_Type_Offscreen; }
    void* GetPtr() const override { return nullptr; }
    const char* GetDisplayName() const override { return nullptr; }
    AAX_Result SetViewSize(const AAX_Point&) override { return AAX_SUCCESS; }
  } view;
  AAX_IEffectGUI* gui = iplug::AAX_CEffectGUI_IPLUG::Create();
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  ASSERT_EQ(gui->SetViewContainer(&view), AAX_SUCCESS);
  g = dynamic_cast<IGraphicsWin*>(velmo->GetUI());
  ASSERT_NE(g, nullptr);
  Press(kMidBoost);
  // Releasing the GUI object with Mid Boost held must drop the instance's UI and end the gesture.
  gui->Release();
  EXPECT_EQ(velmo->GetUI(), nullptr);
  EXPECT_EQ(Gestures(), (std::vector<std::string>{"Touch 3", "Release 3"}));
}

} // namespace
} // namespace editor_test
