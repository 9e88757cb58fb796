// The SDK layer's wrapper of the host's services: assertion reports and trace lines reach the host
// through the one object that ACFStartup makes and ACFShutdown releases.
#pragma once

#include <cstdint>

#include "AAX.h"

class AAX_IHostServices;

enum AAX_ETracePriority : int32_t {
  AAX_eTracePriority_Critical = 1,
  AAX_eTracePriority_High = 2,
  AAX_eTracePriority_Normal = 3,
  AAX_eTracePriority_Low = 4,
};

class AAX_VHostServices {
public:
  explicit AAX_VHostServices(AAX_IHostServices* hostServices) : mHost(hostServices) {}

  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) const;
  AAX_Result Trace(int32_t priority, const char* message) const;

  // The module's object, or null outside ACFStartup .. ACFShutdown (or when the host gave none).
  static AAX_VHostServices* Get();
  // Makes the module's object around the host's services (none for a null host object), replacing
  // an earlier one; a null argument just releases it.
  static void Set(AAX_IHostServices* hostServices);

private:
  AAX_IHostServices* mHost;
};

// The assertion report: hands the host the failed condition when the module's host-services object
// exists; otherwise nothing happens. The caller goes on either way.
void AAX_HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags);

// A printf-style trace line for the host; dropped without a host-services object.
void AAX_Trace(int32_t priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
