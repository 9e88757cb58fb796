// The SDK layer's registration behind ACFRegisterPlugin.
#pragma once

#include <cstdint>

#include "AAX.h"

class AAX_ICollection;

// Describes the module's effects into a collection; the plug-in supplies it.
AAX_Result DescribeEffects(AAX_ICollection* collection);

using AAX_CDescribeEffectsProc = AAX_Result (*)(AAX_ICollection* collection);

// Wraps the host's collection in an AAX_VCollection and runs describe on it once. A result other
// than AAX_SUCCESS, an AAX::Exception::ResultError (its result) or any other exception
// (AAX_ERROR_UNKNOWN_EXCEPTION) is traced as a failure, and *description stays null. On success
// *description is the host's collection and the registered creation procedures become the class
// factory's.
AAX_Result AAX_RegisterPlugin(AAX_ICollection* hostCollection, AAX_ICollection** description,
                              AAX_CDescribeEffectsProc describe);

// The creation procedure under an identifier from the last successful registration.
AAX_Result AAX_GetClassFactory(AAX_CProcPtrID id, AAX_CProcPtr* proc);

// This SDK layer's version, major in the top 32 bits: 2.6.0.
constexpr uint64_t AAX_SDK_CURRENT_REVISION = (uint64_t(2) << 32) | (uint64_t(6) << 16);
