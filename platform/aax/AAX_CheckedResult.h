// The result guard: every result it is given must be AAX_SUCCESS; any other is traced and thrown
// as AAX::Exception::ResultError, so a sequence of calls stops at its first failure.
#pragma once

#include "AAX.h"

class AAX_CheckedResult {
public:
  AAX_CheckedResult() = default;
  AAX_CheckedResult(AAX_Result result) { Check(result); } // NOLINT: guards a result in place
  AAX_CheckedResult& operator=(AAX_Result result) {
    Check(result);
    return *this;
  }
  operator AAX_Result() const { return mResult; }

private:
  void Check(AAX_Result result);
  AAX_Result mResult = AAX_SUCCESS;
};
