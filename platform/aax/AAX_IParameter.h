// One host parameter of an instance, as the effect-parameters object keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "AAX.h"

class AAX_IAutomationDelegate;

class AAX_IParameter {
public:
  virtual ~AAX_IParameter() = default;

  virtual AAX_CParamID Identifier() const = 0;
  virtual const char* Name() const = 0;
  virtual bool Automatable() const = 0;
  virtual int32_t GetNumberOfSteps() const = 0;

  virtual double GetNormalizedValue() const = 0;
  virtual double GetNormalizedDefaultValue() const = 0;
  // The instance's own change (an editor gesture): stores the value and asks the host to set it.
  virtual void SetNormalizedValue(double normalizedValue) = 0;
  // The host's change, or the instance telling the host of its state: stores the value only.
  virtual void UpdateNormalizedValue(double normalizedValue) = 0;

  virtual bool GetValueString(int32_t maxNumChars, std::string* text) const = 0;
  virtual bool GetStringFromNormalizedValue(double normalizedValue, int32_t maxNumChars,
                                            std::string* text) const = 0;
  virtual bool GetNormalizedValueFromString(const std::string& text, double* normalizedValue) const = 0;

  virtual void SetAutomationDelegate(AAX_IAutomationDelegate* automation) = 0;
};
