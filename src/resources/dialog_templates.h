// Dialog templates as data, by resource name or number.
#pragma once

#include <cstdint>

#include "ui/dialog_template.h"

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

}  // namespace segora
