#include "Render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "AAX_RenderContext.h"
#include "AudioFile.h"
#include "Automation.h"
#include "CommandLine.h"
#include "Describe.h"
#include "ModuleLoader.h"

namespace host {

const char* const kRenderHelp =
    "usage: velmo-host render [options] [INPUT]\n"
    "\n"
    "Runs INPUT (WAV, AIFF or FLAC) through one instance of the effect and writes the result at the\n"
    "input's sample rate. A mono file runs the 1-1 component, a stereo file the 2-2 component. Without\n"
    "INPUT the embedded test signal is used: a 20 Hz to 20 kHz sine sweep, -6 dBFS in the first channel\n"
    "and -12 dBFS in the second. Prints where the output went, the latency the instance reported and\n"
    "the levels in and out.\n"
    "\n"
    "  -o, --output FILE        output file; .wav, .aif/.aiff (32-bit float) or .flac (24-bit). Default:\n"
    "                           INPUT's name with -velmo.wav beside it, or velmo-render.wav\n"
    "  -b, --block-size N       frames per block, 1 to 65536 (default 512)\n"
    "  -p, --param NAME=VALUE   set a parameter before rendering, by name (\"Low Boost\", case and\n"
    "                           blanks ignored) or identifier (\"2\"), in its own units: -p \"Output=-3\"\n"
    "                           (repeatable; see describe for names, identifiers and ranges)\n"
    "  -a, --automation FILE    parameter changes during the render (format below)\n"
    "      --state-in FILE      load this state chunk (the instance's saved bytes) before anything else\n"
    "      --state-out FILE     save the instance's state chunk after the render\n"
    "  -c, --compensate-latency advance the output by the latency the instance reports after its first\n"
    "                           block, so that output lines up with input and is as long\n"
    "      --precision 32|64    64 runs the processor's 64-bit path and writes 64-bit float (WAV/AIFF)\n"
    "      --signal-channels N  channels of the embedded signal, 1 or 2 (default 2)\n"
    "      --signal-rate HZ     its sample rate (default 48000)\n"
    "      --signal-seconds S   its length (default 2)\n"
    "      --no-progress        no progress bar (one is drawn only on a terminal, for inputs over 10 s)\n"
    "  -m, --module FILE        the module to load (default: Velmo.aaxplugin beside velmo-host)\n"
    "  -v, --verbose            show the module's traces and assertion reports\n"
    "\n";

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
}

constexpr int64_t kMaxBlockSize = 65536;
constexpr size_t kMaxStateBytes = 1 << 20;

std::string DBText(double db) {
  if (std::isinf(db))
    return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dBFS", db);
  return text;
}

class ProgressBar {
public:
  ProgressBar(bool enabled, int64_t total)
      : mEnabled(enabled && total > 0 && isatty(STDERR_FILENO)), mTotal(total) {}
  ~ProgressBar() { Finish(); }
  void Update(int64_t done) {
    if (!mEnabled)
      return;
    const auto now = std::chrono::steady_clock::now();
    if (mDrawn && now - mLast < std::chrono::milliseconds(100))
      return;
    mLast = now;
    mDrawn = true;
    const int width = 40;
    const double part = std::clamp(double(done) / double(mTotal), 0.0, 1.0);
    const int filled = int(part * width);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", int(part * 100.0));
    std::fflush(stderr);
  }
  void Finish() {
    if (mEnabled && mDrawn)
      std::fprintf(stderr, "\r%*s\r", 48, "");
    mDrawn = false;
  }

private:
  bool mEnabled;
  int64_t mTotal;
  bool mDrawn = false;
  std::chrono::steady_clock::time_point mLast;
};

// Where the samples come from: the input file or the embedded signal.
struct Source {
  AudioReader* reader = nullptr;
  TestSignal* signal = nullptr;

  template <typename T> int64_t Read(T* interleaved, int64_t frames) {
    return reader ? reader->Read(interleaved, frames) : signal->Read(interleaved, frames);
  }
};

struct Job {
  const RenderOptions& options;
  Instance& instance;
  AAX_CProcessProc proc = nullptr;
  Source source;
  AudioWriter& writer;
  int channelsIn = 0;
  int channelsOut = 0;
  int64_t frames = 0;
  std::vector<ResolvedEvent> events;
};

template <typename T> int RunBlocks(Job& job, RenderReport& report, std::string& error) {
  const int64_t blockSize = job.options.blockSize;
  std::vector<T> interleavedIn(size_t(blockSize * job.channelsIn));
  std::vector<T> interleavedOut(size_t(blockSize * job.channelsOut));
  std::vector<std::vector<T>> in(size_t(job.channelsIn), std::vector<T>(size_t(blockSize)));
  std::vector<std::vector<T>> out(size_t(job.channelsOut), std::vector<T>(size_t(blockSize)));
  std::vector<const void*> inPointers;
  std::vector<void*> outPointers;
  for (auto& channel : in)
    inPointers.push_back(channel.data());
  for (auto& channel : out)
    outPointers.push_back(channel.data());

  AAX_SRenderContext context;
  context.effect = job.instance.Effect();
  context.inputs = inPointers.data();
  context.outputs = outPointers.data();
  context.numInputs = job.channelsIn;
  context.numOutputs = job.channelsOut;
  context.sampleBits = int32_t(sizeof(T) * 8);
  context.isPlaying = 1;
  AAX_SRenderContext* const instances[] = {&context};

  Controller& controller = job.instance.HostController();
  AutomationCursor<ResolvedEvent> automation(job.events);
  ProgressBar progress(job.options.progress && job.frames > 10 * int64_t(report.sampleRate), job.frames);

  int64_t total = job.frames; // grows by the compensation once it is known
  int64_t skip = 0;
  int64_t inputLeft = job.frames;
  for (int64_t start = 0; start < total; start += blockSize) {
    if (gInterrupted) {
      error = "interrupted";
      return kExitInterrupted;
    }
    const int64_t n = std::min(blockSize, total - start);

    const int64_t wanted = std::min(n, inputLeft);
    int64_t got = 0;
    if (wanted > 0) {
      got = job.source.Read(interleavedIn.data(), wanted);
      if (got < 0) {
        error = "reading the input failed at frame " + std::to_string(start);
        return kExitFailure;
      }
    }
    // A file shorter than its header said counts as silence, like the padding after its end.
    std::fill(interleavedIn.begin() + got * job.channelsIn, interleavedIn.begin() + n * job.channelsIn, T(0));
    inputLeft -= wanted;
    for (int64_t i = 0; i < n; ++i) {
      for (int c = 0; c < job.channelsIn; ++c) {
        const T sample = interleavedIn[size_t(i * job.channelsIn + c)];
        in[size_t(c)][size_t(i)] = sample;
        if (start + i < job.frames)
          report.input.Add(double(sample));
      }
    }

    bool refused = false;
    automation.ApplyDue(start, [&](const ResolvedEvent& event) {
      if (job.instance.Effect()->SetParameterNormalizedValue(event.id, event.normalized) != AAX_SUCCESS)
        refused = true;
    });
    if (refused) {
      error = "the instance refused an automation event before the block at frame " + std::to_string(start);
      return kExitFailure;
    }

    controller.SetBlockStart(start);
    context.bufferLength = int32_t(n);
    context.samplePosition = start;
    job.proc(instances, instances + 1);

    if (start == 0 && job.options.compensateLatency) {
      report.compensation = controller.Latency();
      skip = report.compensation;
      total += report.compensation;
    }

    const int64_t dropped = std::min(skip, n);
    skip -= dropped;
    const int64_t keep = n - dropped;
    for (int64_t i = 0; i < keep; ++i) {
      for (int c = 0; c < job.channelsOut; ++c) {
        const T sample = out[size_t(c)][size_t(dropped + i)];
        interleavedOut[size_t(i * job.channelsOut + c)] = sample;
        report.output.Add(double(sample));
      }
    }
    if (keep > 0 && !job.writer.Write(interleavedOut.data(), keep, error))
      return kExitFailure;
    report.framesOut += keep;
    progress.Update(start + n);
  }
  progress.Finish();

  if (automation.Remaining() > 0) {
    report.notes.push_back(std::to_string(automation.Remaining()) +
                           " automation event(s) after the start of the last block were ignored");
  }
  if (report.compensation >= 0 && controller.Latency() != report.compensation) {
    report.notes.push_back("the latency changed during the render (now " +
                           std::to_string(controller.Latency()) + " samples); the output stays advanced by " +
                           std::to_string(report.compensation));
  }
  return 0;
}

// Splits NAME=VALUE at the first '='.
bool SplitAssignment(const std::string& text, std::string& name, std::string& value) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    return false;
  name = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}

const ComponentDescriptor* ComponentForChannels(const EffectDescriptor& effect, int channels) {
  for (const ComponentDescriptor* component : effect.Components()) {
    const PropertyMap* properties = component->Properties();
    if (!properties || !component->ProcessProc())
      continue;
    const auto in = properties->Find(AAX_eProperty_InputStemFormat);
    if (in && int(uint32_t(*in) & 0xffff) == channels)
      return component;
  }
  return nullptr;
}

// An interruption ends the render at the next block, so that the temporary outputs are removed.
class InterruptScope {
public:
  InterruptScope() {
    gInterrupted = 0;
    mPreviousInt = std::signal(SIGINT, OnInterrupt);
    mPreviousTerm = std::signal(SIGTERM, OnInterrupt);
  }
  ~InterruptScope() {
    std::signal(SIGINT, mPreviousInt);
    std::signal(SIGTERM, mPreviousTerm);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

private:
  void (*mPreviousInt)(int) = nullptr;
  void (*mPreviousTerm)(int) = nullptr;
};

} // namespace

void SignalLevels::Add(double sample) {
  peak = std::max(peak, std::fabs(sample));
  sumOfSquares += sample * sample;
  ++samples;
}

double SignalLevels::PeakDB() const {
  return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
}

double SignalLevels::RMSDB() const {
  if (samples == 0 || sumOfSquares <= 0.0)
    return -INFINITY;
  return 10.0 * std::log10(sumOfSquares / double(samples));
}

int Render(const RenderOptions& options, RenderReport& report, std::string& error) {
  const InterruptScope interrupts;
  report = RenderReport{};
  if (options.blockSize < 1 || options.blockSize > kMaxBlockSize) {
    error = "the block size must be 1 to " + std::to_string(kMaxBlockSize);
    return kExitUsage;
  }

  // The input, or the embedded signal.
  AudioReader reader;
  std::optional<TestSignal> signal;
  Source source;
  if (!options.inputPath.empty()) {
    if (!reader.Open(options.inputPath, error))
      return kExitFailure;
    source.reader = &reader;
    report.channelsIn = reader.Channels();
    report.sampleRate = reader.SampleRate();
    report.framesIn = reader.Frames();
    report.inputText = options.inputPath + " (" + reader.FormatText() + ")";
  } else {
    if (options.signal.channels < 1 || options.signal.channels > 2) {
      error = "the embedded signal has 1 or 2 channels";
      return kExitUsage;
    }
    signal.emplace(options.signal);
    source.signal = &*signal;
    report.channelsIn = options.signal.channels;
    report.sampleRate = options.signal.sampleRate;
    report.framesIn = signal->Frames();
    report.inputText = "embedded test signal (20 Hz to 20 kHz sweep)";
  }

  // The output's name and format, checked before any work is done.
  std::string outputPath = options.outputPath;
  if (outputPath.empty()) {
    if (options.inputPath.empty()) {
      outputPath = "velmo-render.wav";
    } else {
      const std::filesystem::path input(options.inputPath);
      outputPath = (input.parent_path() / (input.stem().string() + "-velmo.wav")).string();
    }
  }
  int sndfileFormat = 0;
  SampleFormat sampleFormat = SampleFormat::kFloat32;
  if (!OutputFormatForPath(outputPath, options.precision64, sndfileFormat, sampleFormat, error))
    return kExitUsage;
  if (!options.inputPath.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(outputPath, ec) &&
        std::filesystem::equivalent(outputPath, options.inputPath, ec)) {
      error = "the output '" + outputPath + "' would overwrite the input";
      return kExitUsage;
    }
  }

  // Everything read from files comes before the module is loaded, so that a wrong name fails fast.
  std::vector<char> stateIn;
  if (!options.stateIn.empty() && !ReadWholeFile(options.stateIn, stateIn, kMaxStateBytes, error)) {
    error = "state file: " + error;
    return kExitFailure;
  }
  AutomationFile automation;
  if (!options.automationPath.empty() && !automation.Read(options.automationPath, error, &gInterrupted))
    return gInterrupted ? kExitInterrupted : kExitFailure;

  Module module;
  module.Services().SetEcho(options.verbose);
  const EffectDescriptor* found = OpenModuleEffect(module, options.modulePath, error);
  if (!found)
    return kExitFailure;
  const EffectDescriptor& effect = *found;
  const ComponentDescriptor* component = ComponentForChannels(effect, report.channelsIn);
  if (!component) {
    error = "unsupported channel count " + std::to_string(report.channelsIn) + ": the effect takes";
    for (size_t i = 0; i < effect.Components().size(); ++i)
      error += (i ? ", " : " ") + ChannelConfigText(*effect.Components()[i]);
    return kExitFailure;
  }
  report.component = ChannelConfigText(*component);
  report.componentID = uint32_t(component->Properties()->Find(AAX_eProperty_PlugInID_Native).value_or(0));
  report.channelsOut = int(uint32_t(*component->Properties()->Find(AAX_eProperty_OutputStemFormat)) & 0xffff);

  {
    Instance instance;
    if (!instance.Create(effect, double(report.sampleRate), error))
      return kExitFailure;

    if (!options.stateIn.empty() && !instance.LoadState(stateIn, error)) {
      error = options.stateIn + ": " + error;
      return kExitFailure;
    }
    for (const std::string& assignment : options.parameters) {
      std::string name, value;
      if (!SplitAssignment(assignment, name, value)) {
        error = "--param takes NAME=VALUE, not '" + assignment + "'";
        return kExitUsage;
      }
      const auto parameter = instance.FindParameter(name);
      if (!parameter) {
        error = UnknownParameterMessage(instance.Parameters(), name);
        return kExitFailure;
      }
      double normalized = 0.0;
      if (!instance.ValueFromText(*parameter, value, normalized, error))
        return kExitFailure;
      const AAX_Result result =
          instance.Effect()->SetParameterNormalizedValue(parameter->id.c_str(), normalized);
      if (result != AAX_SUCCESS) {
        error = "the instance refused " + assignment + ": result " + DescribeResult(result);
        return kExitFailure;
      }
      double taken = normalized;
      instance.Effect()->GetParameterNormalizedValue(parameter->id.c_str(), &taken);
      report.parameters.push_back("\"" + parameter->name + "\" (" + parameter->id +
                                  ") = " + instance.DisplayText(parameter->id, taken));
    }
    std::vector<ResolvedEvent> events;
    if (!automation.Resolve(InstanceLookup(instance), events, error, &gInterrupted)) {
      error = gInterrupted ? "interrupted" : options.automationPath + " " + error;
      return gInterrupted ? kExitInterrupted : kExitFailure;
    }

    PendingFile output(outputPath);
    AudioWriter writer;
    if (!writer.Open(output, sndfileFormat, sampleFormat, report.channelsOut, report.sampleRate, error))
      return kExitFailure;

    Job job{options,           instance,           component->ProcessProc(), source,           writer,
            report.channelsIn, report.channelsOut, report.framesIn,          std::move(events)};
    const int result =
        options.precision64 ? RunBlocks<double>(job, report, error) : RunBlocks<float>(job, report, error);
    if (result != 0)
      return result;
    if (!writer.Close(error))
      return kExitFailure;

    std::optional<PendingFile> stateOut;
    if (!options.stateOut.empty()) {
      std::vector<char> state;
      stateOut.emplace(options.stateOut);
      if (!instance.SaveState(state, error) || !WriteWholeFile(*stateOut, state, error))
        return kExitFailure;
      report.stateOutPath = options.stateOut;
      report.stateOutBytes = state.size();
    }
    report.latencyChanges = instance.HostController().LatencyChanges();
    report.finalLatency = instance.HostController().Latency();

    if (!output.Commit(error) || (stateOut && !stateOut->Commit(error)))
      return kExitFailure;
  }
  report.outputPath = outputPath;
  report.outputFormat = sampleFormat == SampleFormat::kFloat64   ? "64-bit float"
                        : sampleFormat == SampleFormat::kFloat32 ? "32-bit float"
                                                                 : "24-bit integer";
  if (module.CanUnloadNow() != AAX_SUCCESS)
    report.notes.push_back("the module still holds objects after the instance was released");
  return 0;
}

void WriteRenderReport(const RenderReport& report, std::ostream& out) {
  out << "input: " << report.inputText << ", " << report.channelsIn << " channel(s), " << report.sampleRate
      << " Hz, " << report.framesIn << " frames\n";
  for (const std::string& parameter : report.parameters)
    out << "parameter: " << parameter << "\n";
  out << "component: " << report.component << " " << FourCCText(report.componentID) << "\n";
  out << "output: " << report.outputPath << " (" << report.outputFormat << ", " << report.channelsOut
      << " channel(s), " << report.sampleRate << " Hz, " << report.framesOut << " frames)\n";
  if (report.latencyChanges.empty())
    out << "latency: 0 samples\n";
  for (const auto& change : report.latencyChanges)
    out << "latency: " << change.samples << " samples (reported in the block at frame " << change.frame
        << ")\n";
  if (report.compensation >= 0)
    out << "latency compensation: output advanced by " << report.compensation << " samples\n";
  out << "levels: input peak " << DBText(report.input.PeakDB()) << ", RMS " << DBText(report.input.RMSDB())
      << "; output peak " << DBText(report.output.PeakDB()) << ", RMS " << DBText(report.output.RMSDB())
      << "\n";
  if (!report.stateOutPath.empty())
    out << "state: saved to " << report.stateOutPath << " (" << report.stateOutBytes << " bytes)\n";
  for (const std::string& note : report.notes)
    out << "note: " << note << "\n";
}

int RunRender(const std::vector<std::string>& args) {
  const std::vector<OptionSpec> specs = {{"output", 'o', true},
                                         {"block-size", 'b', true},
                                         {"param", 'p', true},
                                         {"automation", 'a', true},
                                         {"state-in", 0, true},
                                         {"state-out", 0, true},
                                         {"compensate-latency", 'c', false},
                                         {"precision", 0, true},
                                         {"signal-channels", 0, true},
                                         {"signal-rate", 0, true},
                                         {"signal-seconds", 0, true},
                                         {"no-progress", 0, false},
                                         {"module", 'm', true},
                                         {"verbose", 'v', false},
                                         {"help", 'h', false}};
  Arguments arguments;
  std::string error;
  auto usage = [&](const std::string& message) {
    std::cerr << "velmo-host render: " << message << "\n(see velmo-host render --help)\n";
    return kExitUsage;
  };
  if (!arguments.Parse(args, specs, error))
    return usage(error);
  if (arguments.Has("help")) {
    std::cout << kRenderHelp << kAutomationFormatHelp;
    return 0;
  }
  if (arguments.Positionals().size() > 1)
    return usage("takes at most one input file");

  RenderOptions options;
  options.modulePath = arguments.Value("module");
  if (!arguments.Positionals().empty())
    options.inputPath = arguments.Positionals().front();
  options.outputPath = arguments.Value("output");
  if (arguments.Has("block-size") &&
      !ParseInteger(arguments.Value("block-size"), 1, kMaxBlockSize, options.blockSize))
    return usage("--block-size takes a whole number from 1 to " + std::to_string(kMaxBlockSize));
  options.parameters = arguments.Values("param");
  options.automationPath = arguments.Value("automation");
  options.stateIn = arguments.Value("state-in");
  options.stateOut = arguments.Value("state-out");
  options.compensateLatency = arguments.Has("compensate-latency");
  const std::string precision = arguments.Value("precision", "32");
  if (precision != "32" && precision != "64")
    return usage("--precision takes 32 or 64");
  options.precision64 = precision == "64";
  int64_t number = 0;
  if (arguments.Has("signal-channels")) {
    if (!ParseInteger(arguments.Value("signal-channels"), 1, 2, number))
      return usage("--signal-channels takes 1 or 2");
    options.signal.channels = int(number);
  }
  if (arguments.Has("signal-rate")) {
    if (!ParseInteger(arguments.Value("signal-rate"), 8000, 384000, number))
      return usage("--signal-rate takes a whole number of Hz from 8000 to 384000");
    options.signal.sampleRate = int(number);
  }
  if (arguments.Has("signal-seconds") &&
      !ParseNumber(arguments.Value("signal-seconds"), 0.0, 3600.0, options.signal.seconds))
    return usage("--signal-seconds takes a number of seconds from 0 to 3600");
  if (!options.inputPath.empty() &&
      (arguments.Has("signal-channels") || arguments.Has("signal-rate") || arguments.Has("signal-seconds")))
    return usage("--signal-* options describe the embedded signal and take no input file");
  options.progress = !arguments.Has("no-progress");
  options.verbose = arguments.Has("verbose");

  RenderReport report;
  const int result = Render(options, report, error);
  if (result != 0) {
    std::cerr << "velmo-host render: " << error << "\n";
    return result;
  }
  WriteRenderReport(report, std::cout);
  return 0;
}

} // namespace host
