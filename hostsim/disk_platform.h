// SPDX-License-Identifier: MIT
// The stand-in host on this machine's own disk and signals, written once over the platform
// layer.
#pragma once

#include <memory>

#include "host_platform.h"

namespace morvane::hostsim {

// The platform of the real host process. There is one per process: it owns its stop requests.
std::unique_ptr<HostPlatform> MakeDiskPlatform();

}  // namespace morvane::hostsim
