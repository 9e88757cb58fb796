// The module's entry points. This file alone calls the plug-in's DescribeEffects, so that a program
// linking the SDK layer without the entry points needs no plug-in.
#include "AAX_Exports.h"

#include "AAX_Registration.h"
#include "AAX_VHostServices.h"
#include "CACFUnknown.h"

AAX_EXPORT AAX_Result ACFStartup(AAX_IHostServices* hostServices) {
  AAX_VHostServices::Set(hostServices);
  return AAX_SUCCESS;
}

AAX_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* hostCollection, AAX_ICollection** description) {
  return AAX_RegisterPlugin(hostCollection, description, DescribeEffects);
}

AAX_EXPORT AAX_Result ACFRegisterComponent(int32_t, AAX_CTypeID* componentID) {
  if (componentID)
    *componentID = 0;
  return AAX_ERROR_INVALID_ARGUMENT;
}

AAX_EXPORT AAX_Result ACFGetClassFactory(AAX_CProcPtrID id, AAX_CProcPtr* proc) {
  return AAX_GetClassFactory(id, proc);
}

AAX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version) {
  if (!version)
    return AAX_ERROR_NULL_ARGUMENT;
  *version = AAX_SDK_CURRENT_REVISION;
  return AAX_SUCCESS;
}

// 1 while the host still holds an instance or an editor of the module.
AAX_EXPORT AAX_Result ACFCanUnloadNow() {
  return CACFUnknown::GetActiveObjectCount() == 0 ? AAX_SUCCESS : 1;
}

AAX_EXPORT AAX_Result ACFShutdown() {
  AAX_VHostServices::Set(nullptr);
  return AAX_SUCCESS;
}
