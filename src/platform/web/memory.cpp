// SPDX-License-Identifier: MIT
// Movable blocks in the browser build: a handle table over the WebAssembly heap, with the hooks
// every block layer shares (failure of the n-th allocation or lock, live counts, byte budget).
//
// The page runs the plug-in and its host in one module on one thread, so no other library
// needs to see the handles and nothing is taken by another thread: the table needs no lock, and
// with no second thread and no file system worth paging to, blocks never move out to a store.
// A handle is a slot number with a generation byte above it, so that a freed handle is never
// mistaken for the block that takes its slot later.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  uint8_t generation = 1;
  bool live = false;
  uint32_t next_free = 0;  // 1-based index of the next free slot, 0 for none
};

struct Table {
  std::vector<Slot> slots;
  uint32_t free_head = 0;  // 1-based
};

Table& TheTable() {
  static Table table;
  return table;
}

Slot* FindSlot(SegoraBlock block) {
  Table& t = TheTable();
  const uint32_t index = block & kIndexMask;
  if (index == 0 || index > t.slots.size()) return nullptr;
  Slot& s = t.slots[index - 1];
  if (!s.live || s.generation != static_cast<uint8_t>(block >> kIndexBits)) return nullptr;
  return &s;
}

// A free slot's 1-based index, or 0 when the table cannot grow.
uint32_t TakeSlot() {
  Table& t = TheTable();
  if (t.free_head != 0) {
    const uint32_t index = t.free_head;
    t.free_head = t.slots[index - 1].next_free;
    return index;
  }
  if (t.slots.size() >= kIndexMask) return 0;
  t.slots.emplace_back();
  return static_cast<uint32_t>(t.slots.size());
}

}  // namespace
}  // namespace segora

SegoraBlock SegoraAllocBlock(uint32_t flags, size_t size) {
  if (!segora::ReserveNewBlock(size)) return 0;
  // Every block gets at least one byte of storage (malloc(0) may return null).
  void* bytes = (flags & SEGORA_BLOCK_ZEROINIT) != 0 ? std::calloc(size ? size : 1, 1)
                                                     : std::malloc(size ? size : 1);
  const uint32_t index = bytes != nullptr ? segora::TakeSlot() : 0;
  if (index == 0) {
    std::free(bytes);
    segora::ReturnBlockBytes(size, 1);
    return 0;
  }
  segora::Slot& s = segora::TheTable().slots[index - 1];
  s.bytes = bytes;
  s.size = size;
  s.locks = 0;
  s.live = true;
  return (static_cast<uint32_t>(s.generation) << segora::kIndexBits) | index;
}

SegoraBlock SegoraResizeBlock(SegoraBlock block, size_t size, uint32_t flags) {
  segora::Slot* s = segora::FindSlot(block);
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
  segora::Slot* s = segora::FindSlot(block);
  if (s == nullptr || !segora::AllowBlockLock()) return nullptr;
  s->locks++;
  return s->bytes;
}

int SegoraUnlockBlock(SegoraBlock block) {
  segora::Slot* s = segora::FindSlot(block);
  if (s == nullptr || s->locks == 0) return 0;
  s->locks--;
  return s->locks > 0 ? 1 : 0;
}

int SegoraFreeBlock(SegoraBlock block) {
  segora::Slot* s = segora::FindSlot(block);
  if (s == nullptr) return 0;
  std::free(s->bytes);
  segora::ReturnBlockBytes(s->size, 1);
  s->bytes = nullptr;
  s->size = 0;
  s->locks = 0;
  s->live = false;
  s->generation++;
  segora::Table& t = segora::TheTable();
  s->next_free = t.free_head;
  t.free_head = block & segora::kIndexMask;
  return 1;
}

size_t SegoraBlockSize(SegoraBlock block) {
  const segora::Slot* s = segora::FindSlot(block);
  return s != nullptr ? s->size : 0;
}

int SegoraBlockLockCount(SegoraBlock block) {
  const segora::Slot* s = segora::FindSlot(block);
  return s != nullptr ? s->locks : 0;
}

// Blocks stay on the heap: there is no resident limit and no store.
int SegoraBlockIsStored(SegoraBlock /*block*/) {
  return 0;
}
void SegoraSetResidentLimit(size_t /*bytes*/) {}
size_t SegoraResidentLimit(void) {
  return 0;
}
size_t SegoraResidentBlockBytes(void) {
  return SegoraLiveBlockBytes();
}
void SegoraSetStoreLimit(size_t /*bytes*/) {}
size_t SegoraStoreBytes(void) {
  return 0;
}
size_t SegoraStorePeakBytes(void) {
  return 0;
}
size_t SegoraStoreRoom(void) {
  return 0;
}
