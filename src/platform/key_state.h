// SPDX-License-Identifier: MIT
// The state of the keyboard's Shift key, which the main dialog and the settings reader consult
// when they start (holding Shift ignores the saved settings and list for that run).
#pragma once

namespace segora {

// 1 while the Shift key is held down, else 0.
[[nodiscard]] int ShiftKeyDown();

// Sets what ShiftKeyDown reports. On POSIX there is no global keyboard to ask, so whoever plays
// the keyboard (a toolkit view, the command line, a test) reports the state here; it starts
// released.
void SetShiftKeyDown(int down);

#if !defined(_WIN32)
// Asks the desktop's keyboard; returns 1 while Shift is held down.
using ShiftKeyQuery = int (*)();
// While a toolkit view runs the dialogs, the keyboard is the toolkit's to ask: it installs its
// query here for that time, and ShiftKeyDown asks it instead of the reported state. nullptr
// removes it.
void SetShiftKeyQuery(ShiftKeyQuery query);
#endif

}  // namespace segora
