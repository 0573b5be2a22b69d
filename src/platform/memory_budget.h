// SPDX-License-Identifier: MIT
// The memory blocks' byte budget: the SEGORA_MEMORY_BUDGET text as it is read, and the budget
// that holds when the environment sets none.
#pragma once

#include <cstddef>

namespace segora {

// Reads a budget text: decimal digits with an optional K, M or G suffix (either case) and
// nothing else. 1 with *bytes set (0 means no budget), or 0 for any other text: empty, a
// fraction ("1.5G"), another suffix ("1T"), a sign ("-1"), words, or a value past size_t.
[[nodiscard]] int ParseBlockBudget(const char* text, size_t* bytes);

// The budget when the environment gives none: three quarters of the memory available to the
// process now (the system's available memory, held to the limit of its memory control group
// where there is one), so that a build too large for the machine ends in "Memory error" with
// everything released instead of being killed by the system. The other quarter is left to what
// a build allocates outside the blocks (decoders' and encoders' working memory, the host) and
// to the rest of the machine. 0 (no budget) when the platform cannot tell.
[[nodiscard]] size_t DefaultBlockBudget();

// The budget the block layer starts with: the environment's text when it reads, else the
// default.
[[nodiscard]] size_t StartingBlockBudget(const char* environment_text);

}  // namespace segora
