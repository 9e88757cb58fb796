#include "Velmo.h"

#include <cmath>

#include "Editor.h"
#include "ParameterTable.h"
#include "VelmoConfig.h"

namespace {

iplug::Config MakeConfig() {
  return iplug::Config{kNumParams,
                       kNumPresets,
                       kChannelIO,
                       kPluginName,
                       kProductName,
                       kMakerName,
                       kPluginVersion,
                       kUniqueId,
                       kMakerId,
                       kPluginLatency,
                       false,
                       false,
                       false,
                       true,
                       iplug::kEffect,
                       true,
                       kEditorWidth,
                       kEditorHeight,
                       kEditorMinWidth,
                       kEditorMaxWidth,
                       kEditorMinHeight,
                       kEditorMaxHeight,
                       false,
                       ""};
}

void DefineParameter(iplug::IParam& param, const ParameterDefinition& definition) {
  if (definition.isInt) {
    param.InitInt(definition.name, int(definition.defaultValue), int(definition.minValue),
                  int(definition.maxValue), definition.label);
    for (size_t i = 0; i < definition.displayTexts.size() && definition.displayTexts[i]; ++i)
      param.SetDisplayText(double(i), definition.displayTexts[i]);
  } else {
    param.InitDouble(definition.name, definition.defaultValue, definition.minValue, definition.maxValue,
                     definition.step, definition.label);
  }
}

// Truncation toward zero; the framework's constraint keeps the value whole and within range.
int32_t Truncate(double value) {
  return int32_t(value);
}

} // namespace

Velmo::Velmo(const iplug::InstanceInfo& info) : iplug::IPlugAAX(info, MakeConfig()) {
  for (int index : kDefinitionOrder)
    DefineParameter(*GetParam(index), ParameterDefinitionOf(index));

  mMakeGraphicsFunc = [this]() { return MakeEditorGraphics(*this); };
  mLayoutFunc = [](iplug::igraphics::IGraphics* graphics) { LayoutEditor(graphics); };

  // The settings start at what the defaults map to (SignalPathSettings' own initial values); the
  // maps get their bounds and, as their last result, the mapped default.
  lowBoostMap.SetRange(0.0, 15.0, -1.0, 0.0);
  lowBoostMap.last.store(-1.0, std::memory_order_relaxed);
  midBoostMap.SetRange(0.0, 15.0, 0.0, 1.0);
  midCutMap.SetRange(0.0, 15.0, 0.0, 1.0);
}

Velmo::~Velmo() = default;

void Velmo::OnParamChange(int paramIdx) {
  if (paramIdx < kLowBoost || paramIdx > kBypass)
    return;
  const double v = GetParam(paramIdx)->Value();
  constexpr auto relaxed = std::memory_order_relaxed;

  switch (paramIdx) {
  case kLowBoost:
    lowBoostMap.SetRange(0.0, 15.0, -1.0, 0.0);
    settings.lowBoostTarget.store(lowBoostMap.Map(v), relaxed);
    break;
  case kMidBoost:
    midBoostMap.SetRange(0.0, 15.0, 0.0, 1.0);
    settings.midBoostTarget.store(midBoostMap.Map(v), relaxed);
    break;
  case kMidCut:
    midCutMap.SetRange(0.0, 15.0, 0.0, 1.0);
    settings.midCutTarget.store(midCutMap.Map(v), relaxed);
    break;
  case kOutput:
    settings.outputGainTarget.store(std::pow(10.0, v / 20.0), relaxed);
    break;
  case kHighBoost:
    settings.highBoostStep.store(Truncate(v), relaxed);
    break;
  case kHighCut:
    settings.highCutStep.store(Truncate(v), relaxed);
    break;
  case kLowCut:
    settings.lowCutStep.store(Truncate(v), relaxed);
    break;
  case kLowFrequency:
    settings.lowFrequencyIndex.store(Truncate(v), relaxed);
    break;
  case kMidBoostFrequency:
    settings.midBoostFrequencyIndex.store(Truncate(v), relaxed);
    break;
  case kMidCutFrequency:
    settings.midCutFrequencyIndex.store(Truncate(v), relaxed);
    break;
  case kOversampling:
    // The factor before the latency: the block routine reads the latency only at a block's end.
    if (Truncate(v) == 0) {
      settings.oversamplingFactor.store(0, relaxed);
      settings.processingLatency.store(0, relaxed);
    } else if (Truncate(v) == 1) {
      settings.oversamplingFactor.store(2, relaxed);
      settings.processingLatency.store(64, relaxed);
    }
    break;
  case kBypass:
    if (Truncate(v) == 0)
      settings.processingEnabled.store(0, relaxed);
    else if (Truncate(v) == 1)
      settings.processingEnabled.store(1, relaxed);
    break;
  default:
    break;
  }
}

bool Velmo::SaveState(iplug::IByteChunk& chunk) const {
  SerializeEditorSize(chunk);
  SerializeParams(chunk);
  return true;
}

int Velmo::LoadState(const iplug::IByteChunk& chunk, int startPos) {
  const int pos = UnserializeEditorSize(chunk, startPos);
  return UnserializeParams(chunk, pos);
}

void Velmo::ProcessAudioBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) {
  const int32_t latency =
      signalPath.ProcessAudioBlock(settings, inputs, outputs, nFrames, GetSampleRate(), NOutChansConnected());
  if (latency != GetLatency())
    SetLatency(latency);
}

void Velmo::OnProcessingReset() {
  signalPath.OnProcessingReset(settings);
}
