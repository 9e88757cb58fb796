// The module's entry points, looked up by the host with dlsym.
#pragma once

#include "AAX.h"

class AAX_ICollection;
class AAX_IHostServices;


#define AAX_EXPORT extern "C" __attribute__((visibility("default")))

// Creates the SDK layer's host-services object around the host's services (may be null).
AAX_EXPORT AAX_Result ACFStartup(AAX_IHostServices* hostServices);
// Describes the module into the host's collection; on success *description is the collection.
AAX_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* hostCollection, AAX_ICollection** description);
// Components beyond the described effects, by index (this module has none).
AAX_EXPORT AAX_Result ACFRegisterComponent(int32_t index, AAX_CTypeID* componentID);
// The creation procedure registered under an identifier by the last successful registration.
AAX_EXPORT AAX_Result ACFGetClassFactory(AAX_CProcPtrID id, AAX_CProcPtr* proc);
AAX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version);
// 0 when no object of the module is alive any more.
AAX_EXPORT AAX_Result ACFCanUnloadNow();
AAX_EXPORT AAX_Result ACFShutdown();
