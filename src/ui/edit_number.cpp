// SPDX-License-Identifier: MIT
// Unsigned numbers from edit controls.
#include "ui/edit_number.h"

#include "ui/view.h"

namespace segora {

// Turns an edit control's text into a number: ReadEditNumber fetches up to a fixed buffer's worth
// and ParseEditNumber converts it, so a typed 0 and a rejected text look alike.
uint32_t ParseEditNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return 0;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // Tested after each digit, before the 64-bit value could wrap.
    if (value > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0 ? static_cast<uint32_t>(value) : 0;
}

uint32_t ReadEditNumber(WindowId dialog, int32_t control) {
  char text[64];
  GetControlText(dialog, control, text, sizeof text);
  return ParseEditNumber(text);
}

}  // namespace segora
