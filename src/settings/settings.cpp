// SPDX-License-Identifier: MIT
// Storage of the process-wide settings.
#include "settings/settings.h"

namespace segora {

Settings g_settings;

}  // namespace segora
