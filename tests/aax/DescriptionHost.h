// A test host for the description: every call on its collection, effect and component descriptors
// and property maps is logged in order, and any single call can be told to fail (a result, or null
// for the calls that make objects). The objects keep what they were given, as a host would.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IHostServices.h"
#include "AAX_IPropertyMap.h"

namespace description_host {

// The shared log, and the calls that fail: the occurrence-th call of a kind ("AddName",
// "AddProperty", "NewDescriptor", ...), counted over the whole registration.
class CallLog {
public:
  // Failures may be set before the registration runs; occurrence counts from 1, and when two
  // entries match the same call the one added first wins.
  void FailCall(std::string kind, int occurrence, AAX_Result result) {
    mFailures.push_back({std::move(kind), occurrence, result});
  }
  // Logs the call; returns the injected result when this is a call that fails, else AAX_SUCCESS.
  AAX_Result Record(const std::string& kind, const std::string& detail = {}) {
    // A call with detail is logged as kind, blank, detail: Record("AddName", "Velmo") logs
    // "AddName Velmo".
    mCalls.push_back(detail.empty() ? kind : kind + " " + detail);
    // Counted per kind before the failure check and including calls that fail, so occurrence 2 is
    // the second call of that kind whatever the first returned.
    const int seen = ++mSeen[kind];
    for (const Failure& failure : mFailures) {
      if (failure.kind == kind && failure.occurrence == seen)
        return failure.result;
    }
    return AAX_SUCCESS;
  }
  const std::vector<std::string>& Calls() const { return mCalls; }
  int Count(const std::string& kind) const {
    int count = 0;
    for (const std::string& call : mCalls)
      count += call == kind || call.rfind(kind + " ", 0) == 0;
    return count;
  }

private:
  struct Failure {
    std::string kind;
    int occurrence;
    AAX_Result result;
  };
  std::vector<std::string> mCalls;
  std::vector<Failure> mFailures;
  // Calls seen so far, per kind and not per detail.
  std::map<std::string, int> mSeen;
};

// Eight upper-case hex digits after 0x, as in 0x0000000A for 10; the ten characters and the
// terminator fit the buffer.
inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Stores a property only when its logged call succeeded, in the order added.
class PropertyMap : public AAX_IPropertyMap {
public:
  explicit PropertyMap(CallLog& log) : mLog(log) {}
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override {
    const AAX_Result result =
        mLog.Record("AddProperty", std::to_string(int(property)) + "=" + Hex(uint32_t(value)));
    if (result == AAX_SUCCESS)
      entries.emplace_back(property, value);
    return result;
  }
  bool GetProperty(AAX_EProperty property, AAX_CPropertyValue* value) const override {
    // The first stored entry for a property wins, so a repeated property's later value is never
    // returned.
    for (const auto& [p, v] : entries) {
      if (p == property) {
        *value = v;
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> entries;

private:
  CallLog& mLog;
};

// One MIDI node exactly as AddMIDINode received it.
struct Node {
  AAX_CFieldIndex field;
  AAX_EMIDINodeType type;
  std::string name;
  uint32_t mask;
};

class ComponentDescriptor : public AAX_IComponentDescriptor {
public:
  explicit ComponentDescriptor(CallLog& log) : mLog(log) {}
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override {
    return mLog.Record("AddAudioIn", std::to_string(field));
  }
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override {
    return mLog.Record("AddAudioOut", std::to_string(field));
  }
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override {
    return mLog.Record("AddAudioBufferLength", std::to_string(field));
  }
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size) override {
    return mLog.Record("AddPrivateData", std::to_string(field) + " " + std::to_string(size));
  }
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                         uint32_t mask) override {
    // Logged with the node type's number, the name and the mask in hex.
    const AAX_Result result =
        mLog.Record("AddMIDINode", std::to_string(int(type)) + " " + name + " " + Hex(mask));
    if (result == AAX_SUCCESS)
      nodes.push_back({field, type, name, mask});
    return result;
  }
  // An injected failure gives null; each map is owned here through unique_ptr, so returned
  // pointers stay valid as the vector grows.
  AAX_IPropertyMap* NewPropertyMap() override {
    if (mLog.Record("NewPropertyMap") != AAX_SUCCESS)
      return nullptr;
    maps.push_back(std::make_unique<PropertyMap>(mLog));
    return maps.back().get();
  }
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override {
    const AAX_Result result = mLog.Record("AddProcessProc_Native");
    if (result == AAX_SUCCESS) {
      processProc = proc;
      // The map must be one this host made, since it is cast to PropertyMap; it and the procedure
      // are kept only on success.
      processProperties = static_cast<PropertyMap*>(properties);
    }
    return result;
  }

  std::vector<Node> nodes;
  std::vector<std::unique_ptr<PropertyMap>> maps;
  AAX_CProcessProc processProc = nullptr;
  // Null until AddProcessProc_Native succeeds.
  PropertyMap* processProperties = nullptr;

private:
  CallLog& mLog;
};

class EffectDescriptor : public AAX_IEffectDescriptor {
public:
  explicit EffectDescriptor(CallLog& log) : mLog(log) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override {
    if (mLog.Record("NewComponentDescriptor") != AAX_SUCCESS)
      return nullptr;
    made.push_back(std::make_unique<ComponentDescriptor>(mLog));
    return made.back().get();
  }
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override {
    const AAX_Result result = mLog.Record("AddComponent");
    if (result == AAX_SUCCESS)
      components.push_back(static_cast<ComponentDescriptor*>(component));
    return result;
  }
  AAX_Result AddName(const char* name) override {
    const AAX_Result result = mLog.Record("AddName", name);
    if (result == AAX_SUCCESS)
      names.emplace_back(name);
    return result;
  }
  AAX_Result AddCategory(uint32_t category) override {
    const AAX_Result result = mLog.Record("AddCategory", std::to_string(category));
    if (result == AAX_SUCCESS)
      categories.push_back(category);
    return result;
  }
  AAX_Result AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) override {
    const AAX_Result result = mLog.Record("AddProcPtr", std::to_string(id));
    // Keyed by identifier, so a second registration under the same identifier replaces the first.
    if (result == AAX_SUCCESS)
      procs[id] = proc;
    return result;
  }
  // Logged under its own kind, so effect-level maps are counted and failed apart from component
  // ones.
  AAX_IPropertyMap* NewPropertyMap() override {
    if (mLog.Record("EffectNewPropertyMap") != AAX_SUCCESS)
      return nullptr;
    maps.push_back(std::make_unique<PropertyMap>(mLog));
    return maps.back().get();
  }

  // Every component this effect made, added or not; components holds only those passed to a
  // successful AddComponent.
  std::vector<std::unique_ptr<ComponentDescriptor>> made;
  std::vector<ComponentDescriptor*> components;
  std::vector<std::string> names;
  std::vector<uint32_t> categories;
  std::map<AAX_CProcPtrID, AAX_CProcPtr> procs;
  std::vector<std::unique_ptr<PropertyMap>> maps;

private:
  CallLog& mLog;
};

class Collection : public AAX_ICollection {
public:
  explicit Collection(CallLog& log) : mLog(log) {}
  // An injected failure gives null, which DescribeEffects turns into AAX_ERROR_NULL_OBJECT.
  AAX_IEffectDescriptor* NewDescriptor() override {
    if (mLog.Record("NewDescriptor") != AAX_SUCCESS)
      return nullptr;
    made.push_back(std::make_unique<EffectDescriptor>(mLog));
    return made.back().get();
  }
  // Takes only descriptors that this collection made, as a host must.
  AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* descriptor) override {
    const AAX_Result result = mLog.Record("AddEffect", id);
    // An injected failure returns before the ownership check, and a descriptor made elsewhere
    // gives AAX_ERROR_INVALID_ARGUMENT with nothing added; the call is logged either way.
    if (result != AAX_SUCCESS)
      return result;
    for (const auto& own : made) {
      if (own.get() == descriptor) {
        effects.emplace_back(id, own.get());
        return AAX_SUCCESS;
      }
    }
    return AAX_ERROR_INVALID_ARGUMENT;
  }
  AAX_Result SetManufacturerName(const char* name) override {
    const AAX_Result result = mLog.Record("SetManufacturerName", name);
    // Each setter keeps its value only when its logged call succeeded, so a failed call leaves the
    // field as it was.
    if (result == AAX_SUCCESS)
      manufacturerName = name;
    return result;
  }
  AAX_Result AddPackageName(const char* name) override {
    const AAX_Result result = mLog.Record("AddPackageName", name);
    if (result == AAX_SUCCESS)
      packageNames.emplace_back(name);
    return result;
  }
  AAX_Result SetPackageVersion(uint32_t version) override {
    const AAX_Result result = mLog.Record("SetPackageVersion", Hex(version));
    if (result == AAX_SUCCESS)
      packageVersion = version;
    return result;
  }

  std::vector<std::unique_ptr<EffectDescriptor>> made;
  // Effects in the order added, each with the identifier it was added under.
  std::vector<std::pair<std::string, EffectDescriptor*>> effects;
  std::string manufacturerName;
  std::vector<std::string> packageNames;
  uint32_t packageVersion = 0;

private:
  CallLog& mLog;
};

// Records the module's assertion reports and trace lines.
class RecordingHostServices : public AAX_IHostServices {
public:
  // One HandleAssertFailure call, its arguments copied into owned fields.
  struct Assertion {
    std::string file;
    int32_t line;
    std::string note;
    int32_t flags;
  };
  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) override {
    assertions.push_back({file, line, note, flags});
    return AAX_SUCCESS;
  }
  // Keeps only the message and ignores the first argument; neither method here is logged in a
  // CallLog, and both return AAX_SUCCESS.
  AAX_Result Trace(int32_t, const char* message) override {
    traces.emplace_back(message);
    return AAX_SUCCESS;
  }
  std::vector<Assertion> assertions;
  std::vector<std::string> traces;
};

} // namespace description_host
