#include "IPlugProcessor.h"

#include <algorithm>
#include <cstring>

namespace iplug {

namespace {
// The delay line keeps this much room per channel, so that setting a latency up to it on the
// audio thread does not allocate.
constexpr size_t kDelayLineReserve = 8192;
} // namespace

IPlugProcessor::IPlugProcessor(const Config& config, EAPI plugAPI) : mDoesMidiIn(config.plugDoesMidiIn) {
  (void)plugAPI;
  ParseChannelIOStr(config.channelIOStr, mIOConfigs);
  for (const IOConfig& io : mIOConfigs) {
    mMaxInputs = std::max(mMaxInputs, io.GetTotalNChannels(kInput));
    mMaxOutputs = std::max(mMaxOutputs, io.GetTotalNChannels(kOutput));
  }
  mInputScratch.assign(size_t(mMaxInputs), std::vector<sample>(size_t(mBlockSize), 0.0));
  mOutputScratch.assign(size_t(mMaxOutputs), std::vector<sample>(size_t(mBlockSize), 0.0));
  mInputPointers.assign(size_t(mMaxInputs), nullptr);
  mOutputPointers.assign(size_t(mMaxOutputs), nullptr);
  mDelayLines.resize(size_t(std::max(mMaxInputs, mMaxOutputs)));
  for (auto& line : mDelayLines)
    line.reserve(kDelayLineReserve);
  SetLatency(config.latency);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessAudioBlock(sample** inputs, sample** outputs, int nFrames) {
  for (int c = 0; c < mMaxOutputs; ++c) {
    if (c < mMaxInputs)
      std::copy(inputs[c], inputs[c] + nFrames, outputs[c]);
    else
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

void IPlugProcessor::SetLatency(int samples) {
  samples = std::max(samples, 0);
  mLatency.store(samples, std::memory_order_relaxed);
  for (auto& line : mDelayLines)
    line.assign(size_t(samples), 0.0);
  mDelayPosition = 0;
}

const IOConfig* IPlugProcessor::GetIOConfig(int index) const {
  return index >= 0 && index < NIOConfigs() ? &mIOConfigs[size_t(index)] : nullptr;
}

void IPlugProcessor::SetChannelConnections(int nInputs, int nOutputs) {
  mInputsConnected.store(nInputs, std::memory_order_relaxed);
  mOutputsConnected.store(nOutputs, std::memory_order_relaxed);
}

void IPlugProcessor::PrepareForBlock(int nFrames) {
  if (nFrames <= mBlockSize)
    return;
  mBlockSize = nFrames;
  for (auto& buffer : mInputScratch)
    buffer.resize(size_t(nFrames), 0.0);
  for (auto& buffer : mOutputScratch)
    buffer.resize(size_t(nFrames), 0.0);
  OnProcessingReset();
}

void IPlugProcessor::RunBlock(int nFrames) {
  if (GetBypassed())
    PassThroughBuffers(mInputPointers.data(), mOutputPointers.data(), nFrames);
  else
    ProcessAudioBlock(mInputPointers.data(), mOutputPointers.data(), nFrames);
}

void IPlugProcessor::ProcessBuffers(const float* const* inputs, int nInputs, float* const* outputs,
                                    int nOutputs, int nFrames) {
  nFrames = std::max(nFrames, 0);
  nInputs = inputs ? std::clamp(nInputs, 0, mMaxInputs) : 0;
  nOutputs = outputs ? std::clamp(nOutputs, 0, mMaxOutputs) : 0;
  SetChannelConnections(nInputs, nOutputs);
  PrepareForBlock(nFrames);

  for (int c = 0; c < mMaxInputs; ++c) {
    sample* scratch = mInputScratch[size_t(c)].data();
    if (c < nInputs && inputs[c])
      std::copy(inputs[c], inputs[c] + nFrames, scratch);
    else
      std::fill(scratch, scratch + nFrames, 0.0);
    mInputPointers[size_t(c)] = scratch;
  }
  for (int c = 0; c < mMaxOutputs; ++c)
    mOutputPointers[size_t(c)] = mOutputScratch[size_t(c)].data();

  RunBlock(nFrames);

  for (int c = 0; c < nOutputs; ++c) {
    if (!outputs[c])
      continue;
    const sample* scratch = mOutputScratch[size_t(c)].data();
    std::transform(scratch, scratch + nFrames, outputs[c], [](sample s) { return float(s); });
  }
}

void IPlugProcessor::ProcessBuffers(const double* const* inputs, int nInputs, double* const* outputs,
                                    int nOutputs, int nFrames) {
  nFrames = std::max(nFrames, 0);
  nInputs = inputs ? std::clamp(nInputs, 0, mMaxInputs) : 0;
  nOutputs = outputs ? std::clamp(nOutputs, 0, mMaxOutputs) : 0;
  SetChannelConnections(nInputs, nOutputs);
  PrepareForBlock(nFrames);

  for (int c = 0; c < mMaxOutputs; ++c)
    mOutputPointers[size_t(c)] = c < nOutputs && outputs[c] ? outputs[c] : mOutputScratch[size_t(c)].data();

  for (int c = 0; c < mMaxInputs; ++c) {
    sample* scratch = mInputScratch[size_t(c)].data();
    const double* input = c < nInputs ? inputs[c] : nullptr;
    if (!input) {
      std::fill(scratch, scratch + nFrames, 0.0);
      mInputPointers[size_t(c)] = scratch;
      continue;
    }
    // The plug-in may write an output before it has read the same frame of every input.
    const bool sharedWithOutput =
        std::find(mOutputPointers.begin(), mOutputPointers.end(), input) != mOutputPointers.end();
    if (sharedWithOutput) {
      std::copy(input, input + nFrames, scratch);
      mInputPointers[size_t(c)] = scratch;
    } else {
      mInputPointers[size_t(c)] = const_cast<sample*>(input);
    }
  }

  RunBlock(nFrames);
}

void IPlugProcessor::PassThroughBuffers(sample** inputs, sample** outputs, int nFrames) {
  const int length = GetLatency();
  for (int c = 0; c < mMaxOutputs; ++c) {
    const sample* in = c < mMaxInputs ? inputs[c] : nullptr;
    sample* out = outputs[c];
    if (length == 0) {
      for (int i = 0; i < nFrames; ++i)
        out[i] = in ? in[i] : 0.0;
      continue;
    }
    std::vector<sample>& line = mDelayLines[size_t(c)];
    int position = mDelayPosition;
    for (int i = 0; i < nFrames; ++i) {
      const sample x = in ? in[i] : 0.0;
      out[i] = line[size_t(position)];
      line[size_t(position)] = x;
      if (++position == length)
        position = 0;
    }
  }
  if (length > 0)
    mDelayPosition = int((int64_t(mDelayPosition) + nFrames) % length);
}

} // namespace iplug
