// An effect instance as the host sees it: parameters, initialisation, chunks.
#pragma once

#include "AAX.h"
#include "AAX_SPlugInChunk.h"
#include "ACFUnknown.h"

class AAX_IController;
class AAX_IAutomationDelegate;

class AAX_IACFEffectParameters : public IACFUnknown {
public:
  // Life cycle: the host hands its controller and automation delegate, then processes; then uninitialises.
  virtual AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) = 0;
  virtual AAX_Result Uninitialize() = 0;
  // An event of the host's (AAX_ENotificationEvent) with its data; an instance ignores what it does
  // not know. Called from the host's thread, never while a block is processed.
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) = 0;

  // Parameters, by host identifier; values are normalised 0..1.
  virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
  virtual AAX_Result GetMasterBypassParameter(char* id, int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterIDFromIndex(int32_t index, char* id, int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* index) const = 0;
  virtual AAX_Result GetParameterName(AAX_CParamID id, char* name, int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const = 0;
  virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID id, AAX_CBoolean* automatable) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const = 0;
  virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const = 0;
  // The host update path: automation, or the host's echo of an editor gesture.
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
  virtual AAX_Result GetParameterValueString(AAX_CParamID id, char* text, int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterStringFromValue(AAX_CParamID id, double value, char* text,
                                                 int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterValueFromString(AAX_CParamID id, double* value, const char* text) const = 0;

  // Saved state.
  virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const = 0;
  virtual AAX_Result GetNumberOfChanges(int32_t* changes) const = 0;
};

// Later revisions of the interface; this host format needs none of their additions.
class AAX_IACFEffectParameters_V2 : public AAX_IACFEffectParameters {};
class AAX_IACFEffectParameters_V3 : public AAX_IACFEffectParameters_V2 {};
class AAX_IACFEffectParameters_V4 : public AAX_IACFEffectParameters_V3 {};

class AAX_IEffectParameters : public AAX_IACFEffectParameters_V4 {};
