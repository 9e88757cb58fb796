// The editor's graphics object: its window, size and scale, and the controls bound to parameters.
#pragma once

namespace iplug::igraphics {

class IGraphics {
public:
  virtual ~IGraphics() = default;

  // Opens the editor window inside the host's window (parent); returns the editor's window.
  virtual void* OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;

  // The editor's size in unscaled units, and its drawing scale.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual float GetDrawScale() const = 0;
  // Resizes the editor, keeping the size within the delegate's limits.
  virtual void Resize(int width, int height, float scale) = 0;

  // Gives every control bound to the parameter its normalised value, without running any action function.
  virtual void SetControlValuesFromParam(int paramIdx, double normalizedValue) = 0;
};

} // namespace iplug::igraphics
