// SPDX-License-Identifier: MIT
// The test and resource hooks of the memory blocks, kept once for both block layers (the POSIX
// handle table and the Windows global blocks): the failure of the n-th allocation or lock, the
// live block count and bytes, and the byte budget.
//
// A layer asks before it acts and reports what it released, so the counts and the budget stay
// exact whichever platform call stands behind the block. Every call is thread-safe.
#pragma once

#include <cstddef>

#include "segora3/blocks.h"

// The failure hooks the tests arm. The plug-in and the hosts are separate libraries that share
// the one block table, so the hooks live in libsegora-blocks beside it and are exported from it;
// they are the project's own, declared here and not in the installed header: no host may rely on
// them, and they may change with any release.
extern "C" {
// The n-th allocation from now (SegoraAllocBlock, or a SegoraResizeBlock that grows) fails; 1 is
// the next one, 0 turns the hook off. It fires once.
SEGORA_BLOCKS_API void SegoraFailNthAllocation(int n);
// The n-th lock of a live block from now fails; 1 is the next one, 0 turns the hook off.
SEGORA_BLOCKS_API void SegoraFailNthLock(int n);
// 1 while an allocation or lock failure is armed and has not fired yet, else 0. Work that could
// run on several threads runs on one then, so the n-th allocation is the same one every time.
SEGORA_BLOCKS_API int SegoraBlockFailureArmed(void);
// The n-th write to, or read from, the store from now fails; 1 is the next one, 0 turns the hook
// off. It fires once.
SEGORA_BLOCKS_API void SegoraFailNthStoreWrite(int n);
SEGORA_BLOCKS_API void SegoraFailNthStoreRead(int n);
}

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

// The counts and the budget are the installed C interface's (segora3/blocks.h):
// SegoraLiveBlockCount, SegoraLiveBlockBytes, SegoraSetBlockBudget, SegoraBlockBudget,
// SegoraBlockBudgetLeft, SegoraBlockBudgetIsSet; they and
// the failure hooks above are defined beside these.

}  // namespace segora
