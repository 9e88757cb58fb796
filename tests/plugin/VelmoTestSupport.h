// Instances for the plug-in's tests, made by the factory and released as the host releases them,
// and a readable snapshot of the signal-path settings.
#pragma once

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Factory.h"
#include "FakeGraphics.h"
#include "FakeHost.h"
#include "Velmo.h"

namespace velmo_test {

// The chunk identifier as a four-character code, packed into an AAX_CTypeID by AAX_FourCC.
constexpr AAX_CTypeID kVelmoChunkID = AAX_FourCC("VEM1");

// Deleter for VelmoPtr, so that a test's instance ends through Release when the pointer goes out
// of scope, not through delete.
struct Releaser {
  // The cast picks the AAX_IEffectParameters base, so Release is reached through the same
  // interface a host holds.
  void operator()(Velmo* velmo) const { static_cast<AAX_IEffectParameters*>(velmo)->Release(); }
};
using VelmoPtr = std::unique_ptr<Velmo, Releaser>;

inline VelmoPtr MakeVelmo() {
  // The factory's result is taken to be a Velmo, and its ownership passes to the VelmoPtr, whose
  // Releaser ends it.
  return VelmoPtr(static_cast<Velmo*>(CreatePlugin(iplug::InstanceInfo{})));
}

// Counts the parameter-change hook's calls, per index.
class CountingVelmo : public Velmo {
public:
  // Built directly with an empty InstanceInfo rather than through CreatePlugin, so that the
  // override below is in place from construction on.
  CountingVelmo() : Velmo(iplug::InstanceInfo{}) {}
  // Counts into a static, so a test can see that an instance was destroyed after the instance
  // itself is gone.
  ~CountingVelmo() override { destroyed.fetch_add(1); }
  // Records the index first and then forwards it, so the plug-in's own handling of the change runs
  // unchanged.
  void OnParamChange(int paramIdx) override {
    calls.push_back(paramIdx);
    Velmo::OnParamChange(paramIdx);
  }
  // Indices in call order, with repeats kept, so a test can check both which parameters changed
  // and how many times.
  std::vector<int> calls;
  // Shared by every CountingVelmo and never reset here, so tests compare its value before and
  // after an instance ends.
  static inline std::atomic<int> destroyed{0};
};

using Settings = std::map<std::string, double>;

// Each atomic is loaded on its own, so the map is not one consistent view if another thread writes
// meanwhile; integer fields are widened to double so that two snapshots, or a snapshot and
// StartSettings, compare with map equality.
inline Settings Snapshot(const SignalPathSettings& s) {
  return {{"lowBoostTarget", s.lowBoostTarget.load()},
          {"midBoostTarget", s.midBoostTarget.load()},
          {"midCutTarget", s.midCutTarget.load()},
          {"outputGainTarget", s.outputGainTarget.load()},
          {"highBoostStep", s.highBoostStep.load()},
          {"highCutStep", s.highCutStep.load()},
          {"lowCutStep", s.lowCutStep.load()},
          {"lowFrequencyIndex", s.lowFrequencyIndex.load()},
          {"midBoostFrequencyIndex", s.midBoostFrequencyIndex.load()},
          {"midCutFrequencyIndex", s.midCutFrequencyIndex.load()},
          {"oversamplingFactor", s.oversamplingFactor.load()},
          {"processingEnabled", s.processingEnabled.load()},
          {"processingLatency", s.processingLatency.load()}};
}

// What the parameters' defaults map to.
inline Settings StartSettings() {
  // The same keys as Snapshot; lowBoostTarget starts at -1.0, the low end of its range, and
  // outputGainTarget at 1.0, which is 10^0 and so the log-scale middle of the gain range in
  // SettingsInRange.
  return {{"lowBoostTarget", -1.0},    {"midBoostTarget", 0.0},   {"midCutTarget", 0.0},
          {"outputGainTarget", 1.0},   {"highBoostStep", 0},      {"highCutStep", 0},
          {"lowCutStep", 0},           {"lowFrequencyIndex", 0},  {"midBoostFrequencyIndex", 0},
          {"midCutFrequencyIndex", 0}, {"oversamplingFactor", 0}, {"processingEnabled", 1},
          {"processingLatency", 0}};
}

// True when every field is within the range the signal path relies on.
inline bool SettingsInRange(const SignalPathSettings& s, std::string* failure = nullptr) {
  // Passes each range test through unchanged and, when it fails, names the field in failure.
  auto check = [&](bool ok, const char* what) {
    // failure is optional; with a null pointer the result alone says whether the settings pass.
    if (!ok && failure)
      *failure = what;
    // Because the tests below are joined by &&, evaluation stops at the first false, so failure
    // names only the first field out of range.
    return ok;
  };
  // The floating-point fields and the three two-valued fields are loaded once into locals, so each
  // pair of bounds is tested against one value.
  const double lowBoost = s.lowBoostTarget.load(), midBoost = s.midBoostTarget.load();
  const double midCut = s.midCutTarget.load(), gain = s.outputGainTarget.load();
  const int oversampling = s.oversamplingFactor.load(), enabled = s.processingEnabled.load();
  const int latency = s.processingLatency.load();
  // Gain lies between 10^-0.75 and 10^0.75, about 0.178 and 5.62, which is 15 dB either side of
  // unity; oversampling is 0 or 2 and latency 0 or 64.
  return check(lowBoost >= -1.0 && lowBoost <= 0.0, "lowBoostTarget") &&
         check(midBoost >= 0.0 && midBoost <= 1.0, "midBoostTarget") &&
         check(midCut >= 0.0 && midCut <= 1.0, "midCutTarget") &&
         check(gain >= std::pow(10.0, -0.75) && gain <= std::pow(10.0, 0.75), "outputGainTarget") &&
         check(s.highBoostStep.load() >= 0 && s.highBoostStep.load() <= 8, "highBoostStep") &&
         check(s.highCutStep.load() >= 0 && s.highCutStep.load() <= 2, "highCutStep") &&
         check(s.lowCutStep.load() >= 0 && s.lowCutStep.load() <= 5, "lowCutStep") &&
         check(s.lowFrequencyIndex.load() >= 0 && s.lowFrequencyIndex.load() <= 3, "lowFrequencyIndex") &&
         check(s.midBoostFrequencyIndex.load() >= 0 && s.midBoostFrequencyIndex.load() <= 7,
               "midBoostFrequencyIndex") &&
         check(s.midCutFrequencyIndex.load() >= 0 && s.midCutFrequencyIndex.load() <= 7,
               "midCutFrequencyIndex") &&
         check(oversampling == 0 || oversampling == 2, "oversamplingFactor") &&
         check(enabled == 0 || enabled == 1, "processingEnabled") &&
         check(latency == 0 || latency == 64, "processingLatency");
}

// The saved-state chunk from parts: the editor-size record and 13 values.
inline std::vector<uint8_t> MakeChunk(int32_t width, int32_t height, float scale,
                                      const std::vector<double>& values) {
  // The layout is 12 bytes of editor size (int32 width, int32 height, float scale) then 8 bytes
  // per double; for 13 values that is 12 + 104 = 116 bytes.
  std::vector<uint8_t> bytes(12 + 8 * values.size());
  // memcpy writes in the machine's byte order and needs no alignment at any offset.
  std::memcpy(bytes.data(), &width, 4);
  std::memcpy(bytes.data() + 4, &height, 4);
  std::memcpy(bytes.data() + 8, &scale, 4);
  // Value i starts at byte 12 + 8 * i, so the third value (i = 2) sits at bytes 28 to 35.
  for (size_t i = 0; i < values.size(); ++i)
    std::memcpy(bytes.data() + 12 + 8 * i, &values[i], 8);
  return bytes;
}

} // namespace velmo_test
