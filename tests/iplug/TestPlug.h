// A small plug-in on the framework: three parameters, doubling its input, recording its hooks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IPlugAAX.h"

namespace test_plug {

// Only kGain and kMode are set up in the constructor; kNumTestParams sizes the config's parameter
// count.
enum { kBlank = 0, kGain = 1, kMode = 2, kNumTestParams = 3 };

constexpr int32_t kTestUniqueID = int32_t(AAX_FourCC("TEST"));

// The "1-1 2-2" channel string yields the two I/O configs and the stereo maximum that
// ProcessorDefaultsTest checks.
inline iplug::Config TestConfig() {
  return iplug::Config{
      .nParams = kNumTestParams,
      .nPresets = 1,
      .channelIOStr = "1-1 2-2",
      .pluginName = "Test",
      .productName = "Test Product",
      .mfrName = "Maker",
      .vendorVersion = 0x00010000,
      .uniqueID = kTestUniqueID,
      .mfrID = 1234,
      .latency = 0,
      .plugDoesMidiIn = false,
      .plugDoesMidiOut = false,
      .plugDoesMPE = false,
      .plugDoesChunks = true,
      .plugType = iplug::kEffect,
      .plugHasUI = true,
      .plugWidth = 400,
      .plugHeight = 200,
      .plugMinWidth = 200,
      .plugMaxWidth = 800,
      .plugMinHeight = 100,
      .plugMaxHeight = 400,
      .plugHostResize = false,
      .bundleID = "",
  };
}

class TestPlug : public iplug::IPlugAAX {
public:
  TestPlug() : iplug::IPlugAAX(iplug::InstanceInfo{}, TestConfig()) {
    GetParam(kGain)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB");
    GetParam(kMode)->InitInt("Mode", 1, 0, 2);
    GetParam(kMode)->SetDisplayText(0, "Off");
    GetParam(kMode)->SetDisplayText(1, "Soft");
    GetParam(kMode)->SetDisplayText(2, "Hard");
  }

  // Each output channel is twice its input channel.
  void ProcessAudioBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override {
    log.push_back("block " + std::to_string(nFrames));
    // Always two pointers per side, so the framework must supply a second channel even for mono
    // blocks.
    seenInputs.assign(inputs, inputs + 2);
    seenOutputs.assign(outputs, outputs + 2);
    // Copies the second input's frames, so tests can check the zero fill of a mono block.
    seenSecondInput.assign(inputs[1], inputs[1] + nFrames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i)
        outputs[c][i] = 2.0 * inputs[c][i];
    // Any value of 0 or above reports that latency on every processed block; -1 leaves it alone.
    if (latencyToSet >= 0)
      SetLatency(latencyToSet);
  }

  // Only logged, which gives the tests an ordered trace of resets among blocks.
  void OnProcessingReset() override { log.push_back("reset"); }

  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override {
    changes.push_back({paramIdx, source});
    // Records the change, then forwards it so the base class's handling still runs.
    iplug::IPlugAAX::OnParamChange(paramIdx, source, sampleOffset);
  }

  // Exposed for the tests.
  using iplug::IPlugAAX::InformHostOfParamChange;
  using iplug::IPlugProcessor::SetBypassed;

  // One recorded OnParamChange call: which parameter changed and where the change came from.
  struct Change {
    int paramIdx;
    iplug::EParamSource source;
  };
  std::vector<Change> changes;
  std::vector<std::string> log;
  std::vector<iplug::sample*> seenInputs;
  std::vector<iplug::sample*> seenOutputs;
  std::vector<iplug::sample> seenSecondInput;
  int latencyToSet = -1;
};

// Instances go the way the host lets them go: through Release().
struct Releaser {
  // Destroys the instance through AAX_IEffectParameters::Release, the way the host gives it up,
  // rather than through delete.
  void operator()(TestPlug* plug) const { static_cast<AAX_IEffectParameters*>(plug)->Release(); }
};
using TestPlugPtr = std::unique_ptr<TestPlug, Releaser>;
inline TestPlugPtr MakeTestPlug() {
  return TestPlugPtr(new TestPlug());
}

} // namespace test_plug
