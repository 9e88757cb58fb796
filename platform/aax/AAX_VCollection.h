// The SDK layer's view of the host's description collection. It hands the describing code wrapped
// effect descriptors, passes every call on to the host's objects, and remembers the creation
// procedures registered on the way, which ACFGetClassFactory answers from later.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "AAX_ICollection.h"
#include "AAX_IEffectDescriptor.h"

class AAX_VEffectDescriptor : public AAX_IEffectDescriptor {
public:
  AAX_VEffectDescriptor(AAX_IEffectDescriptor* host, std::map<AAX_CProcPtrID, AAX_CProcPtr>& procs)
      : mHost(host), mProcs(procs) {}

  AAX_IEffectDescriptor* Host() const { return mHost; }

  AAX_IComponentDescriptor* NewComponentDescriptor() override { return mHost->NewComponentDescriptor(); }
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override {
    return mHost->AddComponent(component);
  }
  AAX_Result AddName(const char* name) override { return mHost->AddName(name); }
  AAX_Result AddCategory(uint32_t category) override { return mHost->AddCategory(category); }
  AAX_Result AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) override;
  AAX_IPropertyMap* NewPropertyMap() override { return mHost->NewPropertyMap(); }

private:
  AAX_IEffectDescriptor* mHost;
  std::map<AAX_CProcPtrID, AAX_CProcPtr>& mProcs;
};

class AAX_VCollection : public AAX_ICollection {
public:
  explicit AAX_VCollection(AAX_ICollection* host) : mHost(host) {}

  AAX_ICollection* Host() const { return mHost; }
  // The creation procedures that every described effect registered, by identifier (a later
  // registration under the same identifier replaces an earlier one).
  const std::map<AAX_CProcPtrID, AAX_CProcPtr>& ProcPtrs() const { return mProcs; }

  // A wrapper owned by this collection around a new host descriptor; null when the host gives none.
  AAX_IEffectDescriptor* NewDescriptor() override;
  // Hands the host its own descriptor behind a wrapper of this collection.
  AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override { return mHost->SetManufacturerName(name); }
  AAX_Result AddPackageName(const char* name) override { return mHost->AddPackageName(name); }
  AAX_Result SetPackageVersion(uint32_t version) override { return mHost->SetPackageVersion(version); }

private:
  AAX_ICollection* mHost;
  std::vector<std::unique_ptr<AAX_VEffectDescriptor>> mDescriptors;
  std::map<AAX_CProcPtrID, AAX_CProcPtr> mProcs;
};
