// A small stand-in for the host's side of an instance: its controller, its automation delegate,
// chunk records of any data size and a render call with one context.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "AAX_IController.h"
#include "AAX_IEffectParameters.h"
#include "AAX_RenderContext.h"
#include "AAX_SPlugInChunk.h"

namespace test_host {

// The rate is fixed at construction and reported as-is, even when it is NaN or negative. Latency
// calls are guarded by a mutex because the audio thread may set latency while a test reads it.
class FakeController : public AAX_IController {
public:
  explicit FakeController(double sampleRate = 48000.0) : mSampleRate(sampleRate) {}

  AAX_Result GetSampleRate(double* sampleRate) const override {
    *sampleRate = mSampleRate;
    return AAX_SUCCESS;
  }
  AAX_Result SetSignalLatency(int32_t samples) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mLatencyCalls.push_back(samples);
    return AAX_SUCCESS;
  }
  AAX_Result GetSignalLatency(int32_t* samples) const override {
    std::lock_guard<std::mutex> lock(mMutex);
    *samples = mLatencyCalls.empty() ? 0 : mLatencyCalls.back();
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const override {
    *timestamp = 0;
    return AAX_SUCCESS;
  }

  std::vector<int32_t> LatencyCalls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLatencyCalls;
  }

  // Public, so a test can change the rate between calls.
  double mSampleRate;

private:
  mutable std::mutex mMutex;
  std::vector<int32_t> mLatencyCalls;
};

// Records every call as "Kind id value"; thread-safe, since editor and host threads both post.
class FakeAutomation : public AAX_IAutomationDelegate {
public:
  // Registration succeeds without being recorded; only the posts below are logged.
  AAX_Result RegisterParameter(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result UnregisterParameter(AAX_CParamID) override { return AAX_SUCCESS; }
  AAX_Result PostSetValueRequest(AAX_CParamID id, double value) override { return Record("Set", id, value); }
  AAX_Result PostCurrentValue(AAX_CParamID id, double value) override { return Record("Current", id, value); }
  AAX_Result PostTouchRequest(AAX_CParamID id) override { return Record("Touch", id, 0.0); }
  AAX_Result PostReleaseRequest(AAX_CParamID id) override { return Record("Release", id, 0.0); }

  struct Call {
    std::string kind;
    std::string id;
    double value;
  };
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
  }

private:
  AAX_Result Record(const char* kind, AAX_CParamID id, double value) {
    std::lock_guard<std::mutex> lock(mMutex);
    // A null id is stored as an empty string.
    mCalls.push_back({kind, id ? id : "", value});
    return AAX_SUCCESS;
  }
  mutable std::mutex mMutex;
  std::vector<Call> mCalls;
};

// A host chunk record with room for its data, as a host allocates it: fSize says how much room.
class ChunkBuffer {
public:
  // Storage is counted in uint64_t units, rounded up, so the chunk header is aligned; the trailing
  // () zero-fills it. fSize starts at the capacity, which is what GetChunk may fill.
  explicit ChunkBuffer(uint32_t dataCapacity = 0)
      : mStorage(new uint64_t[(AAX_ChunkAllocationSize(dataCapacity) + 7) / 8]()) {
    new (mStorage.get()) AAX_SPlugInChunk();
    Get()->fSize = int32_t(dataCapacity);
  }
  static ChunkBuffer WithData(const std::vector<uint8_t>& data) {
    ChunkBuffer buffer(uint32_t(data.size()));
    // fSize now becomes the actual data length; the copy is skipped for empty data.
    buffer.Get()->fSize = int32_t(data.size());
    if (!data.empty())
      std::memcpy(buffer.Get()->fData, data.data(), data.size());
    return buffer;
  }
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(mStorage.get()); }
  std::vector<uint8_t> Data() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(Get()->fData);
    // Copies exactly fSize bytes from the record's data.
    return std::vector<uint8_t>(bytes, bytes + Get()->fSize);
  }

private:
  std::unique_ptr<uint64_t[]> mStorage;
};

// The instance's saved state through the host's chunk calls.
inline std::vector<uint8_t> SaveChunk(AAX_IEffectParameters& effect, AAX_CTypeID id) {
  // The chunk is read in two steps, size first and then data. A failure at either step returns an
  // empty vector, which looks the same as an empty chunk.
  uint32_t size = 0;
  if (effect.GetChunkSize(id, &size) != AAX_SUCCESS)
    return {};
  ChunkBuffer buffer(size);
  if (effect.GetChunk(id, buffer.Get()) != AAX_SUCCESS)
    return {};
  return buffer.Data();
}

inline AAX_Result RestoreChunk(AAX_IEffectParameters& effect, AAX_CTypeID id,
                               const std::vector<uint8_t>& data) {
  ChunkBuffer buffer = ChunkBuffer::WithData(data);
  return effect.SetChunk(id, buffer.Get());
}

// One block through the module's render procedure, as the host calls it.
template <typename Sample>
void Render(AAX_CProcessProc proc, AAX_IEffectParameters* effect, const std::vector<const Sample*>& inputs,
            const std::vector<Sample*>& outputs, int32_t nFrames) {
  // Only the context fields below are filled; the pointer vectors must outlive the call, and they
  // do because the caller holds them.
  AAX_SRenderContext context;
  context.effect = effect;
  context.inputs = reinterpret_cast<const void* const*>(inputs.data());
  context.outputs = reinterpret_cast<void* const*>(outputs.data());
  context.numInputs = int32_t(inputs.size());
  context.numOutputs = int32_t(outputs.size());
  context.bufferLength = nFrames;
  // 32 for float and 64 for double, which tells the render procedure which sample type the buffers
  // hold.
  context.sampleBits = int32_t(sizeof(Sample) * 8);
  AAX_SRenderContext* contexts[] = {&context};
  // A range of exactly one context.
  proc(contexts, contexts + 1);
}

} // namespace test_host
