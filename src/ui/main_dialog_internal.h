// Pieces of the main dialog shared by its source files: the list commands and the services of
// the other dialogs it calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/list_records.h"
#include "ui/main_dialog.h"

namespace segora {

// The list commands (main_dialog_add.cpp).
void AddChosenFiles(MainDialogState* state);
void PasteClipboardImage(MainDialogState* state);
void RemoveCaretEntry(MainDialogState* state);

// Services of the override and advanced dialogs, the dialog services and the list view, reached
// through these so that the main dialog names each of them in one place (main_dialog_parts.cpp).
namespace parts {

// The host for help and colour requests, and its button-look value (nullptr forgets both).
void SetHost(const HostContext* host);
void GiveButtonLook(WindowId dialog, int32_t control);
void AttachListDrag(WindowId dialog, int32_t list);
// A mouse event of the list: 1 when the drag handling swallowed it.
int ListMouse(const DialogEvent& event);
void StartEmblem(WindowId dialog, int32_t control);
void PauseEmblem(WindowId dialog, int32_t control);
void ResumeEmblem(WindowId dialog, int32_t control);
void StopEmblem(WindowId dialog, int32_t control);
// 1 when the event was the emblem's timer while it runs.
int EmblemTimer(const DialogEvent& event, int32_t control);
// Owner drawing; each returns 1 when it drew.
int DrawEmblem(const DialogEvent& event);
int DrawListEntry(const DialogEvent& event);
int DrawMattSwatch(const DialogEvent& event, uint32_t colour);
int DrawButton(const DialogEvent& event);
int PaintBackground(const DialogEvent& event);
// 1 when the control is a label or check box painted transparently.
int ColourLabel(const DialogEvent& event);
// The host's colour dialog starting at *colour (also the reference colour); 1 with *colour the
// choice, 0 when the user cancelled.
[[nodiscard]] int ChooseColour(const HostContext* host, WindowId dialog, uint32_t* colour);
// "%d,%d,%d" of red, green and blue.
void FormatColour(uint32_t colour, char* text, size_t capacity);
void Help(WindowId dialog);
void About(WindowId dialog);
[[nodiscard]] int Override(WindowId dialog, ListItem* item);
void Advanced(WindowId dialog, const HostContext* host);

}  // namespace parts

}  // namespace segora
