// velmo-host render: an audio file (or the embedded test signal) through one instance of the effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostInstance.h"
#include "TestSignal.h"

namespace host {

struct RenderOptions {
  std::string modulePath; // empty: the default places
  std::string inputPath;  // empty: the embedded test signal
  TestSignalSpec signal;
  std::string outputPath; // empty: beside the input, or velmo-render.wav for the test signal
  int64_t blockSize = 512;
  std::vector<std::string> parameters; // NAME=VALUE or ID=VALUE, in the parameter's own units
  std::string automationPath;
  std::string stateIn;
  std::string stateOut;
  bool compensateLatency = false;
  bool precision64 = false;
  bool progress = true; // drawn only when standard error is a terminal
  bool verbose = false;
};

// Peak and RMS in IEEE arithmetic: one NaN sample makes both NaN, an infinite one makes them infinite.
struct SignalLevels {
  double peak = 0.0;
  double sumOfSquares = 0.0;
  int64_t samples = 0;
  int64_t nonFinite = 0;
  int64_t firstNonFiniteFrame = -1;
  void Add(double sample, int64_t frame);
  double PeakDB() const;
  double RMSDB() const;
};

struct RenderReport {
  std::string inputText;
  std::string component; // "2-2"
  AAX_CTypeID componentID = 0;
  std::string outputPath;
  std::string outputFormat;
  int channelsIn = 0;
  int channelsOut = 0;
  int sampleRate = 0;
  int64_t framesIn = 0; // the frames read, whatever the header claimed
  int64_t framesOut = 0;
  std::vector<Controller::LatencyChange> latencyChanges;
  int32_t finalLatency = 0;
  int32_t compensation = -1; // samples the output was advanced by, or -1 without compensation
  SignalLevels input;
  SignalLevels output;
  std::vector<std::string> parameters; // "\"High Boost\" (6) = 4": each --param as the instance took it
  std::string stateOutPath;
  size_t stateOutBytes = 0;
  std::vector<std::string> notes;
  std::vector<std::string> warnings;
};

// Runs the whole job. Returns 0, or an exit code with error set; nothing is left at the output
// paths unless the job succeeded, and a stop signal ends it with 128 and the signal's number.
int Render(const RenderOptions& options, RenderReport& report, std::string& error);
void WriteRenderReport(const RenderReport& report, std::ostream& out);

int RunRender(const std::vector<std::string>& args);
// The whole help text, options and automation format included.
std::string RenderHelp();

} // namespace host
