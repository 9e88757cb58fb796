/*
 * Keeps the one host-services wrapper behind an atomic pointer and routes assertion reports and
 * printf-style traces through it; while the pointer is null both free functions do nothing.
 */
#include "AAX_VHostServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "AAX_IHostServices.h"

namespace {
std::atomic<AAX_VHostServices*> gHostServices{nullptr};
}

AAX_Result AAX_VHostServices::HandleAssertFailure(const char* file, int32_t line, const char* note,
                                                  int32_t flags) const {
  return mHost->HandleAssertFailure(file, line, note, flags);
}

AAX_Result AAX_VHostServices::Trace(int32_t priority, const char* message) const {
  return mHost->Trace(priority, message);
}

AAX_VHostServices* AAX_VHostServices::Get() {
  return gHostServices.load(std::memory_order_acquire);
}

void AAX_VHostServices::Set(AAX_IHostServices* hostServices) {
  AAX_VHostServices* made = hostServices ? new AAX_VHostServices(hostServices) : nullptr;
  // The previous wrapper, or null, is deleted after the swap; deleting null does nothing, so a
  // first call or a repeated null call is harmless.
  delete gHostServices.exchange(made, std::memory_order_acq_rel);
}

void AAX_HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) {
  if (AAX_VHostServices* services = AAX_VHostServices::Get())
    services->HandleAssertFailure(file, line, note, flags);
}

void AAX_Trace(int32_t priority, const char* format, ...) {
  AAX_VHostServices* services = AAX_VHostServices::Get();
  if (!services)
    return;
  char message[1024];
  va_list args;
  va_start(args, format);
  // Messages past 1023 characters are cut, since vsnprintf always ends the 1024-byte buffer with a
  // null character.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  services->Trace(priority, message);
}
