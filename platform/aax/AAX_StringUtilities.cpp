/*
 * Turns result codes into texts for traces and exception messages; a code without a name gets a
 * placeholder text, and ResultError keeps both that text and the code.
 */
#include "AAX_StringUtilities.h"

#include "AAX_Exception.h"

namespace AAX {

const char* AsStringResult(AAX_Result result) {
  const char* name = AAX_ResultName(result);
  return name ? name : "<unknown result>";
}

std::string AsStringResultWithNumber(AAX_Result result) {
  return std::string(AsStringResult(result)) + " (" + std::to_string(result) + ")";
}

namespace Exception {

ResultError::ResultError(AAX_Result result) : Any(AsStringResultWithNumber(result)), mResult(result) {}

} // namespace Exception
} // namespace AAX
