// SPDX-License-Identifier: MIT
// Window identifiers and the small pieces of platform state the dialogs and settings read.
#pragma once

#include <cstdint>

namespace segora {

// A window as the host and the dialogs name it. On Windows it is the window handle (32 bits in
// the 32-bit plug-in); elsewhere the view layer hands out its own numbers. 0 is "no window".
using WindowId = uint32_t;

}  // namespace segora
