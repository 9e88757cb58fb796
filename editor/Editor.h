// The editor's two functions, stored by the plug-in object in the framework's editor slots.
#pragma once

namespace iplug {
class IEditorDelegate;
namespace igraphics {
class IGraphics;
}
}  // namespace iplug

// A new graphics object for the editor, 789 x 217 at 60 frames per second and scale 1, with the
// plug-in object as its editor delegate. The framework owns and deletes it.
iplug::igraphics::IGraphics* MakeEditorGraphics(iplug::IEditorDelegate& delegate);

// Fills a new graphics object with the corner resizer, background, value bubble, font and controls.
void LayoutEditor(iplug::igraphics::IGraphics* graphics);
