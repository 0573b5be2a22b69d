// Movable memory blocks referred to by 32-bit handles, with lock counts, and the test hooks that
// let every allocation and lock failure path be exercised.
//
// The interface follows the movable global blocks of the Windows host process: a block is
// allocated, locked to get at its bytes, unlocked again, resized and freed by handle. On POSIX the
// blocks live in our own handle table; the Windows implementation sits on the GlobalAlloc family.
// Results: a handle or pointer for success, 0 / nullptr for failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace segora {

using BlockHandle = uint32_t;  // 0 is "no block"

// Flag values are those of the Windows movable-memory calls so both implementations share them.
inline constexpr uint32_t kBlockMovable = 0x0002;
inline constexpr uint32_t kBlockZeroInit = 0x0040;

[[nodiscard]] BlockHandle AllocBlock(uint32_t flags, size_t size);
// Resizes a block, keeping its content; with kBlockZeroInit the growth is zero-filled. Returns
// the (possibly new) handle, or 0 with the block left as it was. A locked block is not resized.
[[nodiscard]] BlockHandle ResizeBlock(BlockHandle block, size_t size, uint32_t flags);
// Returns the block's bytes, or nullptr when the handle is not a live block or the lock fails.
[[nodiscard]] void* LockBlock(BlockHandle block);
// Returns 1 while the block is still locked after this call, 0 when the count reached 0.
int UnlockBlock(BlockHandle block);
// Releases a block (locked or not); a zero or stale handle is ignored.
void FreeBlock(BlockHandle block);
// Size in bytes of a live block, 0 otherwise.
[[nodiscard]] size_t BlockSize(BlockHandle block);
// Current lock count of a live block, 0 otherwise.
[[nodiscard]] int BlockLockCount(BlockHandle block);

// ---- Test and resource hooks ----------------------------------------------------------------
// Make the n-th allocation (AllocBlock or a ResizeBlock that grows) from now fail; 1 is the next
// one, 0 turns the hook off. The hook fires once.
void FailNthAllocation(int n);
// Make the n-th LockBlock from now fail; 1 is the next one, 0 turns the hook off.
void FailNthLock(int n);
// Number of blocks allocated and not yet freed.
[[nodiscard]] size_t LiveBlockCount();
// Bytes held by live blocks.
[[nodiscard]] size_t LiveBlockBytes();
// Total byte budget of live blocks; an allocation past it fails. 0 = no budget. The environment
// variable SEGORA_MEMORY_BUDGET (bytes, with an optional K, M or G suffix) sets it at start.
void SetBlockBudget(size_t bytes);
[[nodiscard]] size_t BlockBudget();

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
