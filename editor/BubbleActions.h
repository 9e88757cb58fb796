// The value bubble's action functions: each shows the calling control's parameter value as text
// in the value bubble, beside the control. They differ in the side and the minimum content box.
#pragma once

namespace iplug::igraphics {
class IControl;
}

// Anchored at the middle of the control's right edge, horizontal, content box at least 50 x 30.
void ShowBubbleRight50x30(iplug::igraphics::IControl* caller);
// Anchored at the middle of the control's right edge, horizontal, content box at least 50 x 20.
void ShowBubbleRight50x20(iplug::igraphics::IControl* caller);
// Anchored at the middle of the control's top edge, vertical, content box at least 50 x 30.
void ShowBubbleAbove50x30(iplug::igraphics::IControl* caller);
// Anchored at the middle of the control's top edge, vertical, content box at least 50 x 20: the
// one the layout gives to the knobs and the oversampling switch.
void ShowBubbleAbove50x20(iplug::igraphics::IControl* caller);
