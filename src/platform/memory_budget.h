// The optional byte budget of the memory blocks as the SEGORA_MEMORY_BUDGET environment variable
// gives it; both block implementations read it at start.
#pragma once

#include <cstddef>

namespace segora {

// Bytes of a budget text: a decimal number with an optional K, M or G suffix (either case).
// Null or empty text is 0, no budget.
[[nodiscard]] size_t ParseBlockBudget(const char* text);

}  // namespace segora
