/*
 * Exercises the plug-in's editor delegate with a fake graphics object that appends its calls to a
 * shared log. SetUp initialises the plug-in and installs two functions. The factory logs "make"
 * and records each new object as current. The layout function logs whether it was handed that same
 * object. Tests open and close the editor and save and restore the 12-byte editor record, checking
 * that host-side values and restores reach an open editor only when OnEditorIdle runs. The
 * remembered width, height and scale are what the delegate keeps while no editor is open.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeGraphics.h"
#include "FakeHost.h"
#include "TestPlug.h"

using test_host::FakeGraphics;
using test_plug::kGain;
using test_plug::kMode;

namespace {

class EditorDelegateTest : public ::testing::Test {
protected:
  void SetUp() override {
    plug->Initialize(&controller, &automation);
    plug->mMakeGraphicsFunc = [this]() {
      log.push_back("make");
      // Every fake starts at 400x200 and scale 1, the designed size the later tests expect.
      auto* graphics = new FakeGraphics(log, 400, 200, 1.0f);
      current = graphics;
      return graphics;
    };
    plug->mLayoutFunc = [this](iplug::igraphics::IGraphics* graphics) {
      log.push_back(graphics == current ? "layout" : "layout of another object");
    };
  }

  // Packs width, height and scale as raw 4-byte values in the machine's byte order, in the layout
  // the delegate saves and reads.
  std::vector<uint8_t> EditorRecord(int32_t width, int32_t height, float scale) {
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    std::memcpy(bytes.data() + 8, &scale, 4);
    return bytes;
  }

  std::vector<std::string> log;
  FakeGraphics* current = nullptr;
  test_host::FakeController controller;
  test_host::FakeAutomation automation;
  test_plug::TestPlugPtr plug = test_plug::MakeTestPlug();
};

TEST_F(EditorDelegateTest, EveryOpeningMakesLaysOutAndFillsANewGraphicsObject) {
  plug->GetParam(kGain)->Set(6.0);
  EXPECT_EQ(plug->OpenWindow(nullptr), current);
  EXPECT_TRUE(plug->IsEditorOpen());
  EXPECT_EQ(log, (std::vector<std::string>{"make", "open", "layout"})) << "no resize: nothing remembered yet";
  // Controls receive normalised values: Gain 6 gives 0.75 and Mode's default of 1 gives 0.5.
  EXPECT_EQ(current->controlValues[kGain], 0.75);
  EXPECT_EQ(current->controlValues[kMode], 0.5);
  EXPECT_TRUE(plug->changes.empty()) << "opening changes no parameter";

  // The size and scale in effect when the editor closes are what the delegate remembers.
  current->Resize(600, 300, 1.5f);
  plug->CloseWindow();
  EXPECT_FALSE(plug->IsEditorOpen());
  EXPECT_EQ(plug->GetEditorWidth(), 600);
  EXPECT_EQ(plug->GetEditorHeight(), 300);
  EXPECT_EQ(plug->GetEditorScale(), 1.5f);

  // The layout does not follow a resize: the new editor keeps its own size and takes the scale.
  log.clear();
  plug->OpenWindow(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"make", "resize 400x200", "open", "layout"}));
  EXPECT_EQ(current->GetDrawScale(), 1.5f);
  plug->CloseWindow();
  EXPECT_EQ(log.back(), "delete");
}

// A host restores on its own thread, at any moment: one that arrives while the editor opens (here, from
// inside the layout) is taken at the editor's first idle, and the next save stores it.
TEST_F(EditorDelegateTest, ARestoreWhileTheEditorOpensIsTakenOnceItHasOpened) {
  // Restores from inside the layout, while OpenWindow has not yet returned.
  plug->mLayoutFunc = [this](iplug::igraphics::IGraphics*) {
    iplug::IByteChunk chunk;
    const auto record = EditorRecord(400, 200, 1.25f);
    chunk.PutBytes(record.data(), 12);
    plug->UnserializeEditorSize(chunk, 0);
  };
  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  // The pending record is applied at this first idle, not while the editor was opening.
  plug->OnEditorIdle();
  EXPECT_EQ(current->GetDrawScale(), 1.25f);
  iplug::IByteChunk saved;
  plug->SerializeEditorSize(saved);
  EXPECT_EQ(std::vector<uint8_t>(saved.GetData(), saved.GetData() + 12), EditorRecord(400, 200, 1.25f));
  plug->CloseWindow();
  // The applied scale is the one remembered at close.
  EXPECT_EQ(plug->GetEditorScale(), 1.25f);
}

TEST_F(EditorDelegateTest, NoMakeGraphicsFunctionMeansNoEditor) {
  plug->mMakeGraphicsFunc = nullptr;
  EXPECT_EQ(plug->OpenWindow(nullptr), nullptr);
  EXPECT_FALSE(plug->IsEditorOpen());
  // Closing with no editor open leaves the remembered width at 0.
  plug->CloseWindow();
  EXPECT_EQ(plug->GetEditorWidth(), 0);
}

TEST_F(EditorDelegateTest, HostValuesReachTheControlsOnTheEditorsTimer) {
  plug->OpenWindow(nullptr);
  const int before = current->controlUpdates;
  plug->SetParameterNormalizedValue("2", 0.25);
  EXPECT_EQ(current->controlUpdates, before) << "queued for the editor's thread";
  plug->OnEditorIdle();
  EXPECT_EQ(current->controlUpdates, before + 1);
  EXPECT_EQ(current->controlValues[kGain], 0.25);
  plug->OnEditorIdle();
  EXPECT_EQ(current->controlUpdates, before + 1) << "each value is handed over once";
}

TEST_F(EditorDelegateTest, SavedEditorRecordFollowsTheOpenEditorOrTheRememberedSize) {
  iplug::IByteChunk chunk;
  plug->SerializeEditorSize(chunk);
  // Before any editor has been open, the record holds zeros.
  EXPECT_EQ(std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + 12), EditorRecord(0, 0, 0.0f));

  plug->OpenWindow(nullptr);
  chunk.Clear();
  plug->SerializeEditorSize(chunk);
  EXPECT_EQ(std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + 12), EditorRecord(400, 200, 1.0f));
}

struct RestoreCase {
  int32_t width;
  int32_t height;
  float scale;
  // Whether the record should reach the open editor at the next idle.
  bool resizes;
};

class EditorRecordRestoreTest : public EditorDelegateTest,
                                public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(EditorRecordRestoreTest, AnOpenEditorIsResizedOnlyByACompleteRecord) {
  plug->OpenWindow(nullptr);
  log.clear();
  iplug::IByteChunk chunk;
  const auto record = EditorRecord(GetParam().width, GetParam().height, GetParam().scale);
  chunk.PutBytes(record.data(), 12);
  // All 12 bytes are read and the end position returned, whatever values they hold.
  EXPECT_EQ(plug->UnserializeEditorSize(chunk, 0), 12);
  EXPECT_TRUE(log.empty()) << "the editor is resized on its own thread";
  plug->OnEditorIdle();
  EXPECT_EQ(log.empty(), !GetParam().resizes);
  EXPECT_EQ(plug->GetEditorWidth(), 0) << "the remembered size is not touched while open";
}

// Only a record with width, height and scale all above zero resizes. 0, -0.0 and NaN scales and
// zero sizes are read but not applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorRecordRestoreTest,
    ::testing::Values(RestoreCase{500, 250, 1.25f, true}, RestoreCase{0, 250, 1.0f, false},
                      RestoreCase{500, 0, 1.0f, false}, RestoreCase{500, 250, 0.0f, false},
                      RestoreCase{500, 250, -0.0f, false},
                      RestoreCase{500, 250, std::numeric_limits<float>::quiet_NaN(), false}));

TEST_F(EditorDelegateTest, AClosedEditorRemembersWhateverTheRecordHolds) {
  iplug::IByteChunk chunk;
  const auto record = EditorRecord(500, 250, 1.25f);
  chunk.PutBytes(record.data(), 7); // width and part of the height
  // -1 marks the short record, yet the complete width was still taken; the partial height and the
  // missing scale stay 0.
  EXPECT_EQ(plug->UnserializeEditorSize(chunk, 0), -1);
  EXPECT_EQ(plug->GetEditorWidth(), 500);
  EXPECT_EQ(plug->GetEditorHeight(), 0);
  EXPECT_EQ(plug->GetEditorScale(), 0.0f);

  log.clear();
  plug->OpenWindow(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"make", "open", "layout"})) << "an incomplete size is not applied";
}

TEST_F(EditorDelegateTest, SizeConstraintsAreOrderedAndTheDesignedSizeKept) {
  EXPECT_EQ(plug->GetDefaultEditorWidth(), 400);
  EXPECT_EQ(plug->GetDefaultEditorHeight(), 200);
  // Each pair is passed larger value first; the getters show the delegate stores the smaller as
  // minimum.
  plug->SetSizeConstraints(800, 200, 400, 100);
  EXPECT_EQ(plug->GetMinWidth(), 200);
  EXPECT_EQ(plug->GetMaxWidth(), 800);
  EXPECT_EQ(plug->GetMinHeight(), 100);
  EXPECT_EQ(plug->GetMaxHeight(), 400);
}

} // namespace
