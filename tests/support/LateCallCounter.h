// A host's controller and automation delegate that count every call by kind, and as late the calls
// that begin or are still under way once the host has let go (Uninitialize returned, after which a host
// frees them). Each call takes a moment, so that one is often under way as the host lets go.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "AAX_IController.h"

namespace test_controllers {

enum HostCall { kSet, kTouch, kRelease, kCurrent, kLatency, kOther, kHostCalls };
const char* const kHostCallNames[] = {"value requests", "touches",         "releases",
                                      "current values", "latency reports", "other calls"};

class LateCallCounter : public AAX_IController, public AAX_IAutomationDelegate {
public:
  AAX_Result GetSampleRate(double* sampleRate) const override {
    return sampleRate ? (*sampleRate = 48000.0, Count(kOther)) : AAX_ERROR_NULL_ARGUMENT;
  }
  AAX_Result SetSignalLatency(int32_t) override { return Count(kLatency); }
  AAX_Result GetSignalLatency(int32_t* samples) const override {
    return samples ? (*samples = 0, Count(kOther)) : AAX_ERROR_NULL_ARGUMENT;
  }
  AAX_Result GetCurrentAutomationTimestamp(int64_t* timestamp) const override {
    return timestamp ? (*timestamp = 0, Count(kOther)) : AAX_ERROR_NULL_ARGUMENT;
  }
  AAX_Result RegisterParameter(AAX_CParamID) override { return Count(kOther); }
  AAX_Result UnregisterParameter(AAX_CParamID) override { return Count(kOther); }
  AAX_Result PostSetValueRequest(AAX_CParamID, double) override { return Count(kSet); }
  AAX_Result PostCurrentValue(AAX_CParamID, double) override { return Count(kCurrent); }
  AAX_Result PostTouchRequest(AAX_CParamID) override { return Count(kTouch); }
  AAX_Result PostReleaseRequest(AAX_CParamID) override { return Count(kRelease); }

  int64_t Calls(int kind) const { return mCalls[size_t(kind)].load(std::memory_order_relaxed); }
  int64_t Late(int kind) const { return mLate[size_t(kind)].load(std::memory_order_relaxed); }
  // The touches not yet released.
  int64_t Held() const { return Calls(kTouch) - Calls(kRelease); }
  // The host lets go: every call from now on is late.
  void LetGo() { mGone.store(true); }

private:
  // Relaxed: the counts are read once the threads have stopped, and synchronise none of the calls, so
  // that ThreadSanitizer sees the plug-in's own ordering alone.
  AAX_Result Count(HostCall kind) const {
    mCalls[kind].fetch_add(1, std::memory_order_relaxed);
    const bool late = mGone.load();
    for (int i = 0; i < 50; ++i)
      mBusy.fetch_add(1, std::memory_order_relaxed);
    if (late || mGone.load())
      mLate[kind].fetch_add(1, std::memory_order_relaxed);
    return AAX_SUCCESS;
  }

  std::atomic<bool> mGone{false};
  mutable std::array<std::atomic<int64_t>, kHostCalls> mCalls{}, mLate{};
  mutable std::atomic<int> mBusy{0};
};

} // namespace test_controllers
