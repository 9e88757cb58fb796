// Constants and small types shared by the framework's classes.
#pragma once

namespace iplug {

// Audio samples inside the framework and the plug-in are 64-bit.
using sample = double;
using PLUG_SAMPLE_DST = float; // the host's 32-bit samples

// Where a parameter change came from.
enum EParamSource { kReset, kHost, kPresetRecall, kUI, kDelegate, kRecompile, kUnknown };
inline const char* ParamSourceStr(EParamSource source) {
  switch (source) {
  case kReset:
    return "Reset";
  case kHost:
    return "Host";
  case kPresetRecall:
    return "Preset";
  case kUI:
    return "UI";
  case kDelegate:
    return "Delegate";
  case kRecompile:
    return "Recompile";
  default:
    return "Unknown";
  }
}

enum ERoute { kInput = 0, kOutput = 1 };

enum EIPlugPluginType { kEffect = 0, kInstrument = 1, kMIDIEffect = 2 };

enum EAPI { kAPIVST2, kAPIVST3, kAPIAU, kAPIAUv3, kAPIAAX, kAPIAPP, kAPIWAM, kAPIWEB };

constexpr int kNoParameter = -1;
constexpr int kDefaultBlockSize = 512;
constexpr double kDefaultSampleRate = 48000.0;
// The highest sample rate taken from a host. Filter coefficients take the square of the rate, which
// overflows a double above about 1.34e154; this leaves them room to spare.
constexpr double kMaxSampleRate = 1e150;
// Texts kept by parameters: names, labels, groups and display texts.
constexpr int kMaxParamTextLength = 31;
// Texts kept from the configuration record.
constexpr int kMaxConfigTextLength = 128;

} // namespace iplug
