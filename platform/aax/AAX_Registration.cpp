/*
 * Runs the plug-in's describe procedure on a wrapped host collection and keeps the creation
 * procedures it registered in one process-wide table, which AAX_GetClassFactory reads under the
 * same mutex. Lookups before any successful registration report AAX_ERROR_NOT_INITIALIZED. Each
 * successful registration replaces the table as a whole.
 */
#include "AAX_Registration.h"

#include <map>
#include <mutex>

#include "AAX_Exception.h"
#include "AAX_StringUtilities.h"
#include "AAX_VCollection.h"
#include "AAX_VHostServices.h"

namespace {

// The table and flag change only after describe succeeds, so a failed registration leaves any
// earlier table in place.
struct ClassFactory {
  std::mutex mutex;
  bool registered = false;
  std::map<AAX_CProcPtrID, AAX_CProcPtr> procs;
};

// A function-local static is built on first use, so the mutex exists before either entry point
// locks it.
ClassFactory& TheClassFactory() {
  static ClassFactory factory;
  return factory;
}

void TraceFailure(const char* what) {
  AAX_Trace(AAX_eTracePriority_Critical, "AAXRegisterPlugin exception caught: %s", what);
}

} // namespace

AAX_Result AAX_RegisterPlugin(AAX_ICollection* hostCollection, AAX_ICollection** description,
                              AAX_CDescribeEffectsProc describe) {
  // Cleared before the argument check, so every failing return leaves *description null.
  if (description)
    *description = nullptr;
  if (!hostCollection || !describe)
    return AAX_ERROR_NULL_ARGUMENT;

  AAX_Result result = AAX_SUCCESS;
  try {
    AAX_VCollection collection(hostCollection);
    result = describe(&collection);
    if (result != AAX_SUCCESS) {
      TraceFailure(AAX::AsStringResultWithNumber(result).c_str());
      return result;
    }
    ClassFactory& factory = TheClassFactory();
    {
      std::lock_guard<std::mutex> lock(factory.mutex);
      // Copied out because the wrapping collection, and its map, are destroyed when the try block
      // ends.
      factory.procs = collection.ProcPtrs();
      factory.registered = true;
    }
    if (description)
      *description = hostCollection;
    return AAX_SUCCESS;
  } catch (const AAX::Exception::ResultError& error) {
    TraceFailure(error.what());
    return error.Result();
  } catch (const AAX::Exception::Any& error) {
    TraceFailure(error.what());
  } catch (const std::exception& error) {
    TraceFailure(error.what());
  } catch (...) {
    TraceFailure("unknown");
  }
  return AAX_ERROR_UNKNOWN_EXCEPTION;
}

AAX_Result AAX_GetClassFactory(AAX_CProcPtrID id, AAX_CProcPtr* proc) {
  if (!proc)
    return AAX_ERROR_NULL_ARGUMENT;
  *proc = nullptr;
  ClassFactory& factory = TheClassFactory();
  std::lock_guard<std::mutex> lock(factory.mutex);
  if (!factory.registered)
    return AAX_ERROR_NOT_INITIALIZED;
  const auto found = factory.procs.find(id);
  if (found == factory.procs.end())
    return AAX_ERROR_INVALID_ARGUMENT;
  *proc = found->second;
  return AAX_SUCCESS;
}
