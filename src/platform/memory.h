// SPDX-License-Identifier: MIT
// Movable memory blocks referred to by 32-bit handles, with lock counts, and the test hooks that
// let every allocation and lock failure path be exercised.
//
// The interface follows the movable global blocks of the Windows host process: a block is
// allocated, locked to get at its bytes, unlocked again, resized and freed by handle. These are
// thin C++ names for the C block interface (segora3/blocks.h): on POSIX its body is the handle
// table of libsegora-blocks.so, which hosts link too, so a handle means the same block on both
// sides of the host callback; on Windows it sits on the GlobalAlloc family inside the DLL.
// Results: a handle or pointer for success, 0 / nullptr for failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/block_hooks.h"
#include "segora3/blocks.h"

namespace segora {

using BlockHandle = SegoraBlock;  // 0 is "no block"

// Flag values are those of the Windows movable-memory calls so both implementations share them.
inline constexpr uint32_t kBlockMovable = SEGORA_BLOCK_MOVABLE;
inline constexpr uint32_t kBlockZeroInit = SEGORA_BLOCK_ZEROINIT;

[[nodiscard]] inline BlockHandle AllocBlock(uint32_t flags, size_t size) {
  return SegoraAllocBlock(flags, size);
}
// Resizes a block, keeping its content; with kBlockZeroInit the growth is zero-filled. Returns
// the (possibly new) handle, or 0 with the block left as it was. A locked block is not resized.
[[nodiscard]] inline BlockHandle ResizeBlock(BlockHandle block, size_t size, uint32_t flags) {
  return SegoraResizeBlock(block, size, flags);
}
// Returns the block's bytes, or nullptr when the handle is not a live block or the lock fails.
[[nodiscard]] inline void* LockBlock(BlockHandle block) {
  return SegoraLockBlock(block);
}
// Returns 1 while the block is still locked after this call, 0 when the count reached 0.
inline int UnlockBlock(BlockHandle block) {
  return SegoraUnlockBlock(block);
}
// Releases a block (locked or not); a zero or stale handle is ignored.
inline void FreeBlock(BlockHandle block) {
  static_cast<void>(SegoraFreeBlock(block));
}
// Size in bytes of a live block, 0 otherwise.
[[nodiscard]] inline size_t BlockSize(BlockHandle block) {
  return SegoraBlockSize(block);
}
// Current lock count of a live block, 0 otherwise.
[[nodiscard]] inline int BlockLockCount(BlockHandle block) {
  return SegoraBlockLockCount(block);
}

// ---- Test and resource hooks ----------------------------------------------------------------
// One set for the whole process, whichever library or host made the block.
// Make the n-th allocation (AllocBlock or a ResizeBlock that grows) from now fail; 1 is the next
// one, 0 turns the hook off. The hook fires once.
inline void FailNthAllocation(int n) {
  SegoraFailNthAllocation(n);
}
// Make the n-th LockBlock of a live block from now fail; 1 is the next one, 0 turns the hook off.
inline void FailNthLock(int n) {
  SegoraFailNthLock(n);
}
// True while a failure hook above is armed and has not fired yet.
[[nodiscard]] inline bool BlockFailureArmed() {
  return SegoraBlockFailureArmed() != 0;
}

// Number of blocks allocated and not yet freed.
[[nodiscard]] inline size_t LiveBlockCount() {
  return SegoraLiveBlockCount();
}
// Bytes held by live blocks.
[[nodiscard]] inline size_t LiveBlockBytes() {
  return SegoraLiveBlockBytes();
}
// Total byte budget of live blocks; an allocation past it fails. 0 = no budget. The environment
// variable SEGORA_MEMORY_BUDGET (bytes, with an optional K, M or G suffix) sets it at start.
inline void SetBlockBudget(size_t bytes) {
  SegoraSetBlockBudget(bytes);
}
[[nodiscard]] inline size_t BlockBudget() {
  return SegoraBlockBudget();
}
// What a new block may still take under the budget, by the rule the allocation applies;
// SIZE_MAX without a budget.
[[nodiscard]] inline size_t BlockBudgetLeft() {
  return SegoraBlockBudgetLeft();
}
// Whether the budget was set (SEGORA_MEMORY_BUDGET or SetBlockBudget) rather than the default.
[[nodiscard]] inline bool BlockBudgetIsSet() {
  return SegoraBlockBudgetIsSet() != 0;
}

// ---- RAII guards ----------------------------------------------------------------------------

// Holds a lock for the lifetime of the guard; test with ok() before use.
class BlockLock {
 public:
  explicit BlockLock(BlockHandle block) : block_(block), bytes_(LockBlock(block)) {}
  ~BlockLock() {
    if (bytes_ != nullptr) UnlockBlock(block_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;

  [[nodiscard]] bool ok() const { return bytes_ != nullptr; }
  [[nodiscard]] void* get() const { return bytes_; }
  template <typename T>
  [[nodiscard]] T* as() const {
    return static_cast<T*>(bytes_);
  }

 private:
  BlockHandle block_;
  void* bytes_;
};

// Owns a block and frees it on destruction unless release() hands it to a new owner.
class OwnedBlock {
 public:
  OwnedBlock() = default;
  explicit OwnedBlock(BlockHandle block) : block_(block) {}
  ~OwnedBlock() { FreeBlock(block_); }
  OwnedBlock(OwnedBlock&& other) noexcept : block_(other.release()) {}
  OwnedBlock& operator=(OwnedBlock&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;

  [[nodiscard]] BlockHandle get() const { return block_; }
  explicit operator bool() const { return block_ != 0; }
  [[nodiscard]] BlockHandle release() {
    BlockHandle b = block_;
    block_ = 0;
    return b;
  }
  void reset(BlockHandle block = 0) {
    if (block_ != block) FreeBlock(block_);
    block_ = block;
  }

 private:
  BlockHandle block_ = 0;
};

}  // namespace segora
