// The plug-in base that host-format wrappers build on: host updates of parameters, and the queue
// that carries values from the host's threads to the editor's thread.
#pragma once

#include <atomic>
#include <memory>

#include "IPlugPluginBase.h"

namespace iplug {

class IPlugAPIBase : public IPluginBase {
public:
  IPlugAPIBase(const Config& config, EAPI plugAPI);
  ~IPlugAPIBase() override;

  EAPI GetAPI() const { return mAPI; }

  // The host update path, on the host's calling thread: the normalised value becomes the
  // parameter's constrained value, is queued for the editor, then the parameter-change hook runs.
  // A value that is not a number is refused: nothing changes and the call returns false.
  bool SetParameterValueFromHost(int paramIdx, double normalizedValue);

  // Queues a parameter's current value for the editor's controls (any thread).
  void SendParameterValueFromAPI(int paramIdx);
  void SendAllParameterValuesFromAPI();
  // On the editor's thread, from its timer: resizes the editor to a size a restore asked for, then
  // hands every queued value to the controls.
  void OnEditorIdle();

private:
  EAPI mAPI;
  std::unique_ptr<std::atomic<bool>[]> mPendingForEditor;
};

} // namespace iplug
