// The host parameters of one instance, in the order they were added, found by index or identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AAX.h"
#include "AAX_IParameter.h"

class AAX_IAutomationDelegate;

class AAX_CParameterManager {
public:
  // Gives every parameter, present and later, the host's automation delegate (null: none).
  void Initialize(AAX_IAutomationDelegate* automation);
  // Takes ownership. A parameter whose identifier is already present is deleted and not added.
  void AddParameter(AAX_IParameter* parameter);
  void RemoveAllParameters();

  int32_t NumParameters() const { return int32_t(mParameters.size()); }
  AAX_IParameter* GetParameter(int32_t index) const;
  AAX_IParameter* GetParameterByID(AAX_CParamID identifier) const;
  // -1 when the identifier is not present.
  int32_t GetParameterIndex(AAX_CParamID identifier) const;

private:
  std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
  AAX_IAutomationDelegate* mAutomation = nullptr;
};
