// Texts of the SDK layer's values, for traces and messages.
#pragma once

#include <string>

#include "AAX.h"

namespace AAX {

// The result's name ("AAX_ERROR_NULL_OBJECT"), or "<unknown result>" for a number without one.
const char* AsStringResult(AAX_Result result);

// "AAX_ERROR_NULL_OBJECT (-20004)": the name and the number.
std::string AsStringResultWithNumber(AAX_Result result);

} // namespace AAX
