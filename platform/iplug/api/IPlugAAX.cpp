#include "IPlugAAX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "AAX_CParameter.h"
#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "IPlugAAX_TaperDelegate.h"

namespace iplug {

// No call reaches the host's controller or automation delegate once Uninitialize has returned, from any
// thread. The editor's and the host's threads call the automation delegate (touch, value request,
// release, current value) under mGestureMutex, which Uninitialize holds while it lets go; the audio
// thread reports latency through mLatencyGate, which Uninitialize closes and then waits on until the
// reports under way have returned. The view container is the editor object's: only the editor's thread
// calls it, and it lets go of it there.

IPlugAAX::IPlugAAX(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, kAPIAAX), IPlugProcessor(config, kAPIAAX) {
  (void)info;
  mOpenGestures.reserve(size_t(NParams()));
}

IPlugAAX::~IPlugAAX() {
  // An editor still open closes while this object can still tell the host that its gestures end.
  CloseWindow();
}

std::string IPlugAAX::ParamIDFromIndex(int paramIdx) const {
  const IParam* param = GetParam(paramIdx);
  if (!param || param->Type() == IParam::kTypeNone)
    return {};
  return std::to_string(paramIdx + 1);
}

int IPlugAAX::ParamIndexFromID(AAX_CParamID id) const {
  if (!id || !*id || std::strlen(id) > 9)
    return -1;
  int number = 0;
  for (const char* c = id; *c; ++c) {
    if (*c < '0' || *c > '9')
      return -1;
    number = number * 10 + (*c - '0');
  }
  if (std::to_string(number) != id)
    return -1; // "02" is not "2"
  const int paramIdx = number - 1;
  const IParam* param = GetParam(paramIdx);
  return param && param->Type() != IParam::kTypeNone ? paramIdx : -1;
}

void IPlugAAX::PublishParameters() {
  auto* bypass = new AAX_CParameter<bool>(cDefaultMasterBypassID, "Master Bypass", false,
                                          AAX_CBinaryTaperDelegate<bool>(),
                                          AAX_CBinaryDisplayDelegate<bool>("off", "on"), true);
  bypass->SetNumberOfSteps(2);
  bypass->UpdateNormalizedValue(GetBypassed() ? 1.0 : 0.0);
  mParameterManager.AddParameter(bypass);

  for (int i = 0; i < NParams(); ++i) {
    const IParam* param = GetParam(i);
    const std::string id = ParamIDFromIndex(i);
    if (id.empty())
      continue;
    AAX_IParameter* published = nullptr;
    if (param->Type() == IParam::kTypeDouble) {
      published = new AAX_CParameter<double>(
          id.c_str(), param->GetName(), param->GetDefault(), AAX_CIPlugTaperDelegate<double>(*param),
          AAX_CUnitDisplayDelegateDecorator<double>(AAX_CNumberDisplayDelegate<double, 2, 0>(),
                                                    param->GetLabel()),
          param->GetCanAutomate());
    } else {
      published = new AAX_CParameter<int>(
          id.c_str(), param->GetName(), int(param->GetDefault()),
          AAX_CLinearTaperDelegate<int, 1>(int(param->GetMin()), int(param->GetMax())),
          AAX_CUnitDisplayDelegateDecorator<int>(AAX_CNumberDisplayDelegate<int, 0, 0>(), param->GetLabel()),
          param->GetCanAutomate());
    }
    published->UpdateNormalizedValue(param->GetNormalized());
    mParameterManager.AddParameter(published);
  }
  mParametersPublished = true;
}

AAX_Result IPlugAAX::EffectInit() {
  mLatencyGate.fetch_and(~kHostGone, std::memory_order_release);
  if (!mParametersPublished)
    PublishParameters();

  // A rate that is not a number above 0 and at most the maximum is not taken, infinity and NaN among
  // them: the instance keeps the rate it had, 48000 until a host gave one, and its output stays finite.
  double sampleRate = 0.0;
  if (AAX_IController* controller = Controller(); controller &&
                                                  controller->GetSampleRate(&sampleRate) == AAX_SUCCESS &&
                                                  sampleRate > 0.0 && sampleRate <= kMaxSampleRate)
    SetSampleRate(sampleRate);

  OnProcessingReset();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) {
  // Only asked for here: the audio thread may be inside a block, and the reset is the audio thread's.
  if (type == AAX_eNotificationEvent_PlaybackStarting)
    RequestReset();
  return AAX_CIPlugParameters::NotificationReceived(type, data, size);
}

// The gesture lock orders the sets too: one lock for everything the host's and the editor's threads
// tell each other, so that no two of them can wait on each other's lock. It is recursive, since the
// host may set a value again from inside the request it is told of.
AAX_Result IPlugAAX::SetParameterNormalizedValue(AAX_CParamID id, double value) {
  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  return AAX_CIPlugParameters::SetParameterNormalizedValue(id, value);
}

void IPlugAAX::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  IPlugAPIBase::SendParameterValueFromUI(paramIdx, normalizedValue);
}

AAX_Result IPlugAAX::UpdateParameterNormalizedValue(AAX_CParamID id, double value) {
  if (id && std::strcmp(id, cDefaultMasterBypassID) == 0) {
    SetBypassed(value >= 0.5);
    return AAX_SUCCESS;
  }
  const int paramIdx = ParamIndexFromID(id);
  if (paramIdx < 0)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!SetParameterValueFromHost(paramIdx, value))
    return AAX_ERROR_INVALID_ARGUMENT;
  return AAX_SUCCESS;
}

void IPlugAAX::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  if (AAX_IParameter* published = mParameterManager.GetParameterByID(ParamIDFromIndex(paramIdx).c_str()))
    published->SetNormalizedValue(normalizedValue);
}

void IPlugAAX::BeginInformHostOfParamChange(int paramIdx) {
  const std::string id = ParamIDFromIndex(paramIdx);
  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  AAX_IAutomationDelegate* automation = AutomationDelegate();
  if (!automation || id.empty())
    return;
  automation->PostTouchRequest(id.c_str());
  mOpenGestures.push_back(paramIdx);
}

void IPlugAAX::EndInformHostOfParamChange(int paramIdx) {
  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  // A gesture the host never heard begin, or one ended when the host uninitialised, ends silently.
  const auto open = std::find(mOpenGestures.begin(), mOpenGestures.end(), paramIdx);
  if (open == mOpenGestures.end())
    return;
  mOpenGestures.erase(open);
  if (AAX_IAutomationDelegate* automation = AutomationDelegate())
    automation->PostReleaseRequest(ParamIDFromIndex(paramIdx).c_str());
}

AAX_Result IPlugAAX::Uninitialize() {
  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  // One at a time from the front, since the host may begin or end another from inside a release.
  while (!mOpenGestures.empty()) {
    const int paramIdx = mOpenGestures.front();
    mOpenGestures.erase(mOpenGestures.begin());
    if (AAX_IAutomationDelegate* automation = AutomationDelegate())
      automation->PostReleaseRequest(ParamIDFromIndex(paramIdx).c_str());
  }
  mLatencyGate.fetch_or(kHostGone, std::memory_order_acq_rel);
  while ((mLatencyGate.load(std::memory_order_acquire) & ~kHostGone) != 0)
    std::this_thread::yield();
  return AAX_CIPlugParameters::Uninitialize();
}

bool IPlugAAX::EditorResize(int viewWidth, int viewHeight) {
  if (!mViewContainer)
    return false;
  AAX_Point size;
  size.horz = float(viewWidth);
  size.vert = float(viewHeight);
  return mViewContainer->SetViewSize(size) == AAX_SUCCESS;
}

void IPlugAAX::SetLatency(int samples) {
  if (!(mLatencyGate.fetch_add(1, std::memory_order_acquire) & kHostGone)) {
    if (AAX_IController* controller = Controller())
      controller->SetSignalLatency(samples);
  }
  mLatencyGate.fetch_sub(1, std::memory_order_release);
  IPlugProcessor::SetLatency(samples);
}

void IPlugAAX::RenderAudio(AAX_SRenderContext* context) {
  ITimeInfo timeInfo;
  timeInfo.tempo = context->tempo;
  timeInfo.samplePos = double(context->samplePosition);
  timeInfo.transportIsRunning = context->isPlaying != 0;
  SetTimeInfo(timeInfo);

  const int nInputs = context->inputs ? context->numInputs : 0;
  const int nOutputs = context->outputs ? context->numOutputs : 0;
  if (context->sampleBits == 64) {
    ProcessBuffers(reinterpret_cast<const double* const*>(context->inputs), nInputs,
                   reinterpret_cast<double* const*>(context->outputs), nOutputs, context->bufferLength);
  } else if (context->sampleBits == 32) {
    ProcessBuffers(reinterpret_cast<const float* const*>(context->inputs), nInputs,
                   reinterpret_cast<float* const*>(context->outputs), nOutputs, context->bufferLength);
  }
}

AAX_Result IPlugAAX::GetNumberOfChunks(int32_t* count) const {
  if (!count)
    return AAX_ERROR_NULL_ARGUMENT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const {
  if (!chunkID)
    return AAX_ERROR_NULL_ARGUMENT;
  if (index != 0) {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = AAX_CTypeID(GetUniqueID());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const {
  if (!size)
    return AAX_ERROR_NULL_ARGUMENT;
  if (chunkID != AAX_CTypeID(GetUniqueID())) {
    *size = 0;
    return AAX_ERROR_INVALID_CHUNK_ID;
  }
  IByteChunk state;
  SaveState(state);
  *size = uint32_t(state.Size());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const {
  if (chunkID != AAX_CTypeID(GetUniqueID()))
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk)
    return AAX_ERROR_NULL_ARGUMENT;
  IByteChunk state;
  SaveState(state);
  // The host allocated the header and fSize bytes: a record with less room than the state is refused
  // before anything is written into it.
  if (chunk->fSize < state.Size())
    return AAX_ERROR_INVALID_ARGUMENT;
  chunk->fSize = state.Size();
  if (state.Size() > 0)
    std::memcpy(chunk->fData, state.GetData(), size_t(state.Size()));
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
  if (chunkID != AAX_CTypeID(GetUniqueID()))
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk)
    return AAX_ERROR_NULL_ARGUMENT;
  if (chunk->fSize < 0)
    return AAX_ERROR_INVALID_ARGUMENT;

  IByteChunk state;
  state.PutBytes(chunk->fData, chunk->fSize);
  LoadState(state, 0);

  std::lock_guard<std::recursive_mutex> lock(mGestureMutex);
  AAX_IAutomationDelegate* automation = AutomationDelegate();
  for (int i = 0; i < NParams(); ++i) {
    const std::string id = ParamIDFromIndex(i);
    AAX_IParameter* published = mParameterManager.GetParameterByID(id.c_str());
    if (!published)
      continue;
    const double normalized = GetParam(i)->GetNormalized();
    published->UpdateNormalizedValue(normalized);
    if (automation)
      automation->PostCurrentValue(id.c_str(), normalized);
  }
  SendAllParameterValuesFromAPI();
  IncrementChangeCount();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const {
  if (!chunk || !isEqual)
    return AAX_ERROR_NULL_ARGUMENT;
  IByteChunk state;
  SaveState(state);
  *isEqual = chunk->fSize == state.Size() &&
             (state.Size() == 0 || std::memcmp(chunk->fData, state.GetData(), size_t(state.Size())) == 0);
  return AAX_SUCCESS;
}

} // namespace iplug
