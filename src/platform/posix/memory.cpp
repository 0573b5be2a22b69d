// The movable-block handle table for POSIX systems.
//
// A handle is a slot index plus one in its low 24 bits and the slot's generation in the high 8,
// so a handle that was freed and whose slot was reused is not taken for the new block.
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/memory_budget.h"

namespace segora {
namespace {

constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

struct Slot {
  void* bytes = nullptr;
  size_t size = 0;
  int locks = 0;
  uint8_t generation = 0;
  bool live = false;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<uint32_t> free_slots;
  size_t live_count = 0;
  size_t live_bytes = 0;
  size_t budget = 0;
  int fail_alloc_in = 0;
  int fail_lock_in = 0;
};

Table& TheTable() {
  static Table* table = [] {
    auto* t = new Table;  // never destroyed: blocks may be freed during static destruction
    t->budget = ParseBlockBudget(std::getenv("SEGORA_MEMORY_BUDGET"));
    return t;
  }();
  return *table;
}

Slot* FindSlot(Table& t, BlockHandle block) {
  uint32_t index = (block & kIndexMask);
  if (index == 0 || index > t.slots.size()) return nullptr;
  Slot& s = t.slots[index - 1];
  if (!s.live || s.generation != static_cast<uint8_t>(block >> kIndexBits)) return nullptr;
  return &s;
}

// Counts one allocation against the failure hook and the budget; true when it may go ahead.
bool AllowAllocation(Table& t, size_t extra_bytes) {
  if (t.fail_alloc_in > 0 && --t.fail_alloc_in == 0) return false;
  if (t.budget != 0 && (extra_bytes > t.budget || t.live_bytes > t.budget - extra_bytes)) {
    return false;
  }
  return true;
}

}  // namespace

BlockHandle AllocBlock(uint32_t flags, size_t size) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (!AllowAllocation(t, size)) return 0;
  if (t.free_slots.empty() && t.slots.size() >= kIndexMask) return 0;
  // malloc(0) may return null; every block gets at least one byte of storage.
  void* bytes =
      (flags & kBlockZeroInit) ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
  if (bytes == nullptr) return 0;
  uint32_t index;
  if (!t.free_slots.empty()) {
    index = t.free_slots.back();
    t.free_slots.pop_back();
  } else {
    t.slots.push_back(Slot{});
    index = static_cast<uint32_t>(t.slots.size() - 1);
  }
  Slot& s = t.slots[index];
  s.bytes = bytes;
  s.size = size;
  s.locks = 0;
  s.live = true;
  t.live_count++;
  t.live_bytes += size;
  return (static_cast<uint32_t>(s.generation) << kIndexBits) | (index + 1);
}

BlockHandle ResizeBlock(BlockHandle block, size_t size, uint32_t flags) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr || s->locks != 0) return 0;
  if (size > s->size && !AllowAllocation(t, size - s->size)) return 0;
  void* bytes = std::realloc(s->bytes, size ? size : 1);
  if (bytes == nullptr) return 0;
  if (size > s->size && (flags & kBlockZeroInit)) {
    std::memset(static_cast<char*>(bytes) + s->size, 0, size - s->size);
  }
  t.live_bytes = t.live_bytes - s->size + size;
  s->bytes = bytes;
  s->size = size;
  return block;
}

void* LockBlock(BlockHandle block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr) return nullptr;
  if (t.fail_lock_in > 0 && --t.fail_lock_in == 0) return nullptr;
  s->locks++;
  return s->bytes;
}

int UnlockBlock(BlockHandle block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr || s->locks == 0) return 0;
  s->locks--;
  return s->locks > 0 ? 1 : 0;
}

void FreeBlock(BlockHandle block) {
  if (block == 0) return;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr) return;
  std::free(s->bytes);
  t.live_count--;
  t.live_bytes -= s->size;
  s->bytes = nullptr;
  s->size = 0;
  s->locks = 0;
  s->live = false;
  s->generation++;
  t.free_slots.push_back((block & kIndexMask) - 1);
}

size_t BlockSize(BlockHandle block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  return s != nullptr ? s->size : 0;
}

int BlockLockCount(BlockHandle block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  return s != nullptr ? s->locks : 0;
}

void FailNthAllocation(int n) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.fail_alloc_in = n > 0 ? n : 0;
}

void FailNthLock(int n) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.fail_lock_in = n > 0 ? n : 0;
}

size_t LiveBlockCount() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.live_count;
}

size_t LiveBlockBytes() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.live_bytes;
}

void SetBlockBudget(size_t bytes) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.budget = bytes;
}

size_t BlockBudget() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.budget;
}

}  // namespace segora
