/*
 * Answers the host's parameter queries by looking each identifier or index up in the parameter
 * manager and copying results into host buffers through AAX_CopyString. Initialize publishes the
 * controller and automation delegate, hands the delegate to the manager, and only then runs
 * EffectInit. A value the host sets goes into the parameter object first and then to
 * UpdateParameterNormalizedValue. The chunk calls report that no chunk exists.
 */
#include "AAX_CEffectParameters.h"

#include <cmath>
#include <cstring>
#include <string>

// Copies at most maxLength - 1 bytes and ends the text with a NUL: for "Gain" with maxLength 3,
// length is min(4, 2) = 2 and the buffer holds "Ga". A maxLength of 1 yields an empty text; zero
// or less is refused before maxLength - 1 could go negative.
AAX_Result AAX_CopyString(const char* source, char* destination, int32_t maxLength) {
  if (!source || !destination)
    return AAX_ERROR_NULL_ARGUMENT;
  if (maxLength <= 0)
    return AAX_ERROR_INVALID_ARGUMENT;
  const size_t length = std::min(std::strlen(source), size_t(maxLength - 1));
  std::memcpy(destination, source, length);
  destination[length] = '\0';
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller,
                                             AAX_IAutomationDelegate* automation) {
  // Stored before EffectInit runs, so the derived class and any thread reading Controller() or
  // AutomationDelegate() see them; the release stores pair with those acquire loads.
  mController.store(controller, std::memory_order_release);
  mAutomation.store(automation, std::memory_order_release);
  // The manager keeps the delegate too, so parameters that EffectInit adds get it through
  // AddParameter.
  mParameterManager.Initialize(automation);
  return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
  // Parameters lose the delegate before the pointers are cleared, undoing Initialize in reverse
  // order.
  mParameterManager.Initialize(nullptr);
  mController.store(nullptr, std::memory_order_release);
  mAutomation.store(nullptr, std::memory_order_release);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t) {
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
  if (!count)
    return AAX_ERROR_NULL_ARGUMENT;
  *count = mParameterManager.NumParameters();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(char* id, int32_t maxLength) const {
  return AAX_CopyString(cDefaultMasterBypassID, id, maxLength);
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, char* id, int32_t maxLength) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameter(index);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_INDEX;
  return AAX_CopyString(parameter->Identifier(), id, maxLength);
}

AAX_Result AAX_CEffectParameters::GetParameterIndex(AAX_CParamID id, int32_t* index) const {
  if (!index)
    return AAX_ERROR_NULL_ARGUMENT;
  *index = mParameterManager.GetParameterIndex(id);
  // An unknown or null identifier leaves -1 in *index as well as returning the error.
  return *index < 0 ? AAX_ERROR_INVALID_PARAMETER_ID : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID id, char* name, int32_t maxLength) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  return AAX_CopyString(parameter->Name(), name, maxLength);
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  // The identifier is checked before the output pointer, so an unknown identifier with a null
  // pointer reports AAX_ERROR_INVALID_PARAMETER_ID.
  if (!steps)
    return AAX_ERROR_NULL_ARGUMENT;
  *steps = parameter->GetNumberOfSteps();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(AAX_CParamID id,
                                                            AAX_CBoolean* automatable) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!automatable)
    return AAX_ERROR_NULL_ARGUMENT;
  *automatable = parameter->Automatable() ? 1 : 0;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value)
    return AAX_ERROR_NULL_ARGUMENT;
  *value = parameter->GetNormalizedValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value)
    return AAX_ERROR_NULL_ARGUMENT;
  *value = parameter->GetNormalizedDefaultValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value) {
  AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (std::isnan(value))
    return AAX_ERROR_INVALID_ARGUMENT;
  // UpdateNormalizedValue rather than SetNormalizedValue: in AAX_CParameter only the latter posts
  // a set request to the automation delegate, so a change the host made is not sent back to it.
  parameter->UpdateNormalizedValue(value);
  return UpdateParameterNormalizedValue(id, value);
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID, double) {
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID id, char* text,
                                                          int32_t maxLength) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  std::string shown;
  // The display delegate gets one character less than the buffer, leaving room for the NUL:
  // maxLength 8 allows 7 characters. A maxLength of zero or less passes 0 here, and AAX_CopyString
  // then refuses it with AAX_ERROR_INVALID_ARGUMENT.
  if (!parameter->GetValueString(maxLength > 0 ? maxLength - 1 : 0, &shown))
    return AAX_ERROR_INVALID_STRING_CONVERSION;
  return AAX_CopyString(shown.c_str(), text, maxLength);
}

AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(AAX_CParamID id, double value, char* text,
                                                              int32_t maxLength) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (std::isnan(value))
    return AAX_ERROR_INVALID_ARGUMENT;
  std::string shown;
  if (!parameter->GetStringFromNormalizedValue(value, maxLength > 0 ? maxLength - 1 : 0, &shown))
    return AAX_ERROR_INVALID_STRING_CONVERSION;
  return AAX_CopyString(shown.c_str(), text, maxLength);
}

AAX_Result AAX_CEffectParameters::GetParameterValueFromString(AAX_CParamID id, double* value,
                                                              const char* text) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value || !text)
    return AAX_ERROR_NULL_ARGUMENT;
  // A text the display delegate cannot read returns the conversion error, and AAX_CParameter
  // leaves *value unwritten in that case.
  if (!parameter->GetNormalizedValueFromString(text, value))
    return AAX_ERROR_INVALID_STRING_CONVERSION;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
  if (!count)
    return AAX_ERROR_NULL_ARGUMENT;
  *count = 0;
  return AAX_SUCCESS;
}

// With no chunks every index is out of range; the output is zeroed so the host does not read an
// unset identifier.
AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID* chunkID) const {
  if (chunkID)
    *chunkID = 0;
  return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t* size) const {
  if (size)
    *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) const {
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) {
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, AAX_CBoolean* isEqual) const {
  if (!isEqual)
    return AAX_ERROR_NULL_ARGUMENT;
  *isEqual = 0;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* changes) const {
  if (!changes)
    return AAX_ERROR_NULL_ARGUMENT;
  *changes = mNumPlugInChanges.load(std::memory_order_relaxed);
  return AAX_SUCCESS;
}
