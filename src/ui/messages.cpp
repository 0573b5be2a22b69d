// SPDX-License-Identifier: MIT
// The message box, the string-table buffer and window centring.
#include "ui/messages.h"

#include <cstdio>
#include <cstring>

#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "ui/dialog_services.h"

namespace segora {
namespace {

// The one buffer every StringTableText call fills; callers copy the text before the next call.
char g_string_buffer[kStringBufferChars];

// The buttons that end the box (with their id as its result) where the template has them.
constexpr int32_t kMessageBoxButtons[] = {1, 2, 6, 7};

bool IsMessageBoxButton(int32_t control) {
  for (int32_t button : kMessageBoxButtons)
    if (button == control) return true;
  return false;
}

}  // namespace

const char* StringTableText(int32_t n) {
  const char* text = FindStringResource(n);
  if (text != nullptr) {
    std::snprintf(g_string_buffer, sizeof g_string_buffer, "%s", text);
  } else {
    std::snprintf(g_string_buffer, sizeof g_string_buffer, "%.260s", kStringTableFallback);
  }
  return g_string_buffer;
}

int32_t ShowMessage(WindowId owner, const char* text) {
  if (CurrentView() == nullptr) {
    // No window system to show it in: the text must still reach someone.
    std::fprintf(stderr, "%s\n", text);
    return 1;
  }
  const int32_t result = ShowViewMessage(owner, text);
  if (owner != 0) RepaintControl(owner, 0, 1);
  return result;
}

int CentreWindow(WindowId window) {
  ViewRect rect;
  int32_t screen_width = 0;
  int32_t screen_height = 0;
  if (!GetWindowBounds(window, &rect) || !GetScreenSize(&screen_width, &screen_height)) return 0;
  // 64-bit intermediates: a corrupt rectangle must not overflow the subtraction.
  const int64_t width = int64_t{rect.right} - rect.left;
  const int64_t height = int64_t{rect.bottom} - rect.top;
  const int64_t x = (screen_width - width) / 2;
  const int64_t y = (screen_height - height) / 2;
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
  return MoveWindowTo(window, static_cast<int32_t>(x), static_cast<int32_t>(y));
}

int MessageBoxHandler(const DialogEvent& event, void* state) {
  switch (event.kind) {
    case DialogEventKind::kInit: {
      // The box keeps the plain dialog ground, but its buttons take the host's look like
      // every other dialog's (ButtonLook passes over ids the template lacks).
      for (int32_t button : kMessageBoxButtons) ButtonLook(event.dialog, button);
      const char* text = static_cast<const char*>(state);
      SetControlText(event.dialog, kMessageBoxText, text != nullptr ? text : "");
      // Button 6 wins where both exist, as it is given the focus last.
      if (HasControl(event.dialog, 1)) SetFocusControl(event.dialog, 1);
      if (HasControl(event.dialog, 6)) SetFocusControl(event.dialog, 6);
      CentreWindow(event.dialog);
      return 1;
    }
    case DialogEventKind::kCommand:
      if (IsMessageBoxButton(event.control)) {
        EndModalDialog(event.dialog, event.control);
        return 1;
      }
      return 0;
    case DialogEventKind::kOwnerDraw:
      return IsMessageBoxButton(event.draw.control) ? DrawButtonLook(event.dialog, event.draw) : 0;
    default:
      return 0;
  }
}

const DialogClass& MessageBoxDialog() {
  static const DialogClass dialog{&kMessageBoxTemplate, MessageBoxHandler};
  return dialog;
}

}  // namespace segora
