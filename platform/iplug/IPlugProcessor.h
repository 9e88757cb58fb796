// The audio side of a plug-in: sample rate, channel configurations, latency and block processing,
// including the conversion between the host's buffers and the plug-in's 64-bit buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "IPlugConstants.h"
#include "IPlugStructs.h"

namespace iplug {

struct ITimeInfo {
  double tempo = 120.0;
  double samplePos = 0.0;
  bool transportIsRunning = false;
};

class IPlugProcessor {
public:
  IPlugProcessor(const Config& config, EAPI plugAPI);
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;
  virtual ~IPlugProcessor();

  // One block: always MaxNChannels(kInput) inputs and MaxNChannels(kOutput) outputs, in buffers
  // distinct from one another, each of at least nFrames samples. Unconnected inputs are silent and
  // unconnected outputs are dropped. The default copies inputs to outputs.
  virtual void ProcessAudioBlock(sample** inputs, sample** outputs, int nFrames);
  // Runs before the first block, at effect initialisation, before a block longer than the buffers, and
  // before the first block after RequestReset.
  virtual void OnProcessingReset() {}
  // Any thread, lock-free: the audio thread runs the reset hook and drops the bypass line's history at
  // the start of its next block, before it processes that block; asked for twice, it resets once.
  void RequestReset() { mResetRequested.store(true, std::memory_order_release); }

  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  // The current buffer length: the longest block so far, at least 512.
  int GetBlockSize() const { return mBlockSize; }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // Records the latency, which the bypass then delays by, taking the delayed frames from the input
  // history of its delay line; grows the line, which allocates, only for a latency of 8192 frames or
  // more. Host-format wrappers tell the host first.
  virtual void SetLatency(int samples);

  int NIOConfigs() const { return int(mIOConfigs.size()); }
  const IOConfig* GetIOConfig(int index) const;
  // The largest channel counts of all configurations: the channels every block carries.
  int MaxNChannels(ERoute direction) const { return direction == kInput ? mMaxInputs : mMaxOutputs; }
  int NInChansConnected() const { return mInputsConnected.load(std::memory_order_relaxed); }
  int NOutChansConnected() const { return mOutputsConnected.load(std::memory_order_relaxed); }

  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  bool DoesMIDIIn() const { return mDoesMidiIn; }
  ITimeInfo GetTimeInfo() const { return mTimeInfo; }

protected:
  void SetSampleRate(double sampleRate) { mSampleRate.store(sampleRate, std::memory_order_relaxed); }
  // While bypassed the framework itself copies input to output, delayed by the latency.
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  void SetTimeInfo(const ITimeInfo& timeInfo) { mTimeInfo = timeInfo; }

  // One block from the host, on the audio thread. 32-bit buffers go through 64-bit scratch
  // buffers; 64-bit buffers are handed straight through, an input that is also an output buffer
  // copied first. Channel counts beyond the configurations' are ignored, null buffers count as not
  // connected, and a block of fewer than 0 frames counts as 0.
  void ProcessBuffers(const float* const* inputs, int nInputs, float* const* outputs, int nOutputs,
                      int nFrames);
  void ProcessBuffers(const double* const* inputs, int nInputs, double* const* outputs, int nOutputs,
                      int nFrames);

private:
  void SetChannelConnections(int nInputs, int nOutputs);
  // Grows the buffers before a block longer than they are, drops the bypass line's history when a
  // reset was asked for, and in either case runs the reset hook, once.
  void PrepareForBlock(int nFrames);
  void RunBlock(int nFrames);
  // Writes the block's inputs into the delay lines and, given outputs (the bypass), writes them the
  // input frames that lie the latency back.
  void DelayInputs(sample** inputs, sample** outputs, int nFrames);

  std::vector<IOConfig> mIOConfigs;
  int mMaxInputs = 0;
  int mMaxOutputs = 0;
  bool mDoesMidiIn;
  std::atomic<double> mSampleRate{kDefaultSampleRate};
  int mBlockSize = kDefaultBlockSize;
  std::atomic<int> mLatency{0};
  std::atomic<bool> mBypassed{false};
  std::atomic<bool> mResetRequested{false};
  std::atomic<int> mInputsConnected{0};
  std::atomic<int> mOutputsConnected{0};
  ITimeInfo mTimeInfo;

  std::vector<std::vector<sample>> mInputScratch;
  std::vector<std::vector<sample>> mOutputScratch;
  std::vector<sample*> mInputPointers;
  std::vector<sample*> mOutputPointers;
  // One line per channel of the latest input frames, longer than the latency; all channels share
  // the position where the next frame is written.
  std::vector<std::vector<sample>> mDelayLines;
  int mDelayPosition = 0;
};

} // namespace iplug
