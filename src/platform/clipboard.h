// SPDX-License-Identifier: MIT
// Whether the clipboard offers a device-independent bitmap: the main dialog enables its Paste
// button from it once, when it starts.
#pragma once

namespace segora {

// 1 when the clipboard holds an image in device-independent bitmap form, else 0.
[[nodiscard]] int ClipboardHasImage();

// Sets what ClipboardHasImage reports. On POSIX the plug-in has no clipboard of its own to ask
// (the host owns it and answers PasteImage), so whoever plays the desktop (a toolkit view, the
// command line, a test) reports the state here; it starts empty.
void SetClipboardHasImage(int has_image);

}  // namespace segora
