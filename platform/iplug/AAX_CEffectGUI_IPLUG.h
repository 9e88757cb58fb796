// The framework's editor for the host: opens and closes the plug-in's editor window through its
// editor delegate, inside the view the host gives.
#pragma once

#include "AAX_CEffectGUI.h"

namespace iplug {

class IPlugAAX;

class AAX_CEffectGUI_IPLUG : public AAX_CEffectGUI {
public:
  // The framework's editor creation procedure.
  static AAX_IEffectGUI* Create();

  // The open editor's size, otherwise the size the instance remembers, otherwise the designed size,
  // in the host's pixels (unscaled units times the scale).
  AAX_Result GetViewSize(AAX_Point* size) const override;

protected:
  ~AAX_CEffectGUI_IPLUG() override;

  void CreateViewContents() override;
  void CreateViewContainer() override;
  void DeleteViewContainer() override;

private:
  IPlugAAX* mPlug = nullptr;
  bool mWindowOpen = false;
};

} // namespace iplug
