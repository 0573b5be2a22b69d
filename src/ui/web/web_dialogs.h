// SPDX-License-Identifier: MIT
// The HTML view's module side: the plug-in's dialogs shown in the page. The dialogs live in the
// headless view's windows, whose controls are the control model's (ui/controls), so what the
// controls do is the model's, as in every view; this driver shows each modal dialog to the page as
// it stands (its controls from the template, the owner-drawn items and the background the logic
// paints into 24-bit images, the texts over them, the cursor) and plays what the person does in the
// page, until the dialog ends. The page runs the module in a worker; the driver waits for the
// person's input with Atomics.wait on memory it shares with the page (web/page/dialogs.js), firing
// the dialog's timers between.
#pragma once

#include <cstdint>
#include <string>

#include "ui/headless/headless_view.h"

namespace segora {

// What the person does, as the page sends it (WebInput::kind).
enum class WebInputKind : int32_t {
  kNone = 0,
  kClick = 1,        // control: a button or check box
  kType = 2,         // control: an edit, text: its new text
  kChoose = 3,       // control: a combo box, a: the entry
  kButtonMouse = 4,  // control: a button or check box, a: kMouse* action, b: 1 over it
  kDoubleClick = 5,  // control: a list box, a: the entry
  kListMouse = 6,    // control: a list box, a: kMouse* action, b and c: the point (client)
  kSpin = 7,         // control: an up-down, a: +1 (up) or -1 (down)
  kCloseBox = 8,     // the dialog's close box
  kKey = 9,          // a: the ModelKey at the control with the focus
  kScroll = 10,      // control: a list box, a: entries to scroll by (the wheel, the scroll bar)
  kAnswer = 20,      // the answer to a request of the host: text, a: 1 given, 0 cancelled
};

struct WebInput {
  WebInputKind kind = WebInputKind::kNone;
  WindowId dialog = 0;
  int32_t control = 0;
  int32_t a = 0, b = 0, c = 0;
  std::string text;
};

// Waits for the page's next input, at most timeout_ms (negative: for ever); 1 with *input set,
// 0 when the time ran out.
[[nodiscard]] int WaitForWebInput(int32_t timeout_ms, WebInput* input);

// The headless driver that shows the dialogs in the page (user is unused). With it attached the
// view's message boxes run as dialogs too, from their own template.
void DriveWebDialog(HeadlessView* view, WindowId dialog, void* user);
void AttachWebDialogs(HeadlessView* view);

}  // namespace segora
