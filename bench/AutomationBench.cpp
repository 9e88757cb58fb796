// velmo_automation_bench [EVENTS]: an automation file of EVENTS lines (default 10 million) generated
// into a temporary folder and read against an instance of the built module, as velmo-host render -a
// does. Prints the time and the peak memory it adds per event, the same for up to 25,000 lines of the
// longest length a line may have, and how long a stop flag raised by a signal halfway through the read
// takes to end it.
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Automation.h"
#include "HostInstance.h"
#include "ModuleLoader.h"

namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t gStop = 0;
timespec gRaisedAt{};

extern "C" void OnAlarm(int) {
  clock_gettime(CLOCK_MONOTONIC, &gRaisedAt);
  gStop = 1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Sets the peak back to the memory in use now, so that each measure starts afresh; where the kernel
// does not allow it, a measure after a larger one shows less than it adds.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Every kind of value: numbers alone and with their unit, steps, texts in any case; frames mostly
// rising, with some lines out of order.
void WriteFile(const fs::path& path, int64_t events) {
  std::ofstream out(path, std::ios::binary);
  const char* const lines[] = {" Output %d.5dB\n",    " Low Boost %d\n",           " High Boost %d\n",
                               " Master Bypass %s\n", " mid boost frequency %d\n", " 12 %d\n"};
  char text[96];
  for (int64_t i = 0; i < events; ++i) {
    const int kind = int(i % 6);
    const int64_t frame = (i % 97 == 0) ? i / 2 : i;
    int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(frame));
    switch (kind) {
    case 0:
      n += std::snprintf(text + n, sizeof text - size_t(n), lines[kind], int(i % 29) - 14);
      break;
    case 3:
      n += std::snprintf(text + n, sizeof text - size_t(n), lines[kind], (i / 6) % 2 ? "ON" : "off");
      break;
    default:
      n += std::snprintf(text + n, sizeof text - size_t(n), lines[kind], int(i % (kind == 5 ? 2 : 8)));
    }
    out.write(text, n);
  }
}

// The same events with each value padded to the longest line: "0 Output -000...03".
void WriteLongLines(const fs::path& path, int64_t events) {
  std::ofstream out(path, std::ios::binary);
  for (int64_t i = 0; i < events; ++i) {
    const std::string head = std::to_string(i) + " Output -";
    out << head << std::string(host::kMaxAutomationLineBytes - head.size() - 1, '0') << "3\n";
  }
}

} // namespace

int main(int argc, char** argv) {
  const int64_t events = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
  const fs::path dir = fs::temp_directory_path() / ("velmo-automation-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "automation.txt";
  auto start = std::chrono::steady_clock::now();
  WriteFile(path, events);
  std::printf("file: %lld events, %.1f MB, written in %.2f s\n", static_cast<long long>(events),
              double(fs::file_size(path)) / 1e6, Seconds(start));

  std::string error;
  host::Module module;
  host::Instance instance;
  if (!module.Open(VELMO_MODULE, error) || module.Description().Effects().empty() ||
      !instance.Create(*module.Description().Effects().front().descriptor, 48000.0, error)) {
    std::fprintf(stderr, "velmo_automation_bench: %s\n", error.c_str());
    fs::remove_all(dir);
    return 1;
  }

  const host::ParameterLookup lookup = host::InstanceLookup(instance);
  int failed = 0;
  const auto measure = [&](const char* what, const fs::path& file, int64_t lines) {
    ResetPeak();
    const long before = PeakKiB();
    host::AutomationFile automation;
    start = std::chrono::steady_clock::now();
    if (!automation.Open(file.string(), error) || !automation.Read(lookup, error)) {
      std::fprintf(stderr, "velmo_automation_bench: %s\n", error.c_str());
      failed = 1;
      return;
    }
    const double seconds = Seconds(start);
    const long after = PeakKiB();
    std::printf("%s %.2f s (%.1f million events/s), peak memory +%.1f MB (%.1f bytes per event)\n", what,
                seconds, double(lines) / seconds / 1e6, double(after - before) / 1024.0,
                double(after - before) * 1024.0 / double(lines));
  };
  measure("read:   ", path, events);
  // A line's length must add nothing per event.
  const fs::path longPath = dir / "long-lines.txt";
  const int64_t longLines = std::min<int64_t>(events, 25'000); // 100 MB
  WriteLongLines(longPath, longLines);
  measure("long lines:", longPath, longLines);
  fs::remove(longPath);

  // A signal halfway through the parse, as Ctrl-C gives one to velmo-host.
  {
    std::signal(SIGALRM, OnAlarm);
    host::AutomationFile file;
    std::ifstream in(path, std::ios::binary);
    itimerval timer{};
    timer.it_value.tv_usec = 200'000;
    start = std::chrono::steady_clock::now();
    setitimer(ITIMER_REAL, &timer, nullptr);
    const bool parsed = file.Parse(in, lookup, error, &gStop);
    timespec ended{};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    if (parsed || !gStop) {
      std::printf("stop:    the parse ended before the signal (%.2f s); try more events\n", Seconds(start));
    } else {
      const double late =
          double(ended.tv_sec - gRaisedAt.tv_sec) + double(ended.tv_nsec - gRaisedAt.tv_nsec) * 1e-9;
      std::printf("stop:    a signal after 0.2 s ended the parse %.3f ms later (%s, %zu events read)\n",
                  late * 1e3, error.c_str(), file.Events().size());
    }
  }
  fs::remove_all(dir);
  return failed;
}
