/*
 * Drives an instance's render procedure one block at a time, the way a host would. Each channel's
 * input and output sit in a buffer with kGuard samples of a fixed value on each side, in float or
 * double according to the sample bits. Process clamps the frame count, fills a render context and
 * passes the work to RunBlock. RunBlock copies the double input in, presets the output to NaN,
 * calls the procedure between the probe's Begin and End, then scans for non-finite, subnormal and
 * peak output and for writes to the input or the guards. The sample position advances by each
 * block's frames.
 */
#include "Processor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace validation {

namespace {

// Written around every block; the instance has no business writing it.
constexpr double kGuardValue = 1234.5;

template <typename T>
void Allocate(std::vector<std::vector<T>>& buffers, int channels, int capacity, int guard) {
  // assign replaces every channel, so growing discards what the buffers held; each channel is
  // capacity plus a guard band at both ends, all preset to the guard value.
  buffers.assign(size_t(channels), std::vector<T>(size_t(capacity + 2 * guard), T(kGuardValue)));
}

template <typename T>
BlockStats RunBlock(std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out,
                    const std::vector<std::vector<double>>& source, std::vector<const void*>& inPointers,
                    std::vector<void*>& outPointers, AAX_SRenderContext& context, AAX_CProcessProc proc,
                    int frames, int guard, ProcessProbe* probe) {
  const size_t channels = in.size();
  for (size_t c = 0; c < channels; ++c) {
    std::vector<T>& input = in[c];
    std::vector<T>& output = out[c];
    // Guards and the unused tail are filled again on every block, because a shorter block after a
    // longer one leaves old samples there; with guard 16 and 100 frames, indices 0 to 15 and 116
    // onward get the guard value.
    std::fill(input.begin(), input.begin() + guard, T(kGuardValue));
    std::fill(output.begin(), output.begin() + guard, T(kGuardValue));
    for (int i = 0; i < frames; ++i) {
      input[size_t(guard + i)] = T(source[c][size_t(i)]);
      output[size_t(guard + i)] = std::numeric_limits<T>::quiet_NaN();
    }
    std::fill(input.begin() + guard + frames, input.end(), T(kGuardValue));
    std::fill(output.begin() + guard + frames, output.end(), T(kGuardValue));
    // The instance receives pointers past the leading guard, so its index 0 is the block's first
    // frame.
    inPointers[c] = input.data() + guard;
    outPointers[c] = output.data() + guard;
  }

  context.bufferLength = frames;
  // A one-element array of instance pointers; the procedure gets it as a begin and end range.
  AAX_SRenderContext* const instances[] = {&context};
  if (probe)
    probe->Begin();
  proc(instances, instances + 1);
  if (probe)
    probe->End();

  BlockStats stats;
  for (size_t c = 0; c < channels; ++c) {
    const std::vector<T>& input = in[c];
    const std::vector<T>& output = out[c];
    for (int i = 0; i < frames; ++i) {
      const T given = T(source[c][size_t(i)]);
      const T held = input[size_t(guard + i)];
      // NaN never compares equal, so an input that was NaN and stays NaN counts as unchanged.
      if (!(held == given) && !(std::isnan(held) && std::isnan(given)))
        stats.inputWritten = true;
      const T sample = output[size_t(guard + i)];
      if (!std::isfinite(sample)) {
        ++stats.nonFinite;
        // A negative firstNonFinite means no non-finite sample has been seen yet.
        if (stats.firstNonFinite < 0 || i < stats.firstNonFinite)
          stats.firstNonFinite = i;
        stats.lastNonFinite = std::max(stats.lastNonFinite, i);
        // Non-finite samples are left out of the subnormal count and the peak.
        continue;
      }
      if (std::fpclassify(sample) == FP_SUBNORMAL)
        ++stats.subnormal;
      stats.peak = std::max(stats.peak, double(std::fabs(sample)));
    }
    auto outside = [&](const std::vector<T>& buffer) {
      for (size_t i = 0; i < buffer.size(); ++i) {
        // Every index outside the block is checked, the unused capacity past the block included.
        if ((i < size_t(guard) || i >= size_t(guard + frames)) && !(buffer[i] == T(kGuardValue)))
          return true;
      }
      return false;
    };
    if (outside(input))
      stats.inputWritten = true;
    if (outside(output))
      stats.guardWritten = true;
  }
  return stats;
}

} // namespace

Processor::Processor(AAX_IEffectParameters* effect, AAX_CProcessProc proc, int channels, int sampleBits,
                     int capacity)
    : mEffect(effect), mProc(proc), mChannels(channels), mSampleBits(sampleBits) {
  mInPointers.assign(size_t(channels), nullptr);
  mOutPointers.assign(size_t(channels), nullptr);
  Reserve(capacity);
}

void Processor::Reserve(int capacity) {
  // Buffers never shrink, and an equal capacity keeps the current ones.
  if (capacity <= mCapacity)
    return;
  mCapacity = capacity;
  mInput.resize(size_t(mChannels));
  for (auto& channel : mInput)
    channel.resize(size_t(capacity), 0.0);
  // Only the format in use is allocated: 64 bits means double, any other value float.
  if (mSampleBits == 64) {
    Allocate(mDoubleIn, mChannels, capacity, kGuard);
    Allocate(mDoubleOut, mChannels, capacity, kGuard);
  } else {
    Allocate(mFloatIn, mChannels, capacity, kGuard);
    Allocate(mFloatOut, mChannels, capacity, kGuard);
  }
}

void Processor::FillInput(double value) {
  for (auto& channel : mInput)
    std::fill(channel.begin(), channel.end(), value);
}

BlockStats Processor::Process(int frames, ProcessProbe* probe) {
  // A negative count becomes 0 and a count above the capacity is cut to it.
  frames = std::clamp(frames, 0, mCapacity);
  AAX_SRenderContext context;
  context.effect = mEffect;
  context.inputs = mInPointers.data();
  context.outputs = mOutPointers.data();
  context.numInputs = mChannels;
  context.numOutputs = mChannels;
  context.sampleBits = mSampleBits;
  context.samplePosition = mPosition;
  context.isPlaying = 1;
  // The branch follows the same sample-bits test as Reserve, so it uses the buffers that were
  // allocated.
  const BlockStats stats = mSampleBits == 64 ? RunBlock(mDoubleIn, mDoubleOut, mInput, mInPointers,
                                                        mOutPointers, context, mProc, frames, kGuard, probe)
                                             : RunBlock(mFloatIn, mFloatOut, mInput, mInPointers,
                                                        mOutPointers, context, mProc, frames, kGuard, probe);
  mPosition += frames;
  return stats;
}

double Processor::Output(int c, int i) const {
  // i counts from the block's start, past the guard; 32-bit output is widened to double.
  return mSampleBits == 64 ? mDoubleOut[size_t(c)][size_t(kGuard + i)]
                           : double(mFloatOut[size_t(c)][size_t(kGuard + i)]);
}

} // namespace validation
