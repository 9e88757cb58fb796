// Whole-chain renders compared bit for bit with the files in tests/dsp/golden/.
//
// To regenerate them after a deliberate change of the sound, run the test with the switch set:
//   VELMO_UPDATE_GOLDEN=1 ./velmo_dsp_golden_tests
// which rewrites every file from the current code (and passes); commit the new files with the change.
// Each file is the render's output as little-endian float64, left and right interleaved per frame.
//
// The renders depend on the last bits of the C maths library's tanh, atan, tan, exp and pow, which
// differ between libraries and their versions. maths-library.txt beside the files names the one they
// were made with (the switch rewrites it too), and a render that differs says whether this run uses
// another.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SignalPath.h"
#include "TestSignals.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

struct GoldenCase {
  const char* name;
  double sampleRate;
  int block;
  int frames;
  // Oversampling per block: 0 off, 1 on, 2 alternating from block to block.
  int oversampling;
};

// Every block moves the parameters: the selections step through every member of every family, the
// pots and the output gain move, and now and then processing is switched off for a block.
void SetBlockParameters(SignalPathSettings& s, const GoldenCase& c, int block) {
  s.lowFrequencyIndex.store(block % 4, kRelaxed);
  s.lowCutStep.store(block % 6, kRelaxed);
  s.midBoostFrequencyIndex.store(block % 8, kRelaxed);
  s.midCutFrequencyIndex.store((block + 3) % 8, kRelaxed);
  s.highBoostStep.store(block % 9, kRelaxed);
  s.highCutStep.store(block % 3, kRelaxed);
  s.lowBoostTarget.store(-1.0 + (block % 5) * 0.25, kRelaxed);
  s.midBoostTarget.store((block % 4) / 3.0, kRelaxed);
  s.midCutTarget.store(((block + 2) % 4) / 3.0, kRelaxed);
  s.outputGainTarget.store(block % 2 == 0 ? 0.5 : 1.25, kRelaxed);
  const bool on = c.oversampling == 1 || (c.oversampling == 2 && block % 2 == 1);
  s.oversamplingFactor.store(on ? 2 : 0, kRelaxed);
  s.processingLatency.store(on ? 64 : 0, kRelaxed);
  s.processingEnabled.store(block % 7 == 6 ? 0 : 1, kRelaxed);
}

// The first 24 blocks at most cycle through the members; a case of one-frame blocks cycles per frame.
std::vector<double> Render(const GoldenCase& c) {
  std::vector<double> inL = Noise(c.frames, 11, 0.6);
  std::vector<double> inR = Noise(c.frames, 12, 0.3);
  // A burst of loud input drives the saturation stage hard.
  for (int i = c.frames / 3; i < c.frames / 3 + 20; ++i) {
    inL[i] *= 3.0;
    inR[i] = (i % 2 == 0) ? 1.5 : -1.5;
  }
  std::vector<double> outL(c.frames), outR(c.frames);
  SignalPathSettings settings;
  SignalPath path;
  SetBlockParameters(settings, c, 0);
  path.OnProcessingReset(settings);
  int block = 0;
  for (int begin = 0; begin < c.frames; begin += c.block, ++block) {
    SetBlockParameters(settings, c, block);
    const int count = std::min(c.block, c.frames - begin);
    const double* in[2] = {inL.data() + begin, inR.data() + begin};
    double* out[2] = {outL.data() + begin, outR.data() + begin};
    path.ProcessAudioBlock(settings, in, out, count, c.sampleRate, 2);
  }
  std::vector<double> interleaved;
  for (int i = 0; i < c.frames; ++i) {
    interleaved.push_back(outL[i]);
    interleaved.push_back(outR[i]);
  }
  return interleaved;
}

std::string PathOf(const GoldenCase& c) {
  return std::string(VELMO_GOLDEN_DIR) + "/" + c.name + ".f64";
}

const std::string kLibraryRecordPath = std::string(VELMO_GOLDEN_DIR) + "/maths-library.txt";

// The C library this run's maths functions come from, with its version: "glibc 2.36".
std::string RunningMathsLibrary() {
#if defined(__GLIBC__)
  return std::string("glibc ") + gnu_get_libc_version();
#else
  return "an unknown C library";
#endif
}

// The library the stored renders were made with, empty when no record is there.
std::string RecordedMathsLibrary() {
  std::ifstream file(kLibraryRecordPath);
  std::string line;
  std::getline(file, line);
  return line;
}

// Why a render may differ from its stored bytes, as far as the maths library can tell.
std::string LibraryNote() {
  const std::string recorded = RecordedMathsLibrary(), running = RunningMathsLibrary();
  if (recorded.empty())
    return "; no record of the maths library the stored renders were made with (" + kLibraryRecordPath + ")";
  if (recorded != running)
    return "; the stored renders were made with " + recorded + ", this run uses " + running +
           ", whose tanh, atan, tan, exp or pow may round differently in the last bit";
  return "; made with this run's maths library (" + running +
         "), so the difference lies in the code or its compilation";
}

std::vector<unsigned char> ToBytes(const std::vector<double>& samples) {
  std::vector<unsigned char> bytes;
  for (double v : samples) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int b = 0; b < 8; ++b) {
      bytes.push_back(static_cast<unsigned char>(bits >> (8 * b)));
    }
  }
  return bytes;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RenderMatchesTheStoredOutputBitForBit) {
  const GoldenCase c = GetParam();
  const std::vector<unsigned char> rendered = ToBytes(Render(c));
  const char* update = std::getenv("VELMO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream file(PathOf(c), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(rendered.data()), static_cast<std::streamsize>(rendered.size()));
    ASSERT_TRUE(file.good()) << "could not write " << PathOf(c);
    std::ofstream record(kLibraryRecordPath, std::ios::trunc);
    record << RunningMathsLibrary() << "\n";
    ASSERT_TRUE(record.good()) << "could not write " << kLibraryRecordPath;
    return;
  }
  std::ifstream file(PathOf(c), std::ios::binary);
  ASSERT_TRUE(file.good()) << "missing " << PathOf(c) << " (VELMO_UPDATE_GOLDEN=1 writes it)";
  const std::vector<unsigned char> stored((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
  ASSERT_EQ(stored.size(), rendered.size());
  for (size_t i = 0; i < stored.size(); i += 8) {
    if (std::memcmp(&stored[i], &rendered[i], 8) != 0) {
      const size_t sample = i / 8;
      FAIL() << c.name << ": first difference at frame " << sample / 2
             << (sample % 2 == 0 ? " left" : " right") << LibraryNote();
    }
  }
}

// The record the failure messages rely on is there.
TEST(GoldenRecord, NamesTheMathsLibraryTheRendersWereMadeWith) {
  EXPECT_FALSE(RecordedMathsLibrary().empty())
      << "no record in " << kLibraryRecordPath << " (VELMO_UPDATE_GOLDEN=1 writes it)";
}

INSTANTIATE_TEST_SUITE_P(Renders, Golden,
                         ::testing::Values(GoldenCase{"rate44100_block37_1x", 44100.0, 37, 999, 0},
                                           GoldenCase{"rate48000_block37_2x", 48000.0, 37, 999, 1},
                                           GoldenCase{"rate96000_block37_alternating", 96000.0, 37, 999, 2},
                                           GoldenCase{"rate48000_block1_alternating", 48000.0, 1, 400, 2},
                                           GoldenCase{"rate44100_block512_2x", 44100.0, 512, 800, 1},
                                           GoldenCase{"rate96000_block512_1x", 96000.0, 512, 800, 0}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

} // namespace
