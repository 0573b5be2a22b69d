// SPDX-License-Identifier: MIT
// Whether the clipboard offers an image: the main dialog enables its Paste button from it once,
// when it starts.
#pragma once

namespace segora {

// 1 when the clipboard holds an image the host can paste (on Windows a device-independent
// bitmap, elsewhere a picture in any format the desktop offers), else 0.
[[nodiscard]] int ClipboardHasImage();

// Sets what ClipboardHasImage reports. On POSIX the plug-in has no clipboard of its own to ask
// (the host owns it and answers PasteImage), so whoever plays the desktop (a toolkit view, the
// command line, a test) reports the state here; it starts empty.
void SetClipboardHasImage(int has_image);

#if !defined(_WIN32)
// Asks the desktop's clipboard; returns 1 when it offers an image.
using ClipboardImageQuery = int (*)();
// While a toolkit view runs the dialogs, the desktop's clipboard is the toolkit's to ask: it
// installs its query here for that time, and ClipboardHasImage asks it instead of the reported
// state. nullptr removes it.
void SetClipboardImageQuery(ClipboardImageQuery query);
#endif

}  // namespace segora
