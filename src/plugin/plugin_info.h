// SPDX-License-Identifier: MIT
// The plug-in's identity as the host sees it.
#pragma once

#include "records/host_records.h"
#include "records/publisher.h"

namespace segora {

inline constexpr const char* kPluginName = "Segora #3";
inline constexpr const char* kPluginNotice =
    "Segora #3 transition animation plug-in. Free software, provided without warranty.";

// Clears the host's record up to its stated size, keeps the size, writes the name, the notice
// and the interface version. Nothing is written past the stated size: a record too small for a
// text gets it cut (zero-terminated) or not at all. Returns 1.
int FillPluginInfo(PluginInfo* info);

}  // namespace segora
