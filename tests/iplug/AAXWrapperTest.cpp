/*
 * Drives a test plug-in through its AAX effect-parameters interface the way a host would. A fake
 * controller and a fake automation delegate record what the plug-in tells the host. SetUp
 * initialises the plug-in; the tests then read the published parameters, set values as host and as
 * editor, render blocks, send notifications, and save and restore the state chunk. The evidence is
 * the plug-in's log of resets and blocks, its changes list of hook calls with index and source,
 * and the automation delegate's recorded calls. Parameters are published under their index plus
 * one as a decimal string, after Master Bypass, with index 0 left blank, so Gain and Mode appear
 * as "2" and "3".
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeHost.h"
#include "TestPlug.h"

using test_host::ChunkBuffer;
using test_host::FakeAutomation;
using test_host::FakeController;
using test_plug::kGain;
using test_plug::kMode;
using test_plug::kTestUniqueID;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr AAX_CTypeID kChunkID = AAX_CTypeID(kTestUniqueID);

class AAXWrapperTest : public ::testing::Test {
protected:
  // ASSERT in SetUp skips the test body if initialisation fails, so no test runs against a plug-in
  // with no host.
  void SetUp() override { ASSERT_EQ(plug->Initialize(&controller, &automation), AAX_SUCCESS); }

  std::string ValueString(const char* id) {
    // Zeroed so a call that writes nothing returns an empty string rather than stack contents.
    char text[32] = {};
    EXPECT_EQ(plug->GetParameterValueString(id, text, sizeof text), AAX_SUCCESS);
    return text;
  }
  double Normalized(const char* id) {
    // -1 lies outside 0..1, so a call that leaves the value unwritten shows as a mismatch.
    double value = -1.0;
    EXPECT_EQ(plug->GetParameterNormalizedValue(id, &value), AAX_SUCCESS);
    return value;
  }
  int32_t ChangeCount() {
    // -1 is not a valid count, so a call that leaves the count unwritten shows as a mismatch.
    int32_t changes = -1;
    plug->GetNumberOfChanges(&changes);
    return changes;
  }

  FakeController controller;
  FakeAutomation automation;
  test_plug::TestPlugPtr plug = test_plug::MakeTestPlug();
};

TEST_F(AAXWrapperTest, PublishesMasterBypassThenDefinedParametersUnderIndexPlusOne) {
  int32_t count = 0;
  plug->GetNumberOfParameters(&count);
  ASSERT_EQ(count, 3) << "Master Bypass, Gain and Mode; the blank slot 0 is not published";

  char id[32];
  std::vector<std::string> ids;
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_EQ(plug->GetParameterIDFromIndex(i, id, sizeof id), AAX_SUCCESS);
    ids.push_back(id);
  }
  // Master Bypass comes first; Gain at index 1 is "2" and Mode at index 2 is "3".
  EXPECT_EQ(ids, (std::vector<std::string>{cDefaultMasterBypassID, "2", "3"}));
  // Index 3 is one past the last published parameter.
  EXPECT_EQ(plug->GetParameterIDFromIndex(3, id, sizeof id), AAX_ERROR_INVALID_PARAMETER_INDEX);

  plug->GetMasterBypassParameter(id, sizeof id);
  EXPECT_STREQ(id, cDefaultMasterBypassID);
  char name[32];
  plug->GetParameterName(cDefaultMasterBypassID, name, sizeof name);
  EXPECT_STREQ(name, "Master Bypass");
  plug->GetParameterName("2", name, sizeof name);
  EXPECT_STREQ(name, "Gain");
  // "1" would name the blank index 0, which is not published.
  EXPECT_EQ(plug->GetParameterName("1", name, sizeof name), AAX_ERROR_INVALID_PARAMETER_ID);

  int32_t steps = 0;
  plug->GetParameterNumberOfSteps("2", &steps);
  EXPECT_EQ(steps, 128);
  plug->GetParameterNumberOfSteps("3", &steps);
  EXPECT_EQ(steps, 128);
  AAX_CBoolean automatable = 0;
  plug->GetParameterIsAutomatable("3", &automatable);
  EXPECT_EQ(automatable, 1);

  double defaultValue = -1.0;
  plug->GetParameterDefaultNormalizedValue("3", &defaultValue);
  // Mode's default of 1 on its 0..2 range normalises to 0.5.
  EXPECT_EQ(defaultValue, 0.5);
}

TEST_F(AAXWrapperTest, InitialisingTwicePublishesOnce) {
  // A second Initialize with the same host objects must not publish the parameters again.
  plug->Initialize(&controller, &automation);
  int32_t count = 0;
  plug->GetNumberOfParameters(&count);
  EXPECT_EQ(count, 3);
}

// The host's thread only asks: the reset hook runs on the audio thread, once, before the next block,
// however many times the host asked since the last one.
TEST_F(AAXWrapperTest, PlaybackStartingResetsBeforeTheNextBlockAndOtherNotificationsNothing) {
  std::vector<float> in(8, 1.0f), out(8);
  // Renders one channel of eight samples, all ones, through the static callback the host would
  // call.
  auto render = [&] {
    test_host::Render<float>(iplug::AAX_CIPlugParameters::StaticRenderAudio, plug.get(), {in.data()},
                             {out.data()}, 8);
  };
  plug->log.clear();
  // An unknown notification is accepted but schedules nothing, so the block renders alone.
  EXPECT_EQ(plug->NotificationReceived(AAX_FourCC("none"), nullptr, 0), AAX_SUCCESS);
  render();
  EXPECT_EQ(plug->log, std::vector<std::string>{"block 8"});

  plug->log.clear();
  EXPECT_EQ(plug->NotificationReceived(AAX_eNotificationEvent_PlaybackStarting, nullptr, 0), AAX_SUCCESS);
  EXPECT_EQ(plug->NotificationReceived(AAX_eNotificationEvent_PlaybackStarting, nullptr, 0), AAX_SUCCESS);
  EXPECT_TRUE(plug->log.empty()) << "nothing runs on the host's thread";
  render();
  render();
  // Two requests before the render collapse into one reset, which runs before the first block
  // only.
  EXPECT_EQ(plug->log, (std::vector<std::string>{"reset", "block 8", "block 8"}));

  // Asked for with a block longer than any before, which resets anyway: one reset.
  plug->log.clear();
  plug->NotificationReceived(AAX_eNotificationEvent_PlaybackStarting, nullptr, 0);
  std::vector<float> longIn(600, 1.0f), longOut(600);
  test_host::Render<float>(iplug::AAX_CIPlugParameters::StaticRenderAudio, plug.get(), {longIn.data()},
                           {longOut.data()}, 600);
  EXPECT_EQ(plug->log, (std::vector<std::string>{"reset", "block 600"}));
}

TEST_F(AAXWrapperTest, HostUpdatesSetTheParameterThenCallTheHook) {
  ASSERT_EQ(plug->SetParameterNormalizedValue("3", 0.25), AAX_SUCCESS); // 0.5 steps: away from zero
  EXPECT_EQ(plug->GetParam(kMode)->Value(), 1.0);
  // The values in these tests put Gain on a linear -12..12 dB range, so 0.75 gives -12 + 0.75 × 24
  // = 6.
  ASSERT_EQ(plug->SetParameterNormalizedValue("2", 0.75), AAX_SUCCESS);
  EXPECT_EQ(plug->GetParam(kGain)->Value(), 6.0);
  // One hook call per host update, in order: Mode, then Gain.
  ASSERT_EQ(plug->changes.size(), 2u);
  EXPECT_EQ(plug->changes[1].paramIdx, kGain);
  EXPECT_EQ(plug->changes[1].source, iplug::kHost);
  EXPECT_EQ(Normalized("2"), 0.75);
  EXPECT_TRUE(automation.Calls().empty()) << "a host update is not echoed back";

  EXPECT_EQ(plug->SetParameterNormalizedValue("1", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(plug->SetParameterNormalizedValue("99", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(plug->ParamIndexFromID("3"), kMode);
  // Only the exact decimal form of a published index is accepted. A leading zero, the blank slot,
  // an index past the end, empty or non-numeric text, a negative number and an overflowing number
  // all give -1.
  for (const char* id : {"02", "1", "4", "", "x", "-2", "99999999999"})
    EXPECT_EQ(plug->ParamIndexFromID(id), -1) << id;
}

TEST_F(AAXWrapperTest, HostValuesThatAreNotNumbersAreRefused) {
  plug->SetParameterNormalizedValue("2", 0.75);
  plug->changes.clear();
  // NaN is refused before it reaches either parameter, so values, normalised values and the change
  // log stay as they were.
  EXPECT_EQ(plug->SetParameterNormalizedValue("2", kNaN), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(plug->SetParameterNormalizedValue("3", kNaN), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(plug->GetParam(kGain)->Value(), 6.0);
  EXPECT_EQ(Normalized("2"), 0.75);
  EXPECT_EQ(Normalized("3"), 0.5);
  EXPECT_TRUE(plug->changes.empty());

  char text[32];
  EXPECT_EQ(plug->GetParameterStringFromValue("3", kNaN, text, sizeof text), AAX_ERROR_INVALID_ARGUMENT);
  double value = 0.0;
  // The text "nan" is refused as a conversion rather than parsed into a NaN value.
  EXPECT_EQ(plug->GetParameterValueFromString("2", &value, "nan"), AAX_ERROR_INVALID_STRING_CONVERSION);
}

TEST_F(AAXWrapperTest, HostTextsAreNumbersWithTheLabel) {
  // Host text is the value with two decimals and the label, with no space between them.
  EXPECT_EQ(ValueString("2"), "0.00dB");
  plug->SetParameterNormalizedValue("2", 0.25);
  EXPECT_EQ(ValueString("2"), "-6.00dB");
  EXPECT_EQ(ValueString("3"), "1") << "the host sees the step number, not the display text";
  EXPECT_EQ(ValueString(cDefaultMasterBypassID), "off");

  char text[4];
  plug->GetParameterValueString("2", text, sizeof text);
  EXPECT_STREQ(text, "-6.") << "cut to the host's buffer";

  char shown[32];
  plug->GetParameterStringFromValue("3", 1.0, shown, sizeof shown);
  // Normalised 1.0 on Mode's 0..2 range is step 2.
  EXPECT_STREQ(shown, "2");
  double value = 0.0;
  ASSERT_EQ(plug->GetParameterValueFromString("2", &value, "3.00dB"), AAX_SUCCESS);
  // 3 dB on the -12..12 range is (3 + 12) / 24 = 0.625.
  EXPECT_EQ(value, 0.625);
}

TEST_F(AAXWrapperTest, EditorGesturesAskTheHostAndCallTheHook) {
  // A full editor gesture: begin, one normalised value, end.
  plug->BeginInformHostOfParamChangeFromUI(kGain);
  plug->SendParameterValueFromUI(kGain, 0.25);
  plug->EndInformHostOfParamChangeFromUI(kGain);
  EXPECT_EQ(plug->GetParam(kGain)->Value(), -6.0);
  ASSERT_EQ(plug->changes.size(), 1u);
  EXPECT_EQ(plug->changes[0].source, iplug::kUI);

  const auto calls = automation.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, "Touch");
  EXPECT_EQ(calls[1].kind, "Set");
  EXPECT_EQ(calls[1].id, "2");
  EXPECT_EQ(calls[1].value, 0.25);
  // The host hears Touch, then Set with the published ID and the normalised value, then Release.
  EXPECT_EQ(calls[2].kind, "Release");

  automation.Clear();
  plug->changes.clear();
  // A NaN value and an index with no parameter are dropped: no value change, no host call and no
  // hook call.
  plug->SendParameterValueFromUI(kGain, kNaN);
  plug->SendParameterValueFromUI(99, 0.5);
  EXPECT_EQ(plug->GetParam(kGain)->Value(), -6.0);
  EXPECT_TRUE(automation.Calls().empty());
  EXPECT_TRUE(plug->changes.empty());
}

// A host that uninitialises the instance while controls are held hears every gesture end, in the order
// they began, before it lets go; the ends the editor gives later, and any after a new initialisation,
// reach no host.
TEST_F(AAXWrapperTest, UninitialisingEndsEveryOpenGestureInBeginOrder) {
  // Joins kind and ID so the order of host calls can be compared as strings.
  auto kinds = [this] {
    std::vector<std::string> seen;
    for (const auto& call : automation.Calls())
      seen.push_back(call.kind + " " + call.id);
    return seen;
  };
  // Mode begins, Gain begins, then Mode ends and begins again. The open gestures are now Gain (2),
  // begun first, then Mode (3).
  plug->BeginInformHostOfParamChangeFromUI(kMode);
  plug->BeginInformHostOfParamChangeFromUI(kGain);
  plug->EndInformHostOfParamChangeFromUI(kMode);
  plug->BeginInformHostOfParamChangeFromUI(kMode);
  automation.Clear();

  // Uninitialize releases both open gestures, Gain's first because it began before Mode's second
  // begin.
  ASSERT_EQ(plug->Uninitialize(), AAX_SUCCESS);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"Release 2", "Release 3"}));
  plug->EndInformHostOfParamChangeFromUI(kGain);
  EXPECT_EQ(kinds().size(), 2u) << "the editor's own end comes too late for the host";

  FakeAutomation next;
  ASSERT_EQ(plug->Initialize(&controller, &next), AAX_SUCCESS);
  // Mode's gesture began under the previous host, so its end is not sent to next.
  plug->EndInformHostOfParamChangeFromUI(kMode);
  plug->BeginInformHostOfParamChangeFromUI(kGain);
  plug->EndInformHostOfParamChangeFromUI(kGain);
  ASSERT_EQ(next.Calls().size(), 2u) << "no release of a gesture the new host never heard begin";
  EXPECT_EQ(next.Calls()[0].kind + next.Calls()[1].kind, "TouchRelease");
  plug->Uninitialize();
  // No gesture is open any more, so this Uninitialize sends no release.
  EXPECT_EQ(next.Calls().size(), 2u);
}

TEST_F(AAXWrapperTest, OffersOneChunkUnderTheUniqueIdentifier) {
  int32_t count = 0;
  plug->GetNumberOfChunks(&count);
  EXPECT_EQ(count, 1);
  AAX_CTypeID id = 1;
  EXPECT_EQ(plug->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, kChunkID);
  EXPECT_EQ(plug->GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
  // A refused index also clears the output ID to 0, as a refused chunk ID clears the size below.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(plug->GetChunkIDFromIndex(-1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);

  uint32_t size = 1;
  EXPECT_EQ(plug->GetChunkSize(AAX_FourCC("nope"), &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(plug->GetChunkSize(kChunkID, &size), AAX_SUCCESS);
  EXPECT_EQ(size, 24u) << "the framework's own state: three parameters";

  ChunkBuffer buffer(size);
  EXPECT_EQ(plug->GetChunk(AAX_FourCC("nope"), buffer.Get()), AAX_ERROR_INVALID_CHUNK_ID);
  ASSERT_EQ(plug->GetChunk(kChunkID, buffer.Get()), AAX_SUCCESS);
  // The header's fSize becomes the size of the state written.
  EXPECT_EQ(buffer.Get()->fSize, 24);
  double mode = 0.0;
  // The state is three doubles in index order, so Mode at index 2 sits at byte 16 and holds its
  // default of 1.
  std::memcpy(&mode, buffer.Get()->fData + 16, 8);
  EXPECT_EQ(mode, 1.0);
}

// The host allocates the header and fSize bytes, exactly, so that AddressSanitizer sees a write past
// them; a record with less room than the state is refused and left as the host filled it.
TEST_F(AAXWrapperTest, GetChunkRefusesARecordWithLessRoomThanTheState) {
  constexpr unsigned char kFill = 0xa5;
  // Rooms around 24 cover one short of, exactly and just over the state size. -1 claims a negative
  // room over a buffer with no data bytes.
  for (int32_t room : {-1, 0, 8, 19, 20, 23, 24, 25, 200}) {
    // A negative room is allocated as zero data bytes.
    const size_t bytes = AAX_ChunkAllocationSize(uint32_t(std::max(room, 0)));
    std::unique_ptr<unsigned char[]> storage(new unsigned char[bytes]);
    std::memset(storage.get(), kFill, bytes);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.get());
    chunk->fSize = room;
    const std::vector<unsigned char> before(storage.get(), storage.get() + bytes);

    const AAX_Result result = plug->GetChunk(kChunkID, chunk);
    // A room under 24 is refused, and the whole buffer, header included, must stay byte for byte
    // as filled.
    if (room < 24) {
      EXPECT_EQ(result, AAX_ERROR_INVALID_ARGUMENT) << room;
      EXPECT_EQ(std::vector<unsigned char>(storage.get(), storage.get() + bytes), before)
          << "a refused record of " << room << " bytes was written";
    } else {
      ASSERT_EQ(result, AAX_SUCCESS) << room;
      EXPECT_EQ(chunk->fSize, 24) << room;
      // Every byte after the header and the 24 bytes of state must still hold the fill.
      const size_t end = offsetof(AAX_SPlugInChunk, fData) + 24;
      EXPECT_EQ(std::count(storage.get() + end, storage.get() + bytes, kFill), std::ptrdiff_t(bytes - end))
          << "written past the state in a record of " << room << " bytes";
    }
  }
}

TEST_F(AAXWrapperTest, SetChunkRestoresAndTellsHostAndEditor) {
  // Slot 0 stays 0, gain 3 goes at byte 8 and mode 2 at byte 16, following the three-double
  // layout.
  std::vector<uint8_t> data(24, 0);
  const double gain = 3.0, mode = 2.0;
  std::memcpy(data.data() + 8, &gain, 8);
  std::memcpy(data.data() + 16, &mode, 8);

  ASSERT_EQ(test_host::RestoreChunk(*plug, kChunkID, data), AAX_SUCCESS);
  EXPECT_EQ(plug->GetParam(kGain)->Value(), 3.0);
  EXPECT_EQ(plug->GetParam(kMode)->Value(), 2.0);
  // Gain 3 normalises to (3 + 12) / 24 = 0.625, and Mode 2 is the top of 0..2, so 1.
  EXPECT_EQ(Normalized("2"), 0.625);
  EXPECT_EQ(Normalized("3"), 1.0);
  // The host's change counter rises by one for the whole restore.
  EXPECT_EQ(ChangeCount(), 1);

  ASSERT_EQ(plug->changes.size(), 3u) << "the reset pass covers every index";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plug->changes[size_t(i)].paramIdx, i);
    EXPECT_EQ(plug->changes[size_t(i)].source, iplug::kPresetRecall);
  }
  const auto calls = automation.Calls();
  ASSERT_EQ(calls.size(), 2u);
  // Only the first of the two host calls is checked: Gain's restored value under its published ID.
  EXPECT_EQ(calls[0].kind, "Current");
  EXPECT_EQ(calls[0].id, "2");
  EXPECT_EQ(calls[0].value, 0.625);

  AAX_CBoolean equal = 0;
  ChunkBuffer same = ChunkBuffer::WithData(data);
  plug->CompareActiveChunk(same.Get(), &equal);
  EXPECT_EQ(equal, 1);
  // Flipping a bit of byte 9, inside the gain value, must make the comparison report a difference.
  data[9] ^= 1;
  ChunkBuffer other = ChunkBuffer::WithData(data);
  plug->CompareActiveChunk(other.Get(), &equal);
  EXPECT_EQ(equal, 0);
}

TEST_F(AAXWrapperTest, RefusedChunksChangeNothing) {
  const std::vector<uint8_t> zeros(24, 0);
  EXPECT_EQ(test_host::RestoreChunk(*plug, AAX_FourCC("nope"), zeros), AAX_ERROR_INVALID_CHUNK_ID);

  ChunkBuffer negative = ChunkBuffer::WithData(zeros);
  // Negative sizes, down to the most negative int32, are refused as arguments, and so is a null
  // chunk.
  negative.Get()->fSize = -8;
  EXPECT_EQ(plug->SetChunk(kChunkID, negative.Get()), AAX_ERROR_INVALID_ARGUMENT);
  negative.Get()->fSize = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(plug->SetChunk(kChunkID, negative.Get()), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(plug->SetChunk(kChunkID, nullptr), AAX_ERROR_NULL_ARGUMENT);

  // Mode still holds its default, and neither the hook nor the host heard anything.
  EXPECT_EQ(plug->GetParam(kMode)->Value(), 1.0);
  EXPECT_TRUE(plug->changes.empty());
  EXPECT_TRUE(automation.Calls().empty());
  EXPECT_EQ(ChangeCount(), 0);
}

TEST(CACFUnknownTest, ReleaseOfTheLastReferenceDeletesTheInstance) {
  const int32_t before = CACFUnknown::GetActiveObjectCount();
  // Construction counts one active object holding one reference, so AddRef returns 2.
  auto* plug = new test_plug::TestPlug();
  AAX_IEffectParameters* effect = plug;
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 1);
  EXPECT_EQ(effect->AddRef(), 2u);
  EXPECT_EQ(effect->Release(), 1u);
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 1);
  // Releasing the last reference deletes the plug-in, so no delete follows.
  EXPECT_EQ(effect->Release(), 0u);
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before);
}

} // namespace
