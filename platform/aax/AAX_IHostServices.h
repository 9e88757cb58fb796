// Services the host offers the module as a whole; implemented by the host.
#pragma once

#include "AAX.h"

class AAX_IHostServices {
public:
  virtual ~AAX_IHostServices() = default;
  // A failed assertion inside the module: source file, line, the failed condition, flags.
  virtual AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) = 0;
  // A line of the module's trace output.
  virtual AAX_Result Trace(int32_t priority, const char* message) = 0;
};
