// SPDX-License-Identifier: MIT
// The memory blocks' byte budget: the SEGORA_MEMORY_BUDGET text as it is read, and the budget
// that holds when the environment sets none.
#pragma once

#include <cstddef>
#include <cstdint>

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

// (POSIX) What the memory control groups leave the process: cgroup_text is the text of
// /proc/self/cgroup, root the folder the hierarchies are mounted in (/sys/fs/cgroup). For the
// version 2 group and for the version 1 memory group, every level from the process's own group
// up to the root that has a limit (memory.max, memory.limit_in_bytes) counts with its usage
// (memory.current, memory.usage_in_bytes); the least of limit - usage, or UINT64_MAX when no
// level has a limit.
[[nodiscard]] uint64_t CgroupMemoryLeft(const char* cgroup_text, const char* root);

// The budget the block layer starts with: the environment's text when it reads, else the
// default.
[[nodiscard]] size_t StartingBlockBudget(const char* environment_text);

}  // namespace segora
