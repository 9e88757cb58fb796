/*
 * Checks the editor's fixed layout: its size and frame rate, the background and twelve bitmap
 * controls, the corner resizer, the value bubble and its text, and how multi-touch follows the
 * digitizer. Two tables drive most checks. Row i of kLayout is compared with control i+1, after
 * the background at index 0. kBitmaps gives the sizes each bitmap has once loaded from its
 * double-size resource. Other tests cover case-blind resource lookup, bitmaps and fonts shared
 * across open editors, and drawn pixels that follow a parameter change. LayoutDigitizerTest builds
 * its own instances and clears the digitizer value when done.
 */
#include <string>
#include <vector>

#include "BubbleActions.h"
#include "Editor.h"
#include "EditorTestSupport.h"
#include "IGraphicsFont.h"
#include "WinResources.h"
#include "WinSystemMetrics.h"

namespace editor_test {
namespace {

// One expected control. knob picks the IBKnobControl check over the IBSwitchControl one, frames is
// the bitmap's frame count, and bubble says whether the control carries an action function.
struct ControlRow {
  bool knob;
  const char* bitmap;
  int frames;
  IRECT rect;
  int paramIdx;
  bool bubble;
};

// Rows follow the order the controls are added, not their place on screen: Mid Cut at x 289 is
// listed after Mid Boost at x 413. Each rectangle matches its bitmap's frame in kBitmaps. For
// example, GAIN knobs are 72 by 72, FREQ knobs 73 by 73, and BY's 58..103 by 26..37 is 45 by 11.
const std::vector<ControlRow> kLayout = {
    {true, "GAIN.png", 61, {165, 30, 237, 102}, kLowBoost, true},
    {true, "GAIN.png", 61, {413, 30, 485, 102}, kMidBoost, true},
    {true, "GAIN.png", 61, {289, 30, 361, 102}, kMidCut, true},
    {true, "GAIN.png", 61, {669, 86, 741, 158}, kOutput, true},
    {true, "HBOOST.png", 9, {540, 28, 612, 100}, kHighBoost, true},
    {true, "HATTEN.png", 3, {540, 125, 612, 197}, kHighCut, true},
    {true, "LATTEN.png", 6, {48, 88, 120, 160}, kLowCut, true},
    {true, "LFREQ.png", 4, {169, 125, 241, 197}, kLowFrequency, true},
    {true, "FREQ.png", 8, {414, 127, 487, 200}, kMidBoostFrequency, true},
    {true, "FREQ.png", 8, {290, 127, 363, 200}, kMidCutFrequency, true},
    {false, "BY.png", 2, {58, 26, 103, 37}, kBypass, false},
    {false, "OVER.png", 2, {23, 11, 144, 23}, kOversampling, true},
};

using LayoutTest = EditorTest;

TEST_F(LayoutTest, TheEditorOpensAtItsDesignedSize) {
  EXPECT_EQ(g->Width(), 789);
  EXPECT_EQ(g->Height(), 217);
  EXPECT_EQ(g->GetDrawScale(), 1.0f);
  EXPECT_EQ(g->FPS(), 60);
  // The handle must be the module holding MakeEditorGraphics, the module that resources are looked
  // up in.
  EXPECT_EQ(g->GetWinModuleHandle(), WinModuleOfAddress(reinterpret_cast<const void*>(&MakeEditorGraphics)));
}

TEST_F(LayoutTest, TheBackgroundComesFirstAndTheTwelveControlsFollowInOrder) {
  // 13 is the background plus the twelve rows of kLayout.
  ASSERT_EQ(g->NControls(), 13);
  auto* background = dynamic_cast<IBitmapControl*>(g->GetControl(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetRECT(), IRECT(0, 0, 789, 217));
  EXPECT_EQ(background->GetParamIdx(), -1);
  EXPECT_EQ(background->GetBitmap().GetName(), "BG.png");
  EXPECT_EQ(background->GetBitmap().N(), 1);

  for (size_t i = 0; i < kLayout.size(); ++i) {
    const ControlRow& row = kLayout[i];
    // Labels any failure in the loop with its bitmap and parameter.
    SCOPED_TRACE(row.bitmap + std::string(" for parameter ") + std::to_string(row.paramIdx));
    IControl* control = g->GetControl(int(i) + 1);
    auto* bitmapControl = dynamic_cast<IBitmapControl*>(control);
    ASSERT_NE(bitmapControl, nullptr);
    if (row.knob) {
      auto* knob = dynamic_cast<IBKnobControl*>(control);
      ASSERT_NE(knob, nullptr);
      EXPECT_EQ(knob->GetDirection(), EDirection::Vertical);
      EXPECT_EQ(knob->GetGearing(), 4.0);
    } else {
      EXPECT_NE(dynamic_cast<IBSwitchControl*>(control), nullptr);
    }
    EXPECT_EQ(control->GetRECT(), row.rect);
    EXPECT_EQ(control->GetParamIdx(), row.paramIdx);
    EXPECT_EQ(control->GetTag(), kNoTag);
    EXPECT_EQ(control->GetGroup(), "");
    EXPECT_EQ(bitmapControl->GetBitmap().GetName(), row.bitmap);
    EXPECT_EQ(bitmapControl->GetBitmap().N(), row.frames);
    EXPECT_FALSE(bitmapControl->GetBitmap().GetFramesAreHorizontal());
    // Every row but Bypass expects an action function.
    EXPECT_EQ(bool(control->GetActionFunction()), row.bubble);
  }
  // No two controls overlap.
  for (size_t a = 0; a < kLayout.size(); ++a)
    for (size_t b = a + 1; b < kLayout.size(); ++b)
      EXPECT_FALSE(kLayout[a].rect.Intersects(kLayout[b].rect)) << a << " and " << b;
}

TEST_F(LayoutTest, ResizerBubbleFontAndInputSettings) {
  ICornerResizerControl* resizer = g->GetCornerResizer();
  ASSERT_NE(resizer, nullptr);
  EXPECT_EQ(g->GetResizerMode(), EUIResizerMode::Scale);
  EXPECT_FALSE(g->GetLayoutOnResize());
  EXPECT_EQ(resizer->GetSize(), 20.0f);
  // The handle ends one unit inside the editor's edge: right 788 is 789 - 1, bottom 216 is 217 -
  // 1.
  EXPECT_EQ(resizer->GetRECT(), IRECT(770, 198, 788, 216));
  // IColor takes alpha first, so the resting handle is black at alpha 10 and turns fully black
  // under the mouse or while dragged.
  EXPECT_EQ(resizer->GetColor(), IColor(10, 0, 0, 0));
  EXPECT_EQ(resizer->GetMouseOverColor(), COLOR_BLACK);
  EXPECT_EQ(resizer->GetDragColor(), COLOR_BLACK);

  IBubbleControl& bubble = Bubble();
  EXPECT_FALSE(bubble.IsVisible());
  EXPECT_EQ(bubble.GetFillColor(), COLOR_WHITE);
  EXPECT_EQ(bubble.GetStrokeColor(), COLOR_BLACK);
  EXPECT_EQ(bubble.GetRoundness(), 5.0f);
  const IText& text = bubble.GetTextStyle();
  EXPECT_EQ(text.mFont, "Roboto-Regular");
  EXPECT_EQ(text.mSize, 14.0f);
  EXPECT_EQ(text.mFGColor, COLOR_BLACK);
  EXPECT_EQ(text.mTextEntryBGColor, COLOR_WHITE);
  EXPECT_EQ(text.mTextEntryFGColor, COLOR_BLACK);
  EXPECT_EQ(text.mAlign, EAlign::Center);
  EXPECT_EQ(text.mVAlign, EVAlign::Middle);
  EXPECT_EQ(text.mAngle, 0.0f);

  EXPECT_NE(g->GetFont("Roboto-Regular"), nullptr);
  EXPECT_TRUE(g->MouseOverEnabled());
  EXPECT_FALSE(g->MultiTouchEnabled()) << "a mouse-only desktop";
}

// The two bit sets differ only in NID_MULTI_INPUT, so that bit alone decides the expected result.
TEST(LayoutDigitizerTest, MultiTouchFollowsTheDigitizersMultiInputBit) {
  for (const auto& [bits, expected] : {std::pair{NID_MULTI_INPUT | NID_READY | NID_INTEGRATED_TOUCH, true},
                                       std::pair{NID_READY | NID_INTEGRATED_TOUCH, false}}) {
    // Set before the instance is made and its window opened, so the new editor reads it.
    VelmoSetDigitizerForTesting(bits);
    VelmoPtr velmo = MakeVelmo();
    velmo->OpenWindow(nullptr);
    EXPECT_EQ(velmo->GetUI()->MultiTouchEnabled(), expected) << bits;
    velmo->CloseWindow();
  }
  // Cleared afterwards, so later tests see no multi-input bit and multi-touch stays off.
  VelmoSetDigitizerForTesting(0);
}

// The pixel size is the resource's; the other sizes are in editor units at scale 2. For example,
// GAIN's 144 by 8784 pixels give 72 by 4392, or 72 by 72 for each of its 61 frames. BY's height of
// 23 split over 2 frames gives 11.
struct BitmapRow {
  const char* name;
  int frames;
  int pixelWidth, pixelHeight;
  int width, height;
  int frameWidth, frameHeight;
};

const std::vector<BitmapRow> kBitmaps = {
    {"BG.png", 1, 1578, 435, 789, 217, 789, 217},  {"GAIN.png", 61, 144, 8784, 72, 4392, 72, 72},
    {"HBOOST.png", 9, 144, 1296, 72, 648, 72, 72}, {"HATTEN.png", 3, 144, 432, 72, 216, 72, 72},
    {"LATTEN.png", 6, 144, 864, 72, 432, 72, 72},  {"LFREQ.png", 4, 144, 576, 72, 288, 72, 72},
    {"FREQ.png", 8, 147, 1176, 73, 588, 73, 73},   {"BY.png", 2, 91, 46, 45, 23, 45, 11},
    {"OVER.png", 2, 242, 48, 121, 24, 121, 12},
};

TEST_F(LayoutTest, EveryBitmapComesFromItsDoubleSizeResourceOnEveryScreen) {
  for (float screenScale : {1.0f, 1.5f, 2.0f, 3.0f}) {
    // Whatever the screen scale, the 2x resource is the one loaded, so the expected sizes do not
    // change per scale.
    g->SetScreenScale(screenScale);
    for (const BitmapRow& row : kBitmaps) {
      SCOPED_TRACE(std::string(row.name) + " at screen scale " + std::to_string(screenScale));
      const IBitmap bitmap = g->LoadBitmap(row.name, row.frames);
      ASSERT_TRUE(bitmap.IsValid());
      EXPECT_EQ(bitmap.GetAPIBitmap()->GetScale(), 2);
      EXPECT_EQ(bitmap.GetAPIBitmap()->PixelWidth(), row.pixelWidth);
      EXPECT_EQ(bitmap.GetAPIBitmap()->PixelHeight(), row.pixelHeight);
      EXPECT_EQ(bitmap.W(), row.width);
      EXPECT_EQ(bitmap.H(), row.height);
      EXPECT_EQ(bitmap.FW(), row.frameWidth);
      EXPECT_EQ(bitmap.FH(), row.frameHeight);
    }
    // The controls keep their place and size whatever the screen.
    for (size_t i = 0; i < kLayout.size(); ++i)
      EXPECT_EQ(g->GetControl(int(i) + 1)->GetRECT(), kLayout[i].rect);
  }
}

TEST_F(LayoutTest, ResourcesAreFoundByTypeAndNameWithoutRegardToCase) {
  void* module = g->GetWinModuleHandle();
  for (const char* name : {"BG@2X.PNG", "bg@2x.png", "Gain@2x.Png", "OVER@2X.PNG"})
    EXPECT_NE(FindResource(module, name, "png"), nullptr) << name;
  EXPECT_EQ(FindResource(module, "BG@2X.PNG", "TTF"), nullptr) << "the type counts";
  EXPECT_EQ(FindResource(module, "BG@1X.PNG", "PNG"), nullptr) << "bitmaps exist at 2x only";
  HRSRC font = FindResource(module, "roboto-regular.ttf", "ttf");
  ASSERT_NE(font, nullptr);
  // Checks the font resource is present with a plausible size, over 30000 bytes.
  EXPECT_GT(SizeofResource(module, font), 30000u);
  EXPECT_EQ(FindResource(module, "BG@2X.PNG", "PNG"), FindResource(nullptr, "BG@2X.PNG", "PNG"))
      << "a null module is the program itself";
  int other = 0;
  // A pointer that is not a module handle finds nothing.
  EXPECT_EQ(FindResource(&other, "BG@2X.PNG", "PNG"), nullptr) << "another module's resources are its own";

  // A mixed-case plain name still loads.
  EXPECT_TRUE(g->LoadBitmap("gain.PNG", 61).IsValid());
  // A missing bitmap gives a null image and zero sizes, with N() 0 though 3 frames were asked for.
  const IBitmap missing = g->LoadBitmap("MISSING.png", 3);
  EXPECT_EQ(missing.GetAPIBitmap(), nullptr);
  EXPECT_EQ(missing.W(), 0);
  EXPECT_EQ(missing.H(), 0);
  EXPECT_EQ(missing.N(), 0);
  EXPECT_FALSE(g->LoadFont("Missing", "Missing.ttf"));
}

TEST_F(LayoutTest, BitmapsAndFontsAreSharedByEveryOpenEditor) {
  VelmoPtr other = MakeVelmo();
  other->OpenWindow(nullptr);
  auto frameImage = [](IGraphics* graphics, int index) {
    return dynamic_cast<IBitmapControl*>(graphics->GetControl(index))->GetBitmap().GetAPIBitmap();
  };
  // Two open editors share one loaded image for the same control. Controls 1 and 2 are Low Boost
  // and Mid Boost, both GAIN.png.
  EXPECT_EQ(frameImage(g, 1), frameImage(other->GetUI(), 1));
  EXPECT_EQ(frameImage(g, 1), frameImage(g, 2)) << "the four gain knobs share one image";
  EXPECT_EQ(g->GetFont("Roboto-Regular"), other->GetUI()->GetFont("Roboto-Regular"));
  other->CloseWindow();
}

TEST_F(LayoutTest, TheDrawnPanelIsOpaqueAndTheKnobsShowTheirValue) {
  g->DrawAll();
  // The corners (0,0) and (788,216) and a middle pixel must be fully opaque after a full draw.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{400, 110}, std::pair{788, 216}})
    EXPECT_EQ(g->GetPixel(x, y).A, 255) << x << "," << y;

  // The Output knob's pixels change with its value, those of its neighbours do not.
  auto snapshot = [this](const IRECT& r) {
    // Packs each pixel's red, green and blue into one int, dropping alpha, row by row over T..B-1
    // and L..R-1. A 72 by 72 knob gives 5184 values.
    std::vector<int> pixels;
    for (int y = int(r.T); y < int(r.B); ++y)
      for (int x = int(r.L); x < int(r.R); ++x) {
        const IColor c = g->GetPixel(x, y);
        pixels.push_back((c.R << 16) | (c.G << 8) | c.B);
      }
    return pixels;
  };
  const IRECT output = ControlFor(kOutput)->GetRECT();
  const IRECT highCut = ControlFor(kHighCut)->GetRECT();
  const auto outputBefore = snapshot(output);
  const auto highCutBefore = snapshot(highCut);
  // A host change of Output to 12 must redraw only Output's knob. High Cut's pixels are the check
  // that nothing else moved.
  FromHost(kOutput, 12.0);
  EXPECT_NE(snapshot(output), outputBefore);
  EXPECT_EQ(snapshot(highCut), highCutBefore);
}

} // namespace
} // namespace editor_test
