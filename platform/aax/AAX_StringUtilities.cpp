#include "AAX_StringUtilities.h"

#include "AAX_Exception.h"

namespace AAX {

const char* AsStringResult(AAX_Result result) {
  switch (result) {
  case AAX_SUCCESS:
    return "AAX_SUCCESS";
  case AAX_ERROR_INVALID_PARAMETER_ID:
    return "AAX_ERROR_INVALID_PARAMETER_ID";
  case AAX_ERROR_INVALID_STRING_CONVERSION:
    return "AAX_ERROR_INVALID_STRING_CONVERSION";
  case AAX_ERROR_NULL_OBJECT:
    return "AAX_ERROR_NULL_OBJECT";
  case AAX_ERROR_INVALID_CHUNK_INDEX:
    return "AAX_ERROR_INVALID_CHUNK_INDEX";
  case AAX_ERROR_INVALID_CHUNK_ID:
    return "AAX_ERROR_INVALID_CHUNK_ID";
  case AAX_ERROR_INVALID_ARGUMENT:
    return "AAX_ERROR_INVALID_ARGUMENT";
  case AAX_ERROR_NULL_ARGUMENT:
    return "AAX_ERROR_NULL_ARGUMENT";
  case AAX_ERROR_UNIMPLEMENTED:
    return "AAX_ERROR_UNIMPLEMENTED";
  case AAX_ERROR_INVALID_PARAMETER_INDEX:
    return "AAX_ERROR_INVALID_PARAMETER_INDEX";
  case AAX_ERROR_NOT_INITIALIZED:
    return "AAX_ERROR_NOT_INITIALIZED";
  case AAX_ERROR_UNKNOWN_EXCEPTION:
    return "AAX_ERROR_UNKNOWN_EXCEPTION";
  default:
    return "<unknown result>";
  }
}

std::string AsStringResultWithNumber(AAX_Result result) {
  return std::string(AsStringResult(result)) + " (" + std::to_string(result) + ")";
}

namespace Exception {

ResultError::ResultError(AAX_Result result) : Any(AsStringResultWithNumber(result)), mResult(result) {}

} // namespace Exception
} // namespace AAX
