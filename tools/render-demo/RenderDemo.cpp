// velmo-render-demo OUT.wav: renders an embedded stereo test signal (tones, a sweep and noise at 48000 Hz)
// through the signal path with a fixed setting and writes the result as a 32-bit float WAV file.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "SignalPath.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Stereo {
  std::vector<double> left, right;
};

// Two seconds of tones, two of a logarithmic sweep from 20 Hz to 20 kHz, two of noise; about -12 dBFS.
Stereo TestSignal() {
  // Each section is 96000 samples, so the buffers hold 288000 frames (six seconds), with tones,
  // sweep and noise back to back.
  const int section = static_cast<int>(2 * kSampleRate);
  Stereo s;
  s.left.resize(3 * section);
  s.right.resize(3 * section);
  for (int i = 0; i < section; ++i) {
    const double t = i / kSampleRate;
    s.left[i] = 0.12 * std::sin(kTwoPi * 100.0 * t) + 0.08 * std::sin(kTwoPi * 1000.0 * t) +
                0.05 * std::sin(kTwoPi * 6000.0 * t);
    s.right[i] = 0.12 * std::sin(kTwoPi * 60.0 * t) + 0.08 * std::sin(kTwoPi * 2800.0 * t) +
                 0.05 * std::sin(kTwoPi * 12000.0 * t);
  }
  // The phase is the integral of a frequency 20·exp(t/D·ln 1000), which rises exponentially from
  // 20 Hz at t = 0 to 20000 Hz at t = D = 2 s.
  const double ratio = std::log(20000.0 / 20.0);
  const double duration = section / kSampleRate;
  for (int i = 0; i < section; ++i) {
    const double t = i / kSampleRate;
    const double phase = kTwoPi * 20.0 * duration / ratio * (std::exp(t / duration * ratio) - 1.0);
    s.left[section + i] = 0.25 * std::sin(phase);
    // The right channel carries the same sweep with inverted polarity.
    s.right[section + i] = -0.25 * std::sin(phase);
  }
  uint64_t state = 0x5eed;
  for (int i = 0; i < section; ++i) {
    // Each call advances a 64-bit linear congruential state and maps its top 53 bits to a double
    // in [-1, 1). The fixed seed gives the same noise on every run, and left and right take
    // alternate draws so they differ.
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) * 0x1p-53 * 2.0 - 1.0;
    };
    s.left[2 * section + i] = 0.2 * next();
    s.right[2 * section + i] = 0.2 * next();
  }
  return s;
}

struct Levels {
  double peakDb, rmsDb;
};

// Pools both channels into one peak and one RMS over 2·frames samples. An all-zero signal gives
// -INFINITY dB instead of taking log10 of zero.
Levels Measure(const std::vector<double>& left, const std::vector<double>& right) {
  double peak = 0.0;
  double sum = 0.0;
  for (const std::vector<double>* channel : {&left, &right}) {
    for (double v : *channel) {
      peak = std::max(peak, std::abs(v));
      sum += v * v;
    }
  }
  const double rms = std::sqrt(sum / static_cast<double>(left.size() + right.size()));
  auto db = [](double v) { return v > 0.0 ? 20.0 * std::log10(v) : -INFINITY; };
  return {db(peak), db(rms)};
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }

  // Some boost and cut in every band, oversampling on.
  SignalPathSettings settings;
  settings.lowBoostTarget.store(6.0 / 15.0 - 1.0); // "Low Boost" 6 dB ...
  settings.lowFrequencyIndex.store(1);             // ... at "100Hz"
  settings.lowCutStep.store(1);                    // "-3dB@50Hz"
  settings.midBoostTarget.store(4.0 / 15.0);       // "Mid Boost" 4 dB ...
  settings.midBoostFrequencyIndex.store(4);        // ... at "2.8kHz"
  settings.midCutTarget.store(5.0 / 15.0);         // "Mid Cut" 5 dB ...
  settings.midCutFrequencyIndex.store(1);          // ... at "1kHz"
  settings.highBoostStep.store(3);                 // "6dB"
  settings.highCutStep.store(1);                   // "-3dB"
  settings.outputGainTarget.store(std::pow(10.0, -6.0 / 20.0));
  settings.oversamplingFactor.store(2);
  settings.processingLatency.store(64);

  const Stereo in = TestSignal();
  const int frames = static_cast<int>(in.left.size());
  // The signal is kept as one buffer per channel, because each block passes one pointer per
  // channel, offset by begin. Interleaving happens only for the file.
  Stereo out{std::vector<double>(frames), std::vector<double>(frames)};

  SignalPath path;
  path.OnProcessingReset(settings);
  // Only the value returned for the final block is kept and printed.
  int32_t latency = 0;
  // 288000 frames at 512 per block give 562 full blocks and a final one of 256, which count trims
  // so no pointer runs past the buffers.
  for (int begin = 0; begin < frames; begin += kBlock) {
    const int count = std::min(kBlock, frames - begin);
    const double* inputs[2] = {in.left.data() + begin, in.right.data() + begin};
    double* outputs[2] = {out.left.data() + begin, out.right.data() + begin};
    latency = path.ProcessAudioBlock(settings, inputs, outputs, count, kSampleRate, 2);
  }

  SF_INFO info{};
  info.samplerate = static_cast<int>(kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
  if (file == nullptr) {
    // With a null handle, sf_strerror reports the error left by the failed sf_open.
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  // sf_writef_double counts frames and expects samples interleaved L, R, L, R. libsndfile converts
  // them to the 32-bit float format set in info.
  std::vector<double> interleaved(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    interleaved[2 * i] = out.left[i];
    interleaved[2 * i + 1] = out.right[i];
  }
  const sf_count_t written = sf_writef_double(file, interleaved.data(), frames);
  // The close result is checked as well as the write count. Either failure returns 1, distinct
  // from the usage error's 2.
  const int closed = sf_close(file);
  if (written != frames || closed != 0) {
    std::fprintf(stderr, "writing %s failed\n", argv[1]);
    return 1;
  }

  // Levels are printed only after the file was written successfully, so a failed write prints no
  // report.
  const Levels inLevels = Measure(in.left, in.right);
  const Levels outLevels = Measure(out.left, out.right);
  std::printf("Wrote %s (%.1f s, stereo, %d Hz, 32-bit float)\n", argv[1], frames / kSampleRate,
              static_cast<int>(kSampleRate));
  std::printf("Latency: %d samples\n", latency);
  std::printf("Input:  peak %6.2f dBFS, RMS %6.2f dBFS\n", inLevels.peakDb, inLevels.rmsDb);
  std::printf("Output: peak %6.2f dBFS, RMS %6.2f dBFS\n", outLevels.peakDb, outLevels.rmsDb);
  return 0;
}
