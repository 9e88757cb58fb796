// Makes plug-in instances, one after another under a process-wide lock.
#pragma once

#include "IPlugStructs.h"

namespace iplug {
class IPlugAAX;
}

// A new Velmo object; the caller owns it (the host releases it through its effect-parameters interface).
iplug::IPlugAAX* CreatePlugin(const iplug::InstanceInfo& info);
