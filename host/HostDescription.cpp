/*
 * Records, call by call, what a module declares about itself: a collection of effect descriptors,
 * each with components and property maps. Every New* call makes an object, keeps it in a
 * unique_ptr vector of its maker and hands back a raw interface pointer. The matching Add* call
 * looks that pointer up among the objects its receiver made and refuses any other, so each stored
 * pointer refers to an object its owner keeps alive. Objects must therefore be made through New*
 * before they are added, and stored pointers stay valid as the vectors grow because unique_ptr
 * targets never move.
 */
#include "HostDescription.h"

#include <algorithm>

namespace host {

// Duplicates are kept: with property P given 1 then 2, Entries holds both and Find gives 2.
AAX_Result PropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value) {
  mEntries.emplace_back(property, value);
  return AAX_SUCCESS;
}

bool PropertyMap::GetProperty(AAX_EProperty property, AAX_CPropertyValue* value) const {
  const auto found = Find(property);
  // A null value pointer only asks whether the property is present.
  if (found && value)
    *value = *found;
  return found.has_value();
}

std::optional<AAX_CPropertyValue> PropertyMap::Find(AAX_EProperty property) const {
  // The last value given wins.
  for (auto it = mEntries.rbegin(); it != mEntries.rend(); ++it) {
    if (it->first == property)
      return it->second;
  }
  return std::nullopt;
}

AAX_Result ComponentDescriptor::AddAudioIn(AAX_CFieldIndex field) {
  mFields.push_back({ContextField::kAudioIn, field, 0});
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddAudioOut(AAX_CFieldIndex field) {
  mFields.push_back({ContextField::kAudioOut, field, 0});
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field) {
  mFields.push_back({ContextField::kBufferLength, field, 0});
  return AAX_SUCCESS;
}

// Zero bytes is accepted; only a negative size is refused.
AAX_Result ComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, int32_t sizeInBytes) {
  if (sizeInBytes < 0)
    return AAX_ERROR_INVALID_ARGUMENT;
  mFields.push_back({ContextField::kPrivateData, field, sizeInBytes});
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                            uint32_t channelMask) {
  if (!name)
    return AAX_ERROR_NULL_ARGUMENT;
  // The name is copied into a std::string, so the module's buffer need not outlive the call.
  mMIDINodes.push_back({field, type, name, channelMask});
  return AAX_SUCCESS;
}

AAX_IPropertyMap* ComponentDescriptor::NewPropertyMap() {
  mPropertyMaps.push_back(std::make_unique<PropertyMap>());
  return mPropertyMaps.back().get();
}

AAX_Result ComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) {
  if (!proc || !properties)
    return AAX_ERROR_NULL_ARGUMENT;
  // Only a map made by this component's NewPropertyMap is accepted; a later successful call
  // replaces the earlier procedure and its properties.
  const auto own = std::find_if(mPropertyMaps.begin(), mPropertyMaps.end(),
                                [&](const auto& map) { return map.get() == properties; });
  if (own == mPropertyMaps.end())
    return AAX_ERROR_INVALID_ARGUMENT;
  mProc = proc;
  mProcProperties = own->get();
  return AAX_SUCCESS;
}

AAX_IComponentDescriptor* EffectDescriptor::NewComponentDescriptor() {
  mMadeComponents.push_back(std::make_unique<ComponentDescriptor>());
  return mMadeComponents.back().get();
}

AAX_Result EffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
  if (!component)
    return AAX_ERROR_NULL_ARGUMENT;
  // A component made here but never added stays owned yet is absent from Components(); one added
  // twice appears twice.
  const auto own = std::find_if(mMadeComponents.begin(), mMadeComponents.end(),
                                [&](const auto& made) { return made.get() == component; });
  if (own == mMadeComponents.end())
    return AAX_ERROR_INVALID_ARGUMENT;
  mComponents.push_back(own->get());
  return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddName(const char* name) {
  if (!name)
    return AAX_ERROR_NULL_ARGUMENT;
  mNames.emplace_back(name);
  return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategory(uint32_t category) {
  // Categories accumulate as bits: adding 0x1 then 0x4 gives 0x5.
  mCategories |= category;
  return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) {
  if (!proc)
    return AAX_ERROR_NULL_ARGUMENT;
  // One procedure per identifier; registering the same identifier again replaces the earlier one.
  mProcs[id] = proc;
  return AAX_SUCCESS;
}

AAX_IPropertyMap* EffectDescriptor::NewPropertyMap() {
  mPropertyMaps.push_back(std::make_unique<PropertyMap>());
  return mPropertyMaps.back().get();
}

AAX_CProcPtr EffectDescriptor::ProcPtr(AAX_CProcPtrID id) const {
  const auto found = mProcs.find(id);
  return found == mProcs.end() ? nullptr : found->second;
}

AAX_IEffectDescriptor* Collection::NewDescriptor() {
  mDescriptors.push_back(std::make_unique<EffectDescriptor>());
  return mDescriptors.back().get();
}

AAX_Result Collection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
  if (!effectID || !descriptor)
    return AAX_ERROR_NULL_ARGUMENT;
  const auto own = std::find_if(mDescriptors.begin(), mDescriptors.end(),
                                [&](const auto& made) { return made.get() == descriptor; });
  if (own == mDescriptors.end())
    return AAX_ERROR_INVALID_ARGUMENT;
  // Each call appends, with the identifier copied; identifiers and descriptors are not checked for
  // repeats.
  mEffects.push_back({effectID, own->get()});
  return AAX_SUCCESS;
}

AAX_Result Collection::SetManufacturerName(const char* name) {
  if (!name)
    return AAX_ERROR_NULL_ARGUMENT;
  // A later name replaces the earlier one, while package names accumulate.
  mManufacturerName = name;
  return AAX_SUCCESS;
}

AAX_Result Collection::AddPackageName(const char* name) {
  if (!name)
    return AAX_ERROR_NULL_ARGUMENT;
  mPackageNames.emplace_back(name);
  return AAX_SUCCESS;
}

AAX_Result Collection::SetPackageVersion(uint32_t version) {
  mPackageVersion = version;
  return AAX_SUCCESS;
}

} // namespace host
