// Dialog templates as data, by resource name or number.
#pragma once

#include "ui/dialog_template.h"

namespace segora {

// "MessageBox": caption "Message", static 101 for the text, button "Ok" (1).
extern const DialogTemplate kMessageBoxTemplate;

}  // namespace segora
