#include "Editor.h"

// Placeholder until the graphics layer exists: no editor is made.
iplug::igraphics::IGraphics* MakeEditorGraphics(iplug::IEditorDelegate&) { return nullptr; }

void LayoutEditor(iplug::igraphics::IGraphics*) {}
