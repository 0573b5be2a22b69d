// Dialog templates as data, by resource name or number.
#pragma once

#include <cstdint>

#include "ui/dialog_template.h"

namespace segora {

// "MessageBox": caption "Message", static 101 for the text, button "Ok" (1).
extern const DialogTemplate kMessageBoxTemplate;

// 1000: the main dialog. The up-downs' range texts are written when the dialog starts.
extern const DialogTemplate kMainDialogTemplate;

// Controls of the main dialog that the build and the command line address.
inline constexpr int32_t kMainImageList = 113;
inline constexpr int32_t kMainPauseEdit = 104;
inline constexpr int32_t kMainDelayEdit = 105;
inline constexpr int32_t kMainDefaultTransition = 108;
inline constexpr int32_t kMainPalette = 109;

}  // namespace segora
