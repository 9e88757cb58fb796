/*
 * Turns any failing result into a high-priority trace and a thrown ResultError; success passes
 * silently.
 */
#include "AAX_CheckedResult.h"

#include "AAX_Exception.h"
#include "AAX_VHostServices.h"

void AAX_CheckedResult::Check(AAX_Result result) {
  if (result == AAX_SUCCESS)
    return;
  const AAX::Exception::ResultError error(result);
  AAX_Trace(AAX_eTracePriority_High, "AAX_CheckedResult - throwing %s", error.what());
  throw error;
}
