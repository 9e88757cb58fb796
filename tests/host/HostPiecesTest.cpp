// The host's command line, outputs that appear only when complete, and the embedded test signal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "AudioFile.h"
#include "CommandLine.h"
#include "HostDescription.h"
#include "TestSignal.h"

namespace {

namespace fs = std::filesystem;

// A short option takes the next argument as its value, and a long one can carry its value after
// '='. Only the first '=' separates the value, so "--param=Output=-3" gives "Output=-3". A
// repeated option keeps every value in order for Values. After "--", "-x" is positional even
// though it looks like an option.
TEST(Arguments, TakesLongShortInlineAndRepeatedOptions) {
  host::Arguments arguments;
  std::string error;
  const std::vector<host::OptionSpec> specs = {
      {"output", 'o', true}, {"param", 'p', true}, {"json", 0, false}};
  ASSERT_TRUE(arguments.Parse(
      {"in.wav", "-o", "out.wav", "--param=Output=-3", "-p", "2=1", "--json", "--", "-x"}, specs, error))
      << error;
  EXPECT_EQ(arguments.Value("output"), "out.wav");
  EXPECT_EQ(arguments.Values("param"), (std::vector<std::string>{"Output=-3", "2=1"}));
  EXPECT_TRUE(arguments.Has("json"));
  EXPECT_EQ(arguments.Positionals(), (std::vector<std::string>{"in.wav", "-x"}));

  // The same Arguments object is reused, so Parse has to report each failure on its own. A
  // value-taking option at the end has no value, and a flag may not be given an inline value.
  EXPECT_FALSE(arguments.Parse({"--nope"}, specs, error));
  EXPECT_EQ(error, "unknown option '--nope'");
  EXPECT_FALSE(arguments.Parse({"--output"}, specs, error));
  EXPECT_EQ(error, "option --output needs a value");
  EXPECT_FALSE(arguments.Parse({"--json=1"}, specs, error));
}

// Both bounds are inclusive: 1 and 65536 pass. The input is refused if it is empty, below the
// minimum, above the maximum, has trailing text, has a decimal point, has a leading blank or has a
// sign.
TEST(ParseInteger, AcceptsOnlyWholeNumbersInRange) {
  int64_t value = 0;
  EXPECT_TRUE(host::ParseInteger("512", 1, 65536, value));
  EXPECT_EQ(value, 512);
  for (const char* bad : {"", "0", "65537", "12x", "1.0", " 3", "-1"})
    EXPECT_FALSE(host::ParseInteger(bad, 1, 65536, value)) << bad;
}

// Each process gets its own directory, which is removed whole afterwards. Entries lets a test
// check that no temporary file was left beside the outputs.
class PendingFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmo-pending-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  size_t Entries() const {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path dir;
};

TEST_F(PendingFileTest, AppearsOnlyWhenCommitted) {
  // A name as long as a name can be leaves no room for the temporary name's additions.
  for (const std::string& name : {std::string("state.bin"), std::string(251, 'a') + ".bin"}) {
    const std::string path = (dir / name).string();
    std::string error;
    {
      host::PendingFile pending(path);
      ASSERT_TRUE(host::WriteWholeFile(pending, {'a', 'b'}, error)) << error;
      // Until Commit, the bytes exist only under the temporary name.
      EXPECT_FALSE(fs::exists(path));
      ASSERT_TRUE(pending.Commit(error)) << error;
    }
    EXPECT_EQ(fs::file_size(path), 2u);
    // A single entry means the temporary was moved onto the final name and not left behind.
    EXPECT_EQ(Entries(), 1u);
    fs::remove(path);
  }
}

// The PendingFile goes out of scope without Commit. The 3-byte "old" file survives untouched, and
// the temporary is removed.
TEST_F(PendingFileTest, LeavesNothingAndKeepsTheOldFileWhenAbandoned) {
  const std::string path = (dir / "out.bin").string();
  std::ofstream(path) << "old";
  std::string error;
  {
    host::PendingFile pending(path);
    ASSERT_TRUE(host::WriteWholeFile(pending, {'n', 'e', 'w', '!'}, error)) << error;
  }
  EXPECT_EQ(fs::file_size(path), 3u);
  EXPECT_EQ(Entries(), 1u);
}

// The first file's temporary disappears before the moves: nothing is replaced, and the message says
// what each final path now holds.
TEST_F(PendingFileTest, FilesCommittedTogetherReplaceNothingWhenTheFirstMoveFails) {
  const std::string fresh = (dir / "fresh.bin").string();
  const std::string old = (dir / "old.bin").string();
  std::ofstream(old) << "old";
  std::string error;
  host::PendingFile first(fresh);
  host::PendingFile second(old);
  ASSERT_TRUE(host::WriteWholeFile(first, {'a'}, error)) << error;
  ASSERT_TRUE(host::WriteWholeFile(second, {'b'}, error)) << error;
  // ReplacesAFile tells whether the final path already exists: it is false for the new name and
  // true for old.bin.
  EXPECT_FALSE(first.ReplacesAFile());
  EXPECT_TRUE(second.ReplacesAFile());
  ASSERT_TRUE(fs::remove(first.TemporaryPath()));
  EXPECT_FALSE(host::CommitTogether({&first, &second}, error));
  EXPECT_EQ(error, "cannot move the finished output to '" + fresh + "': No such file or directory; '" +
                       fresh + "' was not made, '" + old + "' is as it was");
  // Discard drops the second temporary, so only old.bin is left to count.
  second.Discard();
  EXPECT_EQ(fs::file_size(old), 3u);
  EXPECT_EQ(Entries(), 1u);
}

// The extension's case does not matter ("a.WAV"). The flag asks for double precision. FLAC is
// written as 24-bit PCM and refuses double, and an unknown extension is refused.
TEST(OutputFormat, FollowsTheExtensionAndThePrecision) {
  int format = 0;
  host::SampleFormat sample{};
  std::string error;
  ASSERT_TRUE(host::OutputFormatForPath("a.WAV", false, format, sample, error));
  EXPECT_EQ(format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  ASSERT_TRUE(host::OutputFormatForPath("a.aiff", true, format, sample, error));
  EXPECT_EQ(format, SF_FORMAT_AIFF | SF_FORMAT_DOUBLE);
  ASSERT_TRUE(host::OutputFormatForPath("a.flac", false, format, sample, error));
  EXPECT_EQ(format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  EXPECT_FALSE(host::OutputFormatForPath("a.flac", true, format, sample, error));
  EXPECT_FALSE(host::OutputFormatForPath("a.mp3", false, format, sample, error));
}

TEST(TestSignal, IsASweepAtSixAndTwelveDecibelsBelowFullScale) {
  // The fields are channels, sample rate and seconds, and the samples are interleaved: 2 × 48000 ×
  // 1.0 = 96000.
  const std::vector<double> signal = host::MakeTestSignal({2, 48000, 1.0});
  ASSERT_EQ(signal.size(), 96000u);
  double peakL = 0.0, peakR = 0.0;
  for (size_t i = 0; i < signal.size(); i += 2) {
    peakL = std::max(peakL, std::fabs(signal[i]));
    peakR = std::max(peakR, std::fabs(signal[i + 1]));
  }
  // Left peaks at 0.5 (−6 dB) and right at 0.25 (−12 dB).
  EXPECT_NEAR(peakL, 0.5, 1e-3);
  EXPECT_NEAR(peakR, 0.25, 1e-3);
  EXPECT_EQ(signal.front(), 0.0);
  // 1 channel × 44100 × 0.5 s = 22050 samples.
  EXPECT_EQ(host::MakeTestSignal({1, 44100, 0.5}).size(), 22050u);
}

// AddEffect accepts only a descriptor made by the same collection. A foreign descriptor or null
// gives a distinct error and is not counted.
TEST(HostCollection, TakesOnlyItsOwnDescriptors) {
  host::Collection collection, other;
  AAX_IEffectDescriptor* own = collection.NewDescriptor();
  EXPECT_EQ(collection.AddEffect("a", other.NewDescriptor()), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(collection.AddEffect("a", nullptr), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(collection.AddEffect("a", own), AAX_SUCCESS);
  EXPECT_EQ(collection.Effects().size(), 1u);
}

} // namespace
