/*
 * Builds the host's description of one component from a setup record. Each call into the
 * descriptor interfaces is assigned to an AAX_CheckedResult, so the first failing step throws and
 * ends the routine. A null object from the host becomes the same throw through CheckedObject.
 * Fields are added under the EAAXRenderField indices that the native render procedure reads, so
 * the two must agree.
 */
#include "IPlugAAX_Describe.h"

#include "AAX_CIPlugParameters.h"
#include "AAX_CheckedResult.h"
#include "AAX_Exception.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"
#include "AAX_VHostServices.h"

namespace iplug {

namespace {

// Returns the object unchanged; for null, assigning the failure code to a local guard throws
// before the caller can dereference it.
template <typename T> T* CheckedObject(T* object) {
  if (!object) {
    AAX_CheckedResult guard;
    guard = AAX_ERROR_NULL_OBJECT;
  }
  return object;
}

} // namespace

AAX_Result DescribeAAXComponent(AAX_IEffectDescriptor* effect, const AAX_SIPlugSetupInfo& setupInfo) {
  // Checks the effect before its first use; the returned value is not needed.
  CheckedObject(effect);
  AAX_IComponentDescriptor* component = CheckedObject(effect->NewComponentDescriptor());

  AAX_CheckedResult err;
  err = component->AddAudioIn(kAAXFieldAudioIn);
  err = component->AddAudioOut(kAAXFieldAudioOut);
  err = component->AddAudioBufferLength(kAAXFieldBufferLength);
  // A pointer-sized private-data block, the field through which the render procedure finds its
  // instance.
  err = component->AddPrivateData(kAAXFieldInstance, int32_t(sizeof(void*)));

  if (setupInfo.mNeedsInputMIDI) {
    err = component->AddMIDINode(kAAXFieldInputMIDI, AAX_eMIDINodeType_LocalInput,
                                 setupInfo.mInputMIDINodeName, setupInfo.mInputMIDIChannelMask);
  }
  // Extra inputs take consecutive fields from kAAXFieldAdditionalInputMIDI, named and masked like
  // the main input: with 2 of them, fields 8 and 9. A count of 0 or less adds none.
  for (int32_t i = 0; i < setupInfo.mNumAdditionalInputMIDINodes; ++i) {
    err = component->AddMIDINode(kAAXFieldAdditionalInputMIDI + i, AAX_eMIDINodeType_LocalInput,
                                 setupInfo.mInputMIDINodeName, setupInfo.mInputMIDIChannelMask);
  }
  if (setupInfo.mNeedsOutputMIDI) {
    err = component->AddMIDINode(kAAXFieldOutputMIDI, AAX_eMIDINodeType_LocalOutput,
                                 setupInfo.mOutputMIDINodeName, setupInfo.mOutputMIDIChannelMask);
  }
  if (setupInfo.mNeedsGlobalMIDI) {
    err = component->AddMIDINode(kAAXFieldGlobalMIDI, AAX_eMIDINodeType_Global, setupInfo.mGlobalMIDINodeName,
                                 setupInfo.mGlobalMIDIEventMask);
  }
  if (setupInfo.mNeedsTransport) {
    err = component->AddMIDINode(kAAXFieldTransport, AAX_eMIDINodeType_Transport, kAAXTransportNodeName,
                                 kAAXTransportNodeMask);
  }

  // The properties are gathered in one map, which is registered with the render procedure.
  AAX_IPropertyMap* properties = CheckedObject(component->NewPropertyMap());
  err = properties->AddProperty(AAX_eProperty_LatencyContribution, setupInfo.mLatency);
  err =
      properties->AddProperty(AAX_eProperty_InputStemFormat, AAX_CPropertyValue(setupInfo.mInputStemFormat));
  err = properties->AddProperty(AAX_eProperty_OutputStemFormat,
                                AAX_CPropertyValue(setupInfo.mOutputStemFormat));
  err = properties->AddProperty(AAX_eProperty_CanBypass, setupInfo.mCanBypass ? 1 : 0);
  err = properties->AddProperty(AAX_eProperty_UsesClientGUI, 1);
  if (setupInfo.mNeedsTransport)
    err = properties->AddProperty(AAX_eProperty_UsesTransport, 1);
  // The hybrid format and the AudioSuite identifier are added only when the record sets them, so
  // the defaults leave both out.
  if (setupInfo.mHybridOutputStemFormat != AAX_eStemFormat_None) {
    err = properties->AddProperty(AAX_eProperty_HybridOutputStemFormat,
                                  AAX_CPropertyValue(setupInfo.mHybridOutputStemFormat));
  }
  err = properties->AddProperty(AAX_eProperty_ManufacturerID, AAX_CPropertyValue(setupInfo.mManufacturerID));
  err = properties->AddProperty(AAX_eProperty_ProductID, AAX_CPropertyValue(setupInfo.mProductID));
  err = properties->AddProperty(AAX_eProperty_PlugInID_Native, AAX_CPropertyValue(setupInfo.mPluginID));
  if (setupInfo.mAudiosuiteID != AAX_FourCC("none")) {
    err = properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite,
                                  AAX_CPropertyValue(setupInfo.mAudiosuiteID));
  }

  // The render procedure is registered before the component is added to the effect.
  err = component->AddProcessProc_Native(AAX_CIPlugParameters::StaticRenderAudio, properties);
  err = effect->AddComponent(component);
  return AAX_SUCCESS;
}

// Passes the fixed source name and condition text with the caller's line, such as
// kAAXDescribeComponentLine.
void ReportAAXDescribeFailure(int32_t line) {
  AAX_HandleAssertFailure(kAAXDescribeSourceFile, line, "err == AAX_SUCCESS", 1);
}

} // namespace iplug
