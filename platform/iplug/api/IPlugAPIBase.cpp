/*
 * Keeps one flag per parameter marking its value as waiting for the editor. Any thread raises it;
 * the editor's idle pass clears it and sends the current value, so several changes between two
 * passes reach the controls once.
 */
#include "IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config, EAPI plugAPI)
    : IPluginBase(config), mAPI(plugAPI), mPendingForEditor(new std::atomic<bool>[size_t(NParams())]) {
  for (int i = 0; i < NParams(); ++i)
    mPendingForEditor[size_t(i)].store(false, std::memory_order_relaxed);
}

IPlugAPIBase::~IPlugAPIBase() = default;

// A refused value returns before anything is queued or the hook runs.
bool IPlugAPIBase::SetParameterValueFromHost(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  if (!param || !param->SetNormalized(normalizedValue))
    return false;
  SendParameterValueFromAPI(paramIdx);
  OnParamChange(paramIdx, kHost, -1);
  return true;
}

void IPlugAPIBase::SendParameterValueFromAPI(int paramIdx) {
  if (paramIdx >= 0 && paramIdx < NParams())
    mPendingForEditor[size_t(paramIdx)].store(true, std::memory_order_release);
}

void IPlugAPIBase::SendAllParameterValuesFromAPI() {
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromAPI(i);
}

// The exchange clears each flag as it reads it; a value queued after that is sent on a later pass.
void IPlugAPIBase::OnEditorIdle() {
  ApplyPendingEditorSize();
  for (int i = 0; i < NParams(); ++i)
    if (mPendingForEditor[size_t(i)].exchange(false, std::memory_order_acquire))
      SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

} // namespace iplug
