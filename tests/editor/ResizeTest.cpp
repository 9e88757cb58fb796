#include <cstring>
#include <vector>

#include "EditorTestSupport.h"
#include "FakeHost.h"

namespace editor_test {
namespace {

using ResizeTest = EditorTest;

constexpr AAX_CTypeID kChunkID = AAX_FourCC("VEM1");

// Drags the corner handle by (dx, dy) units of the scale at the press, in small moves.
void DragHandle(IGraphics& g, float dx, float dy) {
  const float x = 779.0f, y = 207.0f;
  g.OnMouseDown(x, y, IMouseMod(true));
  for (int i = 0; i < 10; ++i) {
    const float s = g.GetDrawScale();
    // The window's pointer moves by dx / 10; in units of the current scale that is less or more.
    g.OnMouseDrag(x, y, dx / 10.0f / s, dy / 10.0f / s, IMouseMod(true));
  }
  g.OnMouseUp(x, y, IMouseMod(true));
}

TEST_F(ResizeTest, TheHandleScalesTheEditorWithinHalfAndDoubleSize) {
  DragHandle(*g, 394.5f, 108.5f);
  EXPECT_NEAR(g->GetDrawScale(), 1.5f, 1e-4f);
  EXPECT_EQ(g->Width(), 789) << "the unscaled size stays";
  EXPECT_EQ(g->Height(), 217);

  DragHandle(*g, 5000.0f, 5000.0f);
  EXPECT_EQ(g->GetDrawScale(), 2.0f);
  EXPECT_EQ(g->WindowWidth(), 1578);
  EXPECT_EQ(g->WindowHeight(), 434);
  EXPECT_EQ(g->BackingWidth(), 1578);

  DragHandle(*g, -5000.0f, -5000.0f);
  EXPECT_EQ(g->GetDrawScale(), 0.5f);
  EXPECT_EQ(g->WindowWidth(), 395);

  g->OnMouseDblClick(779.0f, 207.0f, IMouseMod(true));
  g->OnMouseUp(779.0f, 207.0f, IMouseMod(true));
  EXPECT_EQ(g->GetDrawScale(), 1.0f);
  EXPECT_EQ(g->Width(), 789);
  EXPECT_EQ(g->Height(), 217);
  EXPECT_EQ(g->NControls(), 13) << "no new layout on resize";
}

TEST_F(ResizeTest, TheHandleIsBlackUnderTheMouseAndWhileDraggedFaintOtherwise) {
  ICornerResizerControl& handle = *g->GetCornerResizer();
  EXPECT_EQ(handle.GetCurrentColor(), IColor(10, 0, 0, 0));
  g->OnMouseOver(779.0f, 207.0f, IMouseMod());
  EXPECT_EQ(handle.GetCurrentColor(), COLOR_BLACK);
  g->OnMouseOver(400.0f, 100.0f, IMouseMod());
  EXPECT_EQ(handle.GetCurrentColor(), IColor(10, 0, 0, 0));
  g->OnMouseDown(779.0f, 207.0f, IMouseMod(true));
  g->OnMouseOver(400.0f, 100.0f, IMouseMod());
  EXPECT_EQ(handle.GetCurrentColor(), COLOR_BLACK);
  g->OnMouseUp(779.0f, 207.0f, IMouseMod(true));
  EXPECT_EQ(handle.GetCurrentColor(), IColor(10, 0, 0, 0));

  // Mouse-over tracking off: the handle never learns the mouse is over it.
  g->EnableMouseOver(false);
  g->OnMouseOver(779.0f, 207.0f, IMouseMod());
  EXPECT_EQ(handle.GetCurrentColor(), IColor(10, 0, 0, 0));
}

TEST_F(ResizeTest, TheScaleIsRememberedThroughCloseSaveAndRestore) {
  DragHandle(*g, 394.5f, 108.5f);
  const float scale = g->GetDrawScale();
  velmo->CloseWindow();
  EXPECT_EQ(velmo->GetEditorWidth(), 789);
  EXPECT_EQ(velmo->GetEditorHeight(), 217);
  EXPECT_EQ(velmo->GetEditorScale(), scale);

  OpenEditor();
  EXPECT_EQ(g->GetDrawScale(), scale) << "the next opening starts at the remembered scale";
  velmo->CloseWindow();

  const std::vector<uint8_t> chunk = test_host::SaveChunk(*velmo, kChunkID);
  ASSERT_EQ(chunk.size(), 116u);
  int32_t width = 0, height = 0;
  float savedScale = 0.0f;
  std::memcpy(&width, chunk.data(), 4);
  std::memcpy(&height, chunk.data() + 4, 4);
  std::memcpy(&savedScale, chunk.data() + 8, 4);
  EXPECT_EQ(width, 789);
  EXPECT_EQ(height, 217);
  EXPECT_EQ(savedScale, scale);

  VelmoPtr restored = MakeVelmo();
  ASSERT_EQ(test_host::RestoreChunk(*restored, kChunkID, chunk), AAX_SUCCESS);
  restored->OpenWindow(nullptr);
  EXPECT_EQ(restored->GetUI()->GetDrawScale(), scale);
  restored->CloseWindow();

  // A restored record with a zero leaves the editor at its designed size.
  std::vector<uint8_t> zeroScale = chunk;
  std::memset(zeroScale.data() + 8, 0, 4);
  VelmoPtr fresh = MakeVelmo();
  ASSERT_EQ(test_host::RestoreChunk(*fresh, kChunkID, zeroScale), AAX_SUCCESS);
  fresh->OpenWindow(nullptr);
  EXPECT_EQ(fresh->GetUI()->GetDrawScale(), 1.0f);
  EXPECT_EQ(fresh->GetUI()->Width(), 789);
  fresh->CloseWindow();
}

// The host restores on its own thread: the open editor takes the restored size on the editor's thread,
// at its next idle, or as it closes when it closes first.
TEST_F(ResizeTest, ARestoreWhileOpenResizesTheEditorAtItsNextIdle) {
  auto record = [](const std::vector<uint8_t>& chunk) {
    float scale = 0.0f;
    std::memcpy(&scale, chunk.data() + 8, 4);
    return scale;
  };
  auto withScale = [](std::vector<uint8_t> chunk, float scale) {
    std::memcpy(chunk.data() + 8, &scale, 4);
    return chunk;
  };
  const std::vector<uint8_t> saved = test_host::SaveChunk(*velmo, kChunkID);
  ASSERT_EQ(saved.size(), 116u);

  ASSERT_EQ(test_host::RestoreChunk(*velmo, kChunkID, withScale(saved, 1.5f)), AAX_SUCCESS);
  EXPECT_EQ(g->GetDrawScale(), 1.0f) << "the restore does not touch the editor";
  EXPECT_EQ(record(test_host::SaveChunk(*velmo, kChunkID)), 1.0f) << "a save still sees the open editor";
  EXPECT_EQ(velmo->GetEditorScale(), 0.0f) << "the remembered size is not touched while open";
  velmo->OnEditorIdle();
  EXPECT_EQ(g->GetDrawScale(), 1.5f);
  EXPECT_EQ(record(test_host::SaveChunk(*velmo, kChunkID)), 1.5f);

  ASSERT_EQ(test_host::RestoreChunk(*velmo, kChunkID, withScale(saved, 0.0f)), AAX_SUCCESS);
  velmo->OnEditorIdle();
  EXPECT_EQ(g->GetDrawScale(), 1.5f) << "a record without a scale asks for nothing";

  ASSERT_EQ(test_host::RestoreChunk(*velmo, kChunkID, withScale(saved, 3.0f)), AAX_SUCCESS);
  velmo->CloseWindow();
  EXPECT_EQ(velmo->GetEditorScale(), 2.0f) << "the closing editor took the size, within its limits";

  // What no open editor took is not applied to the next one.
  velmo->ResizeOpenEditor(789, 217, 0.75f);
  OpenEditor();
  velmo->OnEditorIdle();
  EXPECT_EQ(g->GetDrawScale(), 2.0f);
}

TEST_F(ResizeTest, ARestoredSizeIsKeptWithinTheLimits) {
  velmo->CloseWindow();
  velmo->SetEditorSize(789, 217, 3.0f);
  OpenEditor();
  EXPECT_EQ(g->GetDrawScale(), 2.0f);
}

} // namespace
} // namespace editor_test
