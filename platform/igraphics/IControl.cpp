/*
 * Implements the control base and the filmstrip controls. Values enter in two ways:
 * SetValueFromDelegate only redraws, while SetValueFromUserInput and the mouse handlers call
 * SetDirty(true), which sends the normalised value to the bound parameter and then runs the action
 * function. Presses and wheel moves wrap those changes in BeginGesture and EndGesture, so the host
 * hears begin, changes and end in that order. Bitmap controls map the value in [0, 1] to a frame,
 * and the knob rounds it to a stepped parameter's steps.
 */
#include "IControl.h"

#include <cmath>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"
#include "IPlugParameter.h"

namespace iplug::igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds), mParamIdx(paramIdx), mActionFunc(std::move(actionFunc)) {}

void IControl::SetGraphics(IGraphics* graphics, int tag, const char* group) {
  mGraphics = graphics;
  mTag = tag;
  mGroup = group ? group : "";
}

IEditorDelegate* IControl::GetDelegate() const {
  return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

const IParam* IControl::GetParam(int valIdx) const {
  const int paramIdx = GetParamIdx(valIdx);
  const IEditorDelegate* delegate = GetDelegate();
  // Null when the value is unbound (index -1) or the control is not attached.
  return paramIdx >= 0 && delegate ? delegate->GetParam(paramIdx) : nullptr;
}

void IControl::SetParamIdx(int paramIdx, int valIdx) {
  if (valIdx == 0)
    mParamIdx = paramIdx;
}

// Values are clamped to [0, 1]; e.g. 1.3 becomes 1.
void IControl::SetValue(double value, int valIdx) {
  // A value that is not a number leaves the control as it was.
  if (valIdx == 0 && !std::isnan(value))
    mValue = std::clamp(value, 0.0, 1.0);
}

void IControl::SetValueFromDelegate(double value, int valIdx) {
  const double before = GetValue(valIdx);
  SetValue(value, valIdx);
  // A host that repeats the same value causes no repaint.
  if (GetValue(valIdx) != before)
    SetDirty(false);
}

void IControl::SetValueFromUserInput(double value, int valIdx) {
  SetValue(value, valIdx);
  SetDirty(true, valIdx);
}

void IControl::SetDirty(bool triggerAction, int valIdx) {
  mDirty = true;
  if (mGraphics)
    mGraphics->SetControlDirty(this);
  if (!triggerAction)
    return;
  (void)valIdx; // one value per control
  // The parameter receives mValue before the action function runs.
  if (IEditorDelegate* delegate = GetDelegate(); delegate && mParamIdx >= 0)
    delegate->SendParameterValueFromUI(mParamIdx, mValue);
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::Hide(bool hide) {
  if (mHidden != hide) {
    mHidden = hide;
    SetDirty(false);
  }
}

void IControl::OnMouseOver(float, float, const IMouseMod&) {
  if (!mMouseIsOver) {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

void IControl::OnMouseOut() {
  if (mMouseIsOver) {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

void IControl::BeginGesture() {
  // A wheel move during a press opens no second gesture.
  if (mInGesture)
    return;
  // A delegate is only found through mGraphics, so mGraphics is set here; an unbound or unattached
  // control opens no gesture.
  if (IEditorDelegate* delegate = GetDelegate(); delegate && mParamIdx >= 0) {
    delegate->BeginInformHostOfParamChangeFromUI(mParamIdx);
    mInGesture = true;
    mGraphics->GestureBegan(this);
  }
}

void IControl::EndGesture() {
  if (!mInGesture)
    return;
  // The flag is cleared first, so an EndGesture reached again from the calls below returns at
  // once.
  mInGesture = false;
  if (mGraphics)
    mGraphics->GestureEnded(this);
  if (IEditorDelegate* delegate = GetDelegate(); delegate && mParamIdx >= 0)
    delegate->EndInformHostOfParamChangeFromUI(mParamIdx);
}

// ---- IBitmapControl --------------------------------------------------------------------------

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IControl(IRECT(x, y, x + float(bitmap.FW()), y + float(bitmap.FH())), paramIdx), mBitmap(bitmap) {}

int IBitmapControl::GetFrameIndex() const {
  const int n = mBitmap.N();
  if (n <= 1)
    return 0;
  // e.g. 5 frames at value 0.6: lround(0.6 * 4) = 2, the third frame.
  return std::clamp(int(std::lround(mValue * double(n - 1))), 0, n - 1);
}

void IBitmapControl::Draw(IGraphics& g) {
  // DrawBitmap is given the frame counted from 1.
  g.DrawBitmap(mBitmap, mRECT, GetFrameIndex() + 1);
}

void IBitmapControl::OnRescale() {
  if (mGraphics && mBitmap.IsValid())
    mBitmap = mGraphics->LoadBitmap(mBitmap.GetName().c_str(), mBitmap.N(), mBitmap.GetFramesAreHorizontal());
}

// ---- IBKnobControl ---------------------------------------------------------------------------

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
    : IBitmapControl(x, y, bitmap, paramIdx), mDirection(direction), mGearing(gearing) {}

int IBKnobControl::NumSteps() const {
  const IParam* param = GetParam();
  if (!param || !param->GetStepped() || param->GetStep() <= 0.0)
    return 0;
  // e.g. range 10 with step 0.5 gives 20 steps; never fewer than 1.
  return std::max(1, int(std::lround(param->GetRange() / param->GetStep())));
}

double IBKnobControl::Quantise(double normalized) const {
  const int steps = NumSteps();
  // e.g. with 20 steps, 0.337 becomes 7 / 20 = 0.35.
  return steps > 0 ? std::round(normalized * steps) / steps : normalized;
}

void IBKnobControl::OnMouseDown(float, float, const IMouseMod&) {
  // The drag adds up unrounded from here, so small moves on a stepped knob are not rounded away at
  // each event.
  mDragValue = mValue;
  BeginGesture();
}

void IBKnobControl::OnMouseUp(float, float, const IMouseMod&) {
  EndGesture();
}

void IBKnobControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  const bool vertical = mDirection == EDirection::Vertical;
  // Up and to the right raise the value.
  const double travel = vertical ? -double(dY) : double(dX);
  const double size = vertical ? mRECT.H() : mRECT.W();
  if (size <= 0.0 || mGearing <= 0.0)
    return;
  const double gearing = (mod.C || mod.S) ? mGearing * 10.0 : mGearing;
  // e.g. height 100, gearing 4, 50 units up: 50 / 400 = +0.125; with Ctrl, +0.0125.
  mDragValue = std::clamp(mDragValue + travel / (size * gearing), 0.0, 1.0);
  const double value = Quantise(mDragValue);
  if (value != mValue) {
    SetValue(value);
    SetDirty(true);
  }
}

void IBKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  if (d == 0.0f)
    return;
  const int steps = NumSteps();
  double value;
  if (steps > 0) {
    // A fractional delta still moves one step; e.g. d = -0.3 rounds to 0, is raised to 1 notch and
    // moves one step down.
    const double notches = std::max(1.0, std::round(std::fabs(double(d))));
    value = Quantise(mValue) + std::copysign(notches, double(d)) / steps;
  } else {
    value = mValue + double(d) * ((mod.C || mod.S) ? 0.001 : 0.01);
  }
  value = std::clamp(value, 0.0, 1.0);
  if (value == mValue)
    return;
  // A wheel move is its own gesture, unless a press already holds one open for its release.
  BeginGesture();
  SetValue(value);
  SetDirty(true);
  if (!IsHeld())
    EndGesture();
}

// ---- IBSwitchControl -------------------------------------------------------------------------

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBitmapControl(x, y, bitmap, paramIdx) {}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&) {
  const int n = mBitmap.N();
  // A one-frame strip has only one state, and n - 1 would be zero below.
  if (n < 2)
    return;
  // e.g. 3 frames: 0, 1, 2, then 0 again, giving values 0, 0.5 and 1.
  const int next = (GetFrameIndex() + 1) % n;
  BeginGesture();
  SetValue(double(next) / double(n - 1));
  SetDirty(true);
}

void IBSwitchControl::OnMouseUp(float, float, const IMouseMod&) {
  EndGesture();
}

} // namespace iplug::igraphics
