// SPDX-License-Identifier: MIT
// The Win32 view: the dialogs' templates become real modal dialogs (DialogBoxIndirectParam from
// in-memory templates), their events arrive as window messages, and owner-drawn items are drawn
// in software into 24-bit canvases and blitted.
#pragma once

#include "ui/view.h"

namespace segora::win32 {

// Window properties a dialog of ours carries, so that a host (the test host) can tell which
// template a window was made from: the template's resource number, or 1 on the property
// kMessageBoxProperty for the message box (addressed by name).
inline constexpr const char* kTemplateProperty = "SegoraTemplate";
inline constexpr const char* kMessageBoxProperty = "SegoraMessageBox";
// A push button in the host's look carries its pressed bit on this property (1 while set): the
// left button going down on the button sets it, coming up clears it, whatever happens between;
// the look is drawn from it, not from the system's pushed state (which Space sets too).
inline constexpr const char* kPressedProperty = "SegoraPressed";

// The process's Win32 view; it lives as long as the library.
[[nodiscard]] const View* Win32View();

}  // namespace segora::win32
