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
// in the first channel and at -12 dBFS in the second, with 10 ms fades at both ends; interleaved.
std::vector<double> MakeTestSignal(const TestSignalSpec& spec);

} // namespace host
