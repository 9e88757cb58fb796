#include "IPlugProcessor.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace iplug {

namespace {
// Frames of input history each delay line holds from construction on: a latency below it is set
// without allocating, and takes its delayed frames from the history at once.
constexpr size_t kDelayLineLength = 8192;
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
  mDelayLines.assign(size_t(std::max(mMaxInputs, mMaxOutputs)), std::vector<sample>(kDelayLineLength, 0.0));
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
  // A line is one frame longer than the latency, since a frame is written before the delayed one is
  // read. A longer line keeps the history it has, oldest first, behind zeros for what it never held.
  const size_t length = size_t(samples) + 1;
  if (!mDelayLines.empty() && length > mDelayLines.front().size()) {
    for (auto& line : mDelayLines) {
      std::vector<sample> longer(length, 0.0);
      std::rotate_copy(line.begin(), line.begin() + mDelayPosition, line.end(),
                       longer.end() - std::ptrdiff_t(line.size()));
      line.swap(longer);
    }
    mDelayPosition = 0;
  }
  mLatency.store(samples, std::memory_order_relaxed);
}

const IOConfig* IPlugProcessor::GetIOConfig(int index) const {
  return index >= 0 && index < NIOConfigs() ? &mIOConfigs[size_t(index)] : nullptr;
}

void IPlugProcessor::SetChannelConnections(int nInputs, int nOutputs) {
  mInputsConnected.store(nInputs, std::memory_order_relaxed);
  mOutputsConnected.store(nOutputs, std::memory_order_relaxed);
}

void IPlugProcessor::PrepareForBlock(int nFrames) {
  // The acquire pairs with the request's release: the reset reads the settings stored before it.
  const bool requested = mResetRequested.exchange(false, std::memory_order_acquire);
  if (requested) {
    // A reset asked for is a locate: the input before it must not come out of a bypass after it.
    for (auto& line : mDelayLines)
      std::fill(line.begin(), line.end(), 0.0);
  }
  const bool longer = nFrames > mBlockSize;
  if (longer) {
    mBlockSize = nFrames;
    for (auto& buffer : mInputScratch)
      buffer.resize(size_t(nFrames), 0.0);
    for (auto& buffer : mOutputScratch)
      buffer.resize(size_t(nFrames), 0.0);
  }
  if (requested || longer)
    OnProcessingReset();
}

void IPlugProcessor::RunBlock(int nFrames) {
  // The delay lines follow the input in every block, so that a bypass engaged at any block boundary
  // delays the input that came before it: never zeros, never frames of an earlier bypass.
  const bool bypassed = GetBypassed();
  DelayInputs(mInputPointers.data(), bypassed ? mOutputPointers.data() : nullptr, nFrames);
  if (!bypassed)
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

void IPlugProcessor::DelayInputs(sample** inputs, sample** outputs, int nFrames) {
  const int latency = GetLatency();
  for (size_t c = 0; c < mDelayLines.size(); ++c) {
    const sample* in = int(c) < mMaxInputs ? inputs[c] : nullptr;
    sample* out = outputs && int(c) < mMaxOutputs ? outputs[c] : nullptr;
    std::vector<sample>& line = mDelayLines[c];
    const int length = int(line.size());
    int write = mDelayPosition;
    int read = write >= latency ? write - latency : write - latency + length;
    for (int i = 0; i < nFrames; ++i) {
      line[size_t(write)] = in ? in[i] : 0.0;
      if (out)
        out[i] = line[size_t(read)];
      if (++write == length)
        write = 0;
      if (++read == length)
        read = 0;
    }
  }
  if (!mDelayLines.empty())
    mDelayPosition = int((int64_t(mDelayPosition) + nFrames) % int64_t(mDelayLines.front().size()));
}

} // namespace iplug
