// The module's base for effect instances: reference counting, the host's controller and automation
// delegate, and the host parameters kept in a parameter manager. Chunks are the derived class's.
#pragma once

#include <atomic>

#include "AAX_CParameterManager.h"
#include "AAX_IEffectParameters.h"
#include "CACFUnknown.h"

class AAX_IController;
class AAX_IAutomationDelegate;

// The identifier of the host's master bypass parameter.
inline constexpr const char* cDefaultMasterBypassID = "MasterBypassID";

class AAX_CEffectParameters : public AAX_IEffectParameters, public CACFUnknown {
public:
  AAX_CEffectParameters() = default;
  ~AAX_CEffectParameters() override = default;

  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }

  AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) override;
  AAX_Result Uninitialize() override;
  // Takes every notification and acts on none.
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;

  AAX_Result GetNumberOfParameters(int32_t* count) const override;
  AAX_Result GetMasterBypassParameter(char* id, int32_t maxLength) const override;
  AAX_Result GetParameterIDFromIndex(int32_t index, char* id, int32_t maxLength) const override;
  AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* index) const override;
  AAX_Result GetParameterName(AAX_CParamID id, char* name, int32_t maxLength) const override;
  AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const override;
  AAX_Result GetParameterIsAutomatable(AAX_CParamID id, AAX_CBoolean* automatable) const override;
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const override;
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const override;
  // Refuses a value that is not a number; otherwise stores it and runs UpdateParameterNormalizedValue.
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
  AAX_Result GetParameterValueString(AAX_CParamID id, char* text, int32_t maxLength) const override;
  AAX_Result GetParameterStringFromValue(AAX_CParamID id, double value, char* text,
                                         int32_t maxLength) const override;
  AAX_Result GetParameterValueFromString(AAX_CParamID id, double* value, const char* text) const override;

  // No chunks unless the derived class offers them.
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const override;
  AAX_Result GetNumberOfChanges(int32_t* changes) const override;

protected:
  // Runs at the end of Initialize, once the controller and automation delegate are known.
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  // Runs after the host has set a parameter's value (already stored in the parameter object).
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value);

  // Any thread: the audio and editor threads ask while the host may initialise or uninitialise.
  AAX_IController* Controller() const { return mController.load(std::memory_order_acquire); }
  AAX_IAutomationDelegate* AutomationDelegate() const { return mAutomation.load(std::memory_order_acquire); }
  void IncrementChangeCount() { mNumPlugInChanges.fetch_add(1, std::memory_order_relaxed); }

  AAX_CParameterManager mParameterManager;

private:
  std::atomic<AAX_IController*> mController{nullptr};
  std::atomic<AAX_IAutomationDelegate*> mAutomation{nullptr};
  std::atomic<int32_t> mNumPlugInChanges{0};
};

// Copies a text into a host buffer of maxLength bytes, NUL included; cuts it when it is longer.
AAX_Result AAX_CopyString(const char* source, char* destination, int32_t maxLength);
