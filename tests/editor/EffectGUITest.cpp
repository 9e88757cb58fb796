#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "AAX_CEffectGUI_IPLUG.h"
#include "EditorTestSupport.h"
#include "FakeHost.h"

namespace editor_test {
namespace {

// A host's off-screen view: keeps the size the editor asks for and the frames it draws.
class OffscreenContainer : public AAX_IViewContainer {
public:
  explicit OffscreenContainer(float screenScale) : mScale(screenScale) {}
  AAX_EViewContainer_Type GetType() const override { return AAX_eViewContainer_Type_Offscreen; }
  void* GetPtr() const override { return nullptr; }
  const char* GetDisplayName() const override { return nullptr; }
  float GetScreenScale() const override { return mScale; }
  AAX_Result SetViewSize(const AAX_Point& size) override {
    requested.push_back(size);
    return AAX_SUCCESS;
  }
  void OffscreenFrameDrawn(const uint32_t*, int32_t width, int32_t height, int32_t) override {
    ++frames;
    lastWidth = width;
    lastHeight = height;
  }
  bool NextOffscreenPointerEvent(AAX_SViewPointerEvent* event) override {
    if (input.empty())
      return false;
    *event = input.front();
    input.pop_front();
    return true;
  }

  std::deque<AAX_SViewPointerEvent> input;
  std::vector<AAX_Point> requested;
  int frames = 0;
  int lastWidth = 0, lastHeight = 0;

private:
  float mScale;
};

struct GuiReleaser {
  void operator()(AAX_IEffectGUI* gui) const { gui->Release(); }
};

TEST(EffectGUITest, TheHostsViewOpensFollowsResizesAndClosesTheEditor) {
  VelmoPtr velmo = MakeVelmo();
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  AAX_Point size;
  ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, 789.0f);
  EXPECT_EQ(size.vert, 217.0f);

  OffscreenContainer container(2.0f);
  ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
  IGraphics* g = velmo->GetUI();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetScreenScale(), 2.0f);
  gui->TimerWakeup();
  EXPECT_EQ(container.frames, 1);
  EXPECT_EQ(container.lastWidth, 1578);
  EXPECT_EQ(container.lastHeight, 434);
  gui->TimerWakeup();
  EXPECT_EQ(container.frames, 1) << "nothing changed, nothing drawn, and no frame is due yet";

  // A host change reaches the knob at the editor's next frame, without a bubble.
  velmo->SetParameterValueFromHost(kOutput, 1.0);
  EXPECT_EQ(gui->ParameterUpdated("5"), AAX_SUCCESS);
  EXPECT_EQ(gui->ParameterUpdated("99"), AAX_ERROR_INVALID_PARAMETER_ID);
  for (int i = 0; i < 1000 && container.frames < 2; ++i) {
    gui->TimerWakeup();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  IControl* output = nullptr;
  for (int i = 0; i < g->NControls(); ++i)
    if (g->GetControl(i)->GetParamIdx() == kOutput)
      output = g->GetControl(i);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(dynamic_cast<IBitmapControl*>(output)->GetFrameIndex(), 60);
  EXPECT_FALSE(g->GetBubbleControl()->IsVisible());

  // The corner handle's double-size scale goes to the host as the new view size.
  g->OnMouseDown(779.0f, 207.0f, IMouseMod(true));
  g->OnMouseDrag(779.0f, 207.0f, 2000.0f, 2000.0f, IMouseMod(true));
  g->OnMouseUp(779.0f, 207.0f, IMouseMod(true));
  ASSERT_FALSE(container.requested.empty());
  EXPECT_EQ(container.requested.back().horz, 1578.0f);
  EXPECT_EQ(container.requested.back().vert, 434.0f);
  ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, 1578.0f);

  // Closing the view deletes the graphics object and remembers its size for the saved state.
  ASSERT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  EXPECT_EQ(velmo->GetUI(), nullptr);
  EXPECT_EQ(velmo->GetEditorWidth(), 789);
  EXPECT_EQ(velmo->GetEditorHeight(), 217);
  EXPECT_EQ(velmo->GetEditorScale(), 2.0f);
  EXPECT_EQ(gui->TimerWakeup(), AAX_SUCCESS) << "a closed view ignores the timer";
  gui->Uninitialize();
}

// A host's own pointer input for an off-screen view, in points at the editor's scale, reaches the
// controls at the next timer wakeup, gestures and all.
TEST(EffectGUITest, AnOffscreenViewTakesTheHostsPointerInput) {
  VelmoPtr velmo = MakeVelmo();
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  ASSERT_EQ(velmo->Initialize(&controller, &automation), AAX_SUCCESS);
  velmo->SetEditorSize(789, 217, 1.5f);
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  OffscreenContainer container(1.0f);
  ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);

  // The Output knob's middle is at (705, 122) units; up by its height, 72 units, is 108 points.
  auto at = [](AAX_EViewPointer_Type type, float x, float y, float wheel = 0.0f) {
    AAX_SViewPointerEvent event;
    event.type = type;
    event.x = x * 1.5f;
    event.y = y * 1.5f;
    event.wheel = wheel;
    return event;
  };
  container.input = {at(AAX_eViewPointer_Press, 705, 122), at(AAX_eViewPointer_Move, 705, 86),
                     at(AAX_eViewPointer_Move, 705, 50), at(AAX_eViewPointer_Release, 705, 50),
                     at(AAX_eViewPointer_Wheel, 205, 161, 1.0f)};
  gui->TimerWakeup();
  EXPECT_TRUE(container.input.empty());
  EXPECT_DOUBLE_EQ(velmo->GetParam(kOutput)->Value(), 7.5);
  EXPECT_EQ(velmo->GetParam(kLowFrequency)->Value(), 1.0);
  std::vector<std::string> gestures;
  for (const auto& call : automation.Calls())
    if (call.kind == "Touch" || call.kind == "Release")
      gestures.push_back(call.kind + " " + call.id);
  EXPECT_EQ(gestures, (std::vector<std::string>{"Touch 5", "Release 5", "Touch 9", "Release 9"}));
  gui->Uninitialize();
}

// A host may release its instance before it closes the view, mid-drag even: the view keeps the instance
// until it lets go of it, and the editor goes on working on it until then.
TEST(EffectGUITest, AViewKeepsItsInstanceUntilItLetsGo) {
  const int32_t before = CACFUnknown::GetActiveObjectCount();
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  AAX_IEffectParameters* effect = CreatePlugin(iplug::InstanceInfo{});
  ASSERT_EQ(effect->Initialize(&controller, &automation), AAX_SUCCESS);
  AAX_IEffectGUI* gui = iplug::AAX_CEffectGUI_IPLUG::Create();
  ASSERT_EQ(gui->Initialize(effect), AAX_SUCCESS);
  OffscreenContainer container(1.0f);
  ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
  auto at = [](AAX_EViewPointer_Type type, float y) {
    AAX_SViewPointerEvent event;
    event.type = type;
    event.x = 705.0f; // the Output knob
    event.y = y;
    return event;
  };
  container.input = {at(AAX_eViewPointer_Press, 122), at(AAX_eViewPointer_Move, 100)};
  gui->TimerWakeup();

  effect->Uninitialize();
  effect->Release();
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 2) << "the view holds its instance";
  container.input = {at(AAX_eViewPointer_Move, 80), at(AAX_eViewPointer_Release, 80)};
  EXPECT_EQ(gui->TimerWakeup(), AAX_SUCCESS);
  EXPECT_TRUE(container.input.empty());
  EXPECT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  EXPECT_EQ(gui->Uninitialize(), AAX_SUCCESS);
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 1) << "the instance goes with the view's reference";
  AAX_Point size;
  EXPECT_EQ(gui->GetViewSize(&size), AAX_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(gui->ParameterUpdated("5"), AAX_ERROR_NOT_INITIALIZED);
  gui->Release();
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before);
}

// A restore while the view is open: the editor's own timer, run from the host's event loop, resizes
// it and tells the host the new view size.
TEST(EffectGUITest, TheEditorsTimerTakesASizeThatARestoreAskedFor) {
  VelmoPtr velmo = MakeVelmo();
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  OffscreenContainer container(1.0f);
  ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
  gui->TimerWakeup();

  std::vector<uint8_t> chunk = test_host::SaveChunk(*velmo, AAX_FourCC("VEM1"));
  ASSERT_EQ(chunk.size(), 116u);
  const float scale = 1.25f;
  std::memcpy(chunk.data() + 8, &scale, 4);
  ASSERT_EQ(test_host::RestoreChunk(*velmo, AAX_FourCC("VEM1"), chunk), AAX_SUCCESS);
  IGraphics* g = velmo->GetUI();
  for (int i = 0; i < 1000 && g->GetDrawScale() != scale; ++i) {
    gui->TimerWakeup();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(g->GetDrawScale(), scale);
  ASSERT_FALSE(container.requested.empty());
  EXPECT_EQ(container.requested.back().horz, float(g->WindowWidth()));
  EXPECT_EQ(container.requested.back().vert, float(g->WindowHeight()));
  gui->Uninitialize();
}

// Before the view opens, the host sizes its window from the view size; a restored record, whatever it
// holds, gives the size the editor then opens at.
TEST(EffectGUITest, TheViewSizeBeforeOpeningIsTheSizeTheEditorOpensAt) {
  struct Record {
    int32_t width, height;
    float scale;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Record records[] = {{789, 217, 1.5f},   {100000, 100000, 3.0f}, {1, 1, 1.0f},
                            {-5, -5, 1.0f},     {789, 217, -1.0f},      {789, 217, inf},
                            {789, 217, 1e-30f}, {INT32_MAX, 217, 0.1f}, {INT32_MIN, 5, 2.0f}};
  VelmoPtr velmo = MakeVelmo();
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  OffscreenContainer container(1.0f);
  for (const Record& record : records) {
    SCOPED_TRACE(std::to_string(record.width) + " x " + std::to_string(record.height) + " at " +
                 std::to_string(record.scale));
    std::vector<uint8_t> chunk = test_host::SaveChunk(*velmo, AAX_FourCC("VEM1"));
    ASSERT_EQ(chunk.size(), 116u);
    std::memcpy(chunk.data(), &record.width, 4);
    std::memcpy(chunk.data() + 4, &record.height, 4);
    std::memcpy(chunk.data() + 8, &record.scale, 4);
    ASSERT_EQ(test_host::RestoreChunk(*velmo, AAX_FourCC("VEM1"), chunk), AAX_SUCCESS);
    AAX_Point before, opened;
    ASSERT_EQ(gui->GetViewSize(&before), AAX_SUCCESS);
    ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
    const IGraphics* g = velmo->GetUI();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(gui->GetViewSize(&opened), AAX_SUCCESS);
    EXPECT_EQ(opened.horz, float(g->WindowWidth()));
    EXPECT_EQ(opened.vert, float(g->WindowHeight()));
    EXPECT_EQ(before.horz, opened.horz);
    EXPECT_EQ(before.vert, opened.vert);
    ASSERT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  }
  gui->Uninitialize();
}

// The host sizes its window from the view size in points, to the nearest device pixel; the editor
// draws into a surface of its own. Through every scale in between, on screens of scale 1, 1.5 and 2,
// the two are the same size, and the view size asked for is the one last told.
TEST(EffectGUITest, TheHostsWindowAndTheDrawingSurfaceAgreeAtEveryScale) {
  for (float screen : {1.0f, 1.5f, 2.0f}) {
    VelmoPtr velmo = MakeVelmo();
    std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
    ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
    OffscreenContainer container(screen);
    ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
    auto* g = dynamic_cast<IGraphicsNanoVG*>(velmo->GetUI());
    ASSERT_NE(g, nullptr);
    std::vector<float> scales{1.53f};
    for (int step = 0; step <= 150; ++step)
      scales.push_back(0.5f + 0.01f * float(step));
    for (float scale : scales) {
      SCOPED_TRACE("screen " + std::to_string(screen) + ", scale " + std::to_string(scale));
      g->Resize(789, 217, scale);
      ASSERT_FALSE(container.requested.empty());
      const AAX_Point told = container.requested.back();
      cairo_surface_t* surface = g->GetBackingSurface();
      EXPECT_EQ(cairo_image_surface_get_width(surface), std::lround(told.horz * screen));
      EXPECT_EQ(cairo_image_surface_get_height(surface), std::lround(told.vert * screen));
      AAX_Point asked;
      ASSERT_EQ(gui->GetViewSize(&asked), AAX_SUCCESS);
      EXPECT_EQ(asked.horz, told.horz);
      EXPECT_EQ(asked.vert, told.vert);
    }
    gui->Uninitialize();
  }
}

// A host's view that no window can be opened in.
class BadView : public OffscreenContainer {
public:
  BadView(AAX_EViewContainer_Type type, unsigned long window, const char* display)
      : OffscreenContainer(1.0f), mType(type), mWindow(window), mDisplay(display) {}
  AAX_EViewContainer_Type GetType() const override { return mType; }
  void* GetPtr() const override { return reinterpret_cast<void*>(uintptr_t(mWindow)); }
  const char* GetDisplayName() const override { return mDisplay; }

private:
  AAX_EViewContainer_Type mType;
  unsigned long mWindow;
  const char* mDisplay;
};

// The host is told when no view opened, and the editor stays closed and usable: the next container
// that can hold it opens it.
TEST(EffectGUITest, AViewThatCannotOpenIsReportedAndLeavesNothingOpen) {
  VelmoPtr velmo = MakeVelmo();
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  BadView views[] = {{AAX_eViewContainer_Type_NULL, 0, nullptr},
                     {AAX_EViewContainer_Type(7), 0, nullptr},
                     {AAX_eViewContainer_Type_X11Window, 0, nullptr},
                     {AAX_eViewContainer_Type_X11Window, 0x1234, ":7777"}};
  for (BadView& view : views) {
    SCOPED_TRACE("type " + std::to_string(int(view.GetType())) + ", window " +
                 std::to_string(uintptr_t(view.GetPtr())));
    EXPECT_NE(gui->SetViewContainer(&view), AAX_SUCCESS);
    EXPECT_EQ(velmo->GetUI(), nullptr);
    EXPECT_FALSE(velmo->IsEditorOpen());
    EXPECT_EQ(gui->TimerWakeup(), AAX_SUCCESS);
    EXPECT_EQ(view.frames, 0);
    EXPECT_EQ(velmo->GetEditorWidth(), 0) << "the remembered size is untouched";
  }
  OffscreenContainer good(1.0f);
  ASSERT_EQ(gui->SetViewContainer(&good), AAX_SUCCESS);
  gui->TimerWakeup();
  EXPECT_EQ(good.frames, 1);
  gui->Uninitialize();
}

// An instance has one editor: a second view on it is refused while the first is open, and the first
// goes on working; once it has closed, the second may open.
TEST(EffectGUITest, ASecondViewOnAnInstanceIsRefusedWhileTheFirstIsOpen) {
  VelmoPtr velmo = MakeVelmo();
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> first(iplug::AAX_CEffectGUI_IPLUG::Create());
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> second(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(first->Initialize(velmo.get()), AAX_SUCCESS);
  ASSERT_EQ(second->Initialize(velmo.get()), AAX_SUCCESS);
  OffscreenContainer one(1.0f), two(1.0f);
  ASSERT_EQ(first->SetViewContainer(&one), AAX_SUCCESS);
  IGraphics* g = velmo->GetUI();
  EXPECT_NE(second->SetViewContainer(&two), AAX_SUCCESS);
  EXPECT_EQ(velmo->GetUI(), g) << "the first view keeps its editor";
  EXPECT_EQ(second->SetViewContainer(nullptr), AAX_SUCCESS);
  EXPECT_EQ(second->TimerWakeup(), AAX_SUCCESS);
  EXPECT_EQ(velmo->GetUI(), g);
  first->TimerWakeup();
  EXPECT_EQ(one.frames, 1);
  EXPECT_EQ(two.frames, 0);

  ASSERT_EQ(first->SetViewContainer(nullptr), AAX_SUCCESS);
  ASSERT_EQ(second->SetViewContainer(&two), AAX_SUCCESS);
  second->TimerWakeup();
  EXPECT_EQ(two.frames, 1);
  EXPECT_EQ(first->TimerWakeup(), AAX_SUCCESS);
  EXPECT_EQ(one.frames, 1);
  first->Uninitialize();
  second->Uninitialize();
}

// A refused view leaves the editor without a container: a retry with the same container is tried
// afresh, refused again while it still cannot open, and opened once it can.
TEST(EffectGUITest, ARetryAfterARefusalIsTriedAfresh) {
  VelmoPtr velmo = MakeVelmo();
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> first(iplug::AAX_CEffectGUI_IPLUG::Create());
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> second(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(first->Initialize(velmo.get()), AAX_SUCCESS);
  ASSERT_EQ(second->Initialize(velmo.get()), AAX_SUCCESS);
  BadView bad(AAX_eViewContainer_Type_X11Window, 0, nullptr);
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(first->SetViewContainer(&bad), AAX_ERROR_INVALID_ARGUMENT) << "attempt " << attempt;
  EXPECT_EQ(velmo->GetUI(), nullptr);

  OffscreenContainer one(1.0f), two(1.0f);
  ASSERT_EQ(first->SetViewContainer(&one), AAX_SUCCESS);
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(second->SetViewContainer(&two), AAX_ERROR_INVALID_ARGUMENT) << "attempt " << attempt;
  ASSERT_EQ(first->SetViewContainer(nullptr), AAX_SUCCESS);
  ASSERT_EQ(second->SetViewContainer(&two), AAX_SUCCESS);
  EXPECT_NE(velmo->GetUI(), nullptr) << "the retry reported a view it did not open";
  second->TimerWakeup();
  EXPECT_EQ(two.frames, 1);
  first->Uninitialize();
  second->Uninitialize();
}

// An editor object serves one instance from Initialize to Uninitialize. Initialising it again while its
// view is open on a first instance, mid-drag, is refused and changes nothing: the view goes on with the
// first instance until the host closes it, which ends the gesture and leaves nothing open, so that a new
// editor object on the first instance can show it.
TEST(EffectGUITest, InitialisingAnInitialisedEditorIsRefusedAndStrandsNothing) {
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  VelmoPtr first = MakeVelmo(), second = MakeVelmo();
  ASSERT_EQ(first->Initialize(&controller, &automation), AAX_SUCCESS);
  auto gestures = [&automation] {
    std::string heard;
    for (const auto& call : automation.Calls())
      if (call.kind == "Touch" || call.kind == "Release")
        heard += call.kind + " " + call.id + "; ";
    return heard;
  };
  auto at = [](AAX_EViewPointer_Type type, float y) {
    AAX_SViewPointerEvent event;
    event.type = type;
    event.x = 705.0f; // the Output knob
    event.y = y;
    return event;
  };
  {
    std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
    ASSERT_EQ(gui->Initialize(first.get()), AAX_SUCCESS);
    OffscreenContainer container(1.0f);
    ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
    container.input = {at(AAX_eViewPointer_Press, 122), at(AAX_eViewPointer_Move, 100)};
    gui->TimerWakeup();
    ASSERT_EQ(gestures(), "Touch 5; ");

    EXPECT_EQ(gui->Initialize(first.get()), AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(gui->Initialize(second.get()), AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(second->GetUI(), nullptr);
    ASSERT_NE(first->GetUI(), nullptr) << "the view goes on with the first instance";
    const double before = first->GetParam(kOutput)->Value();
    container.input = {at(AAX_eViewPointer_Move, 80)};
    gui->TimerWakeup();
    EXPECT_GT(first->GetParam(kOutput)->Value(), before) << "the drag goes on on the first instance";

    ASSERT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
    EXPECT_EQ(first->GetUI(), nullptr);
    EXPECT_FALSE(first->IsEditorOpen());
    EXPECT_EQ(gestures(), "Touch 5; Release 5; ");
    ASSERT_EQ(gui->Uninitialize(), AAX_SUCCESS);
    EXPECT_EQ(gui->Initialize(second.get()), AAX_SUCCESS) << "once uninitialised, it takes an instance";
    gui->Uninitialize();
  }
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> next(iplug::AAX_CEffectGUI_IPLUG::Create());
  ASSERT_EQ(next->Initialize(first.get()), AAX_SUCCESS);
  OffscreenContainer shown(1.0f);
  ASSERT_EQ(next->SetViewContainer(&shown), AAX_SUCCESS);
  next->TimerWakeup();
  EXPECT_EQ(shown.frames, 1);
  next->Uninitialize();
}

// A view that keeps the last frame's pixels.
class PixelView : public OffscreenContainer {
public:
  PixelView() : OffscreenContainer(1.0f) {}
  void OffscreenFrameDrawn(const uint32_t* data, int32_t width, int32_t height, int32_t stride) override {
    OffscreenContainer::OffscreenFrameDrawn(data, width, height, stride);
    pixels.clear();
    for (int32_t y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(data) + y * stride);
      pixels.insert(pixels.end(), row, row + width);
    }
  }
  std::vector<uint32_t> pixels;
};

// The first frame of an editor opened on a state whose record holds width, height and scale; the
// scale it took in *taken.
std::vector<uint32_t> FirstFrame(int32_t width, int32_t height, float scale, float* taken, AAX_Point* size) {
  VelmoPtr velmo = MakeVelmo();
  std::vector<uint8_t> chunk = test_host::SaveChunk(*velmo, AAX_FourCC("VEM1"));
  std::memcpy(chunk.data(), &width, 4);
  std::memcpy(chunk.data() + 4, &height, 4);
  std::memcpy(chunk.data() + 8, &scale, 4);
  EXPECT_EQ(test_host::RestoreChunk(*velmo, AAX_FourCC("VEM1"), chunk), AAX_SUCCESS);
  std::unique_ptr<AAX_IEffectGUI, GuiReleaser> gui(iplug::AAX_CEffectGUI_IPLUG::Create());
  EXPECT_EQ(gui->Initialize(velmo.get()), AAX_SUCCESS);
  EXPECT_EQ(gui->GetViewSize(size), AAX_SUCCESS);
  PixelView view;
  EXPECT_EQ(gui->SetViewContainer(&view), AAX_SUCCESS);
  gui->TimerWakeup();
  *taken = velmo->GetUI()->GetDrawScale();
  EXPECT_EQ(view.lastWidth, IGraphics::ScaledSize(789, *taken));
  EXPECT_EQ(view.lastHeight, IGraphics::ScaledSize(217, *taken));
  gui->Uninitialize();
  return view.pixels;
}

// A stored size whose width, height and scale disagree is taken as one size: the stored scale,
// within the limits, of the editor's own 789 x 217, so that the panel fills the canvas at that scale.
// The frame is the one a state of 789 x 217 at that scale draws.
TEST(EffectGUITest, AStoredSizeIsDrawnAsOneConsistentSize) {
  struct Record {
    int32_t width, height;
    float scale, expected;
  };
  std::vector<Record> records = {{1578, 434, 2.0f, 2.0f},
                                 {394, 108, 0.5f, 0.5f},
                                 {1000, 300, 1.5f, 1.5f},
                                 {789, 217, 3.0f, 2.0f},
                                 {100, 5000, 1.25f, 1.25f}};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 4; ++i) {
    Record random{};
    const uint32_t words[3] = {next(), next(), next()};
    std::memcpy(&random, words, 12);
    random.expected = 0.0f; // whatever the editor takes, drawn consistently
    records.push_back(random);
  }
  for (const Record& record : records) {
    SCOPED_TRACE(std::to_string(record.width) + " x " + std::to_string(record.height) + " at " +
                 std::to_string(record.scale));
    float taken = 0.0f, reference = 0.0f;
    AAX_Point size, referenceSize;
    const std::vector<uint32_t> frame = FirstFrame(record.width, record.height, record.scale, &taken, &size);
    if (record.expected != 0.0f) {
      EXPECT_EQ(taken, record.expected);
    }
    EXPECT_EQ(size.horz, float(IGraphics::ScaledSize(789, taken))) << "the view size before opening";
    EXPECT_EQ(size.vert, float(IGraphics::ScaledSize(217, taken)));
    const std::vector<uint32_t> consistent = FirstFrame(789, 217, taken, &reference, &referenceSize);
    EXPECT_EQ(reference, taken);
    EXPECT_TRUE(frame == consistent) << "the frame differs from the panel drawn at scale " << taken;
  }
}

} // namespace
} // namespace editor_test
