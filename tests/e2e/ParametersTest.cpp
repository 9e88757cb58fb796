// Parameters through velmo-host and the module file: each value is taken as written or refused with
// what the parameter takes, on the command line and in automation files alike; describe shows the
// units and texts that decide it; and Ctrl-C ends the reading of an automation file at once.
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "E2ESupport.h"

namespace {

using namespace e2e;

struct ValueCase {
  const char* name;
  const char* assignment; // -p's NAME=VALUE
  const char* taken;      // the report's "parameter:" line, or null when the value is refused
  const char* message = nullptr;
};
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

class ParameterValue : public HostTest, public ::testing::WithParamInterface<ValueCase> {};

// Each value goes through -p and through an automation event at frame 0, in both of the file's
// forms: the same value is taken (the saved states agree) or refused with the same message.
TEST_P(ParameterValue, IsTakenAsWrittenOrRefusedWithTheFormsItTakes) {
  const ValueCase& c = GetParam();
  const HostRun run = Host({"render", "-o", Path("out.wav"), "--signal-seconds", "0.01", "-p", c.assignment,
                            "--state-out", Path("param.state")});
  if (!c.taken) {
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(Files().empty());
  } else {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "parameter:"), std::vector<std::string>{c.taken});
  }

  const std::string assignment = c.assignment;
  const std::string name = assignment.substr(0, assignment.find('='));
  const std::string value = assignment.substr(assignment.find('=') + 1);
  for (const std::string& line : {"0 " + name + " " + value, "0, " + name + ", " + value}) {
    std::ofstream(Path("events.txt")) << line << "\n";
    const HostRun automated = Host({"render", "-o", Path("automated.wav"), "--signal-seconds", "0.01", "-a",
                                    Path("events.txt"), "--state-out", Path("automated.state")});
    if (!c.taken) {
      EXPECT_EQ(automated.exitCode, 1) << line;
      EXPECT_NE(automated.err.find("events.txt line 1: "), std::string::npos) << line << "\n"
                                                                              << automated.err;
      EXPECT_NE(automated.err.find(c.message), std::string::npos) << line << "\n" << automated.err;
      continue;
    }
    ASSERT_EQ(automated.exitCode, 0) << line << "\n" << automated.err;
    EXPECT_EQ(ReadText(Path("automated.state")), ReadText(Path("param.state"))) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParameterValue,
    ::testing::Values(
        ValueCase{"NumberWithUnit", "Output=-3dB", "parameter: \"Output\" (5) = -3.00dB"},
        ValueCase{"NumberWithUnitInOtherCase", "Output= -3 DB", "parameter: \"Output\" (5) = -3.00dB"},
        ValueCase{"NumberAlone", "Output=-3", "parameter: \"Output\" (5) = -3.00dB"},
        ValueCase{"NumberAndUnitApart", "Output=-3 dB", "parameter: \"Output\" (5) = -3.00dB"},
        ValueCase{"ByIdentifierWithUnitApart", "5=-3 dB", "parameter: \"Output\" (5) = -3.00dB"},
        ValueCase{"NameInOtherCaseWithUnitApart", "low boost=6 dB", "parameter: \"Low Boost\" (2) = 6.00dB"},
        ValueCase{"NumberWithText", "Output=3abc", nullptr,
                  "'3abc' is not a number for \"Output\" (5), which takes a number from -15.00 to 15.00, "
                  "alone or followed by dB"},
        ValueCase{"StepWithAUnitItDoesNotShow", "High Boost=4dB", nullptr,
                  "'4dB' is not a value of \"High Boost\" (6), which takes one of 0, 1, 2, 3, 4, 5, 6, 7, 8"},
        ValueCase{"StepWithAUnitApart", "High Boost=4 dB", nullptr,
                  "'4 dB' is not a value of \"High Boost\" (6)"},
        ValueCase{"NumberWithTextApart", "Output=3 abc", nullptr,
                  "'3 abc' is not a number for \"Output\" (5)"},
        ValueCase{"Step", "High Boost=4", "parameter: \"High Boost\" (6) = 4"},
        ValueCase{
            "FrequencyTheDisplayDoesNotShow", "Mid Boost Frequency=1.4kHz", nullptr,
            "'1.4kHz' is not a value of \"Mid Boost Frequency\" (10), which takes one of 0, 1, 2, 3, 4, "
            "5, 6, 7"},
        ValueCase{"OtherFrequency", "Mid Boost Frequency=.7kHz", nullptr, "'.7kHz' is not a value"},
        ValueCase{"BetweenSteps", "Mid Boost Frequency=1.4", nullptr,
                  "value 1.4 is not a step of \"Mid Boost Frequency\" (10)"},
        ValueCase{"SwitchAsText", "Oversampling=On", nullptr, "which takes one of 0, 1\n"},
        ValueCase{"Switch", "Oversampling=1", "parameter: \"Oversampling\" (12) = 1"},
        ValueCase{"MasterBypassText", "Master Bypass=on",
                  "parameter: \"Master Bypass\" (MasterBypassID) = on"},
        ValueCase{"MasterBypassTextInOtherCase", "Master Bypass=OFF",
                  "parameter: \"Master Bypass\" (MasterBypassID) = off"},
        ValueCase{
            "MasterBypassNumber", "Master Bypass=0", nullptr,
            "'0' is not a value of \"Master Bypass\" (MasterBypassID), which takes one of off, on (case "
            "ignored)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, AutomationValuesFollowTheSameRule) {
  std::ofstream(Path("taken.txt")) << "0 Master Bypass ON\n100, Output, -6 dB\n200 High Boost 8\n";
  const HostRun taken = Host(
      {"render", "-o", Path("out.wav"), "--signal-seconds", "0.01", "-b", "64", "-a", Path("taken.txt")});
  EXPECT_EQ(taken.exitCode, 0) << taken.err;

  std::ofstream(Path("refused.txt")) << "0 Output -6\n\n100 High Boost 4dB\n";
  const HostRun refused = Host({"render", "-o", Path("refused.wav"), "--signal-seconds", "0.01", "-b", "64",
                                "-a", Path("refused.txt")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("refused.txt line 3: '4dB' is not a value of \"High Boost\" (6), which takes "
                             "one of 0, 1, 2, 3, 4, 5, 6, 7, 8"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(Path("refused.wav")));
}

TEST_F(HostTest, DescribeShowsEachParametersUnitAndTheTextsOfTheSteppedOnes) {
  const HostRun text = Host({"describe"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* line : {"      texts: off, on\n", "      texts: 0, 1, 2, 3, 4, 5, 6, 7, 8\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  const std::vector<std::string> output = LinesStartingWith(text.out, "    5 ");
  ASSERT_EQ(output.size(), 1u) << text.out;
  EXPECT_NE(output[0].find(" dB "), std::string::npos) << output[0];

  const HostRun json = Host({"describe", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  for (const char* fragment :
       {"\"unit\": \"dB\", \"texts\": []", "\"unit\": \"\", \"texts\": [\"off\", \"on\"]",
        "\"unit\": \"\", \"texts\": [\"0\", \"1\", \"2\"]"})
    EXPECT_NE(json.out.find(fragment), std::string::npos) << fragment << "\n" << json.out;
}

// The write end of a pipe that velmo-host reads, once it has opened it; -1 if it never does. Opened
// without blocking, so that a host that never opens the pipe fails the test instead of hanging it.
int OpenPipeForWriting(const std::string& fifo) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 10000; ++tries) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return fd;
}

// The automation file is a pipe that never ends, as a generator behind -a <(...) gives: only the
// interruption can end its reading.
TEST_F(HostTest, CtrlCEndsTheReadingOfAnAutomationFile) {
  const std::string fifo = Path("automation.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  Process process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "-a", fifo});
  ASSERT_GT(process.Pid(), 0);

  const int fd = OpenPipeForWriting(fifo);
  ASSERT_GE(fd, 0) << "velmo-host never opened the automation file";
  std::string lines;
  for (int i = 0; i < 4096; ++i)
    lines += std::to_string(i) + " Output -3\n";
  size_t written = 0;
  bool interrupted = false, closed = false;
  // A host that went on reading after the interruption would take all of this.
  const size_t limit = 72u << 20;
  for (int waits = 0; !closed && written < limit && waits < 10000;) {
    if (!interrupted && written > (8u << 20)) {
      kill(process.Pid(), SIGINT); // well past what the parser reads at a time
      interrupted = true;
    }
    // A write may take part of the lines: the next goes on from there.
    const size_t at = written % lines.size();
    const ssize_t n = write(fd, lines.data() + at, lines.size() - at);
    if (n > 0) {
      written += size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++waits;
    } else {
      closed = true; // the host closed its end
    }
  }
  close(fd);
  std::signal(SIGPIPE, previous);
  const HostRun run = process.Wait();
  EXPECT_TRUE(interrupted && closed) << written << " bytes written";
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_EQ(run.err, "velmo-host render: interrupted by SIGINT\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"automation.fifo"});
}

// Writes first, then lines to a pipe that velmo-host reads until it closes its end or count lines are
// written; gives the lines written, or -1 if the host never opened the pipe.
int64_t FeedPipe(const std::string& fifo, const std::string& line, int64_t count, std::string first = "") {
  const int fd = OpenPipeForWriting(fifo);
  if (fd < 0)
    return -1;
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  for (int waits = 0; !first.empty() && waits < 20000;) {
    const ssize_t n = write(fd, first.data(), first.size());
    if (n > 0) {
      first.erase(0, size_t(n));
    } else if (n < 0 && errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++waits;
    } else {
      break;
    }
  }
  std::string lines;
  for (int i = 0; i < 4096; ++i)
    lines += line;
  int64_t written = 0; // bytes
  const int64_t total = count * int64_t(line.size());
  for (int waits = 0; written < total && waits < 20000;) {
    // A write may take part of the lines: the next goes on from there.
    const int64_t at = written % int64_t(lines.size());
    const ssize_t n =
        write(fd, lines.data() + at, size_t(std::min<int64_t>(int64_t(lines.size()) - at, total - written)));
    if (n > 0) {
      written += n;
    } else if (n < 0 && errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++waits;
    } else {
      break; // the host closed its end
    }
  }
  close(fd);
  std::signal(SIGPIPE, previous);
  return written / int64_t(line.size());
}

// An endless stream of events within the render, as -a <(yes "0 Output -3") gives, stops at the
// limit; events past the end of the render are only counted, however many there are.
TEST_F(HostTest, AutomationIsKeptOnlyWithinTheRenderAndUpToALimit) {
  const std::string fifo = Path("automation.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    Process process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "-a", fifo});
    ASSERT_GT(process.Pid(), 0);
    const int64_t lines = FeedPipe(fifo, "0 Output -3\n", 8 << 20);
    const HostRun run = process.Wait();
    EXPECT_LT(lines, 8 << 20) << "velmo-host read every line";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err,
              "velmo-host render: " + fifo +
                  " line 4194305: more than 4194304 events at frames up to 95744, where the last block "
                  "starts, the most velmo-host keeps\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"automation.fifo"});
  }
  // With compensation the end of the render is known only once it runs: every event counts, those
  // past the end too, and the message says so.
  {
    Process process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "--signal-seconds", "0.5",
                          "-c", "-a", fifo});
    ASSERT_GT(process.Pid(), 0);
    EXPECT_LT(FeedPipe(fifo, "23553 Output -3\n", 5 << 20), 5 << 20) << "velmo-host read every line";
    const HostRun run = process.Wait();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "velmo-host render: " + fifo +
                           " line 4194305: more than 4194304 events, the most velmo-host keeps; every event "
                           "counts, as the end of the render is not known before it starts "
                           "(--compensate-latency)\n");
  }
  // Half a second of the embedded signal; the last block starts at frame 23552.
  Process process(
      dir, {"render", "--module", kModule, "-o", Path("out.wav"), "--signal-seconds", "0.5", "-a", fifo});
  ASSERT_GT(process.Pid(), 0);
  ASSERT_EQ(FeedPipe(fifo, "23553 Output -3\n", 5 << 20), 5 << 20);
  const HostRun run = process.Wait();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "note: "),
            std::vector<std::string>{
                "note: 5242880 automation event(s) after the start of the last block were ignored"});
}

// A pipe that has gone quiet: the host is waiting in a read when the signal comes.
TEST_F(HostTest, CtrlCEndsAWaitOnAQuietAutomationPipe) {
  const std::string fifo = Path("automation.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Process process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "-a", fifo});
  ASSERT_GT(process.Pid(), 0);
  const int fd = OpenPipeForWriting(fifo);
  ASSERT_GE(fd, 0) << "velmo-host never opened the automation file";
  const std::string line = "0 Output -3\n";
  ASSERT_EQ(write(fd, line.data(), line.size()), ssize_t(line.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(process.Pid(), SIGINT);
  // The write end stays open: only the signal can end the wait. Closing it afterwards lets a host
  // that kept waiting finish, so that the test fails instead of hanging.
  bool ended = false;
  for (int waits = 0; !ended && waits < 3000; ++waits) {
    siginfo_t info{};
    // Looks without reaping, so that Wait still collects the exit status.
    ended = waitid(P_PID, id_t(process.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    if (!ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
  const HostRun run = process.Wait();
  EXPECT_TRUE(ended) << "velmo-host went on waiting for the pipe after SIGINT";
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_EQ(run.err, "velmo-host render: interrupted by SIGINT\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"automation.fifo"});
}

// A line longer than any valid line needs is refused with its number as soon as it is read, whatever
// follows: a stream of such lines through a pipe takes no more memory than one, and the first bad line
// is the one refused even where valid lines follow it past the event limit.
TEST_F(HostTest, AutomationIsRefusedAtItsFirstBadLineWithItsMemoryBounded) {
  const std::string fifo = Path("automation.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string first;
    std::string line; // then repeated
    std::string message;
  };
  const Case cases[] = {
      {"0 Output 1\n", "0 Output " + std::string(20'000, '0') + "\n",
       "line 2: longer than the 4096 bytes a line may hold"},
      {"", "0 " + std::string(20'000, 'n') + " 1\n", "line 1: longer than the 4096 bytes a line may hold"},
      {"0 Loudness 3\n", "0 Output 1\n", "line 1: unknown parameter 'Loudness'"},
      {"0 Output 1\n\n0 Output loud\n", "0 Output 1\n", "line 3: 'loud' is not a number for \"Output\" (5)"}};
  // Half a gigabyte of address space is some five times what velmo-host needs, where a sanitizer does
  // not reserve far more for itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const ProcessSetup setup;
#else
  const ProcessSetup setup{"ulimit -v 500000"};
#endif
  for (const Case& c : cases) {
    // 5 million lines, or 5 GB of long ones.
    const int64_t count = std::min<int64_t>(5'000'000, (int64_t(5) << 30) / int64_t(c.line.size()));
    Process process(dir, {"render", "--module", kModule, "-o", Path("out.wav"), "-a", fifo}, setup);
    ASSERT_GT(process.Pid(), 0);
    const int64_t lines = FeedPipe(fifo, c.line, count, c.first);
    const HostRun run = process.Wait();
    EXPECT_LT(lines * int64_t(c.line.size()), 1 << 20) << c.message;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.rfind("velmo-host render: " + fifo + " " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"automation.fifo"});
  }
}

} // namespace
