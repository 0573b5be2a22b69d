// What PLUGIN16DoBuild does, in the core so that tests and hosts linking the core can run it.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "plugin/host_records.h"

namespace segora {

inline constexpr const char* kHostTooOldMessage =
    "You need a newer version of Framewright Professional or Motionwright to support this "
    "plugin.\n\nPlease visit the Brightmoor Studio web page to update your software.";

// 1 when the host's interface generation (the high byte of its interface version) is 16 or
// later.
[[nodiscard]] int HostInterfaceSupported(const HostContext& context);

// Refuses a host that is too old with kHostTooOldMessage over parent and returns 0; otherwise
// returns 1. A null context is refused without a message. The main dialog does not run yet:
// a supported host gets 1 at once.
[[nodiscard]] int32_t RunPluginBuild(WindowId parent, const HostContext* context);

}  // namespace segora
