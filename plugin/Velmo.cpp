#include "Velmo.h"

#include <cmath>

#include "Editor.h"
#include "HalfBandFilter.h"
#include "ParameterTable.h"
#include "VelmoConfig.h"

namespace {

iplug::Config MakeConfig() {
  return iplug::Config{
      .nParams = kNumParams,
      .nPresets = kNumPresets,
      .channelIOStr = kChannelIO,
      .pluginName = kPluginName,
      .productName = kProductName,
      .mfrName = kMakerName,
      .vendorVersion = kPluginVersion,
      .uniqueID = kUniqueId,
      .mfrID = kMakerId,
      .latency = kPluginLatency,
      .plugDoesMidiIn = false,
      .plugDoesMidiOut = false,
      .plugDoesMPE = false,
      .plugDoesChunks = true,
      .plugType = iplug::kEffect,
      .plugHasUI = true,
      .plugWidth = kEditorWidth,
      .plugHeight = kEditorHeight,
      .plugMinWidth = kEditorMinWidth,
      .plugMaxWidth = kEditorMaxWidth,
      .plugMinHeight = kEditorMinHeight,
      .plugMaxHeight = kEditorMaxHeight,
      .plugHostResize = false,
      .bundleID = "",
  };
}

// A boost or cut parameter's map: its range, from the parameter table, onto its section's pot position.
struct PotRange {
  int paramIdx;
  double potMin;
  double potMax;
};
constexpr PotRange kLowBoostPot{kLowBoost, -1.0, 0.0}; // -1 is 0 dB
constexpr PotRange kMidBoostPot{kMidBoost, 0.0, 1.0};
constexpr PotRange kMidCutPot{kMidCut, 0.0, 1.0};

void SetRange(RangeMap& map, const PotRange& pot) {
  const ParameterDefinition& definition = ParameterDefinitionOf(pot.paramIdx);
  map.SetRange(definition.minValue, definition.maxValue, pot.potMin, pot.potMax);
}

// The bounds, and as the last result what the parameter's default maps to.
void StartMap(RangeMap& map, const PotRange& pot) {
  SetRange(map, pot);
  map.Map(ParameterDefinitionOf(pot.paramIdx).defaultValue);
}

// The up- and down-sampling half-band filters each delay the signal by their centre tap, that many
// samples at twice the rate, so the two together by that many at the host's rate.
constexpr int32_t kOversamplingLatency = 2 * (kHalfBandCentre / 2);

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
  StartMap(lowBoostMap, kLowBoostPot);
  StartMap(midBoostMap, kMidBoostPot);
  StartMap(midCutMap, kMidCutPot);
}

Velmo::~Velmo() = default;

void Velmo::OnParamChange(int paramIdx) {
  if (paramIdx < kLowBoost || paramIdx > kBypass)
    return;
  const double v = GetParam(paramIdx)->Value();
  constexpr auto relaxed = std::memory_order_relaxed;

  switch (paramIdx) {
  case kLowBoost:
    SetRange(lowBoostMap, kLowBoostPot);
    settings.lowBoostTarget.store(lowBoostMap.Map(v), relaxed);
    break;
  case kMidBoost:
    SetRange(midBoostMap, kMidBoostPot);
    settings.midBoostTarget.store(midBoostMap.Map(v), relaxed);
    break;
  case kMidCut:
    SetRange(midCutMap, kMidCutPot);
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
      settings.processingLatency.store(kOversamplingLatency, relaxed);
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
