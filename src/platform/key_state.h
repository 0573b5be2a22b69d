// The state of the keyboard's Shift key, which the main dialog and the settings reader consult
// when they start (holding Shift ignores the saved settings and list for that run).
#pragma once

namespace segora {

// 1 while the Shift key is held down, else 0.
[[nodiscard]] int ShiftKeyDown();

// Sets what ShiftKeyDown reports. On POSIX there is no global keyboard to ask, so the view in
// charge (the headless view, a toolkit view, a test) keeps this state up to date; on Windows the
// override wins over the real key while it is set, and ClearShiftKeyOverride returns to it.
void SetShiftKeyDown(int down);
void ClearShiftKeyOverride();

}  // namespace segora
