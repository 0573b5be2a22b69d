// Movable blocks on Windows: the process's global memory blocks, with the same test hooks as the
// POSIX handle table (failure of the n-th allocation or lock, live-block count, byte budget).
#include "platform/memory.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "platform/memory_budget.h"

namespace segora {
namespace {

struct Hooks {
  std::mutex mutex;
  size_t live_count = 0;
  size_t live_bytes = 0;
  size_t budget = 0;
  int fail_alloc_in = 0;
  int fail_lock_in = 0;
};

Hooks& TheHooks() {
  static Hooks* hooks = [] {
    auto* h = new Hooks;  // never destroyed: blocks may be freed during static destruction
    h->budget = ParseBlockBudget(std::getenv("SEGORA_MEMORY_BUDGET"));
    return h;
  }();
  return *hooks;
}

bool AllowAllocation(Hooks& h, size_t extra) {
  if (h.fail_alloc_in > 0 && --h.fail_alloc_in == 0) return false;
  return h.budget == 0 || (extra <= h.budget && h.live_bytes <= h.budget - extra);
}

// Handles cross the host boundary as 32-bit values; the DLL is 32-bit, so they fit.
HGLOBAL ToGlobal(BlockHandle block) {
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(block));
}
BlockHandle ToHandle(HGLOBAL global) {
  return static_cast<BlockHandle>(reinterpret_cast<uintptr_t>(global));
}

}  // namespace

BlockHandle AllocBlock(uint32_t flags, size_t size) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  if (!AllowAllocation(h, size)) return 0;
  HGLOBAL global =
      GlobalAlloc(GMEM_MOVEABLE | ((flags & kBlockZeroInit) ? GMEM_ZEROINIT : 0), size ? size : 1);
  if (global == nullptr) return 0;
  h.live_count++;
  h.live_bytes += size;
  return ToHandle(global);
}

BlockHandle ResizeBlock(BlockHandle block, size_t size, uint32_t flags) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  HGLOBAL global = ToGlobal(block);
  if (block == 0 || (GlobalFlags(global) & GMEM_LOCKCOUNT) != 0) return 0;
  const size_t old_size = GlobalSize(global);
  if (size > old_size && !AllowAllocation(h, size - old_size)) return 0;
  HGLOBAL grown = GlobalReAlloc(global, size ? size : 1,
                                GMEM_MOVEABLE | ((flags & kBlockZeroInit) ? GMEM_ZEROINIT : 0));
  if (grown == nullptr) return 0;
  h.live_bytes = h.live_bytes - old_size + size;
  return ToHandle(grown);
}

void* LockBlock(BlockHandle block) {
  if (block == 0) return nullptr;
  Hooks& h = TheHooks();
  {
    std::lock_guard<std::mutex> guard(h.mutex);
    if (h.fail_lock_in > 0 && --h.fail_lock_in == 0) return nullptr;
  }
  return GlobalLock(ToGlobal(block));
}

int UnlockBlock(BlockHandle block) {
  if (block == 0) return 0;
  return GlobalUnlock(ToGlobal(block)) ? 1 : 0;
}

void FreeBlock(BlockHandle block) {
  if (block == 0) return;
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  HGLOBAL global = ToGlobal(block);
  const size_t size = GlobalSize(global);
  if (GlobalFree(global) == nullptr) {
    h.live_count--;
    h.live_bytes -= size;
  }
}

size_t BlockSize(BlockHandle block) {
  return block ? GlobalSize(ToGlobal(block)) : 0;
}

int BlockLockCount(BlockHandle block) {
  return block ? static_cast<int>(GlobalFlags(ToGlobal(block)) & GMEM_LOCKCOUNT) : 0;
}

void FailNthAllocation(int n) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  h.fail_alloc_in = n > 0 ? n : 0;
}

void FailNthLock(int n) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  h.fail_lock_in = n > 0 ? n : 0;
}

size_t LiveBlockCount() {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  return h.live_count;
}

size_t LiveBlockBytes() {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  return h.live_bytes;
}

void SetBlockBudget(size_t bytes) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  h.budget = bytes;
}

size_t BlockBudget() {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> guard(h.mutex);
  return h.budget;
}

}  // namespace segora
