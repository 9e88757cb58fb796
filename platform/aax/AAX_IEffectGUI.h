// An effect's editor as the host sees it, and the host's window that holds it.
#pragma once

#include "AAX.h"
#include "ACFUnknown.h"

class AAX_IEffectParameters;

enum AAX_EViewContainer_Type : int32_t {
  AAX_eViewContainer_Type_NULL = 0,
  AAX_eViewContainer_Type_X11Window = 1, // GetPtr: the host's X11 Window id, as uintptr_t
  AAX_eViewContainer_Type_Offscreen = 2, // no window: the editor draws into its own image
};

// Pointer input that a host makes itself for an off-screen view (a validator's synthetic sessions):
// positions in the view's points from its top-left corner.
enum AAX_EViewPointer_Type : int32_t {
  AAX_eViewPointer_Press = 0,   // the button goes down
  AAX_eViewPointer_Release = 1, // the button goes up
  AAX_eViewPointer_Move = 2,    // a drag while the button is down, otherwise a move over the view
  AAX_eViewPointer_Wheel = 3,   // wheel notches, positive away from the user
};
enum AAX_EViewPointer_Modifier : uint32_t {
  AAX_eViewPointer_Shift = 1,
  AAX_eViewPointer_Control = 2,
  AAX_eViewPointer_Alt = 4,
};
struct AAX_SViewPointerEvent {
  AAX_EViewPointer_Type type = AAX_eViewPointer_Press;
  float x = 0.0f;
  float y = 0.0f;
  float wheel = 0.0f;     // notches, for AAX_eViewPointer_Wheel
  uint32_t modifiers = 0; // AAX_EViewPointer_Modifier bits
};

// Implemented by the host.
class AAX_IViewContainer {
public:
  virtual ~AAX_IViewContainer() = default;
  virtual AAX_EViewContainer_Type GetType() const = 0;
  virtual void* GetPtr() const = 0;
  // The X display the window lives on (null: the default display).
  virtual const char* GetDisplayName() const = 0;
  // The editor asks the host to resize its view.
  virtual AAX_Result SetViewSize(const AAX_Point& size) = 0;
  // The scale of the screen under the host's window: device pixels per point (2 on a HiDPI screen).
  virtual float GetScreenScale() const { return 1.0f; }
  // An off-screen container receives every frame the editor draws, whole: premultiplied ARGB
  // words in native byte order, strideBytes per row, valid only during the call.
  virtual void OffscreenFrameDrawn(const uint32_t* pixels, int32_t width, int32_t height,
                                   int32_t strideBytes) {
    (void)pixels, (void)width, (void)height, (void)strideBytes;
  }
  // An off-screen container may hand its editor pointer input, one event a call, until it returns
  // false; the editor asks at every timer wakeup, before it draws.
  virtual bool NextOffscreenPointerEvent(AAX_SViewPointerEvent* event) { return (void)event, false; }
};

class AAX_IEffectGUI : public IACFUnknown {
public:
  virtual AAX_Result Initialize(AAX_IEffectParameters* effect) = 0;
  virtual AAX_Result Uninitialize() = 0;
  // A container opens the view inside the host's window; null closes it.
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
  // The host tells the editor that a parameter changed.
  virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;
  // Called by the host from its event loop, about every 10 ms: window events and timers.
  virtual AAX_Result TimerWakeup() = 0;
};
