// The movable-block handle table for POSIX systems: the body of libsegora-blocks.so, which the
// plug-in and every host in the process share.
//
// A handle is a slot index plus one in its low 24 bits and the slot's generation in the high 8,
// so a handle that was freed and whose slot was reused is not taken for the new block.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/block_hooks.h"
#include "segora3/blocks.h"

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
  uint32_t next_free = 0;  // while free: the next free slot's index plus one, 0 for none
};

// The slots live in one array that only AllocBlock grows, with malloc's own failure report, and
// the free slots form a list through the slots themselves: FreeBlock never allocates, so freeing
// works even when the heap is exhausted, and no container can end the process by throwing.
struct Table {
  std::mutex mutex;
  Slot* slots = nullptr;
  uint32_t count = 0;      // slots in use or on the free list
  uint32_t capacity = 0;   // slots allocated
  uint32_t free_head = 0;  // first free slot's index plus one, 0 for none
};

// Makes room for one more slot; false when the array cannot grow.
bool GrowSlots(Table& t) {
  if (t.count < t.capacity) return true;
  if (t.capacity >= kIndexMask) return false;
  uint32_t capacity = t.capacity < 64 ? 64 : t.capacity * 2;
  if (capacity > kIndexMask) capacity = kIndexMask;
  void* grown = std::realloc(t.slots, sizeof(Slot) * capacity);
  if (grown == nullptr) return false;
  t.slots = static_cast<Slot*>(grown);
  for (uint32_t i = t.capacity; i < capacity; ++i) t.slots[i] = Slot{};
  t.capacity = capacity;
  return true;
}

Table& TheTable() {
  static Table* table =
      new Table;  // never destroyed: blocks may be freed during static destruction
  return *table;
}

Slot* FindSlot(Table& t, SegoraBlock block) {
  uint32_t index = (block & kIndexMask);
  if (index == 0 || index > t.count) return nullptr;
  Slot& s = t.slots[index - 1];
  if (!s.live || s.generation != static_cast<uint8_t>(block >> kIndexBits)) return nullptr;
  return &s;
}

}  // namespace
}  // namespace segora

using segora::FindSlot;
using segora::Slot;
using segora::Table;
using segora::TheTable;

SegoraBlock SegoraAllocBlock(uint32_t flags, size_t size) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (!segora::ReserveNewBlock(size)) return 0;
  // malloc(0) may return null; every block gets at least one byte of storage.
  void* bytes = nullptr;
  if (t.free_head != 0 || segora::GrowSlots(t)) {
    bytes = (flags & SEGORA_BLOCK_ZEROINIT) ? std::calloc(size ? size : 1, 1)
                                            : std::malloc(size ? size : 1);
  }
  if (bytes == nullptr) {
    segora::ReturnBlockBytes(size, 1);
    return 0;
  }
  uint32_t index;
  if (t.free_head != 0) {
    index = t.free_head - 1;
    t.free_head = t.slots[index].next_free;
  } else {
    index = t.count++;
  }
  Slot& s = t.slots[index];
  s.bytes = bytes;
  s.size = size;
  s.locks = 0;
  s.live = true;
  return (static_cast<uint32_t>(s.generation) << segora::kIndexBits) | (index + 1);
}

SegoraBlock SegoraResizeBlock(SegoraBlock block, size_t size, uint32_t flags) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr || s->locks != 0) return 0;
  const size_t old_size = s->size;
  if (size > old_size && !segora::ReserveBlockGrowth(size - old_size)) return 0;
  void* bytes = std::realloc(s->bytes, size ? size : 1);
  if (bytes == nullptr) {
    if (size > old_size) segora::ReturnBlockBytes(size - old_size, 0);
    return 0;
  }
  if (size > old_size && (flags & SEGORA_BLOCK_ZEROINIT)) {
    std::memset(static_cast<char*>(bytes) + old_size, 0, size - old_size);
  }
  if (size < old_size) segora::ReturnBlockBytes(old_size - size, 0);
  s->bytes = bytes;
  s->size = size;
  return block;
}

void* SegoraLockBlock(SegoraBlock block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr || !segora::AllowBlockLock()) return nullptr;
  s->locks++;
  return s->bytes;
}

int SegoraUnlockBlock(SegoraBlock block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr || s->locks == 0) return 0;
  s->locks--;
  return s->locks > 0 ? 1 : 0;
}

int SegoraFreeBlock(SegoraBlock block) {
  if (block == 0) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr) return 0;
  std::free(s->bytes);
  segora::ReturnBlockBytes(s->size, 1);
  s->bytes = nullptr;
  s->size = 0;
  s->locks = 0;
  s->live = false;
  s->generation++;
  s->next_free = t.free_head;
  t.free_head = block & segora::kIndexMask;
  return 1;
}

size_t SegoraBlockSize(SegoraBlock block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  return s != nullptr ? s->size : 0;
}

int SegoraBlockLockCount(SegoraBlock block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  return s != nullptr ? s->locks : 0;
}
