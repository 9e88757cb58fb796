// velmo-host render through the module file: channel layouts, oversampling and its latency,
// automation, latency compensation, state files and the 64-bit path, whose output must equal the
// signal path's own render of the same settings bit for bit.
#include <cmath>
#include <cstring>

#include "E2ESupport.h"
#include "SignalPath.h"
#include "SignalPathSettings.h"

namespace {

using namespace e2e;

// libsndfile format code for 32-bit float WAV. Several tests write their inputs in it, and it is
// the WAV format the host writes when no --precision is given, as RenderLayout and the WavToWav
// case expect.
constexpr int kFloatWAV = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
// 64-bit float WAV. The exact-render and compensation tests feed it in so the input reaches the
// host unrounded, and --precision 64 makes the host write it back.
constexpr int kDoubleWAV = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;

// One layout to render: the input's channel count, and whether Oversampling is set to 1. Both
// decide the expected component and latency lines.
struct LayoutCase {
  int channels;
  bool oversampling;
};
// gtest prints a case with this in failure messages, e.g. "2 oversampled".
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.channels << (c.oversampling ? " oversampled" : "");
}

class RenderLayout : public HostTest, public ::testing::WithParamInterface<LayoutCase> {};

// The host picks its component from the input's channel count: one channel gives 'IEF1', two give
// 'IEF2'. Oversampling adds a latency of 64 samples, reported in the first block.
TEST_P(RenderLayout, RunsTheComponentOfTheInputsChannelCount) {
  const LayoutCase c = GetParam();
  // 10000 frames of noise at 44100 Hz, written as 32-bit float so the output format can be
  // compared with it.
  const Audio input = NoiseAudio(c.channels, 44100, 10000);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), input, kFloatWAV));
  // No --precision, so the output is expected back as float WAV. Low Boost=6 makes the output
  // differ from the input.
  const HostRun run =
      Host({"render", Path("in.wav"), "-o", Path("out.wav"), "-p",
            std::string("Oversampling=") + (c.oversampling ? "1" : "0"), "-p", "Low Boost=6"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "parameter:"),
            (std::vector<std::string>{std::string("parameter: \"Oversampling\" (12) = ") +
                                          (c.oversampling ? "1" : "0"),
                                      "parameter: \"Low Boost\" (2) = 6.00dB"}));
  EXPECT_EQ(LinesStartingWith(run.out, "component:"),
            std::vector<std::string>{c.channels == 1 ? "component: 1-1 'IEF1'" : "component: 2-2 'IEF2'"});
  EXPECT_EQ(LinesStartingWith(run.out, "latency:"),
            std::vector<std::string>{c.oversampling ? "latency: 64 samples (reported in the block at frame 0)"
                                                    : "latency: 0 samples"});

  const Audio output = ReadAudio(Path("out.wav"));
  EXPECT_EQ(output.channels, c.channels);
  EXPECT_EQ(output.sampleRate, 44100);
  EXPECT_EQ(output.format, kFloatWAV);
  // Without -c the output keeps the input's length even when there are 64 samples of latency.
  ASSERT_EQ(output.Frames(), input.Frames());
  // Each sample must be finite. The largest absolute difference from the input must pass 1e-3,
  // which proves the component processed the signal rather than copying it.
  double difference = 0.0;
  for (size_t i = 0; i < output.samples.size(); ++i) {
    ASSERT_TRUE(std::isfinite(output.samples[i]));
    difference = std::max(difference, std::fabs(output.samples[i] - input.samples[i]));
  }
  EXPECT_GT(difference, 1e-3);
  // The scratch folder holds only the input and the output: no state or temporary file is left
  // behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// Four cases; the name lambda builds names such as "Mono" or "StereoOversampled" from the two
// fields.
INSTANTIATE_TEST_SUITE_P(Layouts, RenderLayout,
                         ::testing::Values(LayoutCase{1, false}, LayoutCase{1, true}, LayoutCase{2, false},
                                           LayoutCase{2, true}),
                         [](const auto& info) {
                           return std::string(info.param.channels == 1 ? "Mono" : "Stereo") +
                                  (info.param.oversampling ? "Oversampled" : "");
                         });

TEST_F(HostTest, HostSeesTheLatencyComeAndGoWithOversampling) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), NoiseAudio(2, 48000, 30000), kFloatWAV));
  // The file mixes a comment line, the space and comma forms, a name in another case, and the
  // identifier 12 for Oversampling.
  std::ofstream(Path("automation.txt")) << "# oversampling off, on again, off again\n"
                                        << "20000 Oversampling 0\n"
                                        << "25000, oversampling, 1\n"
                                        << "27000 12 0\n";
  const HostRun run = Host({"render", Path("in.wav"), "-o", Path("out.wav"), "-p", "Oversampling=1", "-a",
                            Path("automation.txt")});
  // Blocks start at multiples of 512. An event at 20000 lies inside the block at 19968, so it
  // first shows in the block at 20480 (40 × 512). Likewise 25000 shows at 25088 (49 × 512) and
  // 27000 at 27136 (53 × 512).
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Each event takes effect before the first block of 512 that starts at or after it.
  EXPECT_EQ(LinesStartingWith(run.out, "latency:"),
            (std::vector<std::string>{"latency: 64 samples (reported in the block at frame 0)",
                                      "latency: 0 samples (reported in the block at frame 20480)",
                                      "latency: 64 samples (reported in the block at frame 25088)",
                                      "latency: 0 samples (reported in the block at frame 27136)"}));
}

// The signal path's own render of the same settings: the reference the host's 64-bit output must
// equal bit for bit.
struct SettingChange {
  // Any frame of 0 or less is applied before the first reset in ReferenceRender. -1 marks a value
  // given with -p instead of in the automation file.
  int64_t frame; // -1: before rendering
  const char* parameter;
  double value;
};

// Turns a plain parameter value into what the signal path reads. Low Boost 7.5 gives 7.5 / 15 × 1
// − 1 = −0.5; Mid Boost and Mid Cut 7.5 give 0.5. Output −7.5 dB gives 10^(−0.375) ≈ 0.4217.
// Stepped parameters are truncated to int32. An unknown name records a gtest failure, and the test
// goes on.
void Apply(SignalPathSettings& s, const std::string& parameter, double v) {
  constexpr auto relaxed = std::memory_order_relaxed;
  // The mapping of the parameter-change hook, in its evaluation order.
  if (parameter == "Low Boost")
    s.lowBoostTarget.store((v - 0.0) / (15.0 - 0.0) * (0.0 - -1.0) + -1.0, relaxed);
  else if (parameter == "Mid Boost")
    s.midBoostTarget.store((v - 0.0) / (15.0 - 0.0) * (1.0 - 0.0) + 0.0, relaxed);
  else if (parameter == "Mid Cut")
    s.midCutTarget.store((v - 0.0) / (15.0 - 0.0) * (1.0 - 0.0) + 0.0, relaxed);
  else if (parameter == "Output")
    s.outputGainTarget.store(std::pow(10.0, v / 20.0), relaxed);
  else if (parameter == "High Boost")
    s.highBoostStep.store(int32_t(v), relaxed);
  else if (parameter == "High Cut")
    s.highCutStep.store(int32_t(v), relaxed);
  else if (parameter == "Low Cut")
    s.lowCutStep.store(int32_t(v), relaxed);
  else if (parameter == "Low Frequency")
    s.lowFrequencyIndex.store(int32_t(v), relaxed);
  else if (parameter == "Mid Boost Frequency")
    s.midBoostFrequencyIndex.store(int32_t(v), relaxed);
  else if (parameter == "Mid Cut Frequency")
    s.midCutFrequencyIndex.store(int32_t(v), relaxed);
  else if (parameter == "Oversampling") {
    // Only exactly 1.0 turns oversampling on, with factor 2 and a latency of 64. Any other value
    // gives factor 0 and no latency.
    s.oversamplingFactor.store(v == 1.0 ? 2 : 0, relaxed);
    s.processingLatency.store(v == 1.0 ? 64 : 0, relaxed);
  } else if (parameter == "Bypass")
    s.processingEnabled.store(int32_t(v), relaxed);
  else
    ADD_FAILURE() << "no mapping for " << parameter;
}

// Mirrors the host's sequence. A reset with defaults, then values at frame 0 or before, then a
// reset again. Each later change is applied before the first block starting at or after its frame.
// Every output sample comes from SignalPath, so the host's 64-bit file can be compared with it bit
// for bit.
Audio ReferenceRender(const Audio& input, int64_t block, const std::vector<SettingChange>& changes) {
  SignalPathSettings settings;
  SignalPath path;
  // The instance's effect initialisation resets with the defaults; the host's values and the events
  // at frame 0 follow, and the host resets it again as playback starts.
  path.OnProcessingReset(settings);
  for (const SettingChange& change : changes) {
    if (change.frame <= 0)
      Apply(settings, change.parameter, change.value);
  }
  path.OnProcessingReset(settings);
  const int64_t frames = input.Frames();
  // Two channels are always allocated. For mono input the second buffer stays zero, and
  // ProcessAudioBlock is told one channel.
  std::vector<double> in[2] = {std::vector<double>(size_t(frames)), std::vector<double>(size_t(frames))};
  std::vector<double> out[2] = {std::vector<double>(size_t(frames)), std::vector<double>(size_t(frames))};
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < input.channels; ++c)
      in[c][size_t(i)] = input.At(i, c);
  }
  // The largest block seen so far. It starts at the 512 the framework begins with, so a reset
  // happens only when a block exceeds it.
  int32_t frameworkBlockSize = 512;
  for (int64_t start = 0; start < frames; start += block) {
    for (const SettingChange& change : changes) {
      // A change is applied before the block at start when its frame lies in (start − block,
      // start]. With blocks of 512, the High Boost change at 3000 falls in (2560, 3072] and takes
      // effect before the block at 3072.
      if (change.frame > 0 && change.frame <= start && change.frame > start - block)
        Apply(settings, change.parameter, change.value);
    }
    // The last block is shorter when the length is not a multiple. With 30000 frames in blocks of
    // 37, 810 blocks cover 29970 frames and the last one holds 30.
    const int32_t n = int32_t(std::min(block, frames - start));
    // The framework grows its buffers for a block longer than any before (512 at first) and resets
    // the signal path then.
    if (n > frameworkBlockSize) {
      // With blocks of 1000 this happens once, at the block at frame 0, so the reset comes after
      // the frame-0 values. With 37 or 512 it never happens.
      frameworkBlockSize = n;
      path.OnProcessingReset(settings);
    }
    // Both channel pointers are offset to the block's start, so the path writes each block's
    // output in place.
    const double* inputs[2] = {in[0].data() + start, in[1].data() + start};
    double* outputs[2] = {out[0].data() + start, out[1].data() + start};
    path.ProcessAudioBlock(settings, inputs, outputs, n, double(input.sampleRate), input.channels);
  }
  // Copying the input keeps its channel count, sample rate and format. Only the samples are
  // replaced, interleaved frame by frame.
  Audio reference = input;
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < input.channels; ++c)
      reference.samples[size_t(i * input.channels + c)] = out[c][size_t(i)];
  }
  return reference;
}

// One exact-render setting: a name for gtest, the channel count, the sample rate and the -b block
// size.
struct ExactCase {
  const char* name;
  int channels;
  int sampleRate;
  int64_t block;
};
void PrintTo(const ExactCase& c, std::ostream* os) {
  *os << c.name;
}

class ExactRender : public HostTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactRender, EqualsTheSignalPathBitForBit) {
  const ExactCase c = GetParam();
  // Values whose normalised form is exact, so that the host's round trip changes nothing; every
  // stage of the chain moves, with the oversampled path, a bypassed stretch and a smoothed glide.
  const std::vector<SettingChange> changes = {
      {-1, "Low Boost", 7.5},         {-1, "Mid Cut", 11.25},      {-1, "Output", -7.5},
      {-1, "Mid Boost Frequency", 5}, {-1, "High Cut", 1},         {3000, "High Boost", 4},
      {7000, "Oversampling", 1},      {12000, "Low Boost", 15},    {15000, "Bypass", 0},
      {16000, "Bypass", 1},           {20000, "Mid Boost", 3.75},  {22000, "Oversampling", 0},
      {25000, "Low Cut", 5},          {26000, "Low Frequency", 3}, {27000, "Mid Cut Frequency", 6}};
  // 30000 frames of noise, long enough for every change in the list (the last at 27000) to land
  // inside the render.
  const Audio input = NoiseAudio(c.channels, c.sampleRate, 30000);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), input, kDoubleWAV));
  std::ofstream automation(Path("automation.txt"));
  // Values before rendering go on the command line as -p. The rest go to the automation file in
  // its comma form.
  std::vector<std::string> args = {
      "render", Path("in.wav"),          "-o", Path("out.wav"),       "--precision", "64",
      "-b",     std::to_string(c.block), "-a", Path("automation.txt")};
  for (const SettingChange& change : changes) {
    char value[32];
    // %g writes 7.5, 11.25, 3.75 and −7.5 with every digit. None of these values needs more than
    // six significant digits, so the text parses back to the same double.
    std::snprintf(value, sizeof value, "%g", change.value);
    if (change.frame < 0) {
      args.push_back("-p");
      args.push_back(std::string(change.parameter) + "=" + value);
    } else {
      automation << change.frame << ", " << change.parameter << ", " << value << "\n";
    }
  }
  // Closing flushes the automation lines before the host opens the file.
  automation.close();

  const HostRun run = Host(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Audio output = ReadAudio(Path("out.wav"));
  EXPECT_EQ(output.format, kDoubleWAV);
  const Audio reference = ReferenceRender(input, c.block, changes);
  ASSERT_EQ(output.samples.size(), reference.samples.size());
  for (size_t i = 0; i < output.samples.size(); ++i) {
    // memcmp compares bit patterns, so +0.0 against −0.0 counts as a difference, which == would
    // miss. The index is split into frame and channel: sample 5 of a stereo file is frame 2,
    // channel 1.
    if (std::memcmp(&output.samples[i], &reference.samples[i], sizeof(double)) != 0)
      FAIL() << "first difference at frame " << i / size_t(c.channels) << ", channel "
             << i % size_t(c.channels) << ": " << output.samples[i] << " against " << reference.samples[i];
  }
}

// The block sizes fall below, at and above the framework's initial 512 frames, covering both the
// partial last block and the extra reset in the reference.
INSTANTIATE_TEST_SUITE_P(Cases, ExactRender,
                         ::testing::Values(ExactCase{"Stereo44100Block512", 2, 44100, 512},
                                           ExactCase{"Mono48000Block37", 1, 48000, 37},
                                           ExactCase{"Stereo96000Block1000", 2, 96000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same oversampled render with and without -c. The compensated file must equal the plain one
// shifted 64 frames earlier, with both kept at the input's 5000 frames.
TEST_F(HostTest, CompensationAdvancesTheOutputByTheLatency) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), NoiseAudio(2, 48000, 5000), kDoubleWAV));
  // 64-bit output and blocks of 100 in both runs, so equality can be checked exactly with
  // ASSERT_EQ.
  const std::vector<std::string> common = {"--precision", "64", "-b", "100", "-p", "Oversampling=1"};
  std::vector<std::string> plain = {"render", Path("in.wav"), "-o", Path("plain.wav")};
  std::vector<std::string> compensated = {"render", Path("in.wav"), "-o", Path("compensated.wav"), "-c"};
  plain.insert(plain.end(), common.begin(), common.end());
  compensated.insert(compensated.end(), common.begin(), common.end());
  const HostRun first = Host(plain);
  const HostRun second = Host(compensated);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(LinesStartingWith(second.out, "latency compensation:"),
            std::vector<std::string>{"latency compensation: output advanced by 64 samples"});

  const Audio a = ReadAudio(Path("plain.wav"));
  const Audio b = ReadAudio(Path("compensated.wav"));
  ASSERT_EQ(a.Frames(), 5000);
  ASSERT_EQ(b.Frames(), 5000);
  // Only frames whose shifted partner lies inside the plain file are compared: 0 to 4935.
  for (int64_t i = 0; i + 64 < 5000; ++i) {
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(b.At(i, c), a.At(i + 64, c)) << "frame " << i;
  }
}

// A constant input at -12 dBFS, rendered with 64-bit output; each render's samples.
class ConstantInput : public HostTest {
protected:
  // 4096 frames of 0.25 is about −12.04 dBFS, since 20·log10(0.25) ≈ −12.04. A constant input
  // makes any gain change show directly in the sample ratio.
  void SetUp() override {
    HostTest::SetUp();
    Audio input;
    input.channels = 1;
    input.sampleRate = 48000;
    input.samples.assign(4096, 0.25);
    ASSERT_TRUE(WriteAudio(Path("in.wav"), input, kDoubleWAV));
  }
  // Each call overwrites out.wav and returns its samples. It uses EXPECT, since gtest's ASSERT
  // macros only compile in functions returning void.
  std::vector<double> Render(const std::string& block, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"render",      Path("in.wav"), "-o", Path("out.wav"),
                                     "--precision", "64",           "-b", block};
    args.insert(args.end(), settings.begin(), settings.end());
    const HostRun run = Host(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadAudio(Path("out.wav")).samples;
  }
};

// The output at -15 dB, given in each way a value reaches the instance before the render: the first
// frames are the same whatever the block size, and the first is at the gain asked for.
TEST_F(ConstantInput, ValuesGivenBeforeTheRenderHoldFromTheFirstFrame) {
  // A state saved with Output=−15 from a short render of the embedded signal. It is used below as
  // the --state-in route.
  const HostRun saved = Host({"render", "-o", Path("saved.wav"), "--signal-seconds", "0.01", "-p",
                              "Output=-15", "--state-out", Path("quiet.state")});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  // The same value given as an automation event at frame 0.
  std::ofstream(Path("quiet.txt")) << "0, Output, -15\n";
  // The default render is the 0 dB reference that each gain below is measured against.
  const std::vector<double> plain = Render("512", {});
  ASSERT_EQ(plain.size(), 4096u);
  const std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
      {"param", {"-p", "Output=-15"}},
      {"state", {"--state-in", Path("quiet.state")}},
      {"automation", {"-a", Path("quiet.txt")}}};
  std::vector<double> first;
  for (const auto& [way, settings] : ways) {
    // Block 1 gives one frame at a time. 513 is just past the framework's initial 512. 4096
    // renders the whole input in one block.
    for (const char* block : {"1", "64", "512", "513", "4096"}) {
      const std::vector<double> output = Render(block, settings);
      ASSERT_EQ(output.size(), 4096u);
      // The first 600 frames of every render must match those of the very first render, so way and
      // block size leave no trace.
      const std::vector<double> head(output.begin(), output.begin() + 600);
      if (first.empty())
        first = head;
      EXPECT_EQ(head, first) << way << " with -b " << block;
      // −15 dB is a ratio of about 0.178 to the plain render's first sample. A value that glided
      // in would start nearer 0 dB and miss the 0.1 dB tolerance.
      EXPECT_NEAR(20.0 * std::log10(head[0] / plain[0]), -15.0, 0.1) << way << " with -b " << block;
    }
  }
}

TEST_F(ConstantInput, AutomationAfterTheFirstFrameGlides) {
  // Output is −15 from frame 0 and jumps to 0 dB at 2048. With -b 64, 2048 is the start of block
  // 32, so the change lands exactly there.
  std::ofstream(Path("louder.txt")) << "0, Output, -15\n2048, Output, 0\n";
  const std::vector<double> quiet = Render("64", {"-p", "Output=-15"});
  const std::vector<double> louder = Render("64", {"-a", Path("louder.txt")});
  ASSERT_EQ(quiet.size(), 4096u);
  ASSERT_EQ(louder.size(), 4096u);
  // The gain in dB of the automated render over the render held at −15, frame by frame.
  const auto rise = [&](size_t frame) { return 20.0 * std::log10(louder[frame] / quiet[frame]); };
  // Before the event the two renders are identical, so the ratio is exactly 1 and the rise exactly
  // 0.
  EXPECT_EQ(rise(2047), 0.0);
  // On its way up, not there at once.
  EXPECT_GT(rise(2048), 0.0);
  EXPECT_LT(rise(2048), 1.0);
  EXPECT_LT(rise(2100), rise(2200));
  // By the last frame the glide has nearly reached the full 15 dB.
  EXPECT_NEAR(rise(4095), 15.0, 0.5);
}

TEST_F(HostTest, StateSavedLoadedIntoAFreshInstanceAndSavedAgainIsTheSame) {
  const HostRun first =
      Host({"render", "-o", Path("a.wav"), "--signal-seconds", "0.2", "-p", "Low Boost=7.5", "-p",
            "High Boost=4", "-p", "Oversampling=1", "-p", "Bypass=1", "--state-out", Path("one.state")});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // The instance's state is 116 bytes, and the report gives that size.
  EXPECT_EQ(LinesStartingWith(first.out, "state:"),
            std::vector<std::string>{"state: saved to " + Path("one.state") + " (116 bytes)"});
  const std::string one = ReadText(Path("one.state"));
  ASSERT_EQ(one.size(), 116u);
  // Reads a double from a byte offset. memcpy avoids an unaligned read from the string's buffer.
  const auto value = [&](size_t offset) {
    double v = 0.0;
    std::memcpy(&v, one.data() + offset, sizeof v);
    return v;
  };
  EXPECT_EQ(one.substr(0, 12), std::string(12, '\0')); // the editor was never opened
  // Each offset holds the value set with -p, stored as a plain double in host byte order.
  EXPECT_EQ(value(20), 7.5);                           // Low Boost
  EXPECT_EQ(value(52), 4.0);                           // High Boost
  EXPECT_EQ(value(100), 1.0);                          // Oversampling
  EXPECT_EQ(value(108), 1.0);                          // Bypass

  const HostRun second = Host({"render", "-o", Path("b.wav"), "--signal-seconds", "0.2", "--state-in",
                               Path("one.state"), "--state-out", Path("two.state")});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // Loading the state into a fresh instance and saving it again gives the same bytes.
  EXPECT_EQ(ReadText(Path("two.state")), one);
  // The restored instance sounds as the first one did.
  EXPECT_EQ(ReadAudio(Path("b.wav")).samples, ReadAudio(Path("a.wav")).samples);
  // Oversampling=1 came back from the state file, so the latency of 64 is reported again.
  EXPECT_EQ(LinesStartingWith(second.out, "latency:"),
            std::vector<std::string>{"latency: 64 samples (reported in the block at frame 0)"});
}

// With no arguments the host renders its embedded signal to velmo-render.wav in its working
// directory. That is 96000 frames at 48000 Hz, two seconds of stereo.
TEST_F(HostTest, TheMainJobRendersTheEmbeddedSignal) {
  const HostRun run = Host({"render"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "output:"),
            std::vector<std::string>{
                "output: velmo-render.wav (32-bit float, 2 channel(s), 48000 Hz, 96000 frames)"});
  EXPECT_EQ(LinesStartingWith(run.out, "latency:"), std::vector<std::string>{"latency: 0 samples"});
  ASSERT_EQ(LinesStartingWith(run.out, "levels:").size(), 1u);
  // −6.02 dBFS is a peak of 0.5, since 20·log10(0.5) ≈ −6.02.
  EXPECT_EQ(LinesStartingWith(run.out, "levels: input peak -6.02 dBFS").size(), 1u) << run.out;
  EXPECT_EQ(ReadAudio(Path("velmo-render.wav")).Frames(), 96000);
}

struct FormatCase {
  const char* name;
  const char* input;
  int inputFormat;
  const char* output;
  int outputFormat;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class RenderFormats : public HostTest, public ::testing::WithParamInterface<FormatCase> {};

// The container comes from the output's extension. The output format is float for each case here,
// except that FLAC keeps 24-bit integer.
TEST_P(RenderFormats, ReadAndWriteEveryContainer) {
  const FormatCase c = GetParam();
  ASSERT_TRUE(WriteAudio(Path(c.input), NoiseAudio(2, 32000, 3000), c.inputFormat));
  const HostRun run = Host({"render", Path(c.input), "-o", Path(c.output)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Audio output = ReadAudio(Path(c.output));
  EXPECT_EQ(output.format, c.outputFormat);
  EXPECT_EQ(output.sampleRate, 32000);
  EXPECT_EQ(output.Frames(), 3000);
}

// The cases chain through FLAC, AIFF, WAV, RF64, W64 and CAF, both reading and writing each
// container.
INSTANTIATE_TEST_SUITE_P(
    Containers, RenderFormats,
    ::testing::Values(
        FormatCase{"FlacToAiff", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.aiff",
                   SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        FormatCase{"AiffToFlac", "in.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "out.flac",
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"WavToWav", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", kFloatWAV},
        FormatCase{"WavToRf64", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.rf64",
                   SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        FormatCase{"Rf64ToW64", "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "out.w64",
                   SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        FormatCase{"W64ToCaf", "in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, "out.caf",
                   SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        FormatCase{"CafToWav", "in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "out.wav", kFloatWAV}),
    [](const auto& info) { return std::string(info.param.name); });

// With compensation the output is exactly as long as the input whatever the block size, the input's
// length and the latency, inputs shorter than the latency included, and it is the plain render of the
// input followed by silence, advanced by the latency.
struct CompensationCase {
  // Length of the input in frames.
  int64_t frames;
  int64_t block;
  bool oversampling;
};
void PrintTo(const CompensationCase& c, std::ostream* os) {
  *os << c.frames << " frames, blocks of " << c.block << (c.oversampling ? ", oversampled" : "");
}

class Compensation : public HostTest, public ::testing::WithParamInterface<CompensationCase> {};

TEST_P(Compensation, KeepsTheOutputAsLongAsTheInput) {
  const CompensationCase c = GetParam();
  // Oversampling gives 64 frames of latency; otherwise there are none, and the output must equal
  // the plain render of the input.
  const int64_t latency = c.oversampling ? 64 : 0;
  const Audio input = NoiseAudio(2, 48000, c.frames);
  // The input followed by latency frames of silence. Its plain render, read from frame latency on,
  // is what the compensated render must hold.
  Audio padded = input;
  // Stereo, so (300 + 64) frames gives 728 samples.
  padded.samples.resize(size_t((c.frames + latency) * 2), 0.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), input, kDoubleWAV));
  ASSERT_TRUE(WriteAudio(Path("padded.wav"), padded, kDoubleWAV));
  const std::vector<std::string> common = {
      "--precision",           "64", "-b",
      std::to_string(c.block), "-p", std::string("Oversampling=") + (c.oversampling ? "1" : "0")};
  std::vector<std::string> compensated = {"render", Path("in.wav"), "-o", Path("compensated.wav"), "-c"};
  std::vector<std::string> plain = {"render", Path("padded.wav"), "-o", Path("plain.wav")};
  compensated.insert(compensated.end(), common.begin(), common.end());
  plain.insert(plain.end(), common.begin(), common.end());
  const HostRun first = Host(compensated);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(LinesStartingWith(first.out, "latency compensation:"),
            std::vector<std::string>{"latency compensation: output advanced by " + std::to_string(latency) +
                                     " samples"});
  const HostRun second = Host(plain);
  ASSERT_EQ(second.exitCode, 0) << second.err;

  const Audio a = ReadAudio(Path("compensated.wav"));
  const Audio b = ReadAudio(Path("plain.wav"));
  ASSERT_EQ(a.Frames(), c.frames);
  // Compared to within 1e-12 rather than bit for bit.
  for (int64_t i = 0; i < c.frames; ++i) {
    for (int channel = 0; channel < 2; ++channel)
      ASSERT_NEAR(a.At(i, channel), b.At(i + latency, channel), 1e-12) << "frame " << i;
  }
}

// 1 and 63 frames are shorter than the 64 of latency, and 64 is equal to it. 48000 frames fit in
// one block of 65536. Blocks of 1 and 7 cut the input into many odd pieces.
INSTANTIATE_TEST_SUITE_P(Cases, Compensation,
                         ::testing::Values(CompensationCase{300, 512, true}, CompensationCase{1, 512, true},
                                           CompensationCase{63, 1, true}, CompensationCase{64, 64, true},
                                           CompensationCase{65, 64, true}, CompensationCase{5000, 100, true},
                                           CompensationCase{48000, 65536, true},
                                           CompensationCase{300, 512, false},
                                           CompensationCase{1000, 7, false}));

// The STREAMINFO total-samples field of a FLAC file that libsndfile wrote (36 bits at byte 21).
void SetFlacTotalSamples(const fs::path& path, uint32_t total) {
  // Reads the whole file as bytes; the magic check stops on anything but a FLAC stream.
  std::string bytes = ReadText(path);
  ASSERT_EQ(bytes.substr(0, 4), "fLaC");
  // The low four bits of byte 21 are the top of the 36-bit count. Clearing them leaves a count
  // that fits in 32 bits, and keeps the upper four bits.
  bytes[21] = char(uint8_t(bytes[21]) & 0xf0);
  // Bytes 22 to 25 hold the count big-endian. 48000 is 0x0000BB80, written as 00 00 BB 80.
  for (int i = 0; i < 4; ++i)
    bytes[size_t(22 + i)] = char(total >> (24 - 8 * i));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct ClaimCase {
  const char* name;
  // 0 writes a count of zero, the "unknown" case the host's note names.
  uint32_t claimed; // 0: unknown
  const char* note;
  bool aiff = true; // false: a claim past what AIFF holds, which refuses .aiff before the render
};
void PrintTo(const ClaimCase& c, std::ostream* os) {
  *os << c.name;
}

class HeaderClaims : public HostTest, public ::testing::WithParamInterface<ClaimCase> {};

// Whatever the header claims, the host reads the 1000 frames that are there, says so in one note,
// and renders them as the unaltered file renders.
TEST_P(HeaderClaims, TheRenderReadsUntilTheDataEnds) {
  const ClaimCase c = GetParam();
  const Audio input = NoiseAudio(1, 48000, 1000);
  // The same audio written twice; only in.flac gets its header changed, and true.flac gives the
  // reference render.
  ASSERT_TRUE(WriteAudio(Path("in.flac"), input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
  ASSERT_TRUE(WriteAudio(Path("true.flac"), input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
  SetFlacTotalSamples(Path("in.flac"), c.claimed);
  const HostRun truth = Host({"render", Path("true.flac"), "-o", Path("true.wav")});
  ASSERT_EQ(truth.exitCode, 0) << truth.err;
  const Audio expected = ReadAudio(Path("true.wav"));
  ASSERT_EQ(expected.Frames(), 1000);
  for (const std::string output : {"out.wav", "out.aiff"}) {
    if (output == "out.aiff" && !c.aiff)
      continue;
    const HostRun run = Host({"render", Path("in.flac"), "-o", Path(output)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "note:"), std::vector<std::string>{std::string("note: ") + c.note});
    // The report gives the 1000 frames actually read, not the count the header claimed.
    EXPECT_NE(run.out.find("1 channel(s), 48000 Hz, 1000 frames\n"), std::string::npos) << run.out;
    const Audio audio = ReadAudio(Path(output));
    EXPECT_EQ(audio.samples, expected.samples) << output;
    // Even when the header claimed 2e9 frames, the WAV output is written as plain WAV or
    // WAVE_EXTENSIBLE, from the frames actually read.
    if (output == "out.wav") {
      const int container = audio.format & SF_FORMAT_TYPEMASK;
      EXPECT_TRUE(container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX)
          << "a small output is a plain WAV";
    }
  }
}

// Counts of zero, of 48000, and of two billion. Two billion is past what an AIFF output holds, so
// that case renders to WAV only.
INSTANTIATE_TEST_SUITE_P(
    Claims, HeaderClaims,
    ::testing::Values(
        ClaimCase{"Unknown", 0, "the header of the input gives no frame count; 1000 frames were read"},
        ClaimCase{"Overstated", 48000, "the header of the input claimed 48000 frames; 1000 frames were read"},
        ClaimCase{"OverstatedPastFourGiB", 2'000'000'000,
                  "the header of the input claimed 2000000000 frames; 1000 frames were read", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PipedCase {
  const char* input;
  int format;
  // Text the "input:" line must show, in parentheses, for the piped stream.
  const char* formatText; // as the report gives it
};
void PrintTo(const PipedCase& c, std::ostream* os) {
  *os << c.input;
}

class PipedInput : public HostTest, public ::testing::WithParamInterface<PipedCase> {};

// Through a pipe, which gives its bytes once and no length, an input is read to its end with no frame
// count made up for it, and rendered as the same file is, into a container of either kind.
TEST_P(PipedInput, IsReadToItsEndAsTheFileIs) {
  const PipedCase c = GetParam();
  ASSERT_TRUE(WriteAudio(Path(c.input), NoiseAudio(2, 48000, 96000), c.format));
  for (const std::string output : {"out.aiff", "out.wav"}) {
    const HostRun direct = Host({"render", Path(c.input), "-o", Path("direct-" + output)});
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    // sh -c sets $0 to the first argument after the script and $@ to the rest. The shell pipes the
    // file into whatever command and arguments it is handed.
    ProcessSetup piped;
    piped.runner = {"/bin/sh", "-c", "cat '" + Path(c.input) + "' | \"$0\" \"$@\""};
    const HostRun run =
        Process(dir, {"render", "--module", kModule, "/dev/stdin", "-o", Path(output)}, piped).Wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "input:"),
              std::vector<std::string>{std::string("input: /dev/stdin (") + c.formatText +
                                       "), 2 channel(s), 48000 Hz, 96000 frames"});
    // A pipe has no header count to disagree with, so no note appears.
    EXPECT_EQ(LinesStartingWith(run.out, "note:"), std::vector<std::string>{}) << output;
    const Audio expected = ReadAudio(Path("direct-" + output));
    const Audio audio = ReadAudio(Path(output));
    EXPECT_EQ(audio.format, expected.format) << output;
    // EXPECT_TRUE over == keeps gtest from printing 192000 samples when they differ.
    EXPECT_TRUE(audio.samples == expected.samples) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, PipedInput,
    ::testing::Values(PipedCase{"in.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "W64, 32-bit float"},
                      PipedCase{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit integer"},
                      PipedCase{"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "RF64, 32-bit float"},
                      PipedCase{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "AIFF, 24-bit integer"},
                      PipedCase{"in.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, "CAF, 64-bit float"},
                      PipedCase{"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC, 16-bit integer"}));

TEST_F(HostTest, NonFiniteLevelsAreSaidPlainly) {
  Audio input = NoiseAudio(1, 48000, 1000);
  // An infinity at frame 100. The NaN copy also has a NaN at frame 200, so it holds two non-finite
  // samples, the first still at 100.
  input.samples[100] = INFINITY;
  Audio nan = input;
  nan.samples[200] = NAN;
  ASSERT_TRUE(WriteAudio(Path("inf.wav"), input, kFloatWAV));
  ASSERT_TRUE(WriteAudio(Path("nan.wav"), nan, kFloatWAV));
  // With processing off the output holds the input's samples as they are.
  const HostRun inf = Host({"render", Path("inf.wav"), "-o", Path("a.wav"), "-p", "Bypass=0"});
  ASSERT_EQ(inf.exitCode, 0) << inf.err;
  EXPECT_EQ(LinesStartingWith(inf.out, "levels:"),
            std::vector<std::string>{"levels: input peak inf, RMS inf; output peak inf, RMS inf"});
  EXPECT_EQ(
      LinesStartingWith(inf.out, "warning:"),
      std::vector<std::string>{"warning: the output holds 1 non-finite sample(s), the first at frame 100"});

  const HostRun both = Host({"render", Path("nan.wav"), "-o", Path("b.wav"), "-p", "Bypass=0"});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_EQ(LinesStartingWith(both.out, "levels:"),
            std::vector<std::string>{"levels: input peak nan, RMS nan; output peak nan, RMS nan"});
  EXPECT_EQ(
      LinesStartingWith(both.out, "warning:"),
      std::vector<std::string>{"warning: the output holds 2 non-finite sample(s), the first at frame 100"});

  // Processing spreads a non-finite sample through the filters' memories.
  const HostRun processed = Host({"render", Path("nan.wav"), "-o", Path("c.wav")});
  ASSERT_EQ(processed.exitCode, 0) << processed.err;
  // Processing spreads the NaN into later samples, so only the frame of the first one is fixed.
  ASSERT_EQ(LinesStartingWith(processed.out, "warning:").size(), 1u);
  EXPECT_NE(LinesStartingWith(processed.out, "warning:")[0].find("the first at frame 100"),
            std::string::npos);
}

// The 24-bit output holds nothing past full scale: what the float output holds beyond it is
// counted as clipped, and an infinity, which the integer output holds at full scale, is said so.
TEST_F(HostTest, AnIntegerOutputCountsTheSamplesClipped) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), NoiseAudio(2, 48000, 20000), kFloatWAV));
  // Output=15 on noise pushes many samples past full scale. The WAV keeps them as float, and the
  // FLAC output is 24-bit integer.
  const HostRun wav = Host({"render", Path("in.wav"), "-o", Path("loud.wav"), "-p", "Output=15"});
  const HostRun flac = Host({"render", Path("in.wav"), "-o", Path("loud.flac"), "-p", "Output=15"});
  ASSERT_EQ(wav.exitCode, 0) << wav.err;
  ASSERT_EQ(flac.exitCode, 0) << flac.err;
  EXPECT_TRUE(LinesStartingWith(wav.out, "warning:").empty()) << "a float output holds every value";
  const Audio loud = ReadAudio(Path("loud.wav"));
  int64_t clipped = 0;
  int64_t first = -1;
  for (size_t i = 0; i < loud.samples.size(); ++i) {
    const double sample = loud.samples[i];
    // 8388607 / 8388608 is the largest positive 24-bit sample over 2^23, while −1.0 is the
    // smallest. Anything outside that range is clipped.
    if (sample > 8388607.0 / 8388608.0 || sample < -1.0) {
      // The sample index divided by the channel count gives the frame, so sample 7 of a stereo
      // file is frame 3.
      if (clipped++ == 0)
        first = int64_t(i) / loud.channels;
    }
  }
  // The count must be large, so the report's exact number and first frame are a real comparison.
  ASSERT_GT(clipped, 1000);
  EXPECT_EQ(LinesStartingWith(flac.out, "warning:"),
            std::vector<std::string>{"warning: " + std::to_string(clipped) +
                                     " sample(s) clipped at full scale in the 24-bit integer output, the "
                                     "first at frame " +
                                     std::to_string(first)});

  Audio input = NoiseAudio(1, 48000, 1000);
  // With processing off, the −inf reaches the FLAC, is counted both as clipped and as non-finite,
  // and reads back as −1.0.
  input.samples[100] = -INFINITY;
  ASSERT_TRUE(WriteAudio(Path("inf.wav"), input, kFloatWAV));
  const HostRun inf = Host({"render", Path("inf.wav"), "-o", Path("inf.flac"), "-p", "Bypass=0"});
  ASSERT_EQ(inf.exitCode, 0) << inf.err;
  EXPECT_EQ(
      LinesStartingWith(inf.out, "warning:"),
      (std::vector<std::string>{
          "warning: 1 sample(s) clipped at full scale in the 24-bit integer output, the first at frame 100",
          "warning: the output holds 1 non-finite sample(s), the first at frame 100; the 24-bit integer "
          "output holds them clipped to full scale"}));
  EXPECT_EQ(ReadAudio(Path("inf.flac")).At(100, 0), -1.0);
}

TEST_F(HostTest, AStateFileOfAnotherSizeIsTakenWithAWarning) {
  const HostRun saved = Host({"render", "-o", Path("a.wav"), "--signal-seconds", "0.1", "-p", "Low Boost=7.5",
                              "--state-out", Path("good.state")});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_TRUE(LinesStartingWith(saved.out, "warning:").empty());
  const std::string good = ReadText(Path("good.state"));
  // Four extra bytes in front of a good state give 120 bytes, which the host reports and still
  // hands over.
  std::ofstream(Path("headed.state"), std::ios::binary) << std::string("VELM") << good;
  std::string random(4096, '\0');
  // Each noise value is cast to int and then to char, filling 4096 bytes that match no saved
  // state.
  const std::vector<double> noise = Noise(4096, 5, 127.0);
  for (size_t i = 0; i < random.size(); ++i)
    random[i] = char(int(noise[i]));
  std::ofstream(Path("random.state"), std::ios::binary) << random;

  for (const auto& [name, size] :
       {std::pair<std::string, size_t>{"headed.state", 120}, {"random.state", 4096}}) {
    const HostRun run =
        Host({"render", "-o", Path("b.wav"), "--signal-seconds", "0.1", "--state-in", Path(name)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "warning:"),
              std::vector<std::string>{"warning: the state file " + Path(name) + " holds " +
                                       std::to_string(size) + " bytes where the instance saves " +
                                       std::to_string(good.size()) +
                                       "; it was handed to the instance as it is"});
  }
  // Reading a state file and saving over it stays allowed.
  const HostRun same = Host({"render", "-o", Path("c.wav"), "--signal-seconds", "0.1", "--state-in",
                             Path("good.state"), "--state-out", Path("good.state")});
  ASSERT_EQ(same.exitCode, 0) << same.err;
  // Reading good.state and saving over it in the same run leaves its bytes unchanged.
  EXPECT_EQ(ReadText(Path("good.state")), good);
}

// A passed test leaves nothing in the temporary folder: ctest runs every test in a process of its own,
// so a folder left behind by each process would pile up run after run.
class ScratchFolder : public HostTest {
public:
  // gtest's Test::TestBody is pure virtual, so this empty body lets the fixture be built directly,
  // outside a TEST_F.
  void TestBody() override {}
  using HostTest::SetUp;
  using HostTest::TearDown;
  // Exposes the protected scratch folder so the test can check it after TearDown.
  fs::path Folder() const { return dir; }
};

// A plain TEST that drives the fixture's SetUp and TearDown by hand, so the folder can be checked
// after TearDown.
TEST(HostScratch, APassedTestLeavesNoFolderBehind) {
  ScratchFolder scratch;
  scratch.SetUp();
  const fs::path folder = scratch.Folder();
  // The test's folder sits in one per process, and both must be gone after TearDown.
  const fs::path processFolder = folder.parent_path();
  ASSERT_TRUE(fs::is_directory(folder));
  scratch.TearDown();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(processFolder)) << processFolder;
}

} // namespace
