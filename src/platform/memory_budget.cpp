// Reading the memory blocks' byte budget from its environment text.
#include "platform/memory_budget.h"

#include <cstdlib>

namespace segora {

size_t ParseBlockBudget(const char* text) {
  if (text == nullptr || *text == 0) return 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  switch (end != nullptr ? *end : 0) {
    case 'k':
    case 'K':
      value <<= 10;
      break;
    case 'm':
    case 'M':
      value <<= 20;
      break;
    case 'g':
    case 'G':
      value <<= 30;
      break;
    default:
      break;
  }
  return static_cast<size_t>(value);
}

}  // namespace segora
