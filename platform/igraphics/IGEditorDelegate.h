// The editor delegate of the graphics layer: makes, lays out, opens and closes the graphics object.
#pragma once

#include <functional>

#include "IPlugEditorDelegate.h"

namespace iplug::igraphics {

class IGraphics;

class IGEditorDelegate : public IEditorDelegate {
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // On every opening: makes a graphics object, resizes it to the remembered size when width,
  // height and scale are all non-zero, opens the window, lays it out and gives every control its
  // parameter's value. Returns the editor's window, or null when no graphics object was made.
  void* OpenWindow(void* parent) override;
  // Remembers the editor's width, height and scale, closes the window and deletes the graphics object.
  void CloseWindow() override;
  bool IsEditorOpen() const override { return mGraphics != nullptr; }
  bool GetOpenEditorSize(int& width, int& height, float& scale) const override;
  void ResizeOpenEditor(int width, int height, float scale) override;

  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

  IGraphics* GetUI() const { return mGraphics; }

  // Make-graphics: a new graphics object, owned by this delegate from then on.
  std::function<IGraphics*()> mMakeGraphicsFunc = nullptr;
  // Layout: fills a new graphics object with its controls.
  std::function<void(IGraphics*)> mLayoutFunc = nullptr;

private:
  IGraphics* mGraphics = nullptr;
};

} // namespace iplug::igraphics
