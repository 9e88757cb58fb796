// The reference-counted base of every object the module hands the host.
#pragma once

#include <cstdint>

class IACFUnknown {
public:
  virtual uint32_t AddRef() = 0;
  // Drops one reference; the object destroys itself when the last one goes.
  virtual uint32_t Release() = 0;

protected:
  virtual ~IACFUnknown() = default;
};
