// Exceptions of the SDK layer: a failed result travels as AAX::Exception::ResultError.
#pragma once

#include <exception>
#include <string>

#include "AAX.h"

namespace AAX {
namespace Exception {

// Every exception the SDK layer throws; its text says what went wrong.
class Any : public std::exception {
public:
  explicit Any(std::string what) : mWhat(std::move(what)) {}
  const char* what() const noexcept override { return mWhat.c_str(); }
  const std::string& What() const { return mWhat; }

private:
  std::string mWhat;
};

// A call answered with a result other than AAX_SUCCESS; the text is the result's name and number.
class ResultError : public Any {
public:
  explicit ResultError(AAX_Result result);
  AAX_Result Result() const { return mResult; }

private:
  AAX_Result mResult;
};

} // namespace Exception
} // namespace AAX
