// The main dialog's links to the override and advanced dialogs, the dialog services and the list
// view: each service the main dialog uses is named here once.
#include "ui/advanced_dialog.h"
#include "ui/dialog_services.h"
#include "ui/list_view.h"
#include "ui/main_dialog_internal.h"
#include "ui/override_dialog.h"

namespace segora::parts {

void SetHost(const HostContext* host) {
  SetDialogHost(host);
}
void GiveButtonLook(WindowId dialog, int32_t control) {
  (void)ButtonLook(dialog, control);
}
void AttachListDrag(WindowId dialog, int32_t list) {
  (void)segora::AttachListDrag(dialog, list);
}
int ListMouse(const DialogEvent& event) {
  return ListDrag(event);
}
void StartEmblem(WindowId dialog, int32_t control) {
  // A blank emblem is all that a failure leaves; the dialog works on without it.
  (void)segora::StartEmblem(dialog, control);
}
void PauseEmblem(WindowId dialog, int32_t control) {
  (void)segora::PauseEmblem(dialog, control);
}
void ResumeEmblem(WindowId dialog, int32_t control) {
  (void)segora::ResumeEmblem(dialog, control);
}
void StopEmblem(WindowId dialog, int32_t control) {
  (void)segora::StopEmblem(dialog, control);
}
int EmblemTimer(const DialogEvent& event, int32_t control) {
  return TickEmblem(event.dialog, control, event.timer);
}
int DrawEmblem(const DialogEvent& event) {
  return segora::DrawEmblem(event.dialog, event.draw);
}
int DrawListEntry(const DialogEvent& event) {
  return DrawListItem(event.dialog, event.draw);
}
int DrawMattSwatch(const DialogEvent& event, uint32_t colour) {
  return DrawColourSwatch(event.dialog, event.draw, nullptr, colour, 24);
}
int DrawButton(const DialogEvent& event) {
  return DrawButtonLook(event.dialog, event.draw);
}
int PaintBackground(const DialogEvent& event) {
  return PaintDialogBackground(event.dialog, event.draw);
}
int ColourLabel(const DialogEvent& event) {
  return ColourStaticControl(event);
}
int ChooseColour(const HostContext* host, WindowId dialog, uint32_t* colour) {
  return ChooseColourFromHost(host, dialog, *colour, colour);
}
void FormatColour(uint32_t colour, char* text, size_t capacity) {
  FormatColourText(colour, text, capacity);
}
void Help(WindowId dialog) {
  (void)ShowHelp(dialog, "");
}
void About(WindowId dialog) {
  (void)AboutBox(dialog);
}
int Override(WindowId dialog, ListItem* item) {
  return OverrideDialog(dialog, item);
}
void Advanced(WindowId dialog, const HostContext* host) {
  (void)AdvancedDialog(dialog, host);
}

}  // namespace segora::parts
