#include "BubbleActions.h"

#include <string>

#include "IGraphics.h"
#include "IPlugParameter.h"

namespace {

using iplug::igraphics::EDirection;
using iplug::igraphics::IControl;
using iplug::igraphics::IRECT;

enum class Anchor { kRightEdge, kTopEdge };

void ShowValueBubble(IControl* caller, Anchor anchor, float minimumHeight) {
  // A control bound to no parameter, or to none that exists, has no value to show.
  if (!caller || !caller->GetUI())
    return;
  const iplug::IParam* param = caller->GetParam(0);
  if (!param)
    return;

  // The display text of the current value, or the number followed by a blank and the label.
  std::string text;
  param->GetDisplayWithLabel(text);

  const IRECT& r = caller->GetRECT();
  const float x = anchor == Anchor::kRightEdge ? r.R : (r.L + r.R) * 0.5f;
  const float y = anchor == Anchor::kRightEdge ? (r.T + r.B) * 0.5f : r.T;
  const EDirection direction = anchor == Anchor::kRightEdge ? EDirection::Horizontal : EDirection::Vertical;
  caller->GetUI()->ShowBubbleControl(caller, x, y, text.c_str(), direction,
                                     IRECT(0.0f, 0.0f, 50.0f, minimumHeight));
}

} // namespace

void ShowBubbleRight50x30(IControl* caller) {
  ShowValueBubble(caller, Anchor::kRightEdge, 30.0f);
}

void ShowBubbleRight50x20(IControl* caller) {
  ShowValueBubble(caller, Anchor::kRightEdge, 20.0f);
}

void ShowBubbleAbove50x30(IControl* caller) {
  ShowValueBubble(caller, Anchor::kTopEdge, 30.0f);
}

void ShowBubbleAbove50x20(IControl* caller) {
  ShowValueBubble(caller, Anchor::kTopEdge, 20.0f);
}
