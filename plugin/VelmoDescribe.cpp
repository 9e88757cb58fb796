/*
 * Tells an AAX host what the plug-in is. DescribeEffects asks the collection for one effect
 * descriptor and gives it the plug-in name's lines as names, the EQ category, one component per
 * channel configuration in kChannelIO and two creation procedures, then adds the effect under
 * kEffectID. Each component's setup record comes from FillSetupInfo, whose stem formats come from
 * StemFormatForChannels for bus 0's channel count. CreateEffectParameters, one of the registered
 * procedures, makes instances through the plug-in factory. A compile-time check keeps both
 * type-identifier arrays as long as the configuration list.
 */
#include "VelmoDescribe.h"

#include <iterator>
#include <string>
#include <vector>

#include "AAX_CEffectGUI_IPLUG.h"
#include "AAX_ICollection.h"
#include "AAX_IEffectDescriptor.h"
#include "Factory.h"
#include "IPlugAAX.h"
#include "VelmoConfig.h"

namespace {

// Channel configurations in a configuration text: blank-separated words.
constexpr size_t CountConfigurations(const char* text) {
  size_t count = 0;
  // Counts word starts, meaning a non-blank at the start or after a blank; "1-1 2-2" gives 2, and
  // leading or doubled blanks add nothing.
  for (bool inWord = false; *text; ++text) {
    const bool blank = *text == ' ';
    count += !blank && !inWord;
    inWord = !blank;
  }
  return count;
}

// Fails the build when a configuration is added to kChannelIO without its pair of identifiers.
static_assert(CountConfigurations(kChannelIO) == std::size(kNativeTypeIDs) &&
                  std::size(kNativeTypeIDs) == std::size(kAudioSuiteTypeIDs),
              "one native and one AudioSuite type identifier per channel configuration");

} // namespace

uint32_t StemFormatForChannels(int channels) {
  switch (channels) {
  case 1:
    return AAX_eStemFormat_Mono;
  case 2:
    return AAX_eStemFormat_Stereo;
  case 3:
    return AAX_eStemFormat_LCR;
  case 4:
    return AAX_eStemFormat_Quad;
  case 5:
    return AAX_eStemFormat_5_0;
  case 6:
    return AAX_eStemFormat_5_1;
  case 7:
    return AAX_eStemFormat_6_1;
  case 8:
    return AAX_eStemFormat_7_1_DTS;
  case 9:
    return AAX_eStemFormat_7_0_2;
  case 10:
    return AAX_eStemFormat_7_1_2;
  case 16:
    return AAX_eStemFormat_Ambi_3_ACN;
  default:
    return AAX_eStemFormat_None;
  }
}

void FillSetupInfo(const iplug::IOConfig& config, AAX_CTypeID nativeID, AAX_CTypeID audioSuiteID,
                   AAX_SIPlugSetupInfo& setupInfo) {
  // Only bus 0 on each side sets the formats, so "2-2" gives stereo in and out.
  setupInfo.mInputStemFormat = StemFormatForChannels(config.NChansOnBusSAFE(iplug::kInput, 0));
  setupInfo.mOutputStemFormat = StemFormatForChannels(config.NChansOnBusSAFE(iplug::kOutput, 0));
  setupInfo.mManufacturerID = AAX_CTypeID(kMakerId);
  setupInfo.mProductID = AAX_CTypeID(kUniqueId);
  setupInfo.mPluginID = nativeID;
  setupInfo.mAudiosuiteID = audioSuiteID;
  setupInfo.mCanBypass = true;
  setupInfo.mNeedsInputMIDI = false;
  setupInfo.mInputMIDINodeName = kMIDINodeName;
  setupInfo.mInputMIDIChannelMask = kMIDIChannelMask;
  setupInfo.mNeedsOutputMIDI = false;
  setupInfo.mOutputMIDINodeName = kMIDINodeName;
  setupInfo.mOutputMIDIChannelMask = kMIDIChannelMask;
  setupInfo.mNeedsTransport = true;
  setupInfo.mLatency = 0;
}

AAX_IEffectParameters* CreateEffectParameters() {
  iplug::IPlugAAX* plugin = CreatePlugin(iplug::InstanceInfo{});
  return plugin ? static_cast<AAX_IEffectParameters*>(plugin) : nullptr;
}

AAX_Result DescribeEffects(AAX_ICollection* collection) {
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor)
    return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;

  // Each line of the plug-in name is one name of the effect and one package name.
  const std::string names(kPluginName);
  // Splits on newlines, so "Velmo" yields one name; an empty line ends the loop, so a name
  // starting with a newline adds no names at all.
  for (size_t pos = 0;;) {
    const size_t end = names.find('\n', pos);
    const std::string line = names.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (line.empty())
      break;
    err |= descriptor->AddName(line.c_str());
    collection->AddPackageName(line.c_str());
    if (end == std::string::npos)
      break;
    pos = end + 1;
  }

  err |= descriptor->AddCategory(AAX_ePlugInCategory_EQ);

  std::vector<iplug::IOConfig> configs;
  iplug::ParseChannelIOStr(kChannelIO, configs);
  // Stops at the shorter of the parsed list and the identifier array, so configuration i always
  // takes the identifiers at position i.
  for (size_t i = 0; i < configs.size() && i < std::size(kNativeTypeIDs); ++i) {
    AAX_SIPlugSetupInfo setupInfo;
    FillSetupInfo(configs[i], kNativeTypeIDs[i], kAudioSuiteTypeIDs[i], setupInfo);
    err |= iplug::DescribeAAXComponent(descriptor, setupInfo);
    if (err != AAX_SUCCESS)
      iplug::ReportAAXDescribeFailure(iplug::kAAXDescribeComponentLine);
  }

  err |= descriptor->AddProcPtr(reinterpret_cast<AAX_CProcPtr>(&CreateEffectParameters),
                                AAX_eProcPtrID_Create_EffectParameters);
  err |= descriptor->AddProcPtr(reinterpret_cast<AAX_CProcPtr>(&iplug::AAX_CEffectGUI_IPLUG::Create),
                                AAX_eProcPtrID_Create_EffectGUI);

  // The effect is added only when every step so far returned success.
  if (err == AAX_SUCCESS) {
    err = collection->AddEffect(kEffectID, descriptor);
    if (err != AAX_SUCCESS)
      iplug::ReportAAXDescribeFailure(iplug::kAAXDescribeEffectLine);
  } else {
    iplug::ReportAAXDescribeFailure(iplug::kAAXDescribeEffectLine);
  }

  // Set whether or not the effect was added; their results are not part of the returned value.
  collection->SetManufacturerName(kManufacturerName);
  collection->SetPackageVersion(uint32_t(kPluginVersion));
  return err;
}
