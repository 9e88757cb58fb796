// The embedded test signal that render uses when it is given no input file.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct TestSignalSpec {
  int channels = 2;
  int sampleRate = 48000;
  double seconds = 2.0;
};

// A logarithmic sine sweep from 20 Hz to 20 kHz (or to 0.45 of the sample rate, if lower) at -6 dBFS
// in the first channel and at -12 dBFS in the second, with 10 ms fades at both ends. Made as it is
// read, so that a long signal takes no memory.
class TestSignal {
public:
  explicit TestSignal(const TestSignalSpec& shape);
  int64_t Frames() const { return mFrames; }
  // The next frames, interleaved; returns how many there were.
  template <typename T> int64_t Read(T* interleaved, int64_t frames) {
    const int64_t count = frames < mFrames - mPosition ? frames : mFrames - mPosition;
    for (int64_t i = 0; i < count; ++i) {
      const double value = Sample(mPosition + i);
      interleaved[i * mSpec.channels] = T(0.5 * value);
      if (mSpec.channels > 1)
        interleaved[i * mSpec.channels + 1] = T(0.25 * value);
    }
    mPosition += count;
    return count;
  }

private:
  double Sample(int64_t frame) const;

  TestSignalSpec mSpec;
  int64_t mFrames;
  int64_t mFade;
  double mStart;
  double mDuration;
  double mRate;
  int64_t mPosition = 0;
};

// The whole signal at once, interleaved.
std::vector<double> MakeTestSignal(const TestSignalSpec& shape);

} // namespace host
