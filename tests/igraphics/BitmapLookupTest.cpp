/*
 * Checks how IGraphicsWin finds bitmap resources. TestResources encodes small PNGs in memory with
 * stb and registers them as PNG resources, each under a name that carries one scale suffix. Each
 * test then loads through a graphics object whose module handle is null. The lookup tests check
 * which scale is picked for a screen scale or an explicit target, and that the reported size is
 * the pixel size divided by that scale. They also check that an unmatched name, or data that is
 * not a PNG, gives an invalid bitmap. Further tests check that decoded bitmaps are shared while a
 * graphics object lives, and that text set in an unknown font is still measured and drawn.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <memory>
#include <string>
#include <vector>

#include "IGraphicsWin.h"
#include "IPlugEditorDelegate.h"
#include "WinResources.h"

namespace {

using namespace iplug::igraphics;

// Every byte of the RGBA buffer is 200, so only width and height distinguish the images. The
// writer calls the captureless lambda one or more times with pieces of the encoded file. The
// lambda appends each piece to the vector passed as context.
std::vector<unsigned char> Png(int width, int height) {
  std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4, 200);
  std::vector<unsigned char> png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
      },
      &png, width, height, 4, rgba.data(), width * 4);
  return png;
}

// Resources of this test program, beside the module's own: bitmaps at one scale each.
class TestResources {
public:
  // Each Add runs before any entry is built. The entries keep c_str and data pointers into mNames
  // and mData, and a later push_back could move those.
  TestResources() {
    Add("ONE@1x.png", Png(10, 6));
    Add("PLAIN.png", Png(4, 4));
    Add("ODD@2x.png", Png(7, 5));
    Add("THREE@3x.png", Png(9, 9));
    Add("BROKEN@2x.png", std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    for (size_t i = 0; i < mData.size(); ++i)
      mEntries.push_back({mNames[i].c_str(), "PNG", mData[i].data(), uint32_t(mData[i].size())});
    mRegistration = std::make_unique<WinResourceRegistration>(mEntries.data(), mEntries.size());
  }

private:
  void Add(const std::string& name, std::vector<unsigned char> data) {
    mNames.push_back(name);
    mData.push_back(std::move(data));
  }
  std::vector<std::string> mNames;
  std::vector<std::vector<unsigned char>> mData;
  std::vector<WinResourceEntry> mEntries;
  // Declared last so it is destroyed first, before the names and buffers its entries point into.
  std::unique_ptr<WinResourceRegistration> mRegistration;
};

class BitmapLookupTest : public ::testing::Test {
protected:
  // The body runs after every member is built, and resources is declared before g, so the
  // resources are registered before any lookup.
  BitmapLookupTest() { g->SetWinModuleHandle(nullptr); }
  TestResources resources;
  iplug::IEditorDelegate delegate{0};
  std::unique_ptr<IGraphicsWin> g = std::make_unique<IGraphicsWin>(delegate, 100, 50, 60, 1.0f);
};

struct LookupCase {
  const char* name;
  float screenScale;
  int foundScale; // 0: not found
  // Expected size is the pixel size divided by the found scale, truncated. ODD@2x at 7x5 gives
  // 3x2, and THREE@3x at 9x9 gives 3x3.
  int width, height;
};

TEST_F(BitmapLookupTest, TheTargetScaleThenSmallerThenLargerOnes) {
  // ONE exists only at 1x, so screen scale 2 falls back to it, and one.PNG shows the name matches
  // regardless of case. ODD exists only at 2x and is reached from 1 by going larger and from 3 by
  // going smaller. THREE at 1.25 still finds 3x. BROKEN holds bytes that are not a PNG, NONE has
  // no entry, and ODD without its extension matches nothing.
  for (const LookupCase& c :
       {LookupCase{"ONE.png", 2.0f, 1, 10, 6}, LookupCase{"one.PNG", 1.0f, 1, 10, 6},
        LookupCase{"PLAIN.png", 1.0f, 1, 4, 4}, LookupCase{"ODD.png", 1.0f, 2, 3, 2},
        LookupCase{"ODD.png", 3.0f, 2, 3, 2}, LookupCase{"THREE.png", 1.0f, 3, 3, 3},
        LookupCase{"THREE.png", 1.25f, 3, 3, 3}, LookupCase{"BROKEN.png", 2.0f, 0, 0, 0},
        LookupCase{"NONE.png", 2.0f, 0, 0, 0}, LookupCase{"ODD", 2.0f, 0, 0, 0}}) {
    SCOPED_TRACE(std::string(c.name) + " at screen scale " + std::to_string(c.screenScale));
    g->SetScreenScale(c.screenScale);
    const IBitmap bitmap = g->LoadBitmap(c.name, 1);
    // An invalid bitmap must also report a width and height of 0, which the expectations below
    // check.
    EXPECT_EQ(bitmap.IsValid(), c.foundScale != 0);
    if (bitmap.IsValid()) {
      EXPECT_EQ(bitmap.GetAPIBitmap()->GetScale(), c.foundScale);
    }
    EXPECT_EQ(bitmap.W(), c.width);
    EXPECT_EQ(bitmap.H(), c.height);
  }
}

TEST_F(BitmapLookupTest, AnExplicitTargetScaleIsTriedFirst) {
  // ODD has a 2x entry, which the explicit target 2 takes. ONE has no 3x entry, so target 3 falls
  // back to 1x.
  EXPECT_EQ(g->LoadBitmap("ODD.png", 1, false, 2).GetAPIBitmap()->GetScale(), 2);
  EXPECT_EQ(g->LoadBitmap("ONE.png", 1, false, 3).GetAPIBitmap()->GetScale(), 1);
}

TEST_F(BitmapLookupTest, TheCacheLastsAsLongAsAGraphicsObject) {
  const IBitmap first = g->LoadBitmap("ODD.png");
  auto second = std::make_unique<IGraphicsWin>(delegate, 100, 50, 60, 1.0f);
  second->SetWinModuleHandle(nullptr);
  // The second object gets the same API bitmap pointer, so the decoded bitmap comes from a shared
  // cache rather than a second decode.
  EXPECT_EQ(second->LoadBitmap("ODD.png").GetAPIBitmap(), first.GetAPIBitmap());
  second.reset();
  g.reset();
  // With no graphics object left the cache was emptied: a new one decodes afresh.
  IGraphicsWin third(delegate, 100, 50, 60, 1.0f);
  third.SetWinModuleHandle(nullptr);
  // first still holds the old pointer value, which is only compared here, never dereferenced.
  EXPECT_NE(third.LoadBitmap("ODD.png").GetAPIBitmap(), first.GetAPIBitmap());
}

TEST_F(BitmapLookupTest, WithoutItsFontTextIsStillMeasuredAndDrawn) {
  const IText style(14.0f, COLOR_BLACK, "No-Such-Font");
  float w = 0.0f, h = 0.0f;
  g->MeasureText(style, "12.5 dB", w, h);
  EXPECT_GT(w, 0.0f);
  // The measured height equals the style's size, 14, even though the named face does not exist.
  EXPECT_EQ(h, 14.0f);
  g->OpenWindow(nullptr);
  g->DrawAll(); // the fallback face draws; nothing to crash on
  g->CloseWindow();
}

} // namespace
