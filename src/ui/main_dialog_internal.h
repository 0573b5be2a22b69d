// Pieces of the main dialog shared by its source files: the list commands and the services of
// the other dialogs it calls.
#pragma once

#include <cstdint>

#include "build/records.h"
#include "ui/main_dialog.h"

namespace segora {

// The list commands (main_dialog_add.cpp).
void AddChosenFiles(MainDialogState* state);
void PasteClipboardImage(MainDialogState* state);
void RemoveCaretEntry(MainDialogState* state);

// Services of the override and advanced dialogs, the dialog services and the list view, reached
// through these so that the main dialog names each of them in one place (main_dialog_parts.cpp).
namespace parts {

void SetButtonLookValue(int32_t look);
void GiveButtonLook(WindowId dialog, int32_t control);
void AttachListDrag(WindowId dialog, int32_t list);
void StartEmblem(WindowId dialog, int32_t control);
void PauseEmblem(WindowId dialog, int32_t control);
void ResumeEmblem(WindowId dialog, int32_t control);
void StopEmblem(WindowId dialog, int32_t control);
// 1 when the event was the emblem's (its timer, its owner drawing).
int EmblemTimer(const DialogEvent& event);
int DrawEmblem(const DialogEvent& event);
void DrawListEntry(const DialogEvent& event);
void DrawMattSwatch(const DialogEvent& event, uint32_t colour);
void Help(WindowId dialog, const HostContext* host);
void About(WindowId dialog, const HostContext* host);
[[nodiscard]] int Override(WindowId dialog, ListItem* item);
void Advanced(WindowId dialog, const HostContext* host);

}  // namespace parts

}  // namespace segora
