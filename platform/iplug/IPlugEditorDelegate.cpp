/*
 * Owns the plug-in's parameters and routes editor gestures to the host: each FromUI call checks
 * the index, then calls the protected hook that the host format's wrapper overrides. The
 * remembered editor size is three separate relaxed atomics, so a save and a restore on different
 * threads each read and write whole fields.
 */
#include "IPlugEditorDelegate.h"

#include <algorithm>

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams) {
  // A zero or negative count makes no parameters.
  for (int i = 0; i < nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int paramIdx) {
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[size_t(paramIdx)].get() : nullptr;
}

const IParam* IEditorDelegate::GetParam(int paramIdx) const {
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[size_t(paramIdx)].get() : nullptr;
}

void IEditorDelegate::SetEditorSize(int width, int height, float scale) {
  mEditorWidth.store(width, std::memory_order_relaxed);
  mEditorHeight.store(height, std::memory_order_relaxed);
  mEditorScale.store(scale, std::memory_order_relaxed);
}

void IEditorDelegate::SetDefaultEditorSize(int width, int height) {
  mDefaultEditorWidth = width;
  mDefaultEditorHeight = height;
}

void IEditorDelegate::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi) {
  mMinWidth = std::min(widthLo, widthHi);
  mMaxWidth = std::max(widthLo, widthHi);
  mMinHeight = std::min(heightLo, heightHi);
  mMaxHeight = std::max(heightLo, heightHi);
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  // A bad index or a value that is not a number stops here: the host hears nothing and the hook
  // does not run.
  if (!param || !param->SetNormalized(normalizedValue))
    return;
  // The host gets the value read back after constraining. For example, 0.53 on a stepped 0..10
  // parameter stores 5.3 rounded to 5, and reports 0.5.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, kUI, -1);
}

void IEditorDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  if (GetParam(paramIdx))
    BeginInformHostOfParamChange(paramIdx);
}

void IEditorDelegate::EndInformHostOfParamChangeFromUI(int paramIdx) {
  if (GetParam(paramIdx))
    EndInformHostOfParamChange(paramIdx);
}

bool IEditorDelegate::EditorResizeFromUI(int viewWidth, int viewHeight) {
  return EditorResize(viewWidth, viewHeight);
}

void IEditorDelegate::OnParamChange(int paramIdx, EParamSource source, int sampleOffset) {
  (void)source;
  (void)sampleOffset;
  OnParamChange(paramIdx);
}

} // namespace iplug
