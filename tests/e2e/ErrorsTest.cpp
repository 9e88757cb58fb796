// velmo-host's failures: a clear message, a non-zero exit, and nothing half-written left behind.
#include <csignal>
#include <thread>

#include "E2ESupport.h"

namespace {

using namespace e2e;

struct ErrorCase {
  const char* name;
  std::vector<std::string> args; // after "render"; {dir} is the scratch folder
  int exitCode;
  std::string message;   // a part of the error message
  bool ownModule = true; // false: the case names its own module
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class RenderError : public HostTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(WriteAudio(Path("stereo.wav"), NoiseAudio(2, 44100, 2000), SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_TRUE(WriteAudio(Path("three.wav"), NoiseAudio(3, 44100, 2000), SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    std::ofstream(Path("garbage.wav")) << "this is no audio file";
    std::ofstream(Path("garbage.aaxplugin")) << "this is no module";
    std::ofstream(Path("bad-automation.txt")) << "0 Output 1\n100 Output 99\n";
    std::ofstream(Path("unknown-automation.txt")) << "0 Output 1\n\n100 Loudness 3\n";
  }
};

TEST_P(RenderError, SaysWhatWentWrongAndWritesNothing) {
  const ErrorCase c = GetParam();
  const std::vector<std::string> before = Files();
  std::vector<std::string> args = {"render"};
  for (std::string arg : c.args) {
    const size_t at = arg.find("{dir}");
    if (at != std::string::npos)
      arg.replace(at, 5, dir.string());
    if (arg == "{failing}")
      arg = kFailingModule;
    args.push_back(arg);
  }
  const HostRun run = c.ownModule ? Host(args) : Process(dir, args).Wait();
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(Files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderError,
    ::testing::Values(
        ErrorCase{"MissingInput", {"{dir}/none.wav", "-o", "{dir}/out.wav"}, 1, "input file '"},
        ErrorCase{"UnreadableInput", {"{dir}/garbage.wav", "-o", "{dir}/out.wav"}, 1, "cannot read"},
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
        ErrorCase{"UnknownExtension", {"-o", "{dir}/out.mp3"}, 2, "needs the extension"},
        ErrorCase{
            "SixtyFourBitFlac", {"-o", "{dir}/out.flac", "--precision", "64"}, 2, "FLAC holds no 64-bit"},
        ErrorCase{"BlockSize", {"-b", "0"}, 2, "--block-size takes a whole number from 1 to 65536"},
        ErrorCase{"UnknownOption", {"--loud"}, 2, "unknown option '--loud'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, DescribeReportsAModuleThatFailsToRegister) {
  const HostRun run = Process(dir, {"describe", "--module", kFailingModule}).Wait();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("failed to register: result -20008"), std::string::npos) << run.err;
}

TEST_F(HostTest, AnInterruptedRenderLeavesTheOldOutputAlone) {
  std::ofstream(Path("out.wav")) << "the previous render";
  // Long enough never to finish: an hour of oversampled audio in small blocks.
  Process process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "--signal-seconds", "3600",
                        "-b", "16", "-p", "Oversampling=1"});
  ASSERT_GT(process.Pid(), 0);
  // Wait until the render writes its temporary output, then interrupt it.
  bool writing = false;
  for (int i = 0; i < 1000 && !writing; ++i) {
    for (const std::string& name : Files())
      writing |= name.rfind(".out.wav.part-", 0) == 0;
    if (!writing)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(writing);
  kill(process.Pid(), SIGINT);
  const HostRun run = process.Wait();
  EXPECT_EQ(run.exitCode, 130);
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
  EXPECT_EQ(Files(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(ReadText(Path("out.wav")), "the previous render");
}

} // namespace
