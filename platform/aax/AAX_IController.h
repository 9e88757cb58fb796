// What an instance asks of the host: sample rate, latency, parameter automation; implemented by the host.
#pragma once

#include "AAX.h"

class AAX_IController {
public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(double* sampleRate) const = 0;
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  virtual AAX_Result GetSignalLatency(int32_t* samples) const = 0;
  virtual AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const = 0;
};

// How an instance tells the host of its parameters' values and of editor gestures; implemented by the host.
class AAX_IAutomationDelegate {
public:
  virtual ~AAX_IAutomationDelegate() = default;
  virtual AAX_Result RegisterParameter(AAX_CParamID id) = 0;
  virtual AAX_Result UnregisterParameter(AAX_CParamID id) = 0;
  // The instance asks the host to set a parameter (an editor gesture); the host may echo it back.
  virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) = 0;
  // The instance reports a parameter's current value (after a state restore, for example).
  virtual AAX_Result PostCurrentValue(AAX_CParamID id, double normalizedValue) = 0;
  virtual AAX_Result PostTouchRequest(AAX_CParamID id) = 0;
  virtual AAX_Result PostReleaseRequest(AAX_CParamID id) = 0;
};
