// SPDX-License-Identifier: MIT
// The clipboard's image state on POSIX: the toolkit's answer while a toolkit view runs, else
// whatever the view in charge last reported (empty at start).
#include "platform/clipboard.h"

namespace segora {
namespace {

int g_clipboard_has_image = 0;
ClipboardImageQuery g_query = nullptr;

}  // namespace

int ClipboardHasImage() {
  if (g_query != nullptr) return g_query() != 0 ? 1 : 0;
  return g_clipboard_has_image;
}

void SetClipboardHasImage(int has_image) {
  g_clipboard_has_image = has_image != 0 ? 1 : 0;
}

void SetClipboardImageQuery(ClipboardImageQuery query) {
  g_query = query;
}

}  // namespace segora
