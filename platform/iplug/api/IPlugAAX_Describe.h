// The framework's description of one AAX component: the setup record a plug-in fills per channel
// configuration, and the routine that turns it into a component descriptor of the host.
#pragma once

#include <cstdint>

#include "AAX.h"

class AAX_IEffectDescriptor;

// One component's setup, made with the framework's defaults and filled by the plug-in.
struct AAX_SIPlugSetupInfo {
  uint32_t mInputStemFormat = AAX_eStemFormat_Mono;
  uint32_t mOutputStemFormat = AAX_eStemFormat_Mono;
  uint32_t mHybridOutputStemFormat = AAX_eStemFormat_None; // given only when not None
  AAX_CTypeID mManufacturerID = AAX_FourCC("none");
  AAX_CTypeID mProductID = AAX_FourCC("none");
  AAX_CTypeID mPluginID = AAX_FourCC("none");     // native
  AAX_CTypeID mAudiosuiteID = AAX_FourCC("none"); // given only when not 'none'
  bool mCanBypass = true;
  bool mNeedsTransport = false;
  int32_t mLatency = 0;

  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xffff;
  int32_t mNumAdditionalInputMIDINodes = 0; // further local inputs with the same name and mask

  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xffff;

  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xffff;
};

namespace iplug {

// Where the framework's render procedure finds its data in the host's render context.
enum EAAXRenderField : AAX_CFieldIndex {
  kAAXFieldAudioIn = 0,
  kAAXFieldAudioOut,
  kAAXFieldBufferLength,
  kAAXFieldInstance, // private data: the instance the block belongs to
  kAAXFieldTransport,
  kAAXFieldInputMIDI,
  kAAXFieldOutputMIDI,
  kAAXFieldGlobalMIDI,
  kAAXFieldAdditionalInputMIDI, // the first of mNumAdditionalInputMIDINodes
};

constexpr const char* kAAXTransportNodeName = "Transport";
constexpr uint32_t kAAXTransportNodeMask = 0xffff;

// Describes one component into the effect descriptor: a new component descriptor with the render
// context's fields, the MIDI and transport nodes the record asks for, a property map (latency,
// stem formats, bypass, client editor, transport, the four identifiers), the framework's native
// render procedure, and the component added to the effect. Each step goes through the result
// guard, so the first failure is thrown as AAX::Exception::ResultError. Returns AAX_SUCCESS.
AAX_Result DescribeAAXComponent(AAX_IEffectDescriptor* effect, const AAX_SIPlugSetupInfo& setupInfo);

// The report a plug-in's description makes when a step failed: source, line and condition go to
// the host's assertion handler.
constexpr const char* kAAXDescribeSourceFile = "IPlug\\AAX\\IPlugAAX_Describe";
constexpr int32_t kAAXDescribeComponentLine = 236; // after a component
constexpr int32_t kAAXDescribeEffectLine = 251;    // at the effect
void ReportAAXDescribeFailure(int32_t line);

} // namespace iplug
