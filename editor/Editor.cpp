/*
 * Builds the plug-in's editor. MakeEditorGraphics creates a Windows graphics object bound to the
 * module handle and gives up its ownership, and LayoutEditor fills that object with its contents.
 * LayoutEditor first attaches the corner resizer, background, value bubble and font. It then walks
 * the kControls table and, for each row whose bitmap loads, attaches a knob or switch bound to
 * that row's parameter, with the row's bubble action.
 */
#include "Editor.h"

#include <memory>

#include "BubbleActions.h"
#include "IGraphicsWin.h"
#include "Parameters.h"
#include "VelmoConfig.h"
#include "WinModule.h"

namespace {

using namespace iplug::igraphics;

// Selects which bitmap control class a row of kControls builds.
enum class Kind { kKnob, kSwitch };

// One table row per control: frames is the filmstrip's frame count, x and y its top-left corner,
// and a null action means no bubble.
struct ControlRow {
  Kind kind;
  const char* bitmap;
  int frames;
  float x, y;
  int paramIdx;
  IActionFunction action;
};

// In the order they are attached; each rectangle is the position plus the bitmap's 1x frame size.
const ControlRow kControls[] = {
    {Kind::kKnob, "GAIN.png", 61, 165, 30, kLowBoost, ShowBubbleAbove50x20},
    {Kind::kKnob, "GAIN.png", 61, 413, 30, kMidBoost, ShowBubbleAbove50x20},
    {Kind::kKnob, "GAIN.png", 61, 289, 30, kMidCut, ShowBubbleAbove50x20},
    {Kind::kKnob, "GAIN.png", 61, 669, 86, kOutput, ShowBubbleAbove50x20},
    {Kind::kKnob, "HBOOST.png", 9, 540, 28, kHighBoost, ShowBubbleAbove50x20},
    {Kind::kKnob, "HATTEN.png", 3, 540, 125, kHighCut, ShowBubbleAbove50x20},
    {Kind::kKnob, "LATTEN.png", 6, 48, 88, kLowCut, ShowBubbleAbove50x20},
    {Kind::kKnob, "LFREQ.png", 4, 169, 125, kLowFrequency, ShowBubbleAbove50x20},
    {Kind::kKnob, "FREQ.png", 8, 414, 127, kMidBoostFrequency, ShowBubbleAbove50x20},
    {Kind::kKnob, "FREQ.png", 8, 290, 127, kMidCutFrequency, ShowBubbleAbove50x20},
    // Changing the bypass switch brings up no bubble.
    {Kind::kSwitch, "BY.png", 2, 58, 26, kBypass, nullptr},
    {Kind::kSwitch, "OVER.png", 2, 23, 11, kOversampling, ShowBubbleAbove50x20},
};

constexpr IColor kFaintBlack(10, 0, 0, 0);
constexpr double kKnobGearing = 4.0;
constexpr float kCornerResizerSize = 20.0f;

} // namespace

IGraphics* MakeEditorGraphics(iplug::IEditorDelegate& delegate) {
  // Held in a unique_ptr while the module handle is set, then released to the caller.
  auto graphics = std::make_unique<IGraphicsWin>(delegate, kEditorWidth, kEditorHeight, kEditorFps, 1.0f);
  graphics->SetWinModuleHandle(gHINSTANCE);
  return graphics.release();
}

void LayoutEditor(IGraphics* graphics) {
  if (!graphics)
    return;
  IGraphics& g = *graphics;
  g.AttachCornerResizer(EUIResizerMode::Scale, false, kFaintBlack, COLOR_BLACK, COLOR_BLACK,
                        kCornerResizerSize);
  g.AttachBackground("BG.png");
  g.EnableMouseOver(true);
  // Multi-touch is turned on only where the platform reports that it supports it.
  g.EnableMultiTouch(g.PlatformSupportsMultiTouch());

  const IText bubbleText(14.0f, COLOR_BLACK, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.0f,
                         COLOR_WHITE, COLOR_BLACK);
  g.AttachBubbleControl(bubbleText);
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"); // without it the bubble falls back to another face

  for (const ControlRow& row : kControls) {
    // The frame count tells LoadBitmap how many frames the strip holds, for example 61 for
    // GAIN.png.
    const IBitmap bitmap = g.LoadBitmap(row.bitmap, row.frames, false, 0);
    // A bitmap missing from the resources gives no filmstrip to build on: the control is left out.
    if (!bitmap.IsValid())
      continue;
    std::unique_ptr<IControl> control;
    if (row.kind == Kind::kKnob)
      control = std::make_unique<IBKnobControl>(row.x, row.y, bitmap, row.paramIdx, EDirection::Vertical,
                                                kKnobGearing);
    else
      control = std::make_unique<IBSwitchControl>(row.x, row.y, bitmap, row.paramIdx);
    // AttachControl takes the released pointer and returns it, so the action is set on the control
    // that is actually attached.
    IControl* attached = g.AttachControl(control.release(), kNoTag, "");
    if (row.action)
      attached->SetActionFunction(row.action);
  }
}
