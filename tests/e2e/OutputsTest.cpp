// Where velmo-host's outputs land: through links to their targets, with the permission bits an
// existing output had.
#include <fcntl.h>
#include <sys/stat.h>

#include "E2ESupport.h"

namespace {

using namespace e2e;

TEST_F(HostTest, AnOutputLinkIsKeptAndItsTargetWritten) {
  fs::create_directory(dir / "takes");
  std::ofstream(Path("takes/mix.wav")) << "the previous render";
  fs::create_symlink("takes/mix.wav", dir / "out.wav");
  fs::create_symlink("takes/mix.state", dir / "out.state"); // a target that does not exist yet
  const HostRun run =
      Host({"render", "-o", Path("out.wav"), "--state-out", Path("out.state"), "--signal-seconds", "0.1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.state", "out.wav", "takes"}));
  EXPECT_EQ(fs::read_symlink(dir / "out.wav"), "takes/mix.wav");
  EXPECT_EQ(fs::read_symlink(dir / "out.state"), "takes/mix.state");
  std::vector<std::string> takes;
  for (const auto& entry : fs::directory_iterator(dir / "takes"))
    takes.push_back(entry.path().filename().string());
  std::sort(takes.begin(), takes.end());
  EXPECT_EQ(takes, (std::vector<std::string>{"mix.state", "mix.wav"}));
  EXPECT_EQ(ReadAudio(Path("takes/mix.wav")).Frames(), 4800);
  EXPECT_EQ(fs::file_size(dir / "takes/mix.state"), 116u);
}

TEST_F(HostTest, AnExistingOutputKeepsItsPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0604}) {
    std::ofstream(Path("out.wav")) << "the previous render";
    std::ofstream(Path("out.state")) << "the previous state";
    ASSERT_EQ(chmod(Path("out.wav").c_str(), mode), 0);
    ASSERT_EQ(chmod(Path("out.state").c_str(), mode), 0);
    const HostRun run =
        Host({"render", "-o", Path("out.wav"), "--state-out", Path("out.state"), "--signal-seconds", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"out.wav", "out.state"}) {
      struct stat info {};
      ASSERT_EQ(stat(Path(name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode) << name;
    }
    EXPECT_EQ(ReadAudio(Path("out.wav")).Frames(), 4800);
  }
}

TEST_F(HostTest, AnOutputThatCannotBeRewrittenIsRefused) {
  // Every container's sizes are written at the end, over its header: a pipe would get a header
  // that claims no audio.
  ASSERT_EQ(mkfifo(Path("out.wav").c_str(), 0644), 0);
  const int pipeEnd = open(Path("out.wav").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(pipeEnd, 0);
  const HostRun run = Host({"render", "-o", Path("out.wav"), "--signal-seconds", "0.01"});
  char byte = 0;
  const ssize_t got = read(pipeEnd, &byte, 1);
  close(pipeEnd);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find("'" + Path("out.wav") + "' cannot be rewritten"), std::string::npos) << run.err;
  EXPECT_EQ(got, -1) << "the pipe got the output";
}

} // namespace
