// velmo-host's failures: a clear message, a non-zero exit, and nothing half-written left behind; and
// inputs it renders only in part, or not at all, for what their headers give.
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <memory>
#include <thread>

#include "E2ESupport.h"

namespace {

using namespace e2e;

// One refused render. It holds the arguments after render, the expected exit code, and text the
// error message must contain; {dir} in any of these becomes the scratch folder path.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args; // after "render"; {dir} is the scratch folder
  int exitCode;
  std::string message;   // a part of the error message
  bool ownModule = true; // false: the case names its own module
};
// Lets test output name a parameterised case by its name instead of printing the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class RenderError : public HostTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
  // Every case runs against the same files. They are valid stereo and three-channel inputs, files
  // that are neither audio nor a module, automation files with an out-of-range value and an
  // unknown parameter, and an out.wav whose text must survive. There are also a link to an input,
  // two links pointing at each other, a folder with an audio extension, a WAV with a header and no
  // frames, and a mono WAV whose third sample is NaN.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(WriteAudio(Path("stereo.wav"), NoiseAudio(2, 44100, 2000), SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_TRUE(WriteAudio(Path("three.wav"), NoiseAudio(3, 44100, 2000), SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    std::ofstream(Path("garbage.wav")) << "this is no audio file";
    std::ofstream(Path("garbage.aaxplugin")) << "this is no module";
    std::ofstream(Path("bad-automation.txt")) << "0 Output 1\n100 Output 99\n";
    std::ofstream(Path("unknown-automation.txt")) << "0 Output 1\n\n100 Loudness 3\n";
    std::ofstream(Path("out.wav")) << "the previous render";
    fs::create_symlink("stereo.wav", dir / "link.wav");
    fs::create_symlink("loop-b.wav", dir / "loop-a.wav");
    fs::create_symlink("loop-a.wav", dir / "loop-b.wav");
    fs::create_directory(dir / "folder.wav");
    ASSERT_TRUE(WriteAudio(Path("empty.wav"), Audio{2, 44100, 0, {}}, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(WriteAudio(Path("nan.wav"), Audio{1, 44100, 0, {0.5, 0.25, NAN, 0.5}},
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    // A FLAC file's metadata blocks without the audio frames that follow them.
    ASSERT_TRUE(
        WriteAudio(Path("empty.flac"), NoiseAudio(1, 48000, 48000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    std::string flac = ReadText(Path("empty.flac"));
    // FLAC metadata blocks follow the four-byte marker. Each block header has one byte whose top
    // bit flags the last block, then a 24-bit big-endian length, so end advances by 4 plus that
    // length. Once the last block is passed, end is the offset of the first audio frame.
    size_t end = 4;
    for (bool last = false; !last && end + 4 <= flac.size();) {
      last = (uint8_t(flac[end]) & 0x80) != 0;
      end += 4 + (size_t(uint8_t(flac[end + 1])) << 16 | size_t(uint8_t(flac[end + 2])) << 8 |
                  uint8_t(flac[end + 3]));
    }
    // Audio frames must follow the metadata, or the truncation below would leave the file whole.
    ASSERT_LT(end, flac.size());
    std::ofstream(Path("empty.flac"), std::ios::binary | std::ios::trunc) << flac.substr(0, end);
    // And one cut off in the middle of its audio frames.
    ASSERT_TRUE(WriteAudio(Path("cut.flac"), NoiseAudio(1, 48000, 48000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const std::string whole = ReadText(Path("cut.flac"));
    // Half of the file cuts through the audio frames; the FlacCutOff case expects the decoder to
    // lose sync at frame 20480.
    std::ofstream(Path("cut.flac"), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  }
  // Replaces every {dir}, searching again from the start after each replacement.
  std::string InDir(std::string text) const {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
      text.replace(at, 5, dir.string());
    return text;
  }
};

// Snapshots the name and bytes of every entry in the scratch folder, then runs the case. It
// requires the exit code, the message fragment, an empty standard output and an unchanged folder.
// No output, temporary or state file may remain, and out.wav must keep its previous text.
TEST_P(RenderError, SaysWhatWentWrongAndWritesNothing) {
  const ErrorCase c = GetParam();
  const auto before = Contents();
  std::vector<std::string> args = {"render"};
  for (const std::string& arg : c.args)
    args.push_back(arg == "{failing}" ? kFailingModule : InDir(arg));
  // A case that names its own module goes through Process, because Host would put the built module
  // in front of it.
  const HostRun run = c.ownModule ? Host(args) : Process(dir, args).Wait();
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find(InDir(c.message)), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(Contents(), before);
}

// The cases expect exit 2 for malformed options and for outputs that clash with an input, the
// automation file, each other, a folder or a format's limits, and exit 1 for the rest. Several
// cases give no input file, so their failure comes from options alone. Parameters may be named by
// display name or by ID, as 6=9 names High Boost; the lambda at the end turns each case name into
// its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderError,
    ::testing::Values(
        ErrorCase{"MissingInput", {"{dir}/none.wav", "-o", "{dir}/out.wav"}, 1, "input file '"},
        ErrorCase{"UnreadableInput", {"{dir}/garbage.wav", "-o", "{dir}/out.wav"}, 1, "cannot read"},
        // A device that never ends is refused by its first bytes, not read to its end.
        ErrorCase{
            "EndlessDevice",
            {"/dev/zero", "-o", "{dir}/out.wav"},
            1,
            "cannot read '/dev/zero' as an audio file: its first bytes are not those of a WAV, RF64, W64, "
            "AIFF, CAF or FLAC file"},
        ErrorCase{"ThreeChannels",
                  {"{dir}/three.wav", "-o", "{dir}/out.wav"},
                  1,
                  "unsupported channel count 3: the effect takes 1-1, 2-2"},
        ErrorCase{"UnknownParameter",
                  {"{dir}/stereo.wav", "-o", "{dir}/out.wav", "-p", "Loudness=3"},
                  1,
                  "unknown parameter 'Loudness'; the instance has \"Master Bypass\""},
        ErrorCase{"ValueOutOfRange",
                  {"{dir}/stereo.wav", "-o", "{dir}/out.wav", "-p", "Output=20"},
                  1,
                  "value 20 is out of range for \"Output\" (5): -15.00dB to 15.00dB"},
        ErrorCase{"StepOutOfRange",
                  {"-o", "{dir}/out.wav", "-p", "6=9"},
                  1,
                  "out of range for \"High Boost\" (6): 0 to 8"},
        ErrorCase{"NotANumber", {"-o", "{dir}/out.wav", "-p", "Low Boost=loud"}, 1, "'loud' is not a number"},
        ErrorCase{"AutomationOutOfRange",
                  {"-o", "{dir}/out.wav", "-a", "{dir}/bad-automation.txt"},
                  1,
                  "bad-automation.txt line 2: value 99 is out of range for \"Output\""},
        ErrorCase{"AutomationUnknownParameter",
                  {"-o", "{dir}/out.wav", "-a", "{dir}/unknown-automation.txt"},
                  1,
                  "unknown-automation.txt line 3: unknown parameter 'Loudness'"},
        ErrorCase{
            "MissingStateFile", {"-o", "{dir}/out.wav", "--state-in", "{dir}/none.state"}, 1, "state file:"},
        ErrorCase{"MissingModuleFile", {"--module", "{dir}/none.aaxplugin"}, 1, "does not exist", false},
        ErrorCase{
            "ModuleFailsToLoad", {"--module", "{dir}/garbage.aaxplugin"}, 1, "cannot load module", false},
        ErrorCase{"ModuleFailsToRegister",
                  {"--module", "{failing}", "-o", "{dir}/out.wav"},
                  1,
                  "failed to register: result -20008 (AAX_ERROR_INVALID_ARGUMENT)\n"
                  "  module trace: AAXRegisterPlugin exception caught: AAX_ERROR_INVALID_ARGUMENT (-20008)",
                  false},
        ErrorCase{"OutputFolderMissing", {"-o", "{dir}/no/such/folder/out.wav"}, 1, "cannot write"},
        ErrorCase{"OutputOverwritesInput",
                  {"{dir}/stereo.wav", "-o", "{dir}/stereo.wav"},
                  2,
                  "would overwrite the input"},
        ErrorCase{"StateOutOverwritesInput",
                  {"{dir}/stereo.wav", "-o", "{dir}/new.wav", "--state-out", "{dir}/stereo.wav"},
                  2,
                  "--state-out '{dir}/stereo.wav' would overwrite the input '{dir}/stereo.wav'"},
        ErrorCase{"StateOutIsTheOutput",
                  {"-o", "{dir}/out.wav", "--state-out", "{dir}/./out.wav"},
                  2,
                  "--state-out '{dir}/./out.wav' and -o '{dir}/out.wav' are the same file"},
        ErrorCase{"StateOutIsTheNewOutputSpelledOtherwise",
                  {"-o", "new.wav", "--state-out", "{dir}/new.wav"},
                  2,
                  "--state-out '{dir}/new.wav' and -o 'new.wav' are the same file"},
        ErrorCase{"OutputLinksToInput",
                  {"{dir}/stereo.wav", "-o", "{dir}/link.wav"},
                  2,
                  "-o '{dir}/link.wav' would overwrite the input '{dir}/stereo.wav'"},
        ErrorCase{"StateOutLinksToInput",
                  {"{dir}/stereo.wav", "-o", "{dir}/new.wav", "--state-out", "{dir}/link.wav"},
                  2,
                  "--state-out '{dir}/link.wav' would overwrite the input '{dir}/stereo.wav'"},
        ErrorCase{"StateOutOverwritesAutomation",
                  {"-o", "{dir}/new.wav", "-a", "{dir}/bad-automation.txt", "--state-out",
                   "{dir}/bad-automation.txt"},
                  2,
                  "--state-out '{dir}/bad-automation.txt' would overwrite the automation file"},
        ErrorCase{"OutputIsALinkLoop",
                  {"-o", "{dir}/loop-a.wav"},
                  1,
                  "cannot write '{dir}/loop-a.wav': Too many levels of symbolic links"},
        ErrorCase{"OutputIsAFolder", {"-o", "{dir}/folder.wav"}, 2, "'{dir}/folder.wav' is a folder"},
        ErrorCase{"AiffPastFourGiB",
                  {"--signal-rate", "384000", "--signal-seconds", "750", "--precision", "64", "-o",
                   "{dir}/big.aiff"},
                  2,
                  "AIFF holds at most 4 GiB; write .wav (RF64 past 4 GiB), .rf64, .w64 or .caf"},
        ErrorCase{"HeaderWithoutAudio", {"{dir}/empty.wav", "-o", "{dir}/new.wav"}, 1, "no audio frames"},
        ErrorCase{
            "FlacHeaderWithoutAudio", {"{dir}/empty.flac", "-o", "{dir}/new.wav"}, 1, "no audio frames"},
        ErrorCase{"FlacCutOff",
                  {"{dir}/cut.flac", "-o", "{dir}/new.wav"},
                  1,
                  "reading the input failed at frame 20480: flac decoder lost sync"},
        ErrorCase{"NotANumberToFlac",
                  {"{dir}/nan.wav", "-o", "{dir}/new.flac", "-p", "Bypass=0"},
                  1,
                  "the output's sample at frame 2 is not a number, which FLAC cannot hold"},
        ErrorCase{"UnknownExtension", {"-o", "{dir}/out.mp3"}, 2, "needs the extension"},
        ErrorCase{
            "SixtyFourBitFlac", {"-o", "{dir}/out.flac", "--precision", "64"}, 2, "FLAC holds no 64-bit"},
        ErrorCase{"BlockSize", {"-b", "0"}, 2, "--block-size takes a whole number from 1 to 65536"},
        ErrorCase{"UnknownOption", {"--loud"}, 2, "unknown option '--loud'"},
        // An empty name, as an unset variable in a script gives, names no file.
        ErrorCase{"EmptyOutputName", {"-o", ""}, 2, "--output takes a file name"},
        ErrorCase{"EmptyStateOutName", {"--state-out="}, 2, "--state-out takes a file name"},
        ErrorCase{"EmptyStateInName", {"--state-in", ""}, 2, "--state-in takes a file name"},
        ErrorCase{"EmptyAutomationName", {"-a", ""}, 2, "--automation takes a file name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, DescribeReportsAModuleThatFailsToRegister) {
  // describe must report a registration failure with its numeric result and exit 1, as render does
  // in the ModuleFailsToRegister case.
  const HostRun run = Process(dir, {"describe", "--module", kFailingModule}).Wait();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("failed to register: result -20008"), std::string::npos) << run.err;
}

TEST_F(HostTest, AStateOutOverTheModuleIsRefused) {
  // A copy, so that a failure here harms no other test.
  fs::copy_file(kModule, dir / "velmo.aaxplugin");
  const auto size = fs::file_size(dir / "velmo.aaxplugin");
  // The state file is named plainly while the module is named with ./, so both spellings must
  // resolve to one file. The refusal comes before any rendering: only the copied module remains,
  // at its original size.
  const HostRun run = Process(dir, {"render", "--module", "./velmo.aaxplugin", "--signal-seconds", "0.01",
                                    "-o", Path("new.wav"), "--state-out", "velmo.aaxplugin"})
                          .Wait();
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--state-out 'velmo.aaxplugin' would overwrite the module './velmo.aaxplugin'"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Files(), std::vector<std::string>{"velmo.aaxplugin"});
  EXPECT_EQ(fs::file_size(dir / "velmo.aaxplugin"), size);
}

// A module named without a folder is the file of that name in the current folder, whatever the
// library search path holds; every subcommand loads it the same way.
TEST_F(HostTest, AModuleNamedWithoutAFolderIsTheFileInTheCurrentFolder) {
  // The current folder holds the good module as Velmo.aaxplugin. lib holds the failing module
  // under that same name, and a good module under a name found only there; the shell exports lib
  // as the library search path before running the host.
  fs::copy_file(kModule, dir / "Velmo.aaxplugin");
  fs::create_directory(dir / "lib");
  fs::copy_file(kFailingModule, dir / "lib" / "Velmo.aaxplugin");
  fs::copy_file(kModule, dir / "lib" / "Elsewhere.aaxplugin");
  const ProcessSetup searchPath{"export LD_LIBRARY_PATH=\"$PWD/lib\"", false};
  const std::vector<std::vector<std::string>> commands = {
      {"describe"},
      {"render", "--signal-seconds", "0.01", "-o", "out.wav"},
      {"editor", "--screenshot", "shot.png"}};
  for (const std::vector<std::string>& command : commands) {
    for (const char* option : {"-m", "--module"}) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {option, "Velmo.aaxplugin"});
      const HostRun run = Process(dir, args, searchPath).Wait();
      // Each subcommand must load the current folder's copy and succeed, with -m and with
      // --module; loading the lib copy would fail registration.
      EXPECT_EQ(run.exitCode, 0) << command[0] << " " << option << ": " << run.err;
    }
    std::vector<std::string> args = command;
    args.insert(args.end(), {"-m", "Elsewhere.aaxplugin"});
    const HostRun run = Process(dir, args, searchPath).Wait();
    // A name present only in the search path is not looked up there; the host reports that the
    // file does not exist.
    EXPECT_EQ(run.exitCode, 1) << command[0];
    EXPECT_NE(run.err.find("module file 'Elsewhere.aaxplugin' does not exist"), std::string::npos) << run.err;
  }
}

struct BadModuleCase {
  const char* name;
  const char* file;   // in the scratch folder, or an absolute path
  const char* reason; // after "cannot load module 'FILE': "
};
void PrintTo(const BadModuleCase& c, std::ostream* os) {
  *os << c.name;
}

class BadModule : public HostTest, public ::testing::WithParamInterface<BadModuleCase> {
protected:
  void SetUp() override {
    // Four bad files sit beside the built module: its first 100000 bytes, an empty file, a named
    // pipe and a folder. /dev/null is given as an absolute path.
    HostTest::SetUp();
    // As "head -c 100000 Velmo.aaxplugin" cuts it: its header whole, its segments not.
    std::ofstream(Path("cut.aaxplugin"), std::ios::binary) << ReadText(kModule).substr(0, 100000);
    std::ofstream(Path("empty.aaxplugin")) << "";
    ASSERT_EQ(mkfifo(Path("fifo.aaxplugin").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.aaxplugin");
  }
};

// Every command refuses the module before the loader sees it, at once and with the reason, and makes
// no file: the loader would end the process with a bus error on a cut file, and wait for ever on a pipe
// that nobody writes.
TEST_P(BadModule, IsRefusedByEveryCommandWithoutWaitingAndLeavesNoFile) {
  const BadModuleCase c = GetParam();
  // Paths starting with / are used as given; the others are placed in the scratch folder.
  const std::string file = c.file[0] == '/' ? c.file : Path(c.file);
  const auto before = Files();
  const std::vector<std::vector<std::string>> commands = {
      {"describe"},
      {"describe", "--json"},
      {"render", "-o", "k.wav", "--state-out", "k.bin"},
      {"editor", "--screenshot", "shot.png"},
      {"editor", "--state", "s.bin", "--display", ":none"}};
  ProcessSetup limited;
  // A hang ends in SIGKILL, 137, instead of holding the test.
  limited.runner = {"/usr/bin/timeout", "-s", "KILL", "30"};
  for (std::vector<std::string> args : commands) {
    const std::string command = args.front();
    args.insert(args.end(), {"-m", file});
    const HostRun run = Process(dir, args, limited).Wait();
    // Each message begins with the subcommand, then the module path and the case's reason. The cut
    // file's reason is only the start of its text, so standard error is compared by prefix. The
    // single newline shows the message is the only line.
    const std::string message = "velmo-host " + command + ": cannot load module '" + file + "': " + c.reason;
    EXPECT_EQ(run.exitCode, 1) << command;
    EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // None of the files the commands would make may appear: k.wav, k.bin, shot.png or s.bin.
    EXPECT_EQ(Files(), before) << command;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BadModule,
    ::testing::Values(BadModuleCase{"Cut", "cut.aaxplugin",
                                    "the file is cut short: it holds 100000 bytes, and its headers and "},
                      BadModuleCase{"Empty", "empty.aaxplugin", "the file is empty"},
                      BadModuleCase{"Pipe", "fifo.aaxplugin", "it is a pipe, not a module file"},
                      BadModuleCase{"Folder", "folder.aaxplugin", "it is a folder, not a module file"},
                      BadModuleCase{"Device", "/dev/null", "it is a device, not a module file"}),
    [](const auto& info) { return std::string(info.param.name); });

// An input whose header gives the sample rate rate: written by libsndfile at 48 kHz, then given the
// rate in the container's own encoding (WAV 32-bit unsigned, AIFF 80-bit extended, CAF 64-bit float).
void WriteInputWithRate(const fs::path& path, double rate) {
  const std::string extension = path.extension().string();
  // Any extension other than .wav or .caf is written as AIFF.
  const int format = extension == ".wav"   ? SF_FORMAT_WAV
                     : extension == ".caf" ? SF_FORMAT_CAF
                                           : SF_FORMAT_AIFF;
  // 64 mono 16-bit frames at 48000 Hz. Only the rate field is then changed in place.
  ASSERT_TRUE(WriteAudio(path, NoiseAudio(1, 48000, 64), format | SF_FORMAT_PCM_16));
  std::string bytes = ReadText(path);
  // Writes the low count bytes of value, most significant first, starting at offset at.
  auto putBigEndian = [&](size_t at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
      bytes[at + size_t(i)] = char(value >> (8 * (count - 1 - i)));
  };
  if (format == SF_FORMAT_WAV) {
    // WAV keeps the rate as a little-endian 32-bit unsigned integer at offset 24, after 12 bytes
    // of RIFF header, 8 of chunk header and 2 each of format tag and channel count. The WAV cases
    // give only whole rates that fit in 32 bits.
    const auto value = uint32_t(rate);
    for (int i = 0; i < 4; ++i)
      bytes[24 + size_t(i)] = char(value >> (8 * i)); // the rate in the fmt chunk, which comes first
  } else if (format == SF_FORMAT_CAF) {
    // CAF's first chunk follows the 8-byte file header. Its type and 8-byte size take 12 bytes, so
    // the big-endian 64-bit float rate starts at offset 20.
    ASSERT_EQ(bytes.substr(8, 4), "desc");
    putBigEndian(20, std::bit_cast<uint64_t>(rate), 8);
  } else {
    // Within COMM, the ID, size, channel count, frame count and sample size take 16 bytes before
    // the rate.
    const size_t comm = bytes.find("COMM");
    ASSERT_NE(comm, std::string::npos);
    // Sign and 15-bit exponent, then a 64-bit mantissa whose top bit is the integer bit.
    uint16_t exponent = 0;
    // Both fields stay zero for a rate of 0, which is how the extended format writes zero.
    uint64_t mantissa = 0;
    if (std::isnan(rate) || std::isinf(rate)) {
      // Infinity has only the integer bit set in its mantissa; NaN also sets the bit below it.
      exponent = 0x7fff;
      mantissa = std::isnan(rate) ? 0xc000000000000000u : 0x8000000000000000u;
    } else if (rate != 0.0) {
      int e = 0;
      // frexp gives rate = m times 2^e with m in [0.5, 1), so the biased exponent is e-1+16383,
      // and m times 2^64 puts the integer bit at the top. For 48000: m = 0.732421875 and e = 16,
      // giving exponent 16398.
      const double m = std::frexp(rate, &e);
      exponent = uint16_t(e - 1 + 16383);
      mantissa = uint64_t(std::ldexp(m, 64));
    }
    putBigEndian(comm + 16, exponent, 2);
    putBigEndian(comm + 18, mantissa, 8);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct RateCase {
  const char* name;
  const char* file;
  double rate;
  const char* shown; // the rate as the message gives it, or null for a rate that renders
};
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.name;
}

class InputRate : public HostTest, public ::testing::WithParamInterface<RateCase> {};

// The equaliser behaves from 1 Hz to 10 MHz; a rate outside, or that the output could not carry, is
// refused whatever the container.
TEST_P(InputRate, IsRenderedOnlyWithinTheRangeTheEqualiserHandles) {
  // A rate in range must render and reach the output header unchanged. Any other rate must fail
  // with exit 1, print the rate as the case shows it, and leave only the input in the folder.
  const RateCase& c = GetParam();
  WriteInputWithRate(dir / c.file, c.rate);
  const HostRun run = Host({"render", Path(c.file), "-o", Path("out.wav")});
  if (!c.shown) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAudio(Path("out.wav")).sampleRate, int(c.rate));
    return;
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("'" + Path(c.file) + "' gives a sample rate of " + c.shown +
                         " Hz; velmo-host renders whole rates from 1 to 10000000 Hz"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Files(), std::vector<std::string>{c.file});
}

// The bounds 1 and 10000000 must render in AIFF, CAF and WAV. Zero, fractional, NaN, infinite and
// oversized rates are refused in each encoding that can hold them. 4000000000 fits the unsigned
// WAV field but not a signed 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Rates, InputRate,
    ::testing::Values(
        RateCase{"AiffZero", "in.aiff", 0.0, "0"}, RateCase{"AiffHalf", "in.aiff", 0.5, "0.5"},
        RateCase{"AiffNaN", "in.aiff", NAN, "nan"}, RateCase{"AiffInfinity", "in.aiff", INFINITY, "inf"},
        RateCase{"AiffHuge", "in.aiff", 1e30, "1e+30"},
        RateCase{"AiffPastTheTop", "in.aiff", 10000001.0, "10000001"},
        RateCase{"AiffFraction", "in.aiff", 44100.5, "44100.5"},
        RateCase{"AiffLowest", "in.aiff", 1.0, nullptr},
        RateCase{"AiffHighest", "in.aiff", 10000000.0, nullptr}, RateCase{"CafHalf", "in.caf", 0.5, "0.5"},
        RateCase{"CafNaN", "in.caf", NAN, "nan"}, RateCase{"CafHuge", "in.caf", 1e300, "1e+300"},
        RateCase{"CafFraction", "in.caf", 44100.25, "44100.25"},
        RateCase{"CafHighest", "in.caf", 10000000.0, nullptr}, RateCase{"WavZero", "in.wav", 0.0, "0"},
        RateCase{"WavPastTheTop", "in.wav", 20000000.0, "20000000"},
        RateCase{"WavPastWhatAnIntHolds", "in.wav", 4000000000.0, "4000000000"},
        RateCase{"WavLowest", "in.wav", 1.0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A file cut off in its audio data, whose header still claims the whole: the render takes what is
// there and says how much that was.
TEST_F(HostTest, AnInputShorterThanItsHeaderClaimsIsNoted) {
  for (const int container : {SF_FORMAT_WAV, SF_FORMAT_RF64, SF_FORMAT_AIFF}) {
    const std::string input = Path("in") + (container == SF_FORMAT_AIFF ? ".aiff" : ".wav");
    ASSERT_TRUE(WriteAudio(input, NoiseAudio(1, 48000, 48000), container | SF_FORMAT_PCM_16));
    const std::string whole = ReadText(input);
    // A second of 16-bit mono at 48000 Hz is 96000 data bytes. Cutting 94000 bytes from the end
    // leaves about 2000 of them, some 1000 frames, while the header still claims 48000. The bounds
    // on held below leave room for whatever else the container stores.
    std::ofstream(input, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 94000);
    // held comes from libsndfile reading the cut file, and the note must report exactly that
    // count.
    const int64_t held = ReadAudio(input).Frames();
    ASSERT_GT(held, 900);
    ASSERT_LT(held, 1100);
    const HostRun run = Host({"render", input, "-o", Path("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "note: the header"),
              std::vector<std::string>{"note: the header of the input claimed 48000 frames; " +
                                       std::to_string(held) + " frames were read"})
        << container << "\n"
        << run.out;
    fs::remove(input);
  }
  // A claim past what AIFF holds does not decide the output: the render holds only what is there.
  ASSERT_TRUE(WriteAudio(Path("in.wav"), NoiseAudio(1, 48000, 1000), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  std::string bytes = ReadText(Path("in.wav"));
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  // Read little-endian, the data size becomes 0xfffffff0 bytes; at two bytes per frame that is the
  // 2147483640 frames the note gives. The render to .aiff must still succeed with the 1000 frames
  // actually present, unlike the AiffPastFourGiB case.
  bytes.replace(data + 4, 4, "\xf0\xff\xff\xff");
  std::ofstream(Path("in.wav"), std::ios::binary | std::ios::trunc) << bytes;
  const HostRun run = Host({"render", Path("in.wav"), "-o", Path("out.aiff")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "note: the header"),
            std::vector<std::string>{
                "note: the header of the input claimed 2147483640 frames; 1000 frames were read"});
}

TEST_F(HostTest, TheRenderHelpGivesTheInputRates) {
  const HostRun run = Host({"render", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("a whole number of Hz from 1 to 10000000"), std::string::npos) << run.out;
}

// Starts a render that would run for an hour and waits until it writes its temporary output.
class StoppedRender : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    std::ofstream(Path("out.wav")) << "the previous render";
  }
  // Starts the render without waiting for it. The folder is polled every 10 ms for at most 1000
  // rounds, until a file starting with .out.wav.part- shows that output is being written.
  std::unique_ptr<Process> StartLongRender(const ProcessSetup& setup = {}) {
    // An hour of oversampled audio in small blocks.
    auto process = std::make_unique<Process>(
        dir,
        std::vector<std::string>{"render", "--module", kModule, "-o", Path("out.wav"), "--signal-seconds",
                                 "3600", "-b", "16", "-p", "Oversampling=1"},
        setup);
    bool writing = false;
    for (int i = 0; i < 1000 && !writing; ++i) {
      for (const std::string& name : Files())
        writing |= name.rfind(".out.wav.part-", 0) == 0;
      if (!writing)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If no temporary file appeared, the test fails here but the process is still returned, so the
    // caller can stop it and wait.
    EXPECT_TRUE(writing);
    return process;
  }
  // The old output is there as it was, and nothing else.
  void ExpectOldOutputOnly() {
    EXPECT_EQ(Files(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(ReadText(Path("out.wav")), "the previous render");
  }
};

struct SignalCase {
  int signal;
  const char* name;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class StoppedBySignal : public StoppedRender, public ::testing::WithParamInterface<SignalCase> {};

// The host must end with 128 plus the signal number; Wait maps death by the signal and an exit
// with that code alike. Standard error must hold one line naming the signal, and the temporary
// file must be gone.
TEST_P(StoppedBySignal, LeavesTheOldOutputAloneAndSaysWhy) {
  const SignalCase c = GetParam();
  auto process = StartLongRender();
  ASSERT_GT(process->Pid(), 0);
  kill(process->Pid(), c.signal);
  const HostRun run = process->Wait();
  EXPECT_EQ(run.exitCode, 128 + c.signal);
  EXPECT_EQ(run.err, std::string("velmo-host render: interrupted by ") + c.name + "\n");
  ExpectOldOutputOnly();
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}, SignalCase{SIGPIPE, "SIGPIPE"},
                                           SignalCase{SIGUSR1, "SIGUSR1"}, SignalCase{SIGUSR2, "SIGUSR2"},
                                           SignalCase{SIGALRM, "SIGALRM"}, SignalCase{SIGQUIT, "SIGQUIT"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoppedRender, ASignalIgnoredAtTheStartStaysIgnored) {
  // As nohup leaves SIGHUP: the render goes on through a hangup, and Ctrl-C still stops it.
  auto process = StartLongRender({"trap '' HUP", false});
  ASSERT_GT(process->Pid(), 0);
  kill(process->Pid(), SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(process->Pid(), SIGINT);
  const HostRun run = process->Wait();
  EXPECT_EQ(run.exitCode, 128 + SIGINT);
  EXPECT_EQ(run.err, "velmo-host render: interrupted by SIGINT\n");
  ExpectOldOutputOnly();
}

TEST_F(StoppedRender, AFileSizeLimitStopsTheRenderCleanly) {
  // 1 MiB: a moment of the render.
  const HostRun run =
      Process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "--signal-seconds", "3600"},
              {"ulimit -f 2048", false})
          .Wait();
  EXPECT_EQ(run.exitCode, 128 + SIGXFSZ);
  EXPECT_EQ(run.err, "velmo-host render: stopped by SIGXFSZ: the output passed the file size limit\n");
  ExpectOldOutputOnly();
}

TEST_F(HostTest, AFullDeviceBehindALinkFailsTheRenderAndKeepsTheLink) {
  // Writes through the link hit /dev/full and fail. The host must report this in one line and keep
  // out.wav as a link to /dev/full rather than replace it with a file.
  fs::create_symlink("/dev/full", dir / "out.wav");
  const HostRun run = Host({"render", "-o", Path("out.wav"), "--signal-seconds", "1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(Files(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(fs::read_symlink(dir / "out.wav"), "/dev/full");
}

TEST_F(HostTest, AScreenshotToAFullDeviceFailsTheRunAndKeepsTheLink) {
  // The same as for a render: the screenshot's failure is reported and the link is kept.
  fs::create_symlink("/dev/full", dir / "shot.png");
  const HostRun run = Host({"editor", "--screenshot", Path("shot.png")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(Files(), std::vector<std::string>{"shot.png"});
  EXPECT_EQ(fs::read_symlink(dir / "shot.png"), "/dev/full");
}

TEST_F(HostTest, TheEditorRefusesAnEmptyFileName) {
  // An empty --state or --module stops the editor with exit 2 before any screenshot is written.
  for (const std::string option : {"--state", "--module"}) {
    const HostRun run = Process(dir, {"editor", "--screenshot", Path("shot.png"), option, ""}).Wait();
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.err.find(option + " takes a file name"), std::string::npos) << run.err;
    EXPECT_TRUE(Files().empty()) << option;
  }
}

// The state is checked before the window opens, as render checks its outputs: on a display that does
// not exist, the state's fault is the one told.
TEST_F(HostTest, TheEditorChecksItsStateBeforeTheWindowOpens) {
  fs::copy_file(kModule, dir / "velmo.aaxplugin");
  std::ofstream(Path("file")) << "a file";
  const auto before = Contents();
  // Three cases: a missing folder, a regular file used as a folder, and the module itself as
  // state. Each must put its message first on standard error. Path faults exit 1, and the clash
  // with the module exits 2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing/s.bin", "cannot write 'missing/s.bin': there is no folder 'missing'"},
      {"file/s.bin", "cannot write 'file/s.bin': the folder 'file' is not writable (Not a directory)"},
      {"velmo.aaxplugin", "--state 'velmo.aaxplugin' would overwrite the module './velmo.aaxplugin'"}};
  for (const auto& [state, message] : cases) {
    const HostRun run =
        Process(dir, {"editor", "--module", "./velmo.aaxplugin", "--state", state, "--display", ":none"})
            .Wait();
    EXPECT_EQ(run.exitCode, state == "velmo.aaxplugin" ? 2 : 1) << state;
    EXPECT_EQ(run.err.rfind("velmo-host editor: " + message + "\n", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(Contents(), before) << state;
  }
}

TEST_F(HostTest, AScreenshotOverTheStateOrTheModuleIsRefused) {
  fs::copy_file(kModule, dir / "velmo.aaxplugin");
  std::ofstream(Path("editor.state")) << "a state";
  const auto size = fs::file_size(dir / "velmo.aaxplugin");
  for (const char* file : {"editor.state", "velmo.aaxplugin"}) {
    // A screenshot named like the state file or the module is refused with exit 2, and neither
    // file changes.
    const HostRun run = Process(dir, {"editor", "--module", "./velmo.aaxplugin", "--state",
                                      Path("editor.state"), "--screenshot", file})
                            .Wait();
    EXPECT_EQ(run.exitCode, 2) << file;
    EXPECT_NE(run.err.find(std::string("--screenshot '") + file + "' would overwrite the "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"editor.state", "velmo.aaxplugin"}));
    EXPECT_EQ(ReadText(Path("editor.state")), "a state");
    EXPECT_EQ(fs::file_size(dir / "velmo.aaxplugin"), size);
  }
}

TEST_F(HostTest, AReportThatCannotBeWrittenFailsTheRun) {
  // Standard output is a pipe whose read end is already closed, so writing the report fails. The
  // host must exit 1 with that message rather than die of SIGPIPE, and out.wav must still hold all
  // 4800 frames of the 0.1 s render.
  const HostRun run =
      Process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "--signal-seconds", "0.1"},
              {"", true})
          .Wait();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the report could not be written"), std::string::npos) << run.err;
  EXPECT_EQ(ReadAudio(Path("out.wav")).Frames(), 4800);
}

} // namespace
