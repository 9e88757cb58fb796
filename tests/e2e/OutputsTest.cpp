// Where velmo-host's outputs land: through links to their targets, with the permission bits an
// existing output had; and what it refuses before any audio runs, so that a failed run keeps every
// old file.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <thread>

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

// Waits for a started velmo-host for at most a minute, and kills one that is still running then.
HostRun WaitAtMostAMinute(Process& process) {
  for (int i = 0; i < 6000; ++i) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(process.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return process.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(process.Pid(), SIGKILL);
  HostRun run = process.Wait();
  run.err += "(still running after a minute)";
  return run;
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

// A pipe that nobody reads would hold open() until a reader came; a socket cannot be opened at all;
// a terminal takes no seek.
TEST_F(HostTest, APipeASocketOrATerminalIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("pipe.state").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket.wav");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  fs::create_symlink(ptsname(terminal), dir / "terminal.wav");

  const struct {
    std::vector<std::string> outputs;
    std::string message;
    bool closedStdout = false;
  } cases[] = {
      {{"-o", Path("pipe.wav")},
       "'" + Path("pipe.wav") + "' cannot be rewritten at the end: it is a pipe; write the output to a file"},
      {{"-o", Path("socket.wav")},
       "'" + Path("socket.wav") +
           "' cannot be rewritten at the end: it is a socket; write the output to a file"},
      {{"-o", Path("terminal.wav")},
       "'" + Path("terminal.wav") +
           "' cannot be rewritten at the end (Illegal seek): write the output to a file"},
      {{"-o", Path("out.wav"), "--state-out", Path("pipe.state")},
       "cannot write '" + Path("pipe.state") + "': nothing reads the pipe"},
      {{"-o", Path("out.wav"), "--state-out", "/dev/stdout"},
       "cannot write '/dev/stdout': nothing reads the pipe",
       true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", "--module", kModule, "--signal-seconds", "0.01"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    ProcessSetup setup;
    setup.closedStdout = c.closedStdout;
    Process process(dir, args, setup);
    const HostRun run = WaitAtMostAMinute(process);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "velmo-host render: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
  close(terminal);
  close(sock);
}

// A state output that is a pipe something reads is written in place, however it is reached: standard
// output or error into a pipe, or the pipe that the shell's >(cmd) hands over, whose link in /proc
// names no file ("pipe:[N]").
TEST_F(HostTest, AStateOutputIntoAPipeThatIsReadIsWrittenInPlace) {
  const HostRun saved = Host(
      {"render", "--signal-seconds", "0.01", "-o", Path("saved.wav"), "--state-out", Path("saved.state")});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const std::string state = ReadText(Path("saved.state"));
  ASSERT_EQ(state.size(), 116u);
  const struct {
    const char* script; // runs velmo-host as "$0" "$@"
    bool reportFollows; // standard output carries the report after the state
  } cases[] = {
      {"set -o pipefail; \"$0\" \"$@\" --state-out /dev/stdout | cat > piped", true},
      {"set -o pipefail; \"$0\" \"$@\" --state-out /dev/stderr 2>&1 >/dev/null | cat > piped", false},
      {"\"$0\" \"$@\" --state-out >(cat > piped); status=$?; wait $!; exit $status", false},
  };
  for (const auto& c : cases) {
    ProcessSetup setup;
    setup.runner = {"/bin/bash", "-c", c.script};
    Process process(dir, {"render", "--module", kModule, "--signal-seconds", "0.01", "-o", Path("out.wav")},
                    setup);
    const HostRun run = WaitAtMostAMinute(process);
    ASSERT_EQ(run.exitCode, 0) << c.script << "\n" << run.err;
    const std::string piped = ReadText(Path("piped"));
    EXPECT_EQ(piped.substr(0, state.size()), state) << c.script;
    EXPECT_EQ(piped.substr(state.size()).rfind("input: ", 0) == 0, c.reportFollows) << c.script;
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.wav", "piped", "saved.state", "saved.wav"}));
    fs::remove(Path("piped"));
  }
}

// A name longer than a file name may be cannot be made: it is refused before any audio runs, and
// neither output replaces the old file.
TEST_F(HostTest, ANameThatCannotExistFailsTheRunBeforeAnyAudioAndKeepsEveryOldFile) {
  const std::string longName(256 - 4, 'n');
  for (const bool stateLong : {false, true}) {
    std::ofstream(Path("out.wav")) << "the previous render";
    std::ofstream(Path("out.state")) << "the previous state";
    const auto before = Contents();
    const std::string tooLong = Path(longName + (stateLong ? ".sta" : ".wav"));
    const HostRun run = Host({"render", "--signal-seconds", "60", "-o", stateLong ? Path("out.wav") : tooLong,
                              "--state-out", stateLong ? tooLong : Path("out.state")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "velmo-host render: cannot write '" + tooLong +
                           "': its name is 256 bytes long, and a name here holds at most 255\n");
    EXPECT_EQ(Contents(), before) << "state name too long: " << stateLong;
  }
}

// The state's temporary cannot reach the disk: the audio, complete, is not moved into place either,
// so that both old files stay as they were, and no temporary is left.
TEST_F(HostTest, AnOutputThatCannotBeFinishedKeepsEveryOldFile) {
  std::ofstream(Path("out.wav")) << "the previous render";
  std::ofstream(Path("out.state")) << "the previous state";
  ProcessSetup failingFsync;
  // The sanitizers' runtime, when the host has it, would otherwise insist on coming first.
  failingFsync.shellCommand = std::string("export LD_PRELOAD='") + VELMO_FAILING_FSYNC +
                              "' VELMO_FAILING_FSYNC=/.out.state.part- "
                              "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
  const HostRun run = Process(dir,
                              {"render", "--module", kModule, "--signal-seconds", "0.1", "-o",
                               Path("out.wav"), "--state-out", Path("out.state")},
                              failingFsync)
                          .Wait();
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_EQ(run.err, "velmo-host render: writing '" + Path("out.state") + "' failed: Input/output error\n");
  EXPECT_TRUE(ReadText(Path("out.wav")) == "the previous render") << "the old audio was replaced";
  EXPECT_EQ(ReadText(Path("out.state")), "the previous state");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.state", "out.wav"}));
}

// The temporary of the state disappears while the render runs, so that its rename fails after the
// audio's: the run fails and says which file is new and which is as it was.
TEST_F(HostTest, WhenTheLastRenameFailsTheRunSaysWhatIsNewAndWhatIsOld) {
  std::ofstream(Path("out.wav")) << "the previous render";
  std::ofstream(Path("out.state")) << "the previous state";
  Process process(dir, {"render", "--module", kModule, "--signal-seconds", "60", "--signal-channels", "1",
                        "--no-progress", "-o", Path("out.wav"), "--state-out", Path("out.state")});
  std::optional<fs::path> stateTemporary;
  for (int i = 0; i < 60000 && !stateTemporary; ++i) {
    for (const std::string& name : Files()) {
      if (name.rfind(".out.state.part-", 0) == 0)
        stateTemporary = dir / name;
    }
    if (!stateTemporary)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(stateTemporary);
  ASSERT_EQ(kill(process.Pid(), SIGSTOP), 0);
  ASSERT_TRUE(fs::remove(*stateTemporary)) << "the render finished before the test could stop it";
  ASSERT_EQ(kill(process.Pid(), SIGCONT), 0);
  const HostRun run = WaitAtMostAMinute(process);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "velmo-host render: cannot move the finished output to '" + Path("out.state") +
                         "': No such file or directory; '" + Path("out.wav") +
                         "' holds this run's output, '" + Path("out.state") + "' is as it was\n");
  EXPECT_EQ(ReadAudio(Path("out.wav")).Frames(), 60 * 48000);
  EXPECT_EQ(ReadText(Path("out.state")), "the previous state");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.state", "out.wav"}));
}

// An existing output, or its folder, that the user may not write: refused as a program that opens the
// file for writing would refuse it, run as an ordinary user (the tests may run as root, whom no
// permission bit stops).
struct PermissionCase {
  const char* name;
  uid_t fileOwner;
  mode_t fileMode;
  uid_t folderOwner;
  mode_t folderMode;
  const char* message; // after "cannot write 'box/out.wav': "; empty when the run succeeds
};
void PrintTo(const PermissionCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;
const char* const kSetpriv = "/usr/bin/setpriv";

// Root replacing another user's file gives it back to its owner and group, with its bits, so that
// its owner may still read it.
TEST_F(HostTest, AFileReplacedByRootKeepsItsOwnerAndGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, who may give a file to another user";
  for (const char* name : {"out.wav", "out.state"}) {
    std::ofstream(Path(name)) << "the previous output";
    ASSERT_EQ(chown(Path(name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(Path(name).c_str(), 0640), 0);
  }
  const HostRun run =
      Host({"render", "-o", Path("out.wav"), "--state-out", Path("out.state"), "--signal-seconds", "0.1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"out.wav", "out.state"}) {
    struct stat info {};
    ASSERT_EQ(stat(Path(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody) << name;
    EXPECT_EQ(info.st_gid, kNobody) << name;
    EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
  }
  EXPECT_EQ(ReadAudio(Path("out.wav")).Frames(), 4800);
}

class OutputPermission : public HostTest, public ::testing::WithParamInterface<PermissionCase> {
protected:
  // Whether the other user may run velmo-host and the module, and work in the scratch folder: not
  // when the build lies in a folder that only its owner may enter.
  bool OtherUserCanRunTheHost() const {
    std::vector<std::string> argv = {kSetpriv,
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     "/bin/sh",
                                     "-c",
                                     "test -x \"$1\" && test -r \"$2\" && cd \"$3\"",
                                     "sh",
                                     kHost,
                                     kModule,
                                     dir.string()};
    std::vector<char*> pointers;
    for (std::string& arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    return posix_spawn(&pid, kSetpriv, nullptr, nullptr, pointers.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

// The other user as both the real and the effective ids, and as the effective ones alone, with root
// the real user: the effective ids decide. The leak checker cannot stop a process whose ids differ,
// nor can such a process read its environment to be told not to try: with the address sanitizer only
// the first runs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif

TEST_P(OutputPermission, IsRefusedAsAProgramOpeningTheFileWouldRefuseIt) {
  const PermissionCase c = GetParam();
  if (geteuid() != 0 || access(kSetpriv, X_OK) != 0 || !OtherUserCanRunTheHost())
    GTEST_SKIP() << "needs root, setpriv and a build that another user may run";
  std::vector<std::vector<std::string>> idSets = {{"--reuid=65534", "--regid=65534"}};
  if (!kLeakChecked)
    idSets.push_back({"--euid=65534", "--egid=65534"});
  for (const std::vector<std::string>& ids : idSets) {
    SCOPED_TRACE(ids.front());
    const fs::path box = dir / "box";
    fs::remove_all(box);
    fs::create_directory(box);
    std::ofstream(box / "out.wav") << "the previous render";
    ASSERT_EQ(chown((box / "out.wav").c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod((box / "out.wav").c_str(), c.fileMode), 0);
    ASSERT_EQ(chown(box.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(box.c_str(), c.folderMode), 0);
    ProcessSetup asNobody;
    asNobody.runner = {kSetpriv, ids[0], ids[1], "--clear-groups"};
    const HostRun run =
        Process(dir, {"render", "--module", kModule, "--signal-seconds", "0.01", "-o", "box/out.wav"},
                asNobody)
            .Wait();
    struct stat info {};
    ASSERT_EQ(stat((box / "out.wav").c_str(), &info), 0);
    if (!*c.message) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(ReadAudio(box / "out.wav").Frames(), 480);
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string("velmo-host render: cannot write 'box/out.wav': ") + c.message + "\n");
    EXPECT_TRUE(ReadText(box / "out.wav") == "the previous render") << "the old file was replaced";
    EXPECT_EQ(info.st_uid, c.fileOwner);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPermission,
    ::testing::Values(PermissionCase{"OwnFileInOwnFolder", kNobody, 0644, kNobody, 0755, ""},
                      PermissionCase{"ReadOnlyFile", kNobody, 0444, kNobody, 0755,
                                     "the file is not writable (Permission denied)"},
                      PermissionCase{"AnotherUsersFile", kRoot, 0644, kNobody, 0755,
                                     "the file is not writable (Permission denied)"},
                      PermissionCase{"ReadOnlyFolder", kNobody, 0644, kRoot, 0755,
                                     "the folder 'box' is not writable (Permission denied)"},
                      PermissionCase{
                          "AnotherUsersFileInASharedFolder", kRoot, 0666, kRoot, 01777,
                          "the file belongs to another user, and only its owner may replace it in the "
                          "folder 'box'"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
