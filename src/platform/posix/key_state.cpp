// SPDX-License-Identifier: MIT
// The Shift key state on POSIX: whatever the view in charge last reported (released at start).
#include "platform/key_state.h"

namespace segora {
namespace {

int g_shift_down = 0;

}  // namespace

int ShiftKeyDown() {
  return g_shift_down;
}

void SetShiftKeyDown(int down) {
  g_shift_down = down != 0 ? 1 : 0;
}

}  // namespace segora
