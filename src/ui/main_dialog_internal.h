// SPDX-License-Identifier: MIT
// Pieces of the main dialog shared by its source files: the list commands.
#pragma once

#include "ui/main_dialog.h"

namespace segora {

// The list commands (main_dialog_add.cpp).
void AddChosenFiles(MainDialogState* state);
void PasteClipboardImage(MainDialogState* state);
void RemoveCaretEntry(MainDialogState* state);

}  // namespace segora
