// An effect instance as the host holds it: made through the module's creation procedure, given the
// host's controller and automation delegate, and released before the module goes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AAX_IController.h"
#include "AAX_IEffectParameters.h"
#include "HostDescription.h"
#include "ParameterValue.h"

namespace host {

// The host's side of one instance: sample rate, the latency the instance reports, parameter
// registrations and editor gestures.
class Controller : public AAX_IController, public AAX_IAutomationDelegate {
public:
  struct LatencyChange {
    int64_t frame = 0; // first frame of the block during which the instance reported it
    int32_t samples = 0;
  };

  // Room for the latency reports of a long render, so that recording one on the audio thread does not
  // allocate.
  explicit Controller(double sampleRate) : mSampleRate(sampleRate) { mLatencyChanges.reserve(4096); }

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

  // The frame at which the next block starts; latency reports are stamped with it.
  void SetBlockStart(int64_t frame) { mBlockStart = frame; }
  int32_t Latency() const { return mLatency; }
  const std::vector<LatencyChange>& LatencyChanges() const { return mLatencyChanges; }
  const std::vector<std::string>& RegisteredParameters() const { return mRegistered; }
  // Editor gestures wait here until the host echoes them to the instance.
  std::deque<std::pair<std::string, double>>& PendingSetRequests() { return mPendingRequests; }

private:
  double mSampleRate;
  int32_t mLatency = 0;
  int64_t mBlockStart = 0;
  std::vector<LatencyChange> mLatencyChanges;
  std::vector<std::string> mRegistered;
  std::deque<std::pair<std::string, double>> mPendingRequests;
};

struct ParameterInfo {
  std::string id;
  std::string name;
  int32_t steps = 0;
  bool automatable = false;
  double defaultNormalized = 0.0;
  std::string defaultText;
  std::string minText; // the display at normalised 0 and 1
  std::string maxText;
  // The range in the parameter's own units, when both ends display as numbers.
  std::optional<double> minValue;
  std::optional<double> maxValue;
  // The values it takes as text, learnt from its display: the unit, and a stepped parameter's texts.
  ValueForms forms;
};

// A parameter by host identifier or by name (case, blanks, hyphens and underscores ignored).
std::optional<ParameterInfo> FindParameter(const std::vector<ParameterInfo>& parameters,
                                           const std::string& nameOrID);
// "unknown parameter 'X'; the instance has ...", every parameter's name and identifier listed.
std::string UnknownParameterMessage(const std::vector<ParameterInfo>& parameters, const std::string& name);

struct ChunkInfo {
  AAX_CTypeID id = 0;
  uint32_t size = 0;
};

// Makes an instance through the effect's creation procedure and initialises it with the controller and
// automation delegate, which must outlive it. Returns null with a message if either step fails; an
// instance that failed to initialise is released.
AAX_IEffectParameters* CreateInitializedEffect(const EffectDescriptor& effect, AAX_IController* controller,
                                               AAX_IAutomationDelegate* delegate, std::string& error);
// Uninitialises and releases an instance that CreateInitializedEffect made; null is ignored.
void ReleaseInitializedEffect(AAX_IEffectParameters* effect);

class Instance {
public:
  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance();

  // Creates the instance through the effect's creation procedure and initialises it at sampleRate.
  bool Create(const EffectDescriptor& effect, double sampleRate, std::string& error);
  // Uninitialises and releases the instance (also done by the destructor).
  void Release();

  AAX_IEffectParameters* Effect() const { return mEffect; }
  Controller& HostController() { return *mController; }

  // Every published parameter, in the instance's index order.
  std::vector<ParameterInfo> Parameters() const;
  std::string MasterBypassID() const;
  std::vector<ChunkInfo> Chunks() const;

  // A parameter by host identifier or by name (case, blanks, hyphens and underscores ignored).
  std::optional<ParameterInfo> FindParameter(const std::string& nameOrID) const;
  // Turns a value as a user writes it (see ReadParameterValue) into the parameter's normalised value: a
  // step's is known from its display, a number goes through the instance's own string conversion.
  // False with a message that lists what the parameter takes.
  bool ValueFromText(const ParameterInfo& parameter, const std::string& text, double& normalized,
                     std::string& error) const;
  std::string DisplayText(const std::string& id, double normalized) const;
  // Sets the parameter that assignment (NAME=VALUE, as --param takes it) names to its value, given
  // back normalised. Returns the parameter, or nothing with a message; notAssignment tells a text that
  // is no NAME=VALUE at all.
  std::optional<ParameterInfo> Assign(const std::string& assignment, double& normalized, bool& notAssignment,
                                      std::string& error);

  // The instance's state as the bytes of its first chunk, and the way back.
  bool SaveState(std::vector<char>& data, std::string& error) const;
  bool LoadState(const std::vector<char>& data, std::string& error);

  // Tells the instance that playback starts, as a host does before its first block: the values set
  // since initialisation then hold from the first frame. False with a message if it refuses.
  bool StartPlayback(std::string& error);

  // Hands pending editor gestures back to the instance, as the host's echo.
  void EchoPendingRequests();

private:
  AAX_IEffectParameters* mEffect = nullptr; // initialised whenever it is set
  std::unique_ptr<Controller> mController;
};

} // namespace host
