/*
 * Round-trips the 116-byte state chunk: 12 bytes of editor width, height and scale, then 13
 * eight-byte values for parameter indices 0 to 12. The tests check a fresh instance's bytes, the
 * size an open editor writes, save-restore-save equality, every length from 0 to 120 bytes,
 * truncation, and values that must be constrained or refused. Chunks with a wrong ID or a negative
 * size must leave the state and the change count untouched.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoTestSupport.h"

using namespace velmo_test;
using test_host::RestoreChunk;
using test_host::SaveChunk;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Values different from the defaults and from each other's restore, index 0 .. 12.
const std::vector<double> kStoredValues{1, 7.5, 3.2, 15, -4.5, 6, 2, 4, 3, 5, 7, 1, 0};
// Every entry differs from kStoredValues, so after a partial restore each slot shows whether it
// came from the chunk or was left alone.
const std::vector<double> kCurrentValues{0, 1.5, 0.5, 2, 3, 1, 1, 1, 1, 1, 1, 0, 1};

std::vector<double> Values(const Velmo& velmo) {
  std::vector<double> values;
  for (int i = 0; i < velmo.NParams(); ++i)
    values.push_back(velmo.GetParam(i)->Value());
  return values;
}

// Calls OnParamChange after each Set so that the signal-path settings follow the parameter values.
void SetValues(Velmo& velmo, const std::vector<double>& values) {
  for (int i = 0; i < velmo.NParams(); ++i) {
    velmo.GetParam(i)->Set(values[size_t(i)]);
    velmo.OnParamChange(i);
  }
}

TEST(StateTest, AFreshInstanceSavesZerosAndBypassOne) {
  auto velmo = MakeVelmo();
  const auto chunk = SaveChunk(*velmo, kVelmoChunkID);
  // The chunk is 12 size bytes plus 13 values of 8 bytes. Nothing has been remembered yet, so the
  // size fields are zero. The zero-valued parameters and the final eight bytes, the Bypass slot,
  // hold the defaults.
  ASSERT_EQ(chunk.size(), 116u);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 108), std::vector<uint8_t>(108, 0));
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 108, chunk.end()),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f}));
}

TEST(StateTest, AnOpenEditorAtItsDesignedSizeStartsTheChunk) {
  auto velmo = MakeVelmo();
  std::vector<std::string> log;
  velmo->mMakeGraphicsFunc = [&log] { return new test_host::FakeGraphics(log, 789, 217, 1.0f); };
  velmo->OpenWindow(nullptr);
  const auto chunk = SaveChunk(*velmo, kVelmoChunkID);
  ASSERT_EQ(chunk.size(), 116u);
  // The size fields come from the open editor, which the fake graphics made at 789 by 217 and
  // scale 1.
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 12),
            (std::vector<uint8_t>{0x15, 0x03, 0x00, 0x00, 0xd9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f}));
  velmo->CloseWindow();
  EXPECT_EQ(SaveChunk(*velmo, kVelmoChunkID), chunk) << "the remembered size once closed";
}

TEST(StateTest, SaveChangeRestoreBringsEverythingBackAndSavesTheSameBytes) {
  auto velmo = MakeVelmo();
  const auto stored = MakeChunk(600, 165, 0.75f, kStoredValues);
  ASSERT_EQ(RestoreChunk(*velmo, kVelmoChunkID, stored), AAX_SUCCESS);
  const auto saved = SaveChunk(*velmo, kVelmoChunkID);
  // Restoring and then saving gives the exact bytes back, so no value or size field is altered on
  // the way in.
  EXPECT_EQ(saved, stored);
  const Settings restoredSettings = Snapshot(velmo->GetSignalPathSettings());

  SetValues(*velmo, kCurrentValues);
  // Every value and the size are changed, so the second restore must bring each one back rather
  // than find it already in place.
  velmo->SetEditorSize(1, 2, 3.0f);
  ASSERT_EQ(RestoreChunk(*velmo, kVelmoChunkID, saved), AAX_SUCCESS);
  EXPECT_EQ(Values(*velmo), kStoredValues);
  EXPECT_EQ(velmo->GetEditorWidth(), 600);
  EXPECT_EQ(velmo->GetEditorHeight(), 165);
  EXPECT_EQ(velmo->GetEditorScale(), 0.75f);
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), restoredSettings);
  EXPECT_EQ(SaveChunk(*velmo, kVelmoChunkID), saved);

  // A fresh instance restored from the same bytes agrees field by field.
  auto other = MakeVelmo();
  // A second instance restored from the same bytes ends with identical settings. The stored Bypass
  // 0 and Oversampling 1 show up as processing off and factor 2.
  RestoreChunk(*other, kVelmoChunkID, saved);
  EXPECT_EQ(Snapshot(other->GetSignalPathSettings()), restoredSettings);
  EXPECT_EQ(restoredSettings.at("processingEnabled"), 0.0);
  EXPECT_EQ(restoredSettings.at("oversamplingFactor"), 2.0);
}

class ChunkLengthTest : public ::testing::TestWithParam<int> {};

// What a chunk of n bytes restores, started at 0.
TEST_P(ChunkLengthTest, RestoresWhatIsThereAndKeepsTheRest) {
  const int n = GetParam();
  std::unique_ptr<CountingVelmo, Releaser> velmo(new CountingVelmo());
  SetValues(*velmo, kCurrentValues);
  velmo->SetEditorSize(1, 2, 3.0f);
  velmo->calls.clear();

  auto bytes = MakeChunk(600, 165, 0.75f, kStoredValues);
  // Pads a full chunk with 0xAB up to at least 116 bytes, then cuts it to n. Below 116 this
  // truncates the chunk; above 116 it leaves trailing bytes.
  bytes.resize(size_t(std::max(n, 116)), 0xAB);
  bytes.resize(size_t(n));
  ASSERT_EQ(RestoreChunk(*velmo, kVelmoChunkID, bytes), AAX_SUCCESS);

  // A size field missing from a short chunk reads as 0 rather than keeping the 1, 2, 3 set
  // earlier. For example, n = 6 gives width 600 but height 0.
  EXPECT_EQ(velmo->GetEditorWidth(), n >= 4 ? 600 : 0);
  EXPECT_EQ(velmo->GetEditorHeight(), n >= 8 ? 165 : 0);
  EXPECT_EQ(velmo->GetEditorScale(), n >= 12 ? 0.75f : 0.0f);

  // Only whole 8-byte values count. n = 27 restores one value and n = 28 restores two. Every n
  // from 116 up restores all 13 and ignores the trailing bytes.
  const int restored = n < 12 ? 0 : std::min((n - 12) / 8, 13);
  std::vector<double> expected = kCurrentValues;
  for (int i = 0; i < restored; ++i)
    expected[size_t(i)] = kStoredValues[size_t(i)];
  EXPECT_EQ(Values(*velmo), expected) << "a value cut short keeps the current one";

  // Whatever n is, even 0, calls records each index from 0 to 12 once, in order.
  EXPECT_EQ(velmo->calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << "the reset pass";
  iplug::IByteChunk chunk;
  chunk.PutBytes(bytes.data(), n);
  // LoadState reads from position 0 and returns 116 only for a full chunk, or -1 for anything
  // shorter, even though RestoreChunk reported success for every length.
  EXPECT_EQ(velmo->LoadState(chunk, 0), n >= 116 ? 116 : -1);
}

INSTANTIATE_TEST_SUITE_P(ZeroTo120, ChunkLengthTest, ::testing::Range(0, 121));

TEST(StateTest, TruncatedChunksLeaveTheMissingParameterAsItWas) {
  auto velmo = MakeVelmo();
  SetValues(*velmo, kCurrentValues); // Oversampling 0, Bypass 1
  auto stored = kStoredValues;
  // Oversampling is stored as 1 so that its arrival stands out against the current 0.
  stored[kOversampling] = 1;
  auto bytes = MakeChunk(0, 0, 0.0f, stored);

  // 108 bytes hold 12 whole values, slots 0 to 11. Oversampling arrives, but Bypass in slot 12
  // does not, so processing stays on instead of taking the stored 0.
  RestoreChunk(*velmo, kVelmoChunkID, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 108));
  EXPECT_EQ(velmo->GetParam(kOversampling)->Value(), 1.0);
  EXPECT_EQ(velmo->GetParam(kBypass)->Value(), 1.0) << "a 108-byte chunk does not turn processing off";
  EXPECT_EQ(velmo->GetSignalPathSettings().processingEnabled.load(), 1);

  SetValues(*velmo, kCurrentValues);
  // 100 bytes hold 11 whole values plus 4 spare bytes. The last value to arrive is Mid Cut
  // Frequency's 7, and the partial eight bytes leave Oversampling at its current 0.
  RestoreChunk(*velmo, kVelmoChunkID, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
  EXPECT_EQ(velmo->GetParam(kMidCutFrequency)->Value(), 7.0);
  EXPECT_EQ(velmo->GetParam(kOversampling)->Value(), 0.0);
  EXPECT_EQ(velmo->GetParam(kBypass)->Value(), 1.0);
}

struct RestoredValueCase {
  int index;
  double stored;
  double restored;
};

class RestoredValueTest : public ::testing::TestWithParam<RestoredValueCase> {};

TEST_P(RestoredValueTest, IsConstrainedOrRefused) {
  auto velmo = MakeVelmo();
  SetValues(*velmo, kCurrentValues);
  auto values = kCurrentValues;
  values[size_t(GetParam().index)] = GetParam().stored;
  RestoreChunk(*velmo, kVelmoChunkID, MakeChunk(0, 0, 0.0f, values));
  EXPECT_EQ(velmo->GetParam(GetParam().index)->Value(), GetParam().restored);
  std::string failure;
  // The restored values must also keep every signal-path field inside its allowed range, not just
  // the parameter itself.
  EXPECT_TRUE(SettingsInRange(velmo->GetSignalPathSettings(), &failure)) << failure;
}

// Out-of-range values clamp to a bound: Low Boost 20 becomes 15, Output -inf becomes -15, and
// Oversampling 1e300 becomes 1. Stepped values round to the nearest step: High Boost 3.6 becomes
// 4, High Cut 1.5 becomes 2, and Bypass 0.49 becomes 0. Each NaN case expects the parameter's
// entry from kCurrentValues.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredValueTest,
    ::testing::Values(RestoredValueCase{kLowBoost, 20, 15}, RestoredValueCase{kHighBoost, 3.6, 4},
                      RestoredValueCase{kUnusedParam, 5, 1}, RestoredValueCase{kLowCut, 9, 5},
                      RestoredValueCase{kMidBoost, -2, 0}, RestoredValueCase{kHighCut, 1.5, 2},
                      RestoredValueCase{kLowFrequency, -0.5, 0}, RestoredValueCase{kOutput, -kInf, -15},
                      RestoredValueCase{kOversampling, 1e300, 1}, RestoredValueCase{kBypass, 0.49, 0},
                      // Not a number: the parameter keeps its current value.
                      RestoredValueCase{kLowBoost, kNaN, 1.5}, RestoredValueCase{kOutput, -kNaN, 3},
                      RestoredValueCase{kHighBoost, kNaN, 1}, RestoredValueCase{kBypass, kNaN, 1},
                      RestoredValueCase{kUnusedParam, kNaN, 0}));

TEST(StateTest, AScaleThatIsNotANumberCountsAsNone) {
  auto velmo = MakeVelmo();
  RestoreChunk(*velmo, kVelmoChunkID,
               MakeChunk(600, 165, std::numeric_limits<float>::quiet_NaN(), kStoredValues));
  // The width is still taken; only the scale falls back to 0.
  EXPECT_EQ(velmo->GetEditorWidth(), 600);
  EXPECT_EQ(velmo->GetEditorScale(), 0.0f);
}

TEST(StateTest, RefusedChunksChangeNothing) {
  auto velmo = MakeVelmo();
  SetValues(*velmo, kCurrentValues);
  velmo->SetEditorSize(1, 2, 3.0f);
  const auto before = SaveChunk(*velmo, kVelmoChunkID);
  const Settings settings = Snapshot(velmo->GetSignalPathSettings());
  const auto stored = MakeChunk(600, 165, 0.75f, kStoredValues);

  EXPECT_EQ(RestoreChunk(*velmo, AAX_FourCC("VEM2"), stored), AAX_ERROR_INVALID_CHUNK_ID);
  test_host::ChunkBuffer negative = test_host::ChunkBuffer::WithData(stored);
  negative.Get()->fSize = -1;
  // Only the result is checked here, and it must not be success; the later checks show the chunk
  // changed nothing.
  EXPECT_NE(velmo->SetChunk(kVelmoChunkID, negative.Get()), AAX_SUCCESS);

  EXPECT_EQ(SaveChunk(*velmo, kVelmoChunkID), before);
  EXPECT_EQ(Snapshot(velmo->GetSignalPathSettings()), settings);
  // Starts at -1, so a call that failed to write the count could not pass as 0.
  int32_t changes = -1;
  velmo->GetNumberOfChanges(&changes);
  EXPECT_EQ(changes, 0);

  // Starts at 7, so the wrong-ID query is seen to write 0 rather than leave the value alone.
  uint32_t size = 7;
  EXPECT_EQ(velmo->GetChunkSize(AAX_FourCC("VEM2"), &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(velmo->GetChunkSize(kVelmoChunkID, &size), AAX_SUCCESS);
  EXPECT_EQ(size, 116u);
}

} // namespace
