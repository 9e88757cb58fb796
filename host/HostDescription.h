// The host's description objects: what a module describes about itself is recorded here, call by
// call, through the abstract description interfaces.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"

namespace host {

// Keeps properties as a list in the order given, so lookups can let the last value win while
// Entries() still shows every call.
class PropertyMap : public AAX_IPropertyMap {
public:
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;
  bool GetProperty(AAX_EProperty property, AAX_CPropertyValue* value) const override;

  // Searches from the newest entry, giving nothing when the property was never given.
  std::optional<AAX_CPropertyValue> Find(AAX_EProperty property) const;
  // Every property in the order given (a property given twice appears twice).
  const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>>& Entries() const { return mEntries; }

private:
  std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> mEntries;
};

// A MIDI node as the module declared it, with its name held as an owned copy.
struct MIDINode {
  AAX_CFieldIndex field = 0;
  AAX_EMIDINodeType type = AAX_eMIDINodeType_LocalInput;
  std::string name;
  uint32_t channelMask = 0;
};

// One field the component declared for its context, kept in declaration order together with the
// other kinds.
struct ContextField {
  enum Kind { kAudioIn, kAudioOut, kBufferLength, kPrivateData } kind;
  AAX_CFieldIndex field = 0;
  int32_t size = 0; // private data only
};

// Records a component's context fields, MIDI nodes and render procedure; Properties() points into
// mPropertyMaps, so it stays valid as long as this object.
class ComponentDescriptor : public AAX_IComponentDescriptor {
public:
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t sizeInBytes) override;
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                         uint32_t channelMask) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override;

  const std::vector<ContextField>& Fields() const { return mFields; }
  const std::vector<MIDINode>& MIDINodes() const { return mMIDINodes; }
  AAX_CProcessProc ProcessProc() const { return mProc; }
  // The properties registered with the render procedure (null before it is registered).
  const PropertyMap* Properties() const { return mProcProperties; }

private:
  std::vector<ContextField> mFields;
  std::vector<MIDINode> mMIDINodes;
  // Owns every map made here, whether or not it was later given with the procedure.
  std::vector<std::unique_ptr<PropertyMap>> mPropertyMaps;
  AAX_CProcessProc mProc = nullptr;
  const PropertyMap* mProcProperties = nullptr;
};

class EffectDescriptor : public AAX_IEffectDescriptor {
public:
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(uint32_t category) override;
  AAX_Result AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) override;
  AAX_IPropertyMap* NewPropertyMap() override;

  const std::vector<std::string>& Names() const { return mNames; }
  uint32_t Categories() const { return mCategories; }
  // The components added, in the order added.
  const std::vector<const ComponentDescriptor*>& Components() const { return mComponents; }
  const std::map<AAX_CProcPtrID, AAX_CProcPtr>& ProcPtrs() const { return mProcs; }
  AAX_CProcPtr ProcPtr(AAX_CProcPtrID id) const;

private:
  // Owns every component made, added or not; mComponents holds the added ones as non-owning
  // pointers into it.
  std::vector<std::unique_ptr<ComponentDescriptor>> mMadeComponents;
  std::vector<std::unique_ptr<PropertyMap>> mPropertyMaps;
  std::vector<const ComponentDescriptor*> mComponents;
  std::vector<std::string> mNames;
  uint32_t mCategories = 0;
  // Ordered by identifier, one procedure each.
  std::map<AAX_CProcPtrID, AAX_CProcPtr> mProcs;
};

// Pairs an identifier with a descriptor the Collection owns; the pointer is valid only while that
// Collection lives.
struct Effect {
  std::string id;
  const EffectDescriptor* descriptor = nullptr;
};

// The root of a module's description: owns every effect descriptor it made and lists, in call
// order, those added as effects.
class Collection : public AAX_ICollection {
public:
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  const std::vector<Effect>& Effects() const { return mEffects; }
  const std::string& ManufacturerName() const { return mManufacturerName; }
  const std::vector<std::string>& PackageNames() const { return mPackageNames; }
  uint32_t PackageVersion() const { return mPackageVersion; }

private:
  std::vector<std::unique_ptr<EffectDescriptor>> mDescriptors;
  // Non-owning references into mDescriptors, with the identifiers copied.
  std::vector<Effect> mEffects;
  std::string mManufacturerName;
  std::vector<std::string> mPackageNames;
  uint32_t mPackageVersion = 0;
};

} // namespace host
