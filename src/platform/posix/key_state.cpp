// SPDX-License-Identifier: MIT
// The Shift key state on POSIX: the toolkit's answer while a toolkit view runs, else whatever
// the view in charge last reported (released at start).
#include "platform/key_state.h"

namespace segora {
namespace {

int g_shift_down = 0;
ShiftKeyQuery g_query = nullptr;

}  // namespace

int ShiftKeyDown() {
  if (g_query != nullptr) return g_query() != 0 ? 1 : 0;
  return g_shift_down;
}

void SetShiftKeyDown(int down) {
  g_shift_down = down != 0 ? 1 : 0;
}

void SetShiftKeyQuery(ShiftKeyQuery query) {
  g_query = query;
}

}  // namespace segora
