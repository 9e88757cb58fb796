// An output past the 4 GiB a RIFF file can hold: written as RF64 and read back whole.
#include "E2ESupport.h"
#include "TestSignal.h"

namespace {

using namespace e2e;

// Removes its folder whatever the outcome: the file it holds is large.
class BigOutput : public HostTest {
protected:
  void TearDown() override { RemoveScratch(); }
};

TEST_F(BigOutput, AWavPastFourGiBIsWrittenAsRf64) {
  // 288,000,000 stereo frames of 64-bit samples: 4,608,000,000 bytes of data. With processing off
  // the output holds the test signal as it is.
  const host::TestSignalSpec signalSpec{2, 384000, 750.0};
  const HostRun run = Host({"render", "-o", Path("big.wav"), "--precision", "64", "--signal-rate", "384000",
                            "--signal-seconds", "750", "-p", "Bypass=0", "--no-progress"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(
      LinesStartingWith(run.out, "note:"),
      std::vector<std::string>{"note: the output is RF64: its data passes the 4 GiB that a RIFF WAV holds"});

  SF_INFO info{};
  SNDFILE* file = sf_open(Path("big.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 288000000);
  std::vector<double> block(size_t(1 << 20) * 2);
  int64_t frames = 0;
  std::vector<double> last;
  for (;;) {
    const sf_count_t got = sf_readf_double(file, block.data(), 1 << 20);
    if (got <= 0)
      break;
    frames += got;
    last.assign(block.begin(), block.begin() + got * 2);
  }
  sf_close(file);
  EXPECT_EQ(frames, 288000000);

  host::TestSignal signal(signalSpec);
  std::vector<double> expected(block.size());
  int64_t at = 0;
  while (at + (1 << 20) < signal.Frames())
    at += signal.Read(expected.data(), 1 << 20);
  expected.resize(size_t(signal.Read(expected.data(), 1 << 20) * 2));
  EXPECT_EQ(last.size(), expected.size());
  EXPECT_EQ(last, expected);
}

} // namespace
