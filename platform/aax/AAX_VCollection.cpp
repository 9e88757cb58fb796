/*
 * Forwards description calls to the host's objects, recording each creation procedure the host
 * accepted in the map shared with the collection.
 */
#include "AAX_VCollection.h"

AAX_Result AAX_VEffectDescriptor::AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID id) {
  const AAX_Result result = mHost->AddProcPtr(proc, id);
  // Only procedures the host accepted are recorded, so the class factory answers only with those.
  if (result == AAX_SUCCESS)
    mProcs[id] = proc;
  return result;
}

AAX_IEffectDescriptor* AAX_VCollection::NewDescriptor() {
  AAX_IEffectDescriptor* host = mHost->NewDescriptor();
  if (!host)
    return nullptr;
  mDescriptors.push_back(std::make_unique<AAX_VEffectDescriptor>(host, mProcs));
  return mDescriptors.back().get();
}

AAX_Result AAX_VCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
  // A wrapper made here is swapped for its host descriptor; any other pointer reaches the host
  // unchanged.
  for (const auto& wrapper : mDescriptors) {
    if (wrapper.get() == descriptor)
      return mHost->AddEffect(effectID, wrapper->Host());
  }
  return mHost->AddEffect(effectID, descriptor);
}
