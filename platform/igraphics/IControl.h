// The base of every editor control: its rectangle, its value bound to a parameter, mouse handling,
// and the action function that runs after each value change the user makes.
#pragma once

#include <set>
#include <string>

#include "IGraphicsStructs.h"

namespace iplug {
class IEditorDelegate;
class IParam;
} // namespace iplug

namespace iplug::igraphics {

class IGraphics;

class IControl {
public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameterIdx, IActionFunction actionFunc = nullptr);
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;
  virtual ~IControl() = default;

  static constexpr int kNoParameterIdx = -1;

  virtual void Draw(IGraphics& g) = 0;

  // Mouse events, in unscaled units; the graphics object sends them to the control under the
  // pointer, and drags and the release to the control that took the press.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod) { (void)x, (void)y, (void)mod; }
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod) { (void)x, (void)y, (void)mod; }
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
    (void)x, (void)y, (void)dX, (void)dY, (void)mod;
  }
  // A second press soon after the first, at the same place; a press by default.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
    (void)x, (void)y, (void)mod, (void)d;
  }
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  // The graphics object's size or scale changed.
  virtual void OnResize() {}
  // The screen scale changed: bitmap controls load their bitmap again.
  virtual void OnRescale() {}
  virtual bool IsHit(float x, float y) const { return mRECT.Contains(x, y); }

  // A value from the host or a restored state: sets the control's value and redraws it, without
  // telling the delegate and without running the action function.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // A value from the user: sets it, passes it to the parameter and runs the action function.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);

  // Marks the control for redrawing. With triggerAction, the value (valIdx, or every value) goes
  // to the delegate as the parameter's new normalised value, then the action function runs.
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  bool IsDirty() const { return mDirty; }
  void ClearDirty() { mDirty = false; }

  double GetValue(int valIdx = 0) const { return valIdx == 0 ? mValue : 0.0; }
  void SetValue(double value, int valIdx = 0);
  int NVals() const { return 1; }
  int GetParamIdx(int valIdx = 0) const { return valIdx == 0 ? mParamIdx : kNoParameterIdx; }
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The parameter bound to the value, or null.
  const IParam* GetParam(int valIdx = 0) const;

  void SetActionFunction(IActionFunction actionFunc) { mActionFunc = std::move(actionFunc); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }

  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds) { mRECT = bounds; }
  int GetTag() const { return mTag; }
  const std::string& GetGroup() const { return mGroup; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  bool IsHidden() const { return mHidden; }
  void Hide(bool hide);

  // The pointers that hold the control pressed: the mouse (touch 0) or touches.
  int GetNumTouches() const { return int(mHeldPointers.size()); }
  bool IsHeld() const { return !mHeldPointers.empty(); }

  IGraphics* GetUI() const { return mGraphics; }
  IEditorDelegate* GetDelegate() const;

  // Called by the graphics object when it attaches the control.
  void SetGraphics(IGraphics* graphics, int tag, const char* group);
  void AddHeldPointer(int touchID) { mHeldPointers.insert(touchID); }
  void RemoveHeldPointer(int touchID) { mHeldPointers.erase(touchID); }

  // Ends the gesture the control began on its parameter, if one is open: the host hears the end.
  void EndGesture();

protected:
  // The start of a gesture on the bound parameter, for the host; the graphics object keeps the
  // control among its open gestures until the gesture ends.
  void BeginGesture();

  IRECT mRECT;
  int mParamIdx;
  double mValue = 0.0;
  IActionFunction mActionFunc;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  std::string mGroup;
  bool mDirty = true;
  bool mMouseIsOver = false;
  bool mHidden = false;
  bool mInGesture = false;
  std::set<int> mHeldPointers;
};

// A filmstrip control: draws the frame that its normalised value selects, the first frame at 0,
// the last at 1, evenly in between. The background is one of these, bound to no parameter.
class IBitmapControl : public IControl {
public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameterIdx);
  void Draw(IGraphics& g) override;
  void OnRescale() override;
  const IBitmap& GetBitmap() const { return mBitmap; }
  // The frame shown for the current value, 0 for the first.
  int GetFrameIndex() const;

protected:
  IBitmap mBitmap;
};

// A filmstrip knob. Dragging along its direction with the given gearing: moving the pointer by the
// knob's size changes the normalised value by 1 / gearing, ten times more finely with Ctrl or
// Shift. A stepped parameter moves in whole steps; one wheel notch moves it one step.
class IBKnobControl : public IBitmapControl {
public:
  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                EDirection direction = EDirection::Vertical, double gearing = 4.0);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  EDirection GetDirection() const { return mDirection; }
  double GetGearing() const { return mGearing; }

private:
  // The number of steps over the range of a stepped parameter; 0 for a continuous one.
  int NumSteps() const;
  double Quantise(double normalized) const;

  EDirection mDirection;
  double mGearing;
  double mDragValue = 0.0; // the unquantised value the drag has reached
};

// A filmstrip switch: each click moves it to its next frame, after the last back to the first, so
// a two-frame switch toggles.
class IBSwitchControl : public IBitmapControl {
public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameterIdx);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  // A double click is two clicks.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }
};

} // namespace iplug::igraphics
