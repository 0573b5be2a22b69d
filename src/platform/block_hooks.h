// SPDX-License-Identifier: MIT
// The test and resource hooks of the memory blocks, kept once for both block layers (the POSIX
// handle table and the Windows global blocks): the failure of the n-th allocation or lock, the
// live block count and bytes, and the byte budget.
//
// A layer asks before it acts and reports what it released, so the counts and the budget stay
// exact whichever platform call stands behind the block. Every call is thread-safe.
#pragma once

#include <cstddef>

namespace segora {

// Counts an allocation of a new block of size bytes against the failure hook and the budget.
// On 1 the block is counted as live with its bytes; the layer then allocates it, and gives the
// reservation back with ReturnBlockBytes(size, 1) if the platform call fails.
[[nodiscard]] int ReserveNewBlock(size_t size);
// The same for growing a live block by extra bytes; give it back with ReturnBlockBytes(extra, 0).
[[nodiscard]] int ReserveBlockGrowth(size_t extra);
// Bytes no longer held: a block freed (whole_block 1) or shrunk (0).
void ReturnBlockBytes(size_t bytes, int whole_block);
// Counts a lock of a live block against the failure hook; 0 means the lock is to fail. The layer
// checks the handle first, so a stale handle never uses up the hook.
[[nodiscard]] int AllowBlockLock();

// The temporary store's part: its writes and reads counted against their failure hooks (0 means
// the write or read is to fail), and the bytes of blocks that live in it rather than in memory.
// A budget the environment or SegoraSetBlockBudget set counts every live block; the default
// budget counts the resident ones only, the store's disk use having a limit of its own.
[[nodiscard]] int AllowStoreWrite();
[[nodiscard]] int AllowStoreRead();
void AddStoredBytes(size_t bytes);
void RemoveStoredBytes(size_t bytes);

// The hook settings and the counts themselves are the C interface's (segora3/blocks.h):
// SegoraFailNthAllocation, SegoraFailNthLock, SegoraLiveBlockCount, SegoraLiveBlockBytes,
// SegoraSetBlockBudget, SegoraBlockBudget, SegoraFailNthStoreWrite, SegoraFailNthStoreRead,
// defined beside these.

}  // namespace segora
