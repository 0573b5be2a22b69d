// SPDX-License-Identifier: MIT
// Dialog templates as data, by resource name or number.
#pragma once

#include <cstdint>

#include "records/dialog_template.h"

namespace segora {

// "MessageBox": caption "Message", static 101 for the text, button "Ok" (1).
extern const DialogTemplate kMessageBoxTemplate;

// 1000: the main dialog. The up-downs' range texts are written when the dialog starts.
extern const DialogTemplate kMainDialogTemplate;

// Controls of the main dialog, as its logic, the build and the command line address them.
inline constexpr int32_t kMainBuild = 1;
inline constexpr int32_t kMainCancel = 2;
inline constexpr int32_t kMainHelp = 9;
inline constexpr int32_t kMainAdd = 101;
inline constexpr int32_t kMainPaste = 102;
inline constexpr int32_t kMainTrueColour = 103;
inline constexpr int32_t kMainPauseEdit = 104;
inline constexpr int32_t kMainDelayEdit = 105;
inline constexpr int32_t kMainAdvanced = 106;
inline constexpr int32_t kMainMattColour = 107;
inline constexpr int32_t kMainDefaultTransition = 108;
inline constexpr int32_t kMainPalette = 109;
inline constexpr int32_t kMainCustomPalette = 110;
inline constexpr int32_t kMainDither = 111;
inline constexpr int32_t kMainRemove = 112;
inline constexpr int32_t kMainImageList = 113;
inline constexpr int32_t kMainEmblem = 115;
inline constexpr int32_t kMainAbout = 116;
inline constexpr int32_t kMainSupercompress = 117;
inline constexpr int32_t kMainTest = 998;
inline constexpr int32_t kMainPauseUpDown = 10104;
inline constexpr int32_t kMainDelayUpDown = 10105;

// 1001: the transition override dialog. Caption template "Transition override [ %s ]".
extern const DialogTemplate kOverrideDialogTemplate;
inline constexpr int32_t kOverridePreview = 101;     // owner-drawn, disabled
inline constexpr int32_t kOverrideTransition = 102;  // combo of the 33 transitions
inline constexpr int32_t kOverrideDelayEdit = 103;   // up-down 10103 "1,1000,100"
inline constexpr int32_t kOverridePauseEdit = 104;   // up-down 10104 "0,1000,100"

// 1002: the advanced settings dialog; its bound controls carry the settings table's control
// ids, each ranged edit with its up-down (id + 10000) whose text is "minimum,maximum,start".
extern const DialogTemplate kAdvancedDialogTemplate;
// Ids of a control's up-down (ranged edits of the advanced and override dialogs).
inline constexpr int32_t kUpDownIdOffset = 10000;

// 8900: the About box.
extern const DialogTemplate kAboutBoxTemplate;
inline constexpr int32_t kAboutTitleText = 101;
inline constexpr int32_t kAboutBodyText = 102;
inline constexpr int32_t kAboutEmblem = 106;
inline constexpr int32_t kAboutWebPage = 205;

// Command buttons the dialogs share.
inline constexpr int32_t kButtonOk = 1;
inline constexpr int32_t kButtonCancel = 2;
inline constexpr int32_t kButtonHelp = 9;

}  // namespace segora
