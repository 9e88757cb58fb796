// Host pieces the validation needs beyond velmo_host_core: a controller that neither allocates nor
// locks when the audio thread reports a latency (host::Controller records every report in a growing
// list), an instance held through it, off-screen views for the editor, the editor made and closed as a
// host does, and probes for the render call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IEffectParameters.h"
#include "HostDescription.h"
#include "Processor.h"
#include "RealTimeHooks.h"

namespace validation {

class QuietController : public AAX_IController, public AAX_IAutomationDelegate {
public:
  explicit QuietController(double sampleRate) : mSampleRate(sampleRate) {}

  AAX_Result GetSampleRate(double* sampleRate) const override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result GetSignalLatency(int32_t* samples) const override;
  AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const override;
  AAX_Result RegisterParameter(AAX_CParamID id) override;
  AAX_Result UnregisterParameter(AAX_CParamID id) override;
  AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) override;
  AAX_Result PostCurrentValue(AAX_CParamID id, double normalizedValue) override;
  AAX_Result PostTouchRequest(AAX_CParamID id) override;
  AAX_Result PostReleaseRequest(AAX_CParamID id) override;

  int32_t Latency() const { return mLatency.load(std::memory_order_relaxed); }
  int64_t LatencyReports() const { return mReports.load(std::memory_order_relaxed); }

private:
  double mSampleRate;
  std::atomic<int32_t> mLatency{0};
  std::atomic<int64_t> mReports{0};
};

// The files loaded into the process now.
std::set<std::string> LoadedObjects();
// Keeps every library loaded since before (other than the module file) loaded for good, as a host
// keeps the system libraries: unloading them with each module would lose what they allocate when they
// load, which LeakSanitizer would then blame on the module. Returns how many it kept.
int KeepNewLibraries(const std::set<std::string>& before, const std::string& modulePath);

// An instance created through the effect's creation procedure and initialised with a QuietController.
class QuietInstance {
public:
  QuietInstance(double sampleRate) : mController(sampleRate) {}
  QuietInstance(const QuietInstance&) = delete;
  QuietInstance& operator=(const QuietInstance&) = delete;
  ~QuietInstance();

  bool Create(const host::EffectDescriptor& effect, std::string& error);
  AAX_IEffectParameters* Effect() const { return mEffect; }
  QuietController& Controller() { return mController; }

private:
  QuietController mController;
  AAX_IEffectParameters* mEffect = nullptr; // initialised whenever it is set
};

// A chunk as a host allocates it: the header, then fSize bytes of data.
struct HostChunk {
  explicit HostChunk(uint32_t dataSize);
  std::vector<uint64_t> storage;
  AAX_SPlugInChunk* chunk;
};

// An editor view without a window: it keeps the size of the last frame drawn.
class OffscreenView : public AAX_IViewContainer {
public:
  AAX_EViewContainer_Type GetType() const override { return AAX_eViewContainer_Type_Offscreen; }
  void* GetPtr() const override { return nullptr; }
  const char* GetDisplayName() const override { return nullptr; }
  AAX_Result SetViewSize(const AAX_Point& size) override;
  void OffscreenFrameDrawn(const uint32_t* pixels, int32_t width, int32_t height,
                           int32_t strideBytes) override;

  int64_t Frames() const { return mFrames; }
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }

private:
  int64_t mFrames = 0;
  int32_t mWidth = 0, mHeight = 0;
};

// An off-screen view that also hands the editor the pointer input queued in it.
class PointerView : public OffscreenView {
public:
  bool NextOffscreenPointerEvent(AAX_SViewPointerEvent* event) override;
  // Queues an event at (x, y) in the view's points.
  void Push(AAX_EViewPointer_Type type, float x, float y);

  std::deque<AAX_SViewPointerEvent> input;
};

// A new editor object of the effect, initialised on instance; null when the effect has none or it
// refuses the instance.
AAX_IEffectGUI* NewGui(const host::EffectDescriptor& effect, AAX_IEffectParameters* instance);
// Closes the editor's view, then uninitialises and releases it, as a host lets go of an editor.
void CloseGui(AAX_IEffectGUI* gui);

// An editor kept open off-screen for as long as this lives, on an instance of its own, as a host with
// a second editor open has it: the editors' shared bitmaps stay loaded meanwhile, so that other editors
// open without loading them again. Made and destroyed on the editor's thread.
class OpenEditor {
public:
  OpenEditor(const host::EffectDescriptor& effect, AAX_IEffectParameters* instance);
  OpenEditor(const OpenEditor&) = delete;
  OpenEditor& operator=(const OpenEditor&) = delete;
  ~OpenEditor();
  bool IsOpen() const { return mOpen; }

private:
  AAX_IEffectGUI* mGui = nullptr;
  OffscreenView mView;
  bool mOpen = false;
};

// Counts the blocks during which the processor saw a subnormal operand: x86's sticky "denormal"
// status flag, cleared before and read after each render call. The control word is left as it is.
class DenormalProbe : public ProcessProbe {
public:
  void Begin() override;
  void End() override;
  int64_t Blocks() const { return mBlocks; }
  int64_t BlocksWithDenormals() const { return mDenormalBlocks; }
  static bool Available();

private:
  int64_t mBlocks = 0;
  int64_t mDenormalBlocks = 0;
};

// Adds up the allocations and locks of every render call it surrounds.
class RealTimeProbe : public ProcessProbe {
public:
  void Begin() override { BeginCounting(); }
  void End() override {
    const RealTimeCounts counts = EndCounting();
    total.allocations += counts.allocations;
    total.locks += counts.locks;
    if (counts.allocations > 0 || counts.locks > 0)
      ++faultyBlocks;
  }
  RealTimeCounts total;
  int64_t faultyBlocks = 0;
};

} // namespace validation
