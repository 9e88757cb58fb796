/*
 * Base editor plumbing: Initialize takes a reference to the effect and builds the view's contents,
 * SetViewContainer opens or closes the view through the subclass's hooks, and Uninitialize closes
 * the view before releasing the effect.
 */
#include "AAX_CEffectGUI.h"

#include "AAX_IEffectParameters.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_IEffectParameters* effect) {
  if (!effect)
    return AAX_ERROR_NULL_ARGUMENT;
  // One effect from Initialize to Uninitialize: taking another here would strand an open view, and the
  // gestures under way in it, on the first.
  if (mEffect)
    return AAX_ERROR_INVALID_ARGUMENT;
  effect->AddRef();
  mEffect = effect;
  CreateViewContents();
  return AAX_SUCCESS;
}

AAX_CEffectGUI::~AAX_CEffectGUI() {
  if (mEffect)
    mEffect->Release();
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
  SetViewContainer(nullptr);
  if (mEffect)
    mEffect->Release();
  mEffect = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
  if (container == mContainer)
    return AAX_SUCCESS;
  // The old view is closed before the new container is checked, so a container refused for want of
  // an effect still leaves the editor with no view.
  if (mContainer) {
    DeleteViewContainer();
    mContainer = nullptr;
  }
  if (container) {
    if (!mEffect)
      return AAX_ERROR_NOT_INITIALIZED;
    mContainer = container;
    const AAX_Result result = CreateViewContainer();
    if (result != AAX_SUCCESS) {
      mContainer = nullptr;
      return result;
    }
  }
  return AAX_SUCCESS;
}

// Reports a zero size; a subclass with a real view overrides it.
AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point* size) const {
  if (!size)
    return AAX_ERROR_NULL_ARGUMENT;
  *size = AAX_Point{};
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::ParameterUpdated(AAX_CParamID) {
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::TimerWakeup() {
  return AAX_SUCCESS;
}
