// What the end-to-end tests share: running velmo-host, a scratch folder per test, audio files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

inline const std::string kHost = VELMO_HOST;
inline const std::string kModule = VELMO_MODULE;
inline const std::string kFailingModule = VELMO_FAILING_MODULE;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// How a started velmo-host runs: through the shell after a command such as "ulimit -f 64", and with
// its standard output a pipe that nobody reads.
struct ProcessSetup {
  std::string shellCommand;
  bool closedStdout = false;
  std::vector<std::string> runner = {}; // a program that runs velmo-host, such as setpriv and its options
};

// A started velmo-host whose output goes to files in dir.
class Process {
public:
  Process(const fs::path& dir, const std::vector<std::string>& args, const ProcessSetup& setup = {})
      : mDir(dir) {
    std::vector<std::string> argv = {kHost};
    if (!setup.shellCommand.empty())
      argv = {"/bin/sh", "-c", setup.shellCommand + "; exec \"$0\" \"$@\"", kHost};
    argv.insert(argv.begin(), setup.runner.begin(), setup.runner.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (setup.closedStdout && pipe(pipeEnds) == 0) {
      close(pipeEnds[0]);
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, (dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, (dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The host runs in the scratch folder, so that default output names land there.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const int spawned = posix_spawn(&mPid, argv.front().c_str(), &actions, nullptr, pointers.data(), environ);
    if (pipeEnds[1] >= 0)
      close(pipeEnds[1]);
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
      mPid = -1;
  }
  pid_t Pid() const { return mPid; }
  HostRun Wait() {
    HostRun run;
    int status = 0;
    if (mPid > 0 && waitpid(mPid, &status, 0) == mPid)
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(mDir / ".stdout");
    run.err = ReadText(mDir / ".stderr");
    fs::remove(mDir / ".stdout");
    fs::remove(mDir / ".stderr");
    return run;
  }

private:
  fs::path mDir;
  pid_t mPid = -1;
};

struct Audio {
  int channels = 0;
  int sampleRate = 0;
  int format = 0;
  std::vector<double> samples; // interleaved
  int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
  double At(int64_t frame, int channel) const { return samples[size_t(frame * channels + channel)]; }
};

inline bool WriteAudio(const fs::path& path, const Audio& audio, int format) {
  SF_INFO info{};
  info.channels = audio.channels;
  info.samplerate = audio.sampleRate;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    return false;
  const sf_count_t written = sf_writef_double(file, audio.samples.data(), audio.Frames());
  sf_close(file);
  return written == audio.Frames();
}

inline Audio ReadAudio(const fs::path& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    return audio;
  audio.channels = info.channels;
  audio.sampleRate = info.samplerate;
  audio.format = info.format;
  audio.samples.resize(size_t(info.frames * info.channels));
  sf_readf_double(file, audio.samples.data(), info.frames);
  sf_close(file);
  return audio;
}

// Deterministic noise in -amplitude .. amplitude.
inline std::vector<double> Noise(int64_t frames, uint32_t seed, double amplitude) {
  std::vector<double> samples(static_cast<size_t>(frames));
  uint32_t state = seed * 2654435761u + 1u;
  for (double& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = amplitude * (double(state >> 8) / double(1u << 23) - 1.0);
  }
  return samples;
}

inline Audio NoiseAudio(int channels, int sampleRate, int64_t frames) {
  Audio audio;
  audio.channels = channels;
  audio.sampleRate = sampleRate;
  audio.samples.resize(size_t(frames * channels));
  for (int c = 0; c < channels; ++c) {
    const std::vector<double> noise = Noise(frames, uint32_t(11 + c), c == 0 ? 0.6 : 0.3);
    for (int64_t i = 0; i < frames; ++i)
      audio.samples[size_t(i * channels + c)] = noise[size_t(i)];
  }
  return audio;
}

// The lines of the host's report that start with a prefix.
inline std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0)
      lines.push_back(line);
  }
  return lines;
}

// A fresh scratch folder for each test.
class HostTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      c = (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
    dir = fs::temp_directory_path() / ("velmo-e2e-" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // A failed test's folder is kept to look at.
  void TearDown() override {
    if (!HasFailure())
      RemoveScratch();
  }
  // The process's folder goes too once it is empty; another test of this process may still use it.
  void RemoveScratch() {
    fs::remove_all(dir);
    std::error_code notEmpty;
    fs::remove(dir.parent_path(), notEmpty);
  }

  HostRun Host(std::vector<std::string> args) {
    args.insert(args.begin() + (args.empty() ? 0 : 1), {"--module", kModule});
    return Process(dir, args).Wait();
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Every file's name and bytes in the scratch folder (links by their target), to see that nothing
  // changed.
  std::vector<std::pair<std::string, std::string>> Contents() const {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : Files()) {
      const fs::path path = dir / name;
      if (fs::is_symlink(path))
        contents.emplace_back(name, "-> " + fs::read_symlink(path).string());
      else if (fs::is_directory(path))
        contents.emplace_back(name, "(folder)");
      else
        contents.emplace_back(name, ReadText(path));
    }
    return contents;
  }
  // Everything in the scratch folder, hidden files included.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

} // namespace e2e
