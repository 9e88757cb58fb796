// One instance's audio as a host hands it over: a channel buffer per input and output in the host's
// sample format (32 or 64 bits), guarded on both sides, through the component's render procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AAX_IEffectParameters.h"
#include "AAX_RenderContext.h"

namespace validation {

// Runs around the render call alone, not around the host's own copying before and after it.
class ProcessProbe {
public:
  virtual ~ProcessProbe() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

struct BlockStats {
  int64_t nonFinite = 0; // output samples that are NaN or infinite (or were never written)
  int64_t subnormal = 0; // output samples that are subnormal in the host's format
  int firstNonFinite = -1;
  int lastNonFinite = -1;
  double peak = 0.0;         // largest finite output magnitude
  bool guardWritten = false; // a sample outside the block was written
  bool inputWritten = false; // an input buffer was changed
};

class Processor {
public:
  Processor(AAX_IEffectParameters* effect, AAX_CProcessProc proc, int channels, int sampleBits, int capacity);

  int Channels() const { return mChannels; }
  int SampleBits() const { return mSampleBits; }
  int Capacity() const { return mCapacity; }
  // Grows the buffers (never during a measured block).
  void Reserve(int capacity);

  // The input of channel c for the next block, in double; it reaches the instance in the host's format.
  double* Input(int c) { return mInput[size_t(c)].data(); }
  void FillInput(double value);

  // One block of frames (0 to Capacity()); the outputs start out as NaN, so that a sample the instance
  // leaves unwritten counts as not finite.
  BlockStats Process(int frames, ProcessProbe* probe = nullptr);

  // Output of the last block, as the host received it.
  double Output(int c, int i) const;
  int64_t SamplePosition() const { return mPosition; }

private:
  static constexpr int kGuard = 16;

  AAX_IEffectParameters* mEffect;
  AAX_CProcessProc mProc;
  int mChannels;
  int mSampleBits;
  int mCapacity = 0;
  int64_t mPosition = 0;
  std::vector<std::vector<double>> mInput;
  std::vector<std::vector<float>> mFloatIn, mFloatOut;
  std::vector<std::vector<double>> mDoubleIn, mDoubleOut;
  std::vector<const void*> mInPointers;
  std::vector<void*> mOutPointers;
};

} // namespace validation
