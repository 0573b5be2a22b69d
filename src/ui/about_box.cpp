// SPDX-License-Identifier: MIT
// The About box (template 8900): title, version line and description, the emblem, the
// publisher's web page and help.
#include <cstdio>

#include "resources/dialog_templates.h"
#include "ui/dialog_services.h"
#include "ui/messages.h"

namespace segora {
namespace {

// Runs a modal box that keeps no state of its own. Opening it fills in the texts, starts the
// emblem and centres the window; after that AboutHandler routes each event by kind and control id.
// The emblem is started at kInit, advanced by kTimer, painted by kOwnerDraw and stopped at
// kDestroy, so those four cases belong together. A return of 0 marks an event the handler did not
// deal with.
constexpr const char* kDescription =
    "A transition-animation plug-in: it turns an ordered list of still pictures into a looping "
    "animation in which every picture is shown for a while and then gives way to the next "
    "through one of 33 transition effects, and hands the frames to the host as a new "
    "animation.";

// Names the same three buttons that kInit passes to ButtonLook. The two lists must stay in step: a
// button missing here gets 0 for its kOwnerDraw instead of being drawn.
bool IsLookButton(int32_t control) {
  return control == kButtonOk || control == kButtonHelp || control == kAboutWebPage;
}

int AboutHandler(const DialogEvent& event, void* /*state*/) {
  const WindowId dialog = event.dialog;
  switch (event.kind) {
    case DialogEventKind::kInit: {
      ButtonLook(dialog, kButtonOk);
      ButtonLook(dialog, kButtonHelp);
      ButtonLook(dialog, kAboutWebPage);
      SetControlFont(dialog, kAboutTitleText, kFontTitle);
      SetControlText(dialog, kAboutTitleText, kAboutTitle);
      char body[640];
      // The character argument 97 prints as "a", so the line reads "Version 16.0a (revision 1)".
      // snprintf cuts the text to fit body if the description grows past it.
      std::snprintf(body, sizeof body, "Version %d.%d%c (revision %d)\r\n\r\n%s", 16, 0, 97, 1,
                    kDescription);
      SetControlText(dialog, kAboutBodyText, body);
      StartEmblem(dialog, kAboutEmblem);
      CentreWindow(dialog);
      return 1;
    }
    case DialogEventKind::kCommand:
      switch (event.control) {
        case kButtonOk:
        case kButtonCancel:  // the window's close box
          // The id of the pressed button becomes the dialog's result, which AboutBox hands on
          // unchanged.
          EndModalDialog(dialog, event.control);
          return 1;
        case kAboutWebPage:
          if (!OpenWebPage(kWebPageAddress)) ShowMessage(dialog, kBrowserErrorText);
          return 1;
        case kButtonHelp:
          ShowHelp(dialog, "ABOUT");
          return 1;
        default:
          return 0;
      }
    case DialogEventKind::kTimer:
      return TickEmblem(dialog, kAboutEmblem, event.timer);
    case DialogEventKind::kOwnerDraw:
      if (event.draw.control == kAboutEmblem) return DrawEmblem(dialog, event.draw);
      if (IsLookButton(event.draw.control)) return DrawButtonLook(dialog, event.draw);
      return 0;
    case DialogEventKind::kEraseBackground:
      return PaintDialogBackground(dialog, event.draw);
    case DialogEventKind::kControlColour:
      return ColourStaticControl(event);
    case DialogEventKind::kDestroy:
      // The title font is the view's; it goes with the window.
      StopEmblem(dialog, kAboutEmblem);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int32_t AboutBox(WindowId owner) {
  static const DialogClass about{&kAboutBoxTemplate, AboutHandler};
  return RunModalDialog(owner, about, nullptr);
}

}  // namespace segora
