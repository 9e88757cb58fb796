/*
 * Renders an audio input, or an embedded test sweep, through one instance of an effect module and
 * reports what happened. Render runs a fixed list of steps over one RenderJob, each filling in
 * fields the next ones use: plan the paths, open the inputs, load the module and make an instance,
 * open the pending outputs, apply state, parameters and automation, run the blocks, then finish
 * and commit. RunBlocksOf moves each block from the Source through BlockBuffers into the
 * component's process procedure, drops frames for latency compensation and writes the rest, while
 * SignalLevels gather the input and output levels. A stop signal caught during any step turns into
 * exit code 128 plus the signal, and the outputs are committed together only at the very end.
 * RunRender turns the command line into RenderOptions through a table of option rows, then calls
 * Render and prints the report.
 */
#include "Render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "StopSignals.h"

namespace host {

namespace {

const char* const kRenderIntro =
    "usage: velmo-host render [options] [INPUT]\n"
    "\n"
    "Runs INPUT (WAV, RF64, W64, AIFF, CAF or FLAC) through one instance of the effect and writes the\n"
    "result at the input's sample rate, which must be a whole number of Hz from 1 to 10000000. A mono\n"
    "file runs the 1-1 component, a stereo file the 2-2 component. Without INPUT the embedded test\n"
    "signal is used: a 20 Hz to 20 kHz sine sweep, -6 dBFS in the first channel and -12 dBFS in the\n"
    "second. Prints where the output went, the latency the instance reported and the levels in and out.\n"
    "\n";
// Breaks the build if the input-rate limits change while the help text above still gives the old
// ones.
static_assert(kMinInputRate == 1 && kMaxInputRate == 10000000, "the help gives the input rates");

// Upper bound for --block-size, checked both when the option is parsed and in PlanRender;
// BlockBuffers allocates this many frames per channel.
constexpr int64_t kMaxBlockSize = 65536;
// Cap of 1 MiB handed to ReadWholeFile, so an oversized --state-in file fails instead of being
// read whole.
constexpr size_t kMaxStateBytes = 1 << 20;

// Level text for the report: NaN gives "nan", +inf gives "inf" with no unit, -inf (silence) gives
// "-inf dBFS", and anything else two decimals, so -6.0206 becomes "-6.02 dBFS".
std::string DBText(double db) {
  if (std::isnan(db))
    return "nan";
  if (db == INFINITY)
    return "inf";
  if (db == -INFINITY)
    return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dBFS", db);
  return text;
}

// Single-line progress bar on standard error, erased by Finish or by the destructor, so an early
// return never leaves a half-drawn line.
class ProgressBar {
public:
  ProgressBar(bool enabled, int64_t total)
      : mEnabled(enabled && total > 0 && isatty(STDERR_FILENO)), mTotal(total) {}
  ~ProgressBar() { Finish(); }
  void Update(int64_t done) {
    if (!mEnabled)
      return;
    const auto now = std::chrono::steady_clock::now();
    // Throttles redraws to one every 100 ms; the first call always draws because mDrawn starts
    // false.
    if (mDrawn && now - mLast < std::chrono::milliseconds(100))
      return;
    mLast = now;
    mDrawn = true;
    const int width = 40;
    // The fraction is clamped because processed frames can pass the expected total, for example
    // with the silent blocks latency compensation adds.
    const double part = std::clamp(double(done) / double(mTotal), 0.0, 1.0);
    const int filled = int(part * width);
    // The precision takes the first filled characters of the run of '#' and the padding fills the
    // rest of the 40 columns: at done 1/4 of total, filled is 10, giving 10 '#', 30 blanks and "
    // 25%".
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", int(part * 100.0));
    std::fflush(stderr);
  }
  void Finish() {
    // 48 blanks cover the widest line drawn, "[" plus 40 columns plus "]" plus " 100%" (47
    // characters).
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
  // OpenInputs sets exactly one of the two pointers; Read forwards to whichever is set and returns
  // the frames it got, with a negative count taken as a read failure by RunBlocksOf.
  AudioReader* reader = nullptr;
  TestSignal* signal = nullptr;

  template <typename T> int64_t Read(T* interleaved, int64_t frames) {
    return reader ? reader->Read(interleaved, frames) : signal->Read(interleaved, frames);
  }
};

// Everything one render holds, filled in by its steps in order. The module outlives the instance, and
// the writer is done with a file before the file is.
struct RenderJob {
  // Holds references to the caller's options and report, which must outlive the job; every step
  // writes its results into the report as it goes.
  RenderJob(const RenderOptions& options, RenderReport& report) : options(options), report(report) {}
  const RenderOptions& options;
  RenderReport& report;

  std::string outputPath;
  AudioReader reader;
  std::optional<TestSignal> signal;
  Source source;
  int64_t expectedFrames = -1; // the most frames the input gives, -1 when its header does not say
  std::vector<char> stateIn;
  AutomationFile automation; // opened with the inputs, read once the instance can check each line

  // Declared before instance, so the instance is destroyed first: members are destroyed in reverse
  // order of declaration.
  Module module;
  const ComponentDescriptor* component = nullptr;
  Instance instance;

  OutputFormat format;
  std::optional<PendingFile> output;
  std::optional<PendingFile> stateOut;
  // Declared after the pending files, so the writer is destroyed before them.
  AudioWriter writer;
};

// Picks the first component that has properties and a process procedure and whose input stem
// format has the channel count in its low 16 bits; returns nullptr when none matches, which
// MakeInstance turns into an error listing the configurations on offer.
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

// Pairs a path with the words used for it in error messages.
struct NamedPath {
  std::string what; // "-o", "the input"
  std::string path;
};

// Every output against every file the render reads and against the other output, by identity.
// Reading a state file and saving the state over it is allowed.
bool CheckOutputPaths(const RenderJob& job, std::string& error) {
  const RenderOptions& options = job.options;
  // -o always comes first, so outputs[1] in the message further down is always --state-out.
  std::vector<NamedPath> outputs = {{"-o", job.outputPath}};
  if (!options.stateOut.empty())
    outputs.push_back({"--state-out", options.stateOut});
  std::vector<NamedPath> inputs = {{"the input", options.inputPath},
                                   {"the automation file", options.automationPath},
                                   {"the state file", options.stateIn},
                                   {"the module", options.modulePath}};
  // With no --module, every default candidate is guarded, since which one will load is not known
  // yet.
  if (options.modulePath.empty()) {
    for (const std::string& candidate : DefaultModulePaths())
      inputs.push_back({"the module", candidate});
  }
  std::vector<FileIdentity> identities;
  for (const NamedPath& output : outputs) {
    const FileIdentity identity = IdentifyFile(output.path);
    // A folder as an output is refused before it is compared with any input.
    if (identity.folder) {
      error = "the output '" + output.path + "' is a folder";
      return false;
    }
    for (const NamedPath& input : inputs) {
      // Unset inputs have empty paths and are skipped, as is the --state-in/--state-out pair,
      // which lets a state file be updated in place.
      if (input.path.empty() || (output.what == "--state-out" && input.what == "the state file"))
        continue;
      if (SameFile(identity, IdentifyFile(input.path))) {
        error =
            output.what + " '" + output.path + "' would overwrite " + input.what + " '" + input.path + "'";
        return false;
      }
    }
    identities.push_back(identity);
  }
  // Two identities exist only when --state-out was given; this check stops the two outputs from
  // landing on the same file.
  if (identities.size() == 2 && SameFile(identities[0], identities[1])) {
    error = "--state-out '" + outputs[1].path + "' and -o '" + outputs[0].path + "' are the same file";
    return false;
  }
  return true;
}

// The steps of a render, in the order they run. Each returns 0 or an exit code with error set.

// The output's name and format, and what the outputs must not overwrite, before any work is done.
int PlanRender(RenderJob& job, std::string& error) {
  const RenderOptions& options = job.options;
  // Checked here too because RenderOptions can be filled without going through the option table.
  if (options.blockSize < 1 || options.blockSize > kMaxBlockSize) {
    error = "the block size must be 1 to " + std::to_string(kMaxBlockSize);
    return kExitUsage;
  }
  // Only the embedded signal is checked; with an input file the channel count comes from the file.
  if (options.inputPath.empty() && (options.signal.channels < 1 || options.signal.channels > 2)) {
    error = "the embedded signal has 1 or 2 channels";
    return kExitUsage;
  }
  job.outputPath = options.outputPath;
  // Default name: input "takes/vox.aif" gives "takes/vox-velmo.wav" beside it, and no input gives
  // "velmo-render.wav" in the current folder.
  if (job.outputPath.empty()) {
    if (options.inputPath.empty()) {
      job.outputPath = "velmo-render.wav";
    } else {
      const std::filesystem::path input(options.inputPath);
      job.outputPath = (input.parent_path() / (input.stem().string() + "-velmo.wav")).string();
    }
  }
  int sndfileFormat = 0;
  SampleFormat sampleFormat = SampleFormat::kFloat32;
  // The extension and precision are checked here, so a bad -o fails before any input is opened;
  // the format actually used is planned in PrepareOutputs, once the channel count and frame count
  // are known.
  if (!OutputFormatForPath(job.outputPath, options.precision64, sndfileFormat, sampleFormat, error) ||
      !CheckOutputPaths(job, error))
    return kExitUsage;
  return 0;
}

// The input or the embedded signal and the state file read, and the automation file opened, before the
// module is loaded so that a wrong name fails fast.
int OpenInputs(RenderJob& job, std::string& error) {
  const RenderOptions& options = job.options;
  RenderReport& report = job.report;
  if (!options.inputPath.empty()) {
    if (!job.reader.Open(options.inputPath, error))
      return kExitFailure;
    // From here on, Source reads from the file; job.reader is a member, so the pointer stays valid
    // for the whole render.
    job.source.reader = &job.reader;
    report.channelsIn = job.reader.Channels();
    report.sampleRate = job.reader.SampleRate();
    report.inputText = options.inputPath + " (" + job.reader.FormatText() + ")";
    // The most the render reads: the data may end sooner.
    if (job.reader.ClaimKnown())
      job.expectedFrames = job.reader.MostFrames();
  } else {
    // The signal lives in the job so that the address kept in source.signal stays valid.
    job.signal.emplace(options.signal);
    job.source.signal = &*job.signal;
    report.channelsIn = options.signal.channels;
    report.sampleRate = options.signal.sampleRate;
    report.inputText = "embedded test signal (20 Hz to 20 kHz sweep)";
    // The embedded signal always knows its length, so automation bounds and the progress bar can
    // use it.
    job.expectedFrames = job.signal->Frames();
  }

  // The state bytes are read before the module loads but handed to the instance only in
  // ApplyStateAndParameters.
  if (!options.stateIn.empty() && !ReadWholeFile(options.stateIn, job.stateIn, kMaxStateBytes, error)) {
    error = "state file: " + error;
    return kExitFailure;
  }
  // Only opened here; its lines are read after the instance exists, so each parameter name can be
  // checked against the instance.
  if (!options.automationPath.empty() && !job.automation.Open(options.automationPath, error))
    return kExitFailure;
  return 0;
}

// The output files made under their temporary names, in a container that holds what the render
// is expected to write.
int PrepareOutputs(RenderJob& job, std::string& error) {
  // Each component writes as many channels as it reads.
  if (!PlanOutputFormat(job.outputPath, job.options.precision64, job.report.channelsIn, job.expectedFrames,
                        job.format, error))
    return kExitUsage;
  // The audio output is created under its temporary name now and moved into place only by
  // CommitTogether in FinishOutputs.
  job.output.emplace(job.outputPath, PendingFile::Writing::kRewrittenAtTheEnd);
  if (!job.output->Open(error))
    return kExitFailure;
  // The state output is created only when asked for, and before the render, so an unwritable path
  // fails before any audio work.
  if (!job.options.stateOut.empty()) {
    job.stateOut.emplace(job.options.stateOut);
    if (!job.stateOut->Open(error))
      return kExitFailure;
  }
  return 0;
}

// The module, the component for the input's channels and an instance of it.
int MakeInstance(RenderJob& job, std::string& error) {
  RenderReport& report = job.report;
  // The module's traces are echoed only with --verbose.
  job.module.Services().SetEcho(job.options.verbose);
  const EffectDescriptor* effect = OpenModuleEffect(job.module, job.options.modulePath, error);
  if (!effect)
    return kExitFailure;
  job.component = ComponentForChannels(*effect, report.channelsIn);
  if (!job.component) {
    // For example "unsupported channel count 3: the effect takes 1-1, 2-2", with one entry for
    // each component.
    error = "unsupported channel count " + std::to_string(report.channelsIn) + ": the effect takes";
    for (size_t i = 0; i < effect->Components().size(); ++i)
      error += (i ? ", " : " ") + ChannelConfigText(*effect->Components()[i]);
    return kExitFailure;
  }
  const PropertyMap& properties = *job.component->Properties();
  report.component = ChannelConfigText(*job.component);
  // Reported as 0 when the component gives no plug-in ID.
  report.componentID = uint32_t(properties.Find(AAX_eProperty_PlugInID_Native).value_or(0));
  // The output channel count comes from the low 16 bits of the output stem format, the same way
  // the input count is matched.
  report.channelsOut = int(uint32_t(*properties.Find(AAX_eProperty_OutputStemFormat)) & 0xffff);
  // The instance runs at the input's sample rate.
  return job.instance.Create(*effect, double(report.sampleRate), error) ? 0 : kExitFailure;
}

// The state file first, then each --param; then the automation file read, each event found among the
// instance's parameters as its line is read.
int ApplyStateAndParameters(RenderJob& job, std::string& error) {
  const RenderOptions& options = job.options;
  Instance& instance = job.instance;
  if (!options.stateIn.empty()) {
    const std::vector<ChunkInfo> chunks = instance.Chunks();
    // Only the first chunk's size is compared; a mismatch is a warning, and the bytes are still
    // loaded.
    if (!chunks.empty() && chunks.front().size != job.stateIn.size())
      job.report.warnings.push_back("the state file " + options.stateIn + " holds " +
                                    std::to_string(job.stateIn.size()) + " bytes where the instance saves " +
                                    std::to_string(chunks.front().size) +
                                    "; it was handed to the instance as it is");
    if (!instance.LoadState(job.stateIn, error)) {
      error = options.stateIn + ": " + error;
      return kExitFailure;
    }
  }
  // Assignments run in command-line order after the state is loaded, so a later --param for the
  // same parameter wins over both earlier ones and the state.
  for (const std::string& assignment : options.parameters) {
    double normalized = 0.0;
    bool notAssignment = false;
    const auto parameter = instance.Assign(assignment, normalized, notAssignment, error);
    if (!parameter)
      return notAssignment ? kExitUsage : kExitFailure;
    // taken starts as the requested value, so the report falls back to it if the getter leaves it
    // unwritten; otherwise the report shows the value the instance actually holds.
    double taken = normalized;
    instance.Effect()->GetParameterNormalizedValue(parameter->id.c_str(), &taken);
    job.report.parameters.push_back("\"" + parameter->name + "\" (" + parameter->id +
                                    ") = " + instance.DisplayText(parameter->id, taken));
  }
  if (options.automationPath.empty())
    return 0;
  // No block starts past the last multiple of the block size before the end of the input, which a
  // known frame count bounds (libsndfile reads no further); with compensation the end is known only
  // after the first block.
  AutomationBounds bounds;
  bounds.maxEvents = kMaxAutomationEvents;
  if (options.compensateLatency)
    bounds.endUnknown = "--compensate-latency";
  else if (job.expectedFrames < 0)
    bounds.endUnknown = "the input's header gives no frame count";
  else
    bounds.lastFrame = (job.expectedFrames - 1) / options.blockSize * options.blockSize;
  // Events past bounds.lastFrame are not queued; RunBlocksOf reports them through
  // EventsPastTheEnd.
  return job.automation.Read(InstanceLookup(instance), error, StopSignalFlag(), bounds) ? 0 : kExitFailure;
}

// One block's audio: interleaved as the files hold it, and one array per channel as the render
// procedure takes it, with the render context that points at the arrays.
template <typename T> class BlockBuffers {
public:
  // All six arrays are sized once here and never resized, so the pointers collected below stay
  // valid for as long as the object lives.
  BlockBuffers(AAX_IEffectParameters* effect, int channelsIn, int channelsOut, int64_t blockSize)
      : mChannelsIn(channelsIn), mChannelsOut(channelsOut), mInterleavedIn(size_t(blockSize * channelsIn)),
        mInterleavedOut(size_t(blockSize * channelsOut)),
        mIn(static_cast<size_t>(channelsIn), std::vector<T>(size_t(blockSize))),
        mOut(static_cast<size_t>(channelsOut), std::vector<T>(size_t(blockSize))) {
    for (auto& channel : mIn)
      mInPointers.push_back(channel.data());
    for (auto& channel : mOut)
      mOutPointers.push_back(channel.data());
    mContext.effect = effect;
    mContext.inputs = mInPointers.data();
    mContext.outputs = mOutPointers.data();
    mContext.numInputs = channelsIn;
    mContext.numOutputs = channelsOut;
    // Tells the process procedure which sample width the buffers hold: 32 for float, 64 for
    // double.
    mContext.sampleBits = int32_t(sizeof(T) * 8);
    mContext.isPlaying = 1;
  }

  T* InterleavedIn() { return mInterleavedIn.data(); }
  const T* InterleavedOut() const { return mInterleavedOut.data(); }

  // Spreads the got frames read into the channels, silence after them up to n; they count into
  // the input's levels.
  void TakeInput(int64_t got, int64_t n, int64_t start, SignalLevels& levels) {
    // Zeroes the frames after the got frames up to n; in the compensation tail got is 0, so the
    // whole block is silence.
    std::fill(mInterleavedIn.begin() + got * mChannelsIn, mInterleavedIn.begin() + n * mChannelsIn, T(0));
    for (int64_t i = 0; i < n; ++i) {
      for (int c = 0; c < mChannelsIn; ++c) {
        const T sample = mInterleavedIn[size_t(i * mChannelsIn + c)];
        mIn[size_t(c)][size_t(i)] = sample;
        // The padding silence is kept out of the input levels, so they cover only the frames
        // actually read.
        if (i < got)
          levels.Add(double(sample), start + i);
      }
    }
  }

  void Process(AAX_CProcessProc proc, int64_t start, int64_t n) {
    // The last block may be shorter than the block size.
    mContext.bufferLength = int32_t(n);
    mContext.samplePosition = start;
    AAX_SRenderContext* const instances[] = {&mContext};
    // The procedure takes a range of render contexts; here the range holds just this one.
    proc(instances, instances + 1);
  }

  // Interleaves keep output frames from dropped on, the output's frames from firstFrame on.
  void KeepOutput(int64_t dropped, int64_t keep, int64_t firstFrame, SignalLevels& levels) {
    // Example: with a latency of 100 and a first block of 512, dropped is 100 and keep is 412, so
    // out[100..511] becomes the first 412 output frames.
    for (int64_t i = 0; i < keep; ++i) {
      for (int c = 0; c < mChannelsOut; ++c) {
        const T sample = mOut[size_t(c)][size_t(dropped + i)];
        mInterleavedOut[size_t(i * mChannelsOut + c)] = sample;
        levels.Add(double(sample), firstFrame + i);
      }
    }
  }

private:
  int mChannelsIn;
  int mChannelsOut;
  std::vector<T> mInterleavedIn;
  std::vector<T> mInterleavedOut;
  std::vector<std::vector<T>> mIn;
  std::vector<std::vector<T>> mOut;
  std::vector<const void*> mInPointers;
  std::vector<void*> mOutPointers;
  AAX_SRenderContext mContext;
};

using EventCursor = AutomationCursor<std::deque<AutomationEvent>>;

// Applies every event due at start; a refusal only sets a flag, so the remaining events are still
// applied before the error is returned.
bool ApplyDueAutomation(RenderJob& job, EventCursor& automation, int64_t start, std::string& error) {
  bool refused = false;
  automation.ApplyDue(start, [&](const AutomationEvent& event) {
    if (job.instance.Effect()->SetParameterNormalizedValue(job.automation.Id(event), event.normalized) !=
        AAX_SUCCESS)
      refused = true;
  });
  if (refused)
    error = "the instance refused an automation event before the block at frame " + std::to_string(start);
  return !refused;
}

// Blocks of the block size until the input ends, the last one as long as what was left; with
// compensation, then silence until the output, advanced by the latency of the first block, is as
// long as the input.
template <typename T> int RunBlocksOf(RenderJob& job, std::string& error) {
  RenderReport& report = job.report;
  const int64_t blockSize = job.options.blockSize;
  // Buffers are sized for the full block size and reused for every block.
  BlockBuffers<T> buffers(job.instance.Effect(), report.channelsIn, report.channelsOut, blockSize);
  const AAX_CProcessProc proc = job.component->ProcessProc();
  Controller& controller = job.instance.HostController();
  EventCursor automation(job.automation.Events());
  // An unknown length counts as 0, which turns the bar off; otherwise the bar needs more than ten
  // seconds of audio, for example over 480000 frames at 48000 Hz.
  const int64_t expected = std::max<int64_t>(job.expectedFrames, 0);
  ProgressBar progress(job.options.progress && expected > 10 * int64_t(report.sampleRate), expected);

  // The events at frame 0 are values given before the render, like --param: in effect, together
  // with the rest, from the first frame.
  if (!ApplyDueAutomation(job, automation, 0, error) || !job.instance.StartPlayback(error))
    return kExitFailure;

  int64_t framesIn = 0;
  // compensation lengthens the render past the input's end; skip counts the output frames still to
  // be dropped.
  int64_t compensation = 0; // known after the first block
  int64_t skip = 0;
  bool inputEnded = false;
  for (int64_t start = 0;;) {
    if (CaughtStopSignal())
      return 0; // the caller says why
    int64_t got = 0;
    if (!inputEnded) {
      got = job.source.Read(buffers.InterleavedIn(), blockSize);
      if (got < 0) {
        error = job.reader.ReadFailure();
        return kExitFailure;
      }
      framesIn += got;
      // A short read marks the end, and no further reads are made; an input that ends exactly on a
      // block boundary is noticed by the next read returning 0.
      inputEnded = got < blockSize;
      // An empty input file is an error, while an embedded signal of 0 seconds gives an empty
      // output.
      if (framesIn == 0 && job.source.reader) {
        error = "'" + job.options.inputPath + "' holds no audio frames";
        return kExitFailure;
      }
    }
    // Example: block size 512, 1000 input frames and compensation 100: the block at 512 reads 488
    // frames and runs 512, the block at 1024 runs 76 frames of silence, and 1100 frames are
    // processed in all, of which 1000 are written.
    const int64_t n = inputEnded ? std::min(blockSize, framesIn + compensation - start) : blockSize;
    if (n <= 0)
      break;
    buffers.TakeInput(got, n, start, report.input);
    if (!ApplyDueAutomation(job, automation, start, error))
      return kExitFailure;
    controller.SetBlockStart(start);
    buffers.Process(proc, start, n);
    // The latency is read only after the first block; an input shorter than one block still gets
    // its silent tail, because n is recomputed with the new compensation on the next pass.
    // report.compensation is set only here, and its later uses test for >= 0.
    if (start == 0 && job.options.compensateLatency) {
      report.compensation = controller.Latency();
      compensation = skip = report.compensation;
    }

    const int64_t dropped = std::min(skip, n);
    skip -= dropped;
    const int64_t keep = n - dropped;
    buffers.KeepOutput(dropped, keep, report.framesOut, report.output);
    if (keep > 0 && !job.writer.Write(buffers.InterleavedOut(), keep, error))
      return kExitFailure;
    report.framesOut += keep;
    start += n;
    // Progress counts processed frames, including the compensation tail, which is why the bar
    // clamps its fraction.
    progress.Update(start);
  }
  progress.Finish();
  report.framesIn = framesIn;

  // Events still queued when the render ended, plus those the automation reader left out as past
  // the last block start.
  if (const uint64_t ignored = automation.Remaining() + job.automation.EventsPastTheEnd(); ignored > 0) {
    report.notes.push_back(std::to_string(ignored) +
                           " automation event(s) after the start of the last block were ignored");
  }
  // Only the latency after the first block moved the output, so any later change is reported as a
  // note.
  if (report.compensation >= 0 && controller.Latency() != report.compensation) {
    report.notes.push_back("the latency changed during the render (now " +
                           std::to_string(controller.Latency()) + " samples); the output stays advanced by " +
                           std::to_string(report.compensation));
  }
  return 0;
}

int RunBlocks(RenderJob& job, std::string& error) {
  // The writer is opened before the precision chooses the sample type of the block loop.
  if (!job.writer.Open(*job.output, job.format, job.report.channelsOut, job.report.sampleRate, error))
    return kExitFailure;
  return job.options.precision64 ? RunBlocksOf<double>(job, error) : RunBlocksOf<float>(job, error);
}

// The audio finished and the state saved, both moved into place, and the instance released.
int FinishOutputs(RenderJob& job, std::string& error) {
  RenderReport& report = job.report;
  // The audio is finished before the state is saved, so a failed close saves no state.
  if (!job.writer.Close(error))
    return kExitFailure;
  if (job.stateOut) {
    std::vector<char> state;
    if (!job.instance.SaveState(state, error) || !WriteWholeFile(*job.stateOut, state, error))
      return kExitFailure;
    report.stateOutPath = job.options.stateOut;
    report.stateOutBytes = state.size();
  }
  report.latencyChanges = job.instance.HostController().LatencyChanges();
  report.finalLatency = job.instance.HostController().Latency();
  // Past the commit a signal changes nothing: the outputs are complete.
  if (const int signal = CaughtStopSignal(); signal != 0) {
    error = StopSignalMessage(signal);
    return 128 + signal;
  }
  std::vector<PendingFile*> outputs = {&*job.output};
  if (job.stateOut)
    outputs.push_back(&*job.stateOut);
  // Both outputs are committed together, so a render that fails here does not leave just one of
  // them in place.
  if (!CommitTogether(outputs, error))
    return kExitFailure;

  // Released before the CanUnloadNow check below, so that check sees the module without this
  // instance.
  job.instance.Release();
  report.outputPath = job.outputPath;
  report.outputFormat = job.format.sample == SampleFormat::kFloat64   ? "64-bit float"
                        : job.format.sample == SampleFormat::kFloat32 ? "32-bit float"
                                                                      : "24-bit integer";
  if (job.writer.WavWrittenAsRf64())
    report.notes.push_back("the output is RF64: its data passes the 4 GiB that a RIFF WAV holds");
  if (job.source.reader) {
    // Tells the user how the frame count in the header compared with the frames actually read.
    if (!job.reader.ClaimKnown())
      report.notes.push_back("the header of the input gives no frame count; " +
                             std::to_string(report.framesIn) + " frames were read");
    else if (job.reader.ClaimedFrames() != report.framesIn)
      report.notes.push_back("the header of the input claimed " + std::to_string(job.reader.ClaimedFrames()) +
                             " frames; " + std::to_string(report.framesIn) + " frames were read");
  }
  const bool integer = job.format.sample == SampleFormat::kPCM24;
  if (job.writer.ClippedSamples() > 0)
    report.warnings.push_back(std::to_string(job.writer.ClippedSamples()) +
                              " sample(s) clipped at full scale in the " + report.outputFormat +
                              " output, the first at frame " +
                              std::to_string(job.writer.FirstClippedFrame()));
  // An integer output cannot hold a NaN (the render refuses one), so what it holds are infinities.
  if (report.output.nonFinite > 0)
    report.warnings.push_back(
        "the output holds " + std::to_string(report.output.nonFinite) +
        " non-finite sample(s), the first at frame " + std::to_string(report.output.firstNonFiniteFrame) +
        (integer ? "; the " + report.outputFormat + " output holds them clipped to full scale" : ""));
  if (job.module.CanUnloadNow() != AAX_SUCCESS)
    report.notes.push_back("the module still holds objects after the instance was released");
  return 0;
}

} // namespace

// A non-finite sample is counted and the frame of the first one kept; a NaN makes peak NaN for
// good, and an infinity makes sumOfSquares infinite, which RMSDB turns into +inf.
void SignalLevels::Add(double sample, int64_t frame) {
  if (!std::isfinite(sample) && nonFinite++ == 0)
    firstNonFiniteFrame = frame;
  // Peak is the largest absolute value seen, across all channels alike.
  peak = std::isnan(sample) || std::isnan(peak) ? NAN : std::max(peak, std::fabs(sample));
  sumOfSquares += sample * sample;
  ++samples;
}

double SignalLevels::PeakDB() const {
  if (std::isnan(peak))
    return NAN;
  // A peak of 0.5 gives 20 * log10(0.5) = -6.02 dB, and a peak of 0 gives -inf.
  return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
}

double SignalLevels::RMSDB() const {
  if (std::isnan(sumOfSquares))
    return NAN;
  if (samples == 0 || sumOfSquares <= 0.0)
    return -INFINITY;
  // Mean square over every sample of every channel, in dB; a constant 0.5 gives 0.25 and 10 *
  // log10(0.25) = -6.02 dB.
  return 10.0 * std::log10(sumOfSquares / double(samples));
}

int Render(const RenderOptions& options, RenderReport& report, std::string& error) {
  // Catches stop signals for the whole render, so the steps can notice them and exit cleanly.
  const StopSignalScope stops;
  // The report is reset, so nothing from an earlier call leaks into this one.
  report = RenderReport{};
  RenderJob job(options, report);
  using Step = int (*)(RenderJob&, std::string&);
  // The module is loaded before any output file is made, so that a module that cannot load, or ends
  // the process as it loads, leaves no temporary file behind.
  for (const Step step : {PlanRender, OpenInputs, MakeInstance, PrepareOutputs, ApplyStateAndParameters,
                          RunBlocks, FinishOutputs}) {
    const int result = step(job, error);
    // A write that a signal cut short fails too: the signal is the reason to give.
    if (const int signal = CaughtStopSignal(); signal != 0 && step != FinishOutputs) {
      error = StopSignalMessage(signal);
      return 128 + signal;
    }
    if (result != 0)
      return result;
  }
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
  // With no latency change recorded, the report says the latency was 0.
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
  for (const std::string& warning : report.warnings)
    out << "warning: " << warning << "\n";
}

namespace {

// One row per option: its name, help line and the way its value goes into the options, so that an
// option is added here alone.
struct RenderOption {
  // The name is what RunRender looks up the option's values by.
  OptionSpec definition;
  // Takes one occurrence's value (empty for a flag); false with the usage message.
  bool (*take)(RenderOptions& options, const std::string& value, std::string& error);
};

// A file option's value; an empty one, as an unset variable in a script gives, names no file.
bool TakeFileName(std::string& field, const char* option, const std::string& value, std::string& error) {
  // The error is set up front and is used by the caller only when an empty value makes this return
  // false.
  error = std::string("--") + option + " takes a file name";
  field = value;
  return !value.empty();
}

// Built once on first use and shared by the help text, the parser specs and RunRender.
const std::vector<RenderOption>& RenderOptionTable() {
  static const std::vector<RenderOption> table = {
      {{"output", 'o', true, "FILE",
        "output file; .wav, .rf64, .w64, .aif/.aiff, .caf (32-bit float) or .flac\n"
        "(24-bit); a .wav past 4 GiB is written as RF64. Default: INPUT's name with\n"
        "-velmo.wav beside it, or velmo-render.wav"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         return TakeFileName(o.outputPath, "output", v, e);
       }},
      {{"block-size", 'b', true, "N", "frames per block, 1 to 65536 (default 512)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         // A value outside 1 to kMaxBlockSize, or one that is not a whole number, fails with this
         // message.
         e = "--block-size takes a whole number from 1 to " + std::to_string(kMaxBlockSize);
         return ParseInteger(v, 1, kMaxBlockSize, o.blockSize);
       }},
      {{"param", 'p', true, "NAME=VALUE",
        "set a parameter before rendering, by name (\"Low Boost\", case and\n"
        "blanks ignored) or identifier (\"2\"), to a number in its own units,\n"
        "alone or with the unit describe shows (-p \"Output=-3dB\"), or to one of\n"
        "its texts (-p \"Master Bypass=on\", case ignored)\n"
        "(repeatable; see describe for names, identifiers, ranges and texts)"},
       [](RenderOptions& o, const std::string& v, std::string&) {
         o.parameters.push_back(v);
         return true;
       }},
      {{"automation", 'a', true, "FILE", "parameter changes during the render (format below)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         return TakeFileName(o.automationPath, "automation", v, e);
       }},
      {{"state-in", 0, true, "FILE",
        "load this state chunk (the instance's saved bytes) before anything else"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         return TakeFileName(o.stateIn, "state-in", v, e);
       }},
      {{"state-out", 0, true, "FILE", "save the instance's state chunk after the render"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         return TakeFileName(o.stateOut, "state-out", v, e);
       }},
      {{"compensate-latency", 'c', false, "",
        "advance the output by the latency the instance reports after its first\n"
        "block, so that output lines up with input and is as long"},
       [](RenderOptions& o, const std::string&, std::string&) {
         o.compensateLatency = true;
         return true;
       }},
      {{"precision", 0, true, "32|64",
        "64 runs the processor's 64-bit path and writes 64-bit float (not FLAC)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         e = "--precision takes 32 or 64";
         // precision64 is set even for a bad value, but the false return then ends the run with a
         // usage error.
         o.precision64 = v == "64";
         return v == "32" || v == "64";
       }},
      {{"signal-channels", 0, true, "N", "channels of the embedded signal, 1 or 2 (default 2)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         e = "--signal-channels takes 1 or 2";
         int64_t number = 0;
         // 0 stands for a bad value here, and that is what this option returns false on.
         o.signal.channels = ParseInteger(v, 1, 2, number) ? int(number) : 0;
         return o.signal.channels != 0;
       }},
      {{"signal-rate", 0, true, "HZ", "its sample rate (default 48000)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         e = "--signal-rate takes a whole number of Hz from 8000 to 384000";
         int64_t number = 0;
         // A narrower range than the one allowed for input files.
         o.signal.sampleRate = ParseInteger(v, 8000, 384000, number) ? int(number) : 0;
         return o.signal.sampleRate != 0;
       }},
      {{"signal-seconds", 0, true, "S", "its length (default 2)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         e = "--signal-seconds takes a number of seconds from 0 to 3600";
         return ParseNumber(v, 0.0, 3600.0, o.signal.seconds);
       }},
      {{"no-progress", 0, false, "",
        "no progress bar (one is drawn only on a terminal, for inputs over 10 s)"},
       [](RenderOptions& o, const std::string&, std::string&) {
         o.progress = false;
         return true;
       }},
      {{"module", 'm', true, "FILE", "the module to load (default: Velmo.aaxplugin beside velmo-host)"},
       [](RenderOptions& o, const std::string& v, std::string& e) {
         return TakeFileName(o.modulePath, "module", v, e);
       }},
      {{"verbose", 'v', false, "", "show the module's traces and assertion reports"},
       [](RenderOptions& o, const std::string&, std::string&) {
         o.verbose = true;
         return true;
       }},
      {{"help", 'h', false, "", ""}, nullptr},
  };
  return table;
}

std::vector<OptionSpec> RenderOptionSpecs() {
  std::vector<OptionSpec> specs;
  for (const RenderOption& option : RenderOptionTable())
    specs.push_back(option.definition);
  return specs;
}

} // namespace

std::string RenderHelp() {
  // The help is the intro, then one help line per option from the table, then the automation
  // format.
  return kRenderIntro + OptionsHelp(RenderOptionSpecs()) + "\n" + kAutomationFormatHelp;
}

int RunRender(const std::vector<std::string>& args) {
  // Held over the report too: a closed pipe on standard output is a failure to say, not a death.
  const StopSignalScope stops;
  Arguments arguments;
  std::string error;
  auto usage = [&](const std::string& message) {
    std::cerr << "velmo-host render: " << message << "\n(see velmo-host render --help)\n";
    return kExitUsage;
  };
  if (!arguments.Parse(args, RenderOptionSpecs(), error))
    return usage(error);
  if (arguments.Has("help")) {
    std::cout << RenderHelp();
    return 0;
  }
  if (arguments.Positionals().size() > 1)
    return usage("takes at most one input file");

  RenderOptions options;
  if (!arguments.Positionals().empty())
    options.inputPath = arguments.Positionals().front();
  // Options are applied in table order, each with its values in the order given, so for a
  // single-value option such as -o the last value wins.
  for (const RenderOption& option : RenderOptionTable()) {
    if (!option.take)
      continue;
    const std::vector<std::string> values = arguments.Values(option.definition.name);
    for (const std::string& value : values) {
      if (!option.take(options, value, error))
        return usage(error);
    }
  }
  // The --signal-* options describe only the embedded signal, so combining them with an input file
  // is a usage error.
  if (!options.inputPath.empty() &&
      (arguments.Has("signal-channels") || arguments.Has("signal-rate") || arguments.Has("signal-seconds")))
    return usage("--signal-* options describe the embedded signal and take no input file");

  RenderReport report;
  const int result = Render(options, report, error);
  if (result != 0) {
    std::cerr << "velmo-host render: " << error << "\n";
    return result;
  }
  WriteRenderReport(report, std::cout);
  std::cout.flush();
  // A failed write leaves the stream in a failed state; the outputs were already committed, which
  // the message says.
  if (!std::cout) {
    std::cerr << "velmo-host render: the report could not be written; the outputs are complete\n";
    return kExitFailure;
  }
  return 0;
}

} // namespace host
