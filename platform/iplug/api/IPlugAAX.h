// The AAX wrapper: publishes the parameters to the host, renders the host's blocks, and answers
// the host's chunk calls with the plug-in's saved state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "AAX_CIPlugParameters.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

class AAX_IViewContainer;

namespace iplug {

class IPlugAAX : public IPlugAPIBase, public IPlugProcessor, public AAX_CIPlugParameters {
public:
  IPlugAAX(const InstanceInfo& info, const Config& config);
  ~IPlugAAX() override;

  // Effect initialisation: publishes "Master Bypass" and every defined parameter (under the
  // decimal text of index + 1), takes the host's sample rate when it is above 0 and at most
  // kMaxSampleRate, then runs the reset hook.
  AAX_Result EffectInit() override;
  // The host's "playback starting" (a locate) asks for the reset, which the audio thread carries out
  // before its next block: the values the host set since initialisation hold from its first frame, and
  // no audio from before the locate comes out, bypassed or not. Other notifications are taken and ignored.
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
  // Ends every gesture the host heard begin and not end, in the order they began, waits for the calls
  // into the host under way on other threads, then lets go of the host's controller and automation
  // delegate: once it has returned, no call reaches them.
  AAX_Result Uninitialize() override;

  // The one chunk, under the plug-in's unique identifier, holds what SaveState writes.
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const override;
  // Writes the state into a record whose fSize gives room for it and sets fSize to its length; a
  // record with less room is refused and left untouched.
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
  // Refuses another identifier and a negative data size, changing nothing; otherwise restores
  // the state, tells the host and the editor the parameters' values and counts one change.
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const override;

  // Tells the host first, then records the latency. The audio thread calls it: it takes no lock.
  void SetLatency(int samples) override;

  // The two ways a parameter is set, the host's (any of its threads) and the editor's, run one at a
  // time: a set stores the value the host reads, the parameter's own value (which the state saves) and
  // the signal path's setting (and with it the latency the next block reports) before another set
  // begins, so that once two sets have returned all of them hold the value of the later one. Neither
  // waits on the audio thread, which reads the settings without a lock.
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;

  // The host's view that holds the open editor; the editor's resize requests go to it.
  void SetViewContainer(AAX_IViewContainer* container) { mViewContainer = container; }
  AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }

  // The host identifier of a parameter index ("2" for index 1), empty for one not published.
  std::string ParamIDFromIndex(int paramIdx) const;
  // The parameter index of a host identifier, -1 for none.
  int ParamIndexFromID(AAX_CParamID id) const;

protected:
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value) override;
  void RenderAudio(AAX_SRenderContext* context) override;

  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  bool EditorResize(int viewWidth, int viewHeight) override;

private:
  void PublishParameters();

  bool mParametersPublished = false;
  AAX_IViewContainer* mViewContainer = nullptr;
  // The parameters whose gesture the host heard begin and not yet end, the oldest first. The editor's
  // thread begins and ends gestures while the host's thread may uninitialise; recursive, since the
  // host may call back in from the touch, release or value request it is told of. Every call into the
  // host's automation delegate from outside the audio thread is made under it.
  std::recursive_mutex mGestureMutex;
  std::vector<int> mOpenGestures;
  // The audio thread's latency reports pass this gate, which takes no lock: the count of reports under
  // way, and kHostGone while no host is there to hear them.
  static constexpr uint32_t kHostGone = 1u << 31;
  std::atomic<uint32_t> mLatencyGate{kHostGone};
};

} // namespace iplug
