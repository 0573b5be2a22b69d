// SPDX-License-Identifier: MIT
// Reading a number from an edit control the way the dialogs need it.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace segora {

// The unsigned number in an edit: leading blanks, then digits, then nothing but blanks. An
// empty or unreadable text, or one beyond 32 bits, reads as 0.
[[nodiscard]] uint32_t ReadEditNumber(WindowId dialog, int32_t control);
// The same rule on a text.
[[nodiscard]] uint32_t ParseEditNumber(const char* text);

}  // namespace segora
