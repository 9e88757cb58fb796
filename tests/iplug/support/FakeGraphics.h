// A graphics object without a window that records what the editor delegate asks of it.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "IGraphics.h"

namespace test_host {

// A windowless graphics object for tests. The shared log receives "open", "close", "resize WxH"
// and, on destruction, "delete", so the log vector must outlive this object. Width, height and
// scale change only through Resize, which logs the size but not the scale. Control updates keep
// the last normalized value for each parameter and count every call.
class FakeGraphics : public iplug::igraphics::IGraphics {
public:
  FakeGraphics(std::vector<std::string>& log, int width, int height, float scale)
      : mLog(log), mWidth(width), mHeight(height), mScale(scale) {}
  ~FakeGraphics() override { mLog.push_back("delete"); }

  void* OpenWindow(void*) override {
    mLog.push_back("open");
    // The object itself serves as the window handle.
    return this;
  }
  void CloseWindow() override { mLog.push_back("close"); }
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }
  float GetDrawScale() const override { return mScale; }
  void Resize(int width, int height, float scale) override {
    mLog.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    mWidth = width;
    mHeight = height;
    mScale = scale;
  }
  void SetControlValuesFromParam(int paramIdx, double normalizedValue) override {
    controlValues[paramIdx] = normalizedValue;
    ++controlUpdates;
  }

  std::map<int, double> controlValues;
  int controlUpdates = 0;

private:
  std::vector<std::string>& mLog;
  int mWidth;
  int mHeight;
  float mScale;
};

} // namespace test_host
