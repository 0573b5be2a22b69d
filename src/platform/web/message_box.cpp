// SPDX-License-Identifier: MIT
// The platform's own message box in the browser build: the module runs in the page's worker,
// which has no modal box of its own, so the text goes to standard error, the page's console.
#include "platform/message_box.h"

#include <cstdio>

namespace segora {

void ShowPlatformMessage(const char* text) {
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
}

}  // namespace segora
