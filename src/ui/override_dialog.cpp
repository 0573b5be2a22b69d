// SPDX-License-Identifier: MIT
// The transition override dialog: one entry's transition, Delay and Pause, and its preview.
#include "ui/override_dialog.h"

#include <cstdio>
#include <cstring>

#include "resources/dialog_templates.h"
#include "transitions/transition.h"
#include "ui/dialog_services.h"
#include "ui/draw/canvas.h"
#include "ui/edit_number.h"
#include "ui/list_view.h"
#include "ui/messages.h"
#include "ui/view.h"

namespace segora {
namespace {

// Carries the caller's item through RunModalDialog to OverrideHandler; it points to the item and
// does not own it.
struct OverrideState {
  ListItem* item;
};

bool IsLookButton(int32_t control) {
  return control == kButtonOk || control == kButtonCancel || control == kButtonHelp;
}

void Initialise(WindowId dialog, ListItem* item) {
  ButtonLook(dialog, kButtonOk);
  ButtonLook(dialog, kButtonCancel);
  ButtonLook(dialog, kButtonHelp);
  // An up-down's id is its edit's id plus kUpDownIdOffset. The item's own numbers are written
  // further down, after this step, so they are what the edits show in the end.
  ApplyUpDownText(dialog, kOverrideDelayEdit + kUpDownIdOffset);
  ApplyUpDownText(dialog, kOverridePauseEdit + kUpDownIdOffset);
  // The names go in by table order, so a combo index equals an index into kTransitionTable. Both
  // the selection below and the value StoreAndClose saves rely on that; sorting the combo would
  // change which transition an entry gets.
  ComboReset(dialog, kOverrideTransition);
  for (const TransitionEntry& entry : kTransitionTable)
    ComboAdd(dialog, kOverrideTransition, entry.name);
  ComboSelect(dialog, kOverrideTransition, item->transition);
  char number[16];
  // Shown as unsigned, to match how StoreAndClose reads it back: a stored -1 appears as
  // 4294967295, whose ten digits and terminator fit the 16 characters.
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(item->delay));
  SetControlText(dialog, kOverrideDelayEdit, number);
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(item->pause));
  SetControlText(dialog, kOverridePauseEdit, number);
  char caption[400];
  // The caption code reads up to a terminating zero, which a name filling its whole array would
  // lack.
  item->name[sizeof item->name - 1] = '\0';
  FormatOverrideCaption(item->name, caption, sizeof caption);
  SetControlText(dialog, 0, caption);
  CentreWindow(dialog);
  SetFocusControl(dialog, kButtonOk);
}

void StoreAndClose(WindowId dialog, ListItem* item) {
  // Taken as typed: the up-downs' ranges do not bound what OK stores.
  item->delay = static_cast<int32_t>(ReadEditNumber(dialog, kOverrideDelayEdit));
  item->pause = static_cast<int32_t>(ReadEditNumber(dialog, kOverridePauseEdit));
  const int32_t selection = ComboSelection(dialog, kOverrideTransition);
  item->transition = selection >= 0 ? selection : 0;
  // Or-ed in so that the entry's other flags survive. It is set on every OK, even when no value
  // was changed.
  item->flags |= kItemOverridden;
  // The result 1 is what OverrideDialog takes as OK; the item must be complete by now.
  EndModalDialog(dialog, 1);
}

// The preview of button 101: the item's image shrunk into the button less 4 pixels each side,
// centred there and framed, the rest of the button in the face colour.
int DrawPreview(const ListItem& item, const OwnerDrawRequest& request) {
  const ViewRect& r = request.rect;
  const uint32_t face = SystemColour(kColourButtonFace);
  CanvasLock lock(request);
  const Canvas& canvas = lock.canvas();
  if (item.added_image == 0) {
    FillCanvasRect(canvas, r, face);
    return 1;
  }
  const OwnedBlock converted(ConvertTo24(item.added_image));
  if (!converted) return 1;
  // A button of 100 by 80 pixels leaves a box of 92 by 72 for the image.
  const ViewRect box = ShrinkRect(r, 4, 4);
  const OwnedBlock scaled(ShrinkToFit(converted.get(), box));
  // When ShrinkToFit gives no block, the converted image is drawn unscaled instead.
  const ViewRect picture = DrawImageCentred(canvas, box, scaled ? scaled.get() : converted.get());
  FrameCanvasRect(canvas, picture, SystemColour(kColourButtonShadow));
  // An empty picture leaves nothing to spare, so the whole button is filled. Otherwise only the
  // area around the picture is, as a full fill at this point would wipe out the image and its
  // frame.
  if (RectIsEmpty(picture)) {
    FillCanvasRect(canvas, r, face);
  } else {
    FillCanvasRectExcept(canvas, r, picture, face);
  }
  return 1;
}

// Returns 1 for an event dealt with here and 0 for one left alone. The item is never null, because
// OverrideDialog turns null away before the dialog runs.
int OverrideHandler(const DialogEvent& event, void* state) {
  ListItem* item = static_cast<OverrideState*>(state)->item;
  const WindowId dialog = event.dialog;
  switch (event.kind) {
    case DialogEventKind::kInit:
      Initialise(dialog, item);
      return 1;
    case DialogEventKind::kCommand:
      switch (event.control) {
        case kButtonOk:
          StoreAndClose(dialog, item);
          return 1;
        case kButtonCancel:
          EndModalDialog(dialog, 0);
          return 1;
        case kButtonHelp:
          ShowHelp(dialog, "OVERRIDE");
          return 1;
        default:
          return 0;
      }
    case DialogEventKind::kOwnerDraw:
      if (event.draw.control == kOverridePreview) return DrawPreview(*item, event.draw);
      if (IsLookButton(event.draw.control)) return DrawButtonLook(dialog, event.draw);
      return 0;
    case DialogEventKind::kEraseBackground:
      return PaintDialogBackground(dialog, event.draw);
    case DialogEventKind::kControlColour:
      return ColourStaticControl(event);
    default:
      return 0;
  }
}

}  // namespace

void FormatOverrideCaption(const char* name, char* caption, int32_t capacity) {
  // The capacity is cast to size_t below, where a negative one would become a huge size.
  if (capacity <= 0) return;
  // The template's caption holds "%s" once; it is spliced rather than used as a format.
  const char* pattern = kOverrideDialogTemplate.caption;
  const char* mark = std::strstr(pattern, "%s");
  const int prefix =
      mark != nullptr ? static_cast<int>(mark - pattern) : static_cast<int>(std::strlen(pattern));
  // With the caption "Transition override [ %s ]" and the file name a.bmp, prefix is 22 and the
  // result "Transition override [ a.bmp ]". Without a mark, prefix spans the whole pattern and the
  // name is left out. Text beyond the capacity is cut off, still terminated.
  std::snprintf(caption, static_cast<size_t>(capacity), "%.*s%s%s", prefix, pattern,
                mark != nullptr ? FileNamePart(name) : "", mark != nullptr ? mark + 2 : "");
}

int32_t OverrideDialog(WindowId owner, ListItem* item) {
  if (item == nullptr) return 0;
  static const DialogClass override_dialog{&kOverrideDialogTemplate, OverrideHandler};
  OverrideState state{item};
  // Any end but OK (the close box, a view that failed) leaves the entry as it was.
  return RunModalDialog(owner, override_dialog, &state) == 1 ? 1 : 0;
}

}  // namespace segora
