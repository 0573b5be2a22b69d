// SPDX-License-Identifier: MIT
// The Qt application the plug-in makes for itself when its host runs none: a host in C, or one
// built on another toolkit, still gets the dialogs in windows. The application lives for one
// run of the dialogs and the process is left as it was found (no Qt application, the C locale
// Qt changes while it starts put back).
#pragma once

// The names the plug-in looks the entry points up by in libsegora-qtview.so.
inline constexpr const char* kQtStartApplicationName = "SegoraQtStartApplication";
inline constexpr const char* kQtEndApplicationName = "SegoraQtEndApplication";

using QtStartApplicationEntry = int (*)();
using QtEndApplicationEntry = void (*)();

// Makes a widget application when the process has no Qt application: 1 when it did (pair it
// with SegoraQtEndApplication), 0 when one runs already, whoever made it.
extern "C" __attribute__((visibility("default"))) int SegoraQtStartApplication();
// Deletes the application SegoraQtStartApplication made, if it made one, and puts the process's
// locale back; does nothing otherwise.
extern "C" __attribute__((visibility("default"))) void SegoraQtEndApplication();
