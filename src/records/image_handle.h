// SPDX-License-Identifier: MIT
// The handle every image of the system goes by: a movable block holding a packed DIB.
#pragma once

#include "platform/memory.h"

namespace segora {

using ImageHandle = BlockHandle;

}  // namespace segora
