/*
 * Builds a logarithmic sweep from its spec: the constructor fixes length, end frequency, log ratio
 * and fade length once, and Sample derives any frame from them alone, so Read and MakeTestSignal
 * can produce any stretch without keeping a buffer.
 */
#include "TestSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {

TestSignal::TestSignal(const TestSignalSpec& shape)
    : mSpec(shape), mFrames(int64_t(std::llround(shape.seconds * shape.sampleRate))) {
  mStart = 20.0;
  // At 48000 Hz for 2 s: 96000 frames, end 20000 Hz (0.45 × 48000 = 21600 is higher), mRate =
  // ln(1000) ≈ 6.91 and a 480-frame fade; at 32000 Hz the end falls to 14400 Hz.
  const double end = std::min(20000.0, 0.45 * shape.sampleRate);
  mDuration = double(mFrames) / shape.sampleRate;
  mRate = std::log(end / mStart);
  // Capped at half the frames for short signals, and at least 1 so the gain divisions in Sample
  // never divide by zero.
  mFade = std::max<int64_t>(1, std::min<int64_t>(mFrames / 2, shape.sampleRate / 100));
}

double TestSignal::Sample(int64_t frame) const {
  const double t = double(frame) / mSpec.sampleRate;
  // The phase of a sweep whose frequency rises exponentially from the start to the end over the
  // duration.
  const double phase =
      2.0 * std::numbers::pi * mStart * mDuration / mRate * (std::exp(t / mDuration * mRate) - 1.0);
  double gain = 1.0;
  if (frame < mFade)
    gain = double(frame) / double(mFade);
  else if (mFrames - 1 - frame < mFade)
    gain = double(mFrames - 1 - frame) / double(mFade);
  return std::sin(phase) * gain;
}

std::vector<double> MakeTestSignal(const TestSignalSpec& shape) {
  TestSignal signal(shape);
  // Channels past the second stay zero, since Read fills only the first two and the vector starts
  // zeroed.
  std::vector<double> samples(size_t(signal.Frames() * shape.channels));
  signal.Read(samples.data(), signal.Frames());
  return samples;
}

} // namespace host
