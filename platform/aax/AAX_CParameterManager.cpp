/*
 * Owns parameters in the order they were added, unique by identifier, and passes the automation
 * delegate given to Initialize to each one, including ones added afterwards.
 */
#include "AAX_CParameterManager.h"

#include <cstring>

void AAX_CParameterManager::Initialize(AAX_IAutomationDelegate* automation) {
  mAutomation = automation;
  for (auto& parameter : mParameters)
    parameter->SetAutomationDelegate(automation);
}

void AAX_CParameterManager::AddParameter(AAX_IParameter* parameter) {
  // Ownership is taken first so that a duplicate is deleted when this returns.
  std::unique_ptr<AAX_IParameter> owned(parameter);
  if (!owned || GetParameterIndex(owned->Identifier()) >= 0)
    return;
  owned->SetAutomationDelegate(mAutomation);
  mParameters.push_back(std::move(owned));
}

void AAX_CParameterManager::RemoveAllParameters() {
  mParameters.clear();
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
  if (index < 0 || index >= NumParameters())
    return nullptr;
  return mParameters[size_t(index)].get();
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID identifier) const {
  // An unknown identifier gives -1, which GetParameter turns into null.
  return GetParameter(GetParameterIndex(identifier));
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID identifier) const {
  if (!identifier)
    return -1;
  // Linear search by strcmp; the first match wins.
  for (size_t i = 0; i < mParameters.size(); ++i)
    if (std::strcmp(mParameters[i]->Identifier(), identifier) == 0)
      return int32_t(i);
  return -1;
}
