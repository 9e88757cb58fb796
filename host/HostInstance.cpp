/*
 * Runs one effect instance on the host side. Controller answers the instance's queries and records
 * what it reports: latency stamped with the current block start, parameter registrations and
 * queued set requests. Instance makes the effect through the descriptor's creation procedure,
 * hands it the controller as both controller and automation delegate, and turns its parameter,
 * chunk and display-text queries into host structures; parameter lookup and text parsing rest on
 * the display texts the instance produces. StartPlayback and the numeric path of ValueFromText
 * need a live instance from a successful Create, and Release uninitialises the effect before the
 * controller goes.
 */
#include "HostInstance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ModuleLoader.h"

namespace host {

AAX_Result Controller::GetSampleRate(double* sampleRate) const {
  if (!sampleRate)
    return AAX_ERROR_NULL_ARGUMENT;
  *sampleRate = mSampleRate;
  return AAX_SUCCESS;
}

// Negative latency is refused; each accepted report is also logged with the current block start,
// e.g. reporting 64 during the block that starts at frame 1024 logs {1024, 64}.
AAX_Result Controller::SetSignalLatency(int32_t samples) {
  if (samples < 0)
    return AAX_ERROR_INVALID_ARGUMENT;
  mLatency = samples;
  mLatencyChanges.push_back({mBlockStart, samples});
  return AAX_SUCCESS;
}

AAX_Result Controller::GetSignalLatency(int32_t* samples) const {
  if (!samples)
    return AAX_ERROR_NULL_ARGUMENT;
  *samples = mLatency;
  return AAX_SUCCESS;
}

AAX_Result Controller::GetCurrentAutomationTimestamp(int64_t* timestamp) const {
  if (!timestamp)
    return AAX_ERROR_NULL_ARGUMENT;
  *timestamp = mBlockStart;
  return AAX_SUCCESS;
}

AAX_Result Controller::RegisterParameter(AAX_CParamID id) {
  if (!id)
    return AAX_ERROR_NULL_ARGUMENT;
  // Registering the same identifier twice keeps two entries.
  mRegistered.emplace_back(id);
  return AAX_SUCCESS;
}

AAX_Result Controller::UnregisterParameter(AAX_CParamID id) {
  if (!id)
    return AAX_ERROR_NULL_ARGUMENT;
  // std::erase removes every entry equal to id, so one unregistration undoes any number of
  // registrations of it.
  std::erase(mRegistered, std::string(id));
  return AAX_SUCCESS;
}

AAX_Result Controller::PostSetValueRequest(AAX_CParamID id, double normalizedValue) {
  if (!id)
    return AAX_ERROR_NULL_ARGUMENT;
  // Requests are only queued here; Instance::EchoPendingRequests hands them back to the instance
  // later.
  mPendingRequests.emplace_back(id, normalizedValue);
  return AAX_SUCCESS;
}

// Accepted and dropped; only a null identifier fails.
AAX_Result Controller::PostCurrentValue(AAX_CParamID id, double) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result Controller::PostTouchRequest(AAX_CParamID id) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}
AAX_Result Controller::PostReleaseRequest(AAX_CParamID id) {
  return id ? AAX_SUCCESS : AAX_ERROR_NULL_ARGUMENT;
}

namespace {

constexpr int32_t kTextLength = 256;

// The leading number of a display text ("-15.00dB" gives -15).
std::optional<double> LeadingNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod stops at the first character that cannot continue a number, so unit suffixes are
  // ignored; empty text or text not starting with a number yields nothing, as do infinity and NaN.
  const double value = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Normalises a name for matching by dropping blanks, hyphens and underscores and lowering the
// case, so "Out-Gain" and "out_gain" both give "outgain".
std::string Folded(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_')
      continue;
    folded += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Chunk storage with the header's alignment; the chunk's data runs on past its declared end.
struct ChunkBuffer {
  // Rounds the size AAX_ChunkAllocationSize gives up to whole uint64_t words so the header gets
  // 8-byte alignment, e.g. 21 bytes take 3 words or 24 bytes; the header is then
  // placement-constructed at the start of that storage.
  explicit ChunkBuffer(uint32_t dataSize)
      : storage((AAX_ChunkAllocationSize(dataSize) + sizeof(uint64_t) - 1) / sizeof(uint64_t)),
        chunk(new (storage.data()) AAX_SPlugInChunk) {}
  std::vector<uint64_t> storage;
  AAX_SPlugInChunk* chunk;
};

} // namespace

AAX_IEffectParameters* CreateInitializedEffect(const EffectDescriptor& effect, AAX_IController* controller,
                                               AAX_IAutomationDelegate* delegate, std::string& error) {
  const AAX_CProcPtr proc = effect.ProcPtr(AAX_eProcPtrID_Create_EffectParameters);
  if (!proc) {
    error = "the effect registered no creation procedure for its instances";
    return nullptr;
  }
  // The descriptor stores a generic procedure pointer; it is cast to the creation signature before
  // being called.
  AAX_IEffectParameters* made = reinterpret_cast<AAX_CCreateEffectParametersProc>(proc)();
  if (!made) {
    error = "the module's creation procedure gave no instance";
    return nullptr;
  }
  const AAX_Result result = made->Initialize(controller, delegate);
  if (result != AAX_SUCCESS) {
    error = "the instance failed to initialise: result " + DescribeResult(result);
    // An instance that never initialised is released without Uninitialize.
    made->Release();
    return nullptr;
  }
  return made;
}

void ReleaseInitializedEffect(AAX_IEffectParameters* effect) {
  if (effect) {
    effect->Uninitialize();
    effect->Release();
  }
}

Instance::~Instance() {
  Release();
}

bool Instance::Create(const EffectDescriptor& effect, double sampleRate, std::string& error) {
  // Any earlier instance and controller go first, so Create can be called again on the same
  // object.
  Release();
  mController = std::make_unique<Controller>(sampleRate);
  // The controller serves as both controller and automation delegate, so it must outlive the
  // effect; on failure it is dropped too, leaving the object empty.
  mEffect = CreateInitializedEffect(effect, mController.get(), mController.get(), error);
  if (!mEffect) {
    mController.reset();
    return false;
  }
  return true;
}

void Instance::Release() {
  // The effect goes before the controller it was initialised with.
  ReleaseInitializedEffect(mEffect);
  mEffect = nullptr;
  mController.reset();
}

std::vector<ParameterInfo> Instance::Parameters() const {
  std::vector<ParameterInfo> parameters;
  int32_t count = 0;
  if (!mEffect || mEffect->GetNumberOfParameters(&count) != AAX_SUCCESS)
    return parameters;
  for (int32_t index = 0; index < count; ++index) {
    char text[kTextLength] = {};
    if (mEffect->GetParameterIDFromIndex(index, text, kTextLength) != AAX_SUCCESS)
      continue;
    ParameterInfo info;
    // The identifier is copied out before text is reused for the name, and the copy's c_str stays
    // stable for the calls below.
    info.id = text;
    const char* id = info.id.c_str();
    if (mEffect->GetParameterName(id, text, kTextLength) == AAX_SUCCESS)
      info.name = text;
    // The results of these queries are ignored, so a failing query leaves its field at the
    // default: 0 steps, not automatable, default 0.
    mEffect->GetParameterNumberOfSteps(id, &info.steps);
    AAX_CBoolean automatable = 0;
    mEffect->GetParameterIsAutomatable(id, &automatable);
    info.automatable = automatable != 0;
    mEffect->GetParameterDefaultNormalizedValue(id, &info.defaultNormalized);
    info.defaultText = DisplayText(info.id, info.defaultNormalized);
    info.minText = DisplayText(info.id, 0.0);
    info.maxText = DisplayText(info.id, 1.0);
    info.minValue = LeadingNumber(info.minText);
    info.maxValue = LeadingNumber(info.maxText);
    // The range is kept only when both ends parse as numbers, e.g. "-60 dB" and "Off" give no
    // range at all.
    if (!info.minValue || !info.maxValue)
      info.minValue = info.maxValue = std::nullopt;
    // Value forms are learnt by probing the instance: the first function renders a normalised
    // value as display text, the second parses text back and fails when the instance refuses it.
    info.forms = ProbeValueForms([&](double normalized) { return DisplayText(info.id, normalized); },
                                 [&](const std::string& shown) -> std::optional<double> {
                                   double normalized = 0.0;
                                   if (mEffect->GetParameterValueFromString(id, &normalized, shown.c_str()) !=
                                       AAX_SUCCESS)
                                     return std::nullopt;
                                   return normalized;
                                 });
    parameters.push_back(std::move(info));
  }
  return parameters;
}

std::string Instance::MasterBypassID() const {
  char text[kTextLength] = {};
  // Empty when there is no instance or it names no bypass parameter.
  if (!mEffect || mEffect->GetMasterBypassParameter(text, kTextLength) != AAX_SUCCESS)
    return {};
  return text;
}

std::vector<ChunkInfo> Instance::Chunks() const {
  std::vector<ChunkInfo> chunks;
  int32_t count = 0;
  if (!mEffect || mEffect->GetNumberOfChunks(&count) != AAX_SUCCESS)
    return chunks;
  for (int32_t index = 0; index < count; ++index) {
    ChunkInfo info;
    // An index whose identifier cannot be read is skipped; a failing size query leaves size at 0.
    if (mEffect->GetChunkIDFromIndex(index, &info.id) != AAX_SUCCESS)
      continue;
    mEffect->GetChunkSize(info.id, &info.size);
    chunks.push_back(info);
  }
  return chunks;
}

std::optional<ParameterInfo> FindParameter(const std::vector<ParameterInfo>& parameters,
                                           const std::string& nameOrID) {
  // An exact identifier match wins over a name match; names are then compared folded, first match
  // in index order, and a request that folds to empty matches nothing.
  for (const ParameterInfo& parameter : parameters) {
    if (parameter.id == nameOrID)
      return parameter;
  }
  const std::string wanted = Folded(nameOrID);
  for (const ParameterInfo& parameter : parameters) {
    if (!wanted.empty() && Folded(parameter.name) == wanted)
      return parameter;
  }
  return std::nullopt;
}

std::string UnknownParameterMessage(const std::vector<ParameterInfo>& parameters, const std::string& name) {
  std::string message = "unknown parameter '" + name + "'; the instance has";
  for (size_t i = 0; i < parameters.size(); ++i)
    message += (i ? ", \"" : " \"") + parameters[i].name + "\" (" + parameters[i].id + ")";
  return message;
}

std::optional<ParameterInfo> Instance::FindParameter(const std::string& nameOrID) const {
  return host::FindParameter(Parameters(), nameOrID);
}

bool Instance::ValueFromText(const ParameterInfo& parameter, const std::string& text, double& normalized,
                             std::string& error) const {
  const std::string what = "\"" + parameter.name + "\" (" + parameter.id + ")";
  ParameterValue value;
  if (!ReadParameterValue(parameter.forms, what, text, value, error))
    return false;
  // A stepped value's normalised position is already known from probing, so the instance is asked
  // only for numbers.
  if (value.isStep) {
    normalized = value.normalized;
    return true;
  }
  const AAX_Result result =
      mEffect->GetParameterValueFromString(parameter.id.c_str(), &normalized, value.number.c_str());
  if (result != AAX_SUCCESS || !std::isfinite(normalized)) {
    error = "'" + value.number + "' is not a valid value for " + what + " (result " + DescribeResult(result) +
            ")";
    return false;
  }
  // A conversion outside the normalised range is pinned to it, e.g. 1.2 becomes 1.0.
  normalized = std::clamp(normalized, 0.0, 1.0);
  return true;
}

std::optional<ParameterInfo> Instance::Assign(const std::string& assignment, double& normalized,
                                              bool& notAssignment, std::string& error) {
  const size_t equals = assignment.find('=');
  // Splits at the first '='; a missing '=' or an empty name such as "=3" is not an assignment,
  // while "a=b=c" names a with value "b=c".
  notAssignment = equals == std::string::npos || equals == 0;
  if (notAssignment) {
    error = "--param takes NAME=VALUE, not '" + assignment + "'";
    return std::nullopt;
  }
  const std::string name = assignment.substr(0, equals);
  auto parameter = FindParameter(name);
  if (!parameter) {
    // Parameters() is asked again so the message lists every parameter by name and identifier.
    error = UnknownParameterMessage(Parameters(), name);
    return std::nullopt;
  }
  if (!ValueFromText(*parameter, assignment.substr(equals + 1), normalized, error))
    return std::nullopt;
  const AAX_Result result = mEffect->SetParameterNormalizedValue(parameter->id.c_str(), normalized);
  if (result != AAX_SUCCESS) {
    error = "the instance refused " + assignment + ": result " + DescribeResult(result);
    return std::nullopt;
  }
  return parameter;
}

std::string Instance::DisplayText(const std::string& id, double normalized) const {
  char text[kTextLength] = {};
  // Empty text stands for no instance or a refused conversion.
  if (!mEffect ||
      mEffect->GetParameterStringFromValue(id.c_str(), normalized, text, kTextLength) != AAX_SUCCESS)
    return {};
  return text;
}

bool Instance::SaveState(std::vector<char>& data, std::string& error) const {
  const std::vector<ChunkInfo> chunks = Chunks();
  if (chunks.empty()) {
    error = "the instance offers no state chunk";
    return false;
  }
  // State is the first chunk the instance lists.
  const AAX_CTypeID id = chunks.front().id;
  uint32_t size = 0;
  AAX_Result result = mEffect->GetChunkSize(id, &size);
  if (result != AAX_SUCCESS) {
    error = "the instance gave no chunk size: result " + DescribeResult(result);
    return false;
  }
  ChunkBuffer buffer(size);
  // fSize goes in as the announced size; after GetChunk its value decides how many bytes are
  // copied, and a negative value or one above the announced size is refused.
  buffer.chunk->fSize = int32_t(size);
  result = mEffect->GetChunk(id, buffer.chunk);
  if (result != AAX_SUCCESS) {
    error = "the instance gave no chunk: result " + DescribeResult(result);
    return false;
  }
  if (buffer.chunk->fSize < 0 || uint32_t(buffer.chunk->fSize) > size) {
    error = "the instance's chunk is larger than the size it announced";
    return false;
  }
  data.resize(size_t(buffer.chunk->fSize));
  if (!data.empty())
    std::memcpy(data.data(), buffer.chunk->fData, data.size());
  return true;
}

bool Instance::LoadState(const std::vector<char>& data, std::string& error) {
  const std::vector<ChunkInfo> chunks = Chunks();
  if (chunks.empty()) {
    error = "the instance takes no state chunk";
    return false;
  }
  // The bytes are wrapped in a chunk carrying the first listed chunk's identifier and their own
  // size.
  ChunkBuffer buffer(uint32_t(data.size()));
  buffer.chunk->fSize = int32_t(data.size());
  buffer.chunk->fChunkID = chunks.front().id;
  if (!data.empty())
    std::memcpy(buffer.chunk->fData, data.data(), data.size());
  const AAX_Result result = mEffect->SetChunk(chunks.front().id, buffer.chunk);
  if (result != AAX_SUCCESS) {
    error = "the instance refused the state: result " + DescribeResult(result);
    return false;
  }
  return true;
}

bool Instance::StartPlayback(std::string& error) {
  const AAX_Result result =
      mEffect->NotificationReceived(AAX_eNotificationEvent_PlaybackStarting, nullptr, 0);
  if (result != AAX_SUCCESS) {
    error = "the instance refused the start of playback: result " + DescribeResult(result);
    return false;
  }
  return true;
}

void Instance::EchoPendingRequests() {
  if (!mEffect || !mController)
    return;
  auto& pending = mController->PendingSetRequests();
  // Each request is copied and popped before the instance sees it, so requests it posts while
  // handling one join the queue and are echoed in the same loop; return values are ignored.
  while (!pending.empty()) {
    const auto [id, value] = pending.front();
    pending.pop_front();
    mEffect->SetParameterNormalizedValue(id.c_str(), value);
  }
}

} // namespace host
