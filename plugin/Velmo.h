// The plug-in class: one object per instance, tying the framework to the equaliser's signal path.
#pragma once

#include "IPlugAAX.h"
#include "Parameters.h"
#include "RangeMap.h"
#include "SignalPath.h"
#include "SignalPathSettings.h"

class Velmo : public iplug::IPlugAAX {
public:
  explicit Velmo(const iplug::InstanceInfo& info);
  ~Velmo() override;

  // The only writer of the signal-path settings after construction.
  void OnParamChange(int paramIdx) override;
  using iplug::IPlugAAX::OnParamChange;

  // The editor-size record, then the 13 parameter values.
  bool SaveState(iplug::IByteChunk& chunk) const override;
  int LoadState(const iplug::IByteChunk& chunk, int startPos) override;

  void ProcessAudioBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  void OnProcessingReset() override;

  const SignalPathSettings& GetSignalPathSettings() const { return settings; }

private:
  SignalPathSettings settings;
  RangeMap lowBoostMap;
  RangeMap midBoostMap;
  RangeMap midCutMap;
  SignalPath signalPath;
};
