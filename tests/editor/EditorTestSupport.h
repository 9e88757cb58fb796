// An instance made by the factory with its editor open off-screen, and the synthetic mouse
// gestures the editor's tests drive it with.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Factory.h"
#include "IGraphicsWin.h"
#include "Parameters.h"
#include "Velmo.h"

namespace editor_test {

using namespace iplug::igraphics;

struct Releaser {
  void operator()(Velmo* velmo) const { static_cast<AAX_IEffectParameters*>(velmo)->Release(); }
};
using VelmoPtr = std::unique_ptr<Velmo, Releaser>;

inline VelmoPtr MakeVelmo() {
  return VelmoPtr(static_cast<Velmo*>(CreatePlugin(iplug::InstanceInfo{})));
}

class EditorTest : public ::testing::Test {
protected:
  void SetUp() override { OpenEditor(); }
  void TearDown() override {
    if (velmo)
      velmo->CloseWindow();
  }

  void OpenEditor() {
    ASSERT_NE(velmo->OpenWindow(nullptr), nullptr);
    g = dynamic_cast<IGraphicsWin*>(velmo->GetUI());
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->IsOffscreen());
    g->OnTimer();
  }

  // The control bound to a parameter.
  IControl* ControlFor(int paramIdx) const {
    for (int i = 0; i < g->NControls(); ++i)
      if (g->GetControl(i)->GetParamIdx() == paramIdx)
        return g->GetControl(i);
    return nullptr;
  }
  double Value(int paramIdx) const { return velmo->GetParam(paramIdx)->Value(); }
  IBubbleControl& Bubble() const { return *g->GetBubbleControl(); }

  // Press in the middle of the control, move by dy units in steps, release.
  void DragVertically(IControl* control, float dy, const IMouseMod& mod = IMouseMod(true), int steps = 8) {
    const float x = control->GetRECT().MW();
    float y = control->GetRECT().MH();
    g->OnMouseDown(x, y, mod);
    for (int i = 0; i < steps; ++i) {
      y += dy / steps;
      g->OnMouseDrag(x, y, 0.0f, dy / steps, mod);
    }
    g->OnMouseUp(x, y, mod);
  }
  void Click(IControl* control, const IMouseMod& mod = IMouseMod(true)) {
    const float x = control->GetRECT().MW(), y = control->GetRECT().MH();
    g->OnMouseDown(x, y, mod);
    g->OnMouseUp(x, y, mod);
  }
  // A value from the host, as automation or a restore hands it over, then the editor's next frame.
  void FromHost(int paramIdx, double value) {
    velmo->SetParameterValueFromHost(paramIdx, velmo->GetParam(paramIdx)->ToNormalized(value));
    velmo->OnEditorIdle();
    g->OnTimer();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      g->OnTimer();
  }

  VelmoPtr velmo = MakeVelmo();
  IGraphicsWin* g = nullptr;
};

} // namespace editor_test
