// SPDX-License-Identifier: MIT
// The plug-in's message services: its own modal message box, string-table texts through one
// shared buffer, and centring a window on the screen.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "ui/view.h"

namespace segora {

inline constexpr int32_t kStringBufferChars = 1024;  // including the terminating zero
inline constexpr const char* kStringTableFallback =
    "String table error - this application may be damaged";

// Entry n of the string table in the shared buffer (at most 1023 characters), or the fallback
// text when there is no such entry. Every call overwrites the buffer.
[[nodiscard]] const char* StringTableText(int32_t n);

// Shows text in the modal message box over owner (0 = none) through the current view and
// repaints the owner at once when the box has ended. Returns the id of the button that ended the
// box (1 = Ok). With no current view the text goes to standard error and the result is 1.
int32_t ShowMessage(WindowId owner, const char* text);

// Moves the window so that it is centred on the screen, keeping its size: x = (screen width -
// window width) / 2, y likewise, each truncated toward zero (negative for a window larger than
// the screen). Returns 0 when the view cannot tell the sizes.
int CentreWindow(WindowId window);

// The message box as dialog logic, for views that build it from its template rather than show
// a native box: buttons 1, 2, 6 and 7 in the host's button look, text (the state) into static
// 101, the focus to button 1 and then to button 6 where they exist, centred; those buttons end
// it with their id.
inline constexpr int32_t kMessageBoxText = 101;
int MessageBoxHandler(const DialogEvent& event, void* state);
[[nodiscard]] const DialogClass& MessageBoxDialog();

}  // namespace segora
