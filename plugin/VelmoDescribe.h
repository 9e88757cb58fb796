// How the plug-in describes itself to an AAX host: one effect with one component per channel
// configuration, and the creation procedure for its instances.
#pragma once

#include <cstdint>

#include "AAX.h"
#include "IPlugAAX_Describe.h"
#include "IPlugStructs.h"

class AAX_ICollection;
class AAX_IEffectParameters;

constexpr const char* kEffectID = "com.BrightmereAudio.aax.Velmo";
// With a blank, unlike the configuration record's joined maker name.
constexpr const char* kManufacturerName = "Brightmere Audio";
// One entry per channel configuration, by its position in the configuration record's list.
constexpr AAX_CTypeID kNativeTypeIDs[] = {AAX_FourCC("IEF1"), AAX_FourCC("IEF2")};
constexpr AAX_CTypeID kAudioSuiteTypeIDs[] = {AAX_FourCC("IEA1"), AAX_FourCC("IEA2")};
constexpr const char* kMIDINodeName = "Velmo Midi";
constexpr uint32_t kMIDIChannelMask = 1;

// Fills the collection with the effect. Returns the OR of the failed steps' results (0 when all
// succeeded) or AAX_ERROR_NULL_OBJECT when the collection gives no descriptor; a failure inside a
// component's description passes through as AAX::Exception::ResultError.
AAX_Result DescribeEffects(AAX_ICollection* collection);

// The values of one component, filled into a record that holds the framework's defaults.
void FillSetupInfo(const iplug::IOConfig& config, AAX_CTypeID nativeID, AAX_CTypeID audioSuiteID,
                   AAX_SIPlugSetupInfo& setupInfo);

// The creation procedure for instances: a new instance's effect-parameters interface, or null when
// the factory gives no object.
AAX_IEffectParameters* CreateEffectParameters();

// The stem format of a bus with this many channels; AAX_eStemFormat_None for a count without one.
uint32_t StemFormatForChannels(int channels);
