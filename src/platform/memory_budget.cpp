// SPDX-License-Identifier: MIT
// Reading the memory blocks' byte budget from its environment text; the starting budget.
#include "platform/memory_budget.h"

#include <cstdint>

namespace segora {

int ParseBlockBudget(const char* text, size_t* bytes) {
  if (text == nullptr || *text == '\0') return 0;
  uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  if (p == text) return 0;  // no digits: a sign, a word, a leading point
  int shift = 0;
  switch (*p) {
    case '\0':
      break;
    case 'k':
    case 'K':
      shift = 10;
      break;
    case 'm':
    case 'M':
      shift = 20;
      break;
    case 'g':
    case 'G':
      shift = 30;
      break;
    default:
      return 0;  // "1.5G", "1T", "12x"
  }
  if (shift != 0 && p[1] != '\0') return 0;
  if (value > (static_cast<uint64_t>(SIZE_MAX) >> shift)) return 0;
  *bytes = static_cast<size_t>(value << shift);
  return 1;
}

size_t StartingBlockBudget(const char* environment_text) {
  size_t bytes = 0;
  if (ParseBlockBudget(environment_text, &bytes)) return bytes;
  return DefaultBlockBudget();
}

}  // namespace segora
