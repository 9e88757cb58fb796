// The framework's editor for the host: opens and closes the plug-in's editor window through its
// editor delegate, inside the view the host gives, and runs the editor from the host's event loop.
#pragma once

#include "AAX_CEffectGUI.h"

namespace iplug {

class IPlugAAX;

namespace igraphics {
class IGraphicsWin;
}

class AAX_CEffectGUI_IPLUG : public AAX_CEffectGUI {
public:
  // The framework's editor creation procedure.
  static AAX_IEffectGUI* Create();

  // The open editor's size, otherwise the size the instance remembers as an opening would take it
  // (the designed size at the remembered scale, within the editor's limits), otherwise the designed
  // size, in the host's points (unscaled units times the scale, rounded as the editor's window is).
  AAX_Result GetViewSize(AAX_Point* size) const override;
  // Closes the view and lets go of the instance, which may go with it.
  AAX_Result Uninitialize() override;
  // The host's value reaches the editor's controls at the editor's next frame.
  AAX_Result ParameterUpdated(AAX_CParamID id) override;
  // Handles the editor window's events (off-screen: the container's pointer input) and, when a frame
  // is due, hands the host's values to the controls, runs the bubble and redraws what changed. The host
  // may close, re-create or uninitialise the view from inside any call the editor makes to it meanwhile:
  // the instance and the closed graphics object stay until the wakeup ends, and nothing more is done
  // with a view that closed.
  AAX_Result TimerWakeup() override;

protected:
  ~AAX_CEffectGUI_IPLUG() override;

  void CreateViewContents() override;
  // An X11 container gets the editor as a child of its window, an off-screen one gets every frame.
  // Refused: a container of another type or without a window (AAX_ERROR_INVALID_ARGUMENT), an
  // instance whose editor is open in another view (AAX_ERROR_INVALID_ARGUMENT: an instance has one
  // editor), and a window that could not be opened, such as an X11 window id or display that does
  // not exist (AAX_ERROR_NULL_OBJECT).
  AAX_Result CreateViewContainer() override;
  void DeleteViewContainer() override;

private:
  igraphics::IGraphicsWin* OpenGraphics() const;
  // Off-screen: gives the graphics object the pointer input the container hands over.
  void TakeOffscreenInput(igraphics::IGraphicsWin& graphics);

  IPlugAAX* mPlug = nullptr;
  bool mWindowOpen = false;
  // The off-screen pointer, in points: whether its button is down and where it was last.
  bool mPointerDown = false;
  float mPointerX = 0.0f;
  float mPointerY = 0.0f;
};

} // namespace iplug
