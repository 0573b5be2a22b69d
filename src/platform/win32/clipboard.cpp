// SPDX-License-Identifier: MIT
// The clipboard-format query on Windows.
#include "platform/clipboard.h"

#include <windows.h>

namespace segora {
namespace {
int g_forced = -1;  // set by tests; -1 asks the clipboard
}  // namespace

int ClipboardHasImage() {
  if (g_forced >= 0) return g_forced;
  return IsClipboardFormatAvailable(CF_DIB) ? 1 : 0;
}

void SetClipboardHasImage(int has_image) {
  g_forced = has_image ? 1 : 0;
}

}  // namespace segora
