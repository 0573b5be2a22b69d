// SPDX-License-Identifier: MIT
// The transition override dialog (template 1001): one list entry's own transition, Delay and
// Pause, with a preview of its image.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "records/list_records.h"

namespace segora {

// Runs the dialog modally over owner on item, a copy of one entry's ListItem that the dialog
// keeps for its lifetime. OK stores edit 103 (Delay) and edit 104 (Pause) as unsigned numbers,
// the selection of combo 102 (0 when none) as the transition, sets kItemOverridden and returns
// 1; Cancel returns 0 with the copy untouched. Any other end (or a dialog that could not be
// opened) also leaves the copy untouched and returns 0.
int32_t OverrideDialog(WindowId owner, ListItem* item);

// "Transition override [ %s ]" with the file name and extension of name in place of "%s".
void FormatOverrideCaption(const char* name, char* caption, int32_t capacity);

}  // namespace segora
