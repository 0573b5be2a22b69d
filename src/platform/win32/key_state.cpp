// SPDX-License-Identifier: MIT
// The Shift key on Windows: asked of the keyboard state of the calling thread.
#include "platform/key_state.h"

#include <windows.h>

namespace segora {
namespace {
int g_forced = -1;  // set by tests; -1 asks the keyboard
}  // namespace

int ShiftKeyDown() {
  if (g_forced >= 0) return g_forced;
  return (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
}

void SetShiftKeyDown(int down) {
  g_forced = down ? 1 : 0;
}

}  // namespace segora
