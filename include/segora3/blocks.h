// SPDX-License-Identifier: MIT
/* Movable memory blocks shared by a host and the Segora #3 plug-in on Linux.
 *
 * The plug-in hands images to its host, and receives images from it, as 32-bit handles of
 * movable memory blocks. On Windows those are the system's global memory blocks; elsewhere both
 * sides link one small library, libsegora-blocks.so, so that a handle means the same block on
 * both sides of the host callback. The calls follow the global-block family of the Windows host
 * process: a block is allocated, locked to reach its bytes, unlocked, resized and freed by
 * handle; locks nest and are counted.
 *
 * Results: a handle or a pointer for success, 0 / NULL for failure. Every call is thread-safe.
 * Plain C (C99 or later); the library keeps all of its state behind these calls. */
#ifndef SEGORA3_BLOCKS_H
#define SEGORA3_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define SEGORA_BLOCKS_API
#else
#define SEGORA_BLOCKS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A block's handle; 0 is "no block". A freed handle is never mistaken for a later block. */
typedef uint32_t SegoraBlock;

/* Allocation flags; the values are those of the Windows movable-memory calls. */
#define SEGORA_BLOCK_MOVABLE 0x0002u
#define SEGORA_BLOCK_ZEROINIT 0x0040u

/* A new block of size bytes (zero-filled with SEGORA_BLOCK_ZEROINIT), or 0. */
SEGORA_BLOCKS_API SegoraBlock SegoraAllocBlock(uint32_t flags, size_t size);
/* Resizes an unlocked block, keeping its content (growth zero-filled with
 * SEGORA_BLOCK_ZEROINIT). Returns the block's handle, or 0 with the block left as it was. */
SEGORA_BLOCKS_API SegoraBlock SegoraResizeBlock(SegoraBlock block, size_t size, uint32_t flags);
/* The block's bytes, its lock count raised by one; NULL for a handle that is no live block or
 * when the lock fails. */
SEGORA_BLOCKS_API void* SegoraLockBlock(SegoraBlock block);
/* Lowers the lock count; returns 1 while the block stays locked, 0 when the count reached 0 (or
 * the block was not locked). */
SEGORA_BLOCKS_API int SegoraUnlockBlock(SegoraBlock block);
/* Releases a block, locked or not. Returns 1 when a live block was freed, 0 for a zero or stale
 * handle, which is otherwise ignored. */
SEGORA_BLOCKS_API int SegoraFreeBlock(SegoraBlock block);
/* Size in bytes of a live block, 0 otherwise. */
SEGORA_BLOCKS_API size_t SegoraBlockSize(SegoraBlock block);
/* Lock count of a live block, 0 otherwise. */
SEGORA_BLOCKS_API int SegoraBlockLockCount(SegoraBlock block);

/* Resource counts and limits, shared by every user of the library in the process. (The
 * library also exports failure hooks for the project's own tests; they are not part of this
 * interface, and no host may call them.) */

/* Blocks allocated and not yet freed, and the bytes they hold. */
SEGORA_BLOCKS_API size_t SegoraLiveBlockCount(void);
SEGORA_BLOCKS_API size_t SegoraLiveBlockBytes(void);
/* The most bytes live blocks may hold together; an allocation past it fails; 0 = no budget.
 * The environment variable SEGORA_MEMORY_BUDGET (bytes, with an optional K, M or G suffix) sets
 * it when the library is first used. A budget so set counts every live block, in memory or in
 * the temporary store; the default budget (a share of available memory) counts the blocks in
 * memory only, the store having a disk limit of its own. */
SEGORA_BLOCKS_API void SegoraSetBlockBudget(size_t bytes);
SEGORA_BLOCKS_API size_t SegoraBlockBudget(void);
/* The bytes a new block may take now before the budget refuses it, counted as the allocation
 * counts them (all live blocks for a budget set, the blocks in memory for the default one);
 * SIZE_MAX without a budget. */
SEGORA_BLOCKS_API size_t SegoraBlockBudgetLeft(void);
/* 1 when the budget was set (by the environment or SegoraSetBlockBudget), 0 for the default. */
SEGORA_BLOCKS_API int SegoraBlockBudgetIsSet(void);

/* The resident limit: when the bytes of blocks in memory would pass it, unlocked blocks move out
 * to a compressed temporary store, least recently used first, and come back when locked; their
 * handles, sizes, lock counts and bytes are unchanged by it. A block that cannot be stored or
 * restored fails the allocation, resize or lock that needed it. 0 = no limit. The environment
 * variable SEGORA_RESIDENT_LIMIT (the budget's text) sets it when the library is first used;
 * without it the limit is a share of available memory. (POSIX block library only.) */
SEGORA_BLOCKS_API void SegoraSetResidentLimit(size_t bytes);
SEGORA_BLOCKS_API size_t SegoraResidentLimit(void);
/* Bytes of live blocks in memory now. */
SEGORA_BLOCKS_API size_t SegoraResidentBlockBytes(void);
/* 1 when a live block's bytes are in the temporary store, 0 otherwise. */
SEGORA_BLOCKS_API int SegoraBlockIsStored(SegoraBlock block);
/* The most bytes the store's file may hold; a block that would pass it stays in memory and the
 * call that needed the room fails. 0 = the default, three quarters of the free space of the
 * store's folder ($TMPDIR, else /tmp) when the store is made. */
SEGORA_BLOCKS_API void SegoraSetStoreLimit(size_t bytes);
/* Bytes the store's file holds now, and the most it has held. The file is unlinked as soon as
 * it is made, so it never outlives the process. */
SEGORA_BLOCKS_API size_t SegoraStoreBytes(void);
SEGORA_BLOCKS_API size_t SegoraStorePeakBytes(void);
/* Bytes the store may still take before its limit: 0 when there is no resident limit (nothing
 * ever moves out), else its limit (the default taken from the folder's free space now, when the
 * store is not made yet) less what it holds. */
SEGORA_BLOCKS_API size_t SegoraStoreRoom(void);
/* Why the last write to the store failed: the system's error number (ENOSPC for a full disk),
 * -1 when the store would have passed its limit, 0 while none has failed. (POSIX block library
 * only.) */
SEGORA_BLOCKS_API int SegoraStoreWriteError(void);

#ifdef __cplusplus
}
#endif

#endif /* SEGORA3_BLOCKS_H */
