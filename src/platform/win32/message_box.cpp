// SPDX-License-Identifier: MIT
// The platform message on Windows: the system's message box, owned by no window.
#include "platform/message_box.h"

#include <windows.h>

#include <cstdio>

namespace segora {

void ShowPlatformMessage(const char* text) {
  if (text == nullptr) text = "";
  std::fprintf(stderr, "%s\n", text);
  MessageBoxA(nullptr, text, "Segora #3", MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

}  // namespace segora
