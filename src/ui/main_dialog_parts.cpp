// The main dialog's links to the services of the other dialogs. Until those services exist in
// this tree the links do nothing (the override and advanced dialogs end as if cancelled).
#include "ui/main_dialog_internal.h"

namespace segora::parts {

void SetButtonLookValue(int32_t /*look*/) {}
void GiveButtonLook(WindowId /*dialog*/, int32_t /*control*/) {}
void AttachListDrag(WindowId /*dialog*/, int32_t /*list*/) {}
void StartEmblem(WindowId /*dialog*/, int32_t /*control*/) {}
void PauseEmblem(WindowId /*dialog*/, int32_t /*control*/) {}
void ResumeEmblem(WindowId /*dialog*/, int32_t /*control*/) {}
void StopEmblem(WindowId /*dialog*/, int32_t /*control*/) {}
int EmblemTimer(const DialogEvent& /*event*/) {
  return 0;
}
int DrawEmblem(const DialogEvent& /*event*/) {
  return 0;
}
void DrawListEntry(const DialogEvent& /*event*/) {}
void DrawMattSwatch(const DialogEvent& /*event*/, uint32_t /*colour*/) {}
void Help(WindowId /*dialog*/, const HostContext* /*host*/) {}
void About(WindowId /*dialog*/, const HostContext* /*host*/) {}
int Override(WindowId /*dialog*/, ListItem* /*item*/) {
  return 0;
}
void Advanced(WindowId /*dialog*/, const HostContext* /*host*/) {}

}  // namespace segora::parts
