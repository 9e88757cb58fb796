#include "TestSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {

std::vector<double> MakeTestSignal(const TestSignalSpec& spec) {
  const int64_t frames = int64_t(std::llround(spec.seconds * spec.sampleRate));
  std::vector<double> signal(size_t(frames * spec.channels), 0.0);
  if (frames == 0)
    return signal;
  const double f0 = 20.0;
  const double f1 = std::min(20000.0, 0.45 * spec.sampleRate);
  const double duration = double(frames) / spec.sampleRate;
  const double rate = std::log(f1 / f0);
  const int64_t fade = std::max<int64_t>(1, std::min<int64_t>(frames / 2, spec.sampleRate / 100));
  for (int64_t i = 0; i < frames; ++i) {
    const double t = double(i) / spec.sampleRate;
    // Phase of a sweep whose frequency rises exponentially from f0 to f1 over the duration.
    const double phase =
        2.0 * std::numbers::pi * f0 * duration / rate * (std::exp(t / duration * rate) - 1.0);
    double gain = 1.0;
    if (i < fade)
      gain = double(i) / fade;
    else if (frames - 1 - i < fade)
      gain = double(frames - 1 - i) / fade;
    const double value = std::sin(phase) * gain;
    signal[size_t(i * spec.channels)] = 0.5 * value;
    if (spec.channels > 1)
      signal[size_t(i * spec.channels + 1)] = 0.25 * value;
  }
  return signal;
}

} // namespace host
