// The link between a plug-in and its editor: the parameters, values to and from the editor's
// controls, the editor window's life cycle and the editor size the instance remembers.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "IPlugConstants.h"
#include "IPlugParameter.h"

namespace iplug {

class IEditorDelegate {
public:
  explicit IEditorDelegate(int nParams);
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;
  virtual ~IEditorDelegate();

  // The parameter of an index, or null outside 0 .. NParams() - 1.
  IParam* GetParam(int paramIdx);
  const IParam* GetParam(int paramIdx) const;
  int NParams() const { return int(mParams.size()); }

  // The editor window; the graphics layer's delegate implements these. OpenWindow returns the
  // editor's window, or null when no editor was made.
  virtual void* OpenWindow(void* parent) { return (void)parent, nullptr; }
  virtual void CloseWindow() {}
  virtual bool IsEditorOpen() const { return false; }
  // The open editor's width, height (unscaled units) and scale; false while no editor is open. A save
  // asks on the host's thread, so this and IsEditorOpen answer on any thread without touching the editor.
  virtual bool GetOpenEditorSize(int& width, int& height, float& scale) const {
    return (void)width, (void)height, (void)scale, false;
  }
  // A restore asks the open editor for a size, on any thread; the editor takes it on its own thread.
  virtual void ResizeOpenEditor(int width, int height, float scale) {
    (void)width, (void)height, (void)scale;
  }

  // The size the instance remembers for its editor: 0, 0, 0 until an editor closes or a state
  // restore sets it. A host may save the state on one thread while it restores it on another, so
  // each field is one relaxed atomic, like a parameter value.
  int GetEditorWidth() const { return mEditorWidth.load(std::memory_order_relaxed); }
  int GetEditorHeight() const { return mEditorHeight.load(std::memory_order_relaxed); }
  float GetEditorScale() const { return mEditorScale.load(std::memory_order_relaxed); }
  void SetEditorSize(int width, int height, float scale);
  // A restore that finds the editor closed passes here between storing the size and looking again
  // whether the editor is open; an editor that begins to open, between counting itself open and
  // reading the size. The two are ordered, so that one of them sees what the other stored.
  void OrderEditorSizeHandover() { mEditorSizeHandover.fetch_add(1, std::memory_order_acq_rel); }

  // The designed editor size and the resize limits; each pair is ordered, whichever way it is given.
  int GetDefaultEditorWidth() const { return mDefaultEditorWidth; }
  int GetDefaultEditorHeight() const { return mDefaultEditorHeight; }
  void SetDefaultEditorSize(int width, int height);
  void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }

  // A gesture from an editor control, on the editor's thread: sets the parameter from the
  // normalised value (a value that is not a number is refused and nothing happens), tells the host,
  // then calls the parameter-change hook. The control runs its action function afterwards.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  // The start and end of a gesture (mouse down and up), passed on to the host.
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx);
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx);
  // The editor asks for a new view size (after a scale change); true when the host was told.
  virtual bool EditorResizeFromUI(int viewWidth, int viewHeight);

  // A value for the controls bound to a parameter, from the host or a restored state; it runs no
  // control's action function. The graphics layer's delegate implements it.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
    (void)paramIdx, (void)value, (void)normalized;
  }

  // The parameter-change hook: the full form receives the source and a sample offset and calls the
  // short form, which plug-ins override.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }

protected:
  // How a gesture reaches the host; the host format's wrapper implements them.
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) {
    (void)paramIdx, (void)normalizedValue;
  }
  virtual void BeginInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  virtual void EndInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  virtual bool EditorResize(int viewWidth, int viewHeight) {
    return (void)viewWidth, (void)viewHeight, false;
  }

private:
  std::vector<std::unique_ptr<IParam>> mParams;
  std::atomic<int> mEditorWidth{0};
  std::atomic<int> mEditorHeight{0};
  std::atomic<float> mEditorScale{0.0f};
  std::atomic<unsigned> mEditorSizeHandover{0};
  int mDefaultEditorWidth = 0;
  int mDefaultEditorHeight = 0;
  int mMinWidth = 0;
  int mMaxWidth = 0;
  int mMinHeight = 0;
  int mMaxHeight = 0;
};

} // namespace iplug
