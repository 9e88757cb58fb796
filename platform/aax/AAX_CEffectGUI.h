// The SDK layer's base of an effect's editor: reference counting, the effect it belongs to and the
// host's view container. A subclass opens and closes its view in CreateViewContainer (whose result
// SetViewContainer reports: a view that did not open leaves no container behind) and
// DeleteViewContainer; it closes an open view in its own destructor, since the base cannot call
// back into a destroyed subclass. The editor holds a reference to its effect from Initialize to
// Uninitialize (or its own end), so that a host may release the effect before it closes the view.
#pragma once

#include "AAX_IEffectGUI.h"
#include "CACFUnknown.h"

class AAX_CEffectGUI : public AAX_IEffectGUI, public CACFUnknown {
public:
  AAX_CEffectGUI() = default;

  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }

  // Keeps a reference to the effect and builds the view's contents. Refused, changing nothing: a null
  // effect (AAX_ERROR_NULL_ARGUMENT), and any effect while the editor is initialised
  // (AAX_ERROR_INVALID_ARGUMENT), since its open view belongs to the effect it has until Uninitialize.
  AAX_Result Initialize(AAX_IEffectParameters* effect) override;
  // Closes an open view and lets go of the effect.
  AAX_Result Uninitialize() override;
  // A container opens the view in it (closing one open in another container first); null closes it.
  // A view that could not open in the container is reported, and the editor is left without one.
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
  AAX_Result GetViewSize(AAX_Point* size) const override;
  AAX_Result ParameterUpdated(AAX_CParamID id) override;
  AAX_Result TimerWakeup() override;

protected:
  ~AAX_CEffectGUI() override;

  virtual void CreateViewContents() {}
  virtual AAX_Result CreateViewContainer() = 0;
  virtual void DeleteViewContainer() = 0;

  AAX_IEffectParameters* GetEffectParameters() const { return mEffect; }
  AAX_IViewContainer* GetViewContainer() const { return mContainer; }

private:
  AAX_IEffectParameters* mEffect = nullptr;
  AAX_IViewContainer* mContainer = nullptr;
};
