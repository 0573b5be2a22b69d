// SPDX-License-Identifier: MIT
// What the desktop's clipboard and keyboard say, as the Qt application sees them. The plug-in
// installs these as the platform's clipboard and Shift key queries while the Qt view runs its
// dialogs (the view's library links no part of the plug-in, so the plug-in looks them up).
#pragma once

inline constexpr const char* kQtClipboardHasImageName = "SegoraQtClipboardHasImage";
inline constexpr const char* kQtShiftKeyDownName = "SegoraQtShiftKeyDown";

using QtDesktopQuery = int (*)();

// 1 when the clipboard offers an image in any format ("image/..." or Qt's own image).
extern "C" __attribute__((visibility("default"))) int SegoraQtClipboardHasImage();
// 1 while Shift is held down, as the window system reports it now.
extern "C" __attribute__((visibility("default"))) int SegoraQtShiftKeyDown();
