// The two creation procedures the description registers, the setup record of a component and the
// stem formats.
#include <gtest/gtest.h>

#include "AAX_CEffectGUI_IPLUG.h"
#include "AAX_Exports.h"
#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IEffectParameters.h"
#include "CACFUnknown.h"
#include "DescriptionHost.h"
#include "IPlugAAX_Describe.h"
#include "VelmoDescribe.h"

namespace {

// Each call goes through the factory, so two calls must give two live objects, raising the
// active-object count by two and keeping the module loaded until both are released.
TEST(CreateEffectParameters, GivesADistinctInstanceEachCall) {
  // A baseline, so objects left alive by other tests do not change the expected counts.
  const int32_t before = CACFUnknown::GetActiveObjectCount();
  AAX_IEffectParameters* first = CreateEffectParameters();
  AAX_IEffectParameters* second = CreateEffectParameters();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before + 2);
  // Any live instance makes unloading refuse; after both releases it is allowed again.
  EXPECT_NE(ACFCanUnloadNow(), AAX_SUCCESS);
  first->Release();
  second->Release();
  EXPECT_EQ(CACFUnknown::GetActiveObjectCount(), before);
  EXPECT_EQ(ACFCanUnloadNow(), AAX_SUCCESS);
}

// The least controller an instance needs to initialize: a fixed 44100 Hz rate, zero latency and
// timestamp, and latency changes accepted and dropped.
class NoController : public AAX_IController {
public:
  // Each getter writes its output through the comma operator and then returns AAX_SUCCESS.
  AAX_Result GetSampleRate(double* rate) const override { return *rate = 44100.0, AAX_SUCCESS; }
  AAX_Result SetSignalLatency(int32_t) override { return AAX_SUCCESS; }
  AAX_Result GetSignalLatency(int32_t* samples) const override { return *samples = 0, AAX_SUCCESS; }
  AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const override {
    return *timestamp = 0, AAX_SUCCESS;
  }
};

TEST(EditorCreationProcedure, MakesAnEditorThatKnowsItsInstanceAndSize) {
  AAX_IEffectParameters* effect = CreateEffectParameters();
  ASSERT_NE(effect, nullptr);
  NoController controller;
  ASSERT_EQ(effect->Initialize(&controller, nullptr), AAX_SUCCESS);

  AAX_IEffectGUI* editor = iplug::AAX_CEffectGUI_IPLUG::Create();
  ASSERT_NE(editor, nullptr);
  AAX_Point size;
  // Before Initialize the editor has no instance to ask for a size, and a null instance is
  // refused.
  EXPECT_EQ(editor->GetViewSize(&size), AAX_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(editor->Initialize(nullptr), AAX_ERROR_NULL_ARGUMENT);
  ASSERT_EQ(editor->Initialize(effect), AAX_SUCCESS);
  // Never opened: the designed size.
  ASSERT_EQ(editor->GetViewSize(&size), AAX_SUCCESS);
  // The designed size from the configuration, kEditorWidth by kEditorHeight.
  EXPECT_EQ(size.horz, 789.0f);
  EXPECT_EQ(size.vert, 217.0f);
  EXPECT_EQ(editor->Uninitialize(), AAX_SUCCESS);
  // Zero means this Release dropped the last reference to the editor.
  EXPECT_EQ(editor->Release(), 0u);

  effect->Uninitialize();
  effect->Release();
  // Unloading is allowed only once both the editor and the instance are gone.
  EXPECT_EQ(ACFCanUnloadNow(), AAX_SUCCESS);
}

TEST(FillSetupInfo, GivesTheComponentValuesAndKeepsEveryOtherDefault) {
  std::vector<iplug::IOConfig> configs;
  ASSERT_TRUE(iplug::ParseChannelIOStr("1-1 2-2", configs));
  const uint32_t stems[] = {AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo};
  // The parsed configurations in order, each paired with the identifiers at the same position.
  for (size_t i = 0; i < 2; ++i) {
    AAX_SIPlugSetupInfo info;
    FillSetupInfo(configs[i], kNativeTypeIDs[i], kAudioSuiteTypeIDs[i], info);
    EXPECT_EQ(info.mInputStemFormat, stems[i]);
    EXPECT_EQ(info.mOutputStemFormat, stems[i]);
    EXPECT_EQ(info.mManufacturerID, AAX_FourCC("Qarn"));
    EXPECT_EQ(info.mProductID, AAX_FourCC("VEM1"));
    EXPECT_EQ(info.mPluginID, i == 0 ? AAX_FourCC("IEF1") : AAX_FourCC("IEF2"));
    EXPECT_EQ(info.mAudiosuiteID, i == 0 ? AAX_FourCC("IEA1") : AAX_FourCC("IEA2"));
    EXPECT_TRUE(info.mCanBypass);
    EXPECT_TRUE(info.mNeedsTransport);
    EXPECT_EQ(info.mLatency, 0);
    EXPECT_FALSE(info.mNeedsInputMIDI);
    EXPECT_STREQ(info.mInputMIDINodeName, "Velmo Midi");
    EXPECT_EQ(info.mInputMIDIChannelMask, 1u);
    EXPECT_FALSE(info.mNeedsOutputMIDI);
    EXPECT_STREQ(info.mOutputMIDINodeName, "Velmo Midi");
    EXPECT_EQ(info.mOutputMIDIChannelMask, 1u);
    // Fields FillSetupInfo never sets must still hold the record's own defaults.
    EXPECT_FALSE(info.mNeedsGlobalMIDI);
    EXPECT_STREQ(info.mGlobalMIDINodeName, "GlobalMIDI");
    EXPECT_EQ(info.mNumAdditionalInputMIDINodes, 0);
    EXPECT_EQ(info.mHybridOutputStemFormat, AAX_eStemFormat_None);
  }
}

// The component description honours the record's MIDI switches and leaves out an AudioSuite
// identifier of 'none', so that the plug-in's values, not a missing branch, keep them out.
TEST(DescribeAAXComponent, GivesTheNodesAndIdentifiersTheRecordAsksFor) {
  using namespace description_host;
  CallLog log;
  EffectDescriptor effect(log);
  // Every field not set below keeps its default, among them the AudioSuite identifier and
  // mNeedsTransport.
  AAX_SIPlugSetupInfo info;
  info.mNeedsInputMIDI = true;
  info.mInputMIDINodeName = "In";
  info.mInputMIDIChannelMask = 3;
  info.mNeedsOutputMIDI = true;
  info.mNeedsGlobalMIDI = true;
  ASSERT_EQ(iplug::DescribeAAXComponent(&effect, info), AAX_SUCCESS);
  ASSERT_EQ(effect.components.size(), 1u);
  const ComponentDescriptor& component = *effect.components[0];
  // One node per switch that is on, in the order local input, local output, global.
  ASSERT_EQ(component.nodes.size(), 3u);
  EXPECT_EQ(component.nodes[0].type, AAX_eMIDINodeType_LocalInput);
  EXPECT_EQ(component.nodes[0].name, "In");
  EXPECT_EQ(component.nodes[0].mask, 3u);
  EXPECT_EQ(component.nodes[1].type, AAX_eMIDINodeType_LocalOutput);
  // The output node keeps the record's default name, since only the input one was set.
  EXPECT_EQ(component.nodes[1].name, "OutputMIDI");
  EXPECT_EQ(component.nodes[2].type, AAX_eMIDINodeType_Global);
  AAX_CPropertyValue value = 0;
  // Neither property is added for a record left at its defaults in these fields.
  EXPECT_FALSE(component.processProperties->GetProperty(AAX_eProperty_PlugInID_AudioSuite, &value));
  EXPECT_FALSE(component.processProperties->GetProperty(AAX_eProperty_UsesTransport, &value));
  // Counts every AddProperty call this description made, across all its property maps.
  EXPECT_EQ(log.Count("AddProperty"), 8);
}

TEST(StemFormatForChannels, FollowsTheTable) {
  // Counts with no format (0, -1, 11, 15, 17 and 64) all expect one shared value.
  const std::pair<int, uint32_t> table[] = {
      {1, 0x00000001},  {2, 0x00010002}, {3, 0x00020003},  {4, 0x000E0004},  {5, 0x00050005},
      {6, 0x00060006},  {7, 0x000B0007}, {8, 0x000C0008},  {9, 0x00120009},  {10, 0x000D000A},
      {16, 0x00130010}, {0, 0xFF9C0000}, {-1, 0xFF9C0000}, {11, 0xFF9C0000}, {15, 0xFF9C0000},
      {17, 0xFF9C0000}, {64, 0xFF9C0000}};
  for (const auto& [channels, format] : table) {
    EXPECT_EQ(StemFormatForChannels(channels), format) << channels << " channels";
    if (format != AAX_eStemFormat_None) {
      // Each real format carries its channel count in the low 16 bits: 2 gives 0x00010002, whose
      // low half is 2.
      EXPECT_EQ(int(format & 0xffff), channels);
    }
  }
}

} // namespace
