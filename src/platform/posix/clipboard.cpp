// SPDX-License-Identifier: MIT
// The clipboard's image state on POSIX: whatever the view in charge last reported (empty at start).
#include "platform/clipboard.h"

namespace segora {
namespace {

int g_clipboard_has_image = 0;

}  // namespace

int ClipboardHasImage() {
  return g_clipboard_has_image;
}

void SetClipboardHasImage(int has_image) {
  g_clipboard_has_image = has_image != 0 ? 1 : 0;
}

}  // namespace segora
