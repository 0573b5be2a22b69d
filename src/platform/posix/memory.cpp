// SPDX-License-Identifier: MIT
// The movable-block handle table for POSIX systems: the body of libsegora-blocks.so, which the
// plug-in and every host in the process share.
//
// A handle is a slot index plus one in its low 24 bits and the slot's generation in the high 8,
// so a handle that was freed and whose slot was reused is not taken for the new block.
//
// Unlocked blocks with bytes sit on a list from least to most recently used. Before the bytes in
// memory grow (an allocation, a growing resize, a lock that brings a block back) past the
// resident limit, blocks from the front of that list move out to the compressed store; a lock
// brings a block's bytes back into fresh memory. The table is one record under one mutex,
// whichever thread calls, held for bookkeeping only: making, filling, copying, remapping and
// releasing a block's storage, and compressing, expanding, writing and reading its bytes in the
// store, run with the mutex released, the block marked as moving (or, while it is made, not yet
// live) meanwhile, so that every other call on it waits for the work to end while calls on other
// blocks go on.
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/block_hooks.h"
#include "platform/posix/block_store.h"
#include "segora3/blocks.h"

namespace segora {
namespace {

constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// Bytes of blocks this large are pages of their own, mapped and unmapped with the block, rather
// than malloc's. A build's frames come and go by the thousand from every thread; from malloc
// they would be spread over its per-thread arenas, which keep what is freed, so that the
// process held far more memory than the blocks (half as much again under a resident limit).
// Smaller blocks (masks, palette frames) stay with malloc, which reuses their memory at once
// without the page faults of new mappings.
constexpr size_t kMappedBytes = size_t{512} << 10;

size_t PageRounded(size_t size) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

// The mappings of a few freed blocks, kept for the next blocks of the same size: a build frees
// and makes frames of one size all the time, and a kept mapping spares the system calls and
// the page faults of a new one. Few and small enough together that memory stays bounded.
constexpr int kKeptMappings = 32;
constexpr size_t kKeptMappingBytes = size_t{48} << 20;

struct KeptMappings {
  void* bytes[kKeptMappings];
  size_t sizes[kKeptMappings];  // page-rounded
  int count = 0;
  size_t total = 0;
};

// The table's mutex guards it; taking a mapping from it and giving one back are the only work
// on block storage done with the mutex held.
KeptMappings g_kept;

// A kept mapping of exactly rounded bytes, or null. The caller holds the table's mutex.
void* TakeKeptMapping(size_t rounded) {
  for (int k = g_kept.count - 1; k >= 0; --k) {
    if (g_kept.sizes[k] != rounded) continue;
    void* bytes = g_kept.bytes[k];
    g_kept.total -= rounded;
    g_kept.count--;
    g_kept.bytes[k] = g_kept.bytes[g_kept.count];
    g_kept.sizes[k] = g_kept.sizes[g_kept.count];
    return bytes;
  }
  return nullptr;
}

// The kept mapping for a new block of size bytes, if there is one: taken under the table's
// mutex, so that MakeBytes can then run without it.
void* TakeKeptFor(size_t size) {
  return size >= kMappedBytes ? TakeKeptMapping(PageRounded(size)) : nullptr;
}

// Storage for a block of size bytes (at least one), zero-filled when asked; null when none.
// kept is what TakeKeptFor gave, used instead of a new mapping. Fresh pages are zero already.
// Runs without the table's mutex: filling a frame's pages and mapping them take long, and
// every other thread's lock and unlock would wait for them.
void* MakeBytes(size_t size, bool zero, void* kept) {
  if (size < kMappedBytes)
    return zero ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
  if (kept != nullptr) {
    if (zero) std::memset(kept, 0, size);
    return kept;
  }
  void* bytes =
      mmap(nullptr, PageRounded(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return bytes == MAP_FAILED ? nullptr : bytes;
}

// Storage to give back once the table's mutex is released: unmapping makes the system stop
// every thread of the process for a moment, and freeing may take malloc's own locks, neither
// of which must hold up the table.
struct Release {
  void* bytes = nullptr;
  size_t size = 0;  // page-rounded for a mapping
  bool mapped = false;
  void Run() {
    if (bytes != nullptr) {
      if (mapped) {
        munmap(bytes, size);
      } else {
        std::free(bytes);
      }
    }
    bytes = nullptr;
  }
};

// Releases storage from MakeBytes: a mapping is kept for the next block of its size when there
// is room, otherwise the caller gives it back (with Run) after releasing the table's mutex. The
// caller holds the mutex.
[[nodiscard]] Release ReleaseBytes(void* bytes, size_t size) {
  if (bytes == nullptr) return {};
  if (size < kMappedBytes) return Release{bytes, size, false};
  const size_t rounded = PageRounded(size);
  if (g_kept.count < kKeptMappings && g_kept.total + rounded <= kKeptMappingBytes) {
    g_kept.bytes[g_kept.count] = bytes;
    g_kept.sizes[g_kept.count] = rounded;
    g_kept.count++;
    g_kept.total += rounded;
    return {};
  }
  return Release{bytes, rounded, true};
}

// Storage released without the table's mutex, kept mappings aside.
void DropBytes(void* bytes, size_t size) {
  if (size < kMappedBytes) {
    std::free(bytes);
  } else if (bytes != nullptr) {
    munmap(bytes, PageRounded(size));
  }
}

// As realloc for storage from MakeBytes, without the table's mutex: the first min(old_size,
// size) bytes kept, the old storage released on success and left as it was on failure. kept is
// what TakeKeptFor(size) gave when the block moves from malloc's storage to a mapping; it is
// used or given back. A large block that becomes small leaves its mapping in *old_mapping for
// the caller to release under the mutex (and perhaps keep).
void* ResizeBytes(void* bytes, size_t old_size, size_t size, void* kept, void** old_mapping) {
  *old_mapping = nullptr;
  if (old_size < kMappedBytes && size < kMappedBytes) return std::realloc(bytes, size ? size : 1);
  if (old_size >= kMappedBytes && size >= kMappedBytes) {
    void* moved = mremap(bytes, PageRounded(old_size), PageRounded(size), MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
  }
  void* fresh = MakeBytes(size, false, kept);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, bytes, old_size < size ? old_size : size);
  if (old_size < kMappedBytes) {
    std::free(bytes);
  } else {
    *old_mapping = bytes;
  }
  return fresh;
}

struct Slot {
  void* bytes = nullptr;
  size_t size = 0;
  int locks = 0;
  uint8_t generation = 0;
  bool live = false;
  bool stored = false;     // the bytes are in the store at `where`, bytes is null
  bool listed = false;     // on the least-recently-used list
  bool moving = false;     // its bytes are on their way to or from the store
  uint32_t next_free = 0;  // while free: the next free slot's index plus one, 0 for none
  uint32_t older = 0;      // while listed: the neighbours' indexes plus one, 0 for none
  uint32_t newer = 0;
  StoredBytes where;
};

// The slots live in one array that only AllocBlock grows, with malloc's own failure report, and
// the free slots form a list through the slots themselves: FreeBlock never allocates, so freeing
// works even when the heap is exhausted, and no container can end the process by throwing.
struct Table {
  std::mutex mutex;
  std::condition_variable moved;  // a block's move ended
  Slot* slots = nullptr;
  uint32_t count = 0;      // slots in use or on the free list
  uint32_t capacity = 0;   // slots allocated
  uint32_t free_head = 0;  // first free slot's index plus one, 0 for none
  uint32_t oldest = 0;     // the least-recently-used list's ends, index plus one
  uint32_t newest = 0;
  size_t resident_bytes = 0;
  size_t leaving_bytes = 0;   // of resident_bytes, those on their way out to the store
  size_t resident_limit = 0;  // 0 = no limit
  BlockStore store;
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
  static Table* table = [] {
    auto* t = new Table;  // never destroyed: blocks may be freed during static destruction
    t->resident_limit = StartingResidentLimit(std::getenv("SEGORA_RESIDENT_LIMIT"));
    return t;
  }();
  return *table;
}

uint32_t IndexOf(const Table& t, const Slot& s) {
  return static_cast<uint32_t>(&s - t.slots) + 1;
}

// Puts an unlocked block with bytes at the most recently used end of the list.
void ListNewest(Table& t, Slot& s) {
  if (s.listed || s.size == 0) return;
  const uint32_t index = IndexOf(t, s);
  s.older = t.newest;
  s.newer = 0;
  if (t.newest != 0) {
    t.slots[t.newest - 1].newer = index;
  } else {
    t.oldest = index;
  }
  t.newest = index;
  s.listed = true;
}

// Puts it back at the least recently used end, where a block that could not be stored was.
void ListOldest(Table& t, Slot& s) {
  if (s.listed || s.size == 0) return;
  const uint32_t index = IndexOf(t, s);
  s.newer = t.oldest;
  s.older = 0;
  if (t.oldest != 0) {
    t.slots[t.oldest - 1].older = index;
  } else {
    t.newest = index;
  }
  t.oldest = index;
  s.listed = true;
}

void Unlist(Table& t, Slot& s) {
  if (!s.listed) return;
  if (s.older != 0) {
    t.slots[s.older - 1].newer = s.newer;
  } else {
    t.oldest = s.newer;
  }
  if (s.newer != 0) {
    t.slots[s.newer - 1].older = s.older;
  } else {
    t.newest = s.older;
  }
  s.older = s.newer = 0;
  s.listed = false;
}

using TableLock = std::unique_lock<std::mutex>;

// Moves the least recently used unlocked block out to the store. Its bytes are packed and
// written with the mutex released (the slot array may move meanwhile: the slot is found again
// by its index); only finding their place in the file waits for the mutex.
int StoreOldest(Table& t, TableLock& lock) {
  const uint32_t index = t.oldest;
  Slot* s = &t.slots[index - 1];
  Unlist(t, *s);
  // Too large for the store: it stays, off the line until it is used again.
  if (s->size > LargestStorableBlock()) return 1;
  s->moving = true;
  void* const bytes = s->bytes;
  const size_t size = s->size;
  t.leaving_bytes += size;
  PackedBytes packed;
  lock.unlock();
  int ok = PackBytes(bytes, size, &packed);
  lock.lock();
  StoredBytes where;
  ok = ok && PlacePackedBytes(t.store, size, packed, &where);
  if (ok) {
    const int fd = t.store.fd;
    int error = 0;
    lock.unlock();
    ok = WritePlacedBytes(fd, bytes, packed, where, &error);
    lock.lock();
    if (!ok) {
      t.store.write_error = error;
      ReleaseStoredBytes(t.store, where);
    }
  }
  s = &t.slots[index - 1];
  t.leaving_bytes -= size;
  s->moving = false;
  Release release;
  if (ok) {
    release = ReleaseBytes(bytes, size);
    s->bytes = nullptr;
    s->stored = true;
    s->where = where;
    t.resident_bytes -= size;
    AddStoredBytes(size);
  } else {
    ListOldest(t, *s);
  }
  t.moved.notify_all();
  if (release.bytes != nullptr) {
    lock.unlock();
    release.Run();
    lock.lock();
  }
  return ok;
}

// Moves unlocked blocks out until extra more bytes in memory stay within the resident limit
// (bytes already leaving count as gone). Locked blocks cannot move: with only those left the
// bytes go past the limit, as they would without a store. 0 when a block could not be stored.
int MakeResidentRoom(Table& t, TableLock& lock, size_t extra) {
  if (t.resident_limit == 0) return 1;
  while (t.oldest != 0 && (extra > t.resident_limit ||
                           t.resident_bytes - t.leaving_bytes > t.resident_limit - extra)) {
    if (!StoreOldest(t, lock)) return 0;
  }
  return 1;
}

// Brings the stored block of slot index back into memory, reading and expanding its bytes
// with the mutex released; on failure it stays stored, bytes intact.
int RestoreBlock(Table& t, TableLock& lock, uint32_t index) {
  Slot* s = &t.slots[index - 1];
  s->moving = true;
  const size_t size = s->size;
  const StoredBytes where = s->where;
  PackedBytes packed;
  void* bytes = nullptr;
  int ok = MakeResidentRoom(t, lock, size) && BeginStoreRead(t.store);
  if (ok) {
    void* const kept = TakeKeptFor(size);
    const int fd = t.store.fd;
    t.resident_bytes += size;  // counted from now on, so that others make room for it
    lock.unlock();
    bytes = MakeBytes(size, false, kept);
    ok = bytes != nullptr && ReadPackedBytes(fd, where, bytes, size, &packed) &&
         UnpackBytes(where, packed, bytes, size);
    if (!ok) DropBytes(bytes, size);
    lock.lock();
    if (!ok) t.resident_bytes -= size;
  }
  s = &t.slots[index - 1];
  if (ok) {
    ReleaseStoredBytes(t.store, where);
    s->where = StoredBytes{};
    s->bytes = bytes;
    s->stored = false;
    RemoveStoredBytes(size);
  }
  s->moving = false;
  t.moved.notify_all();
  return ok;
}

Slot* FindSlot(Table& t, SegoraBlock block) {
  uint32_t index = (block & kIndexMask);
  if (index == 0 || index > t.count) return nullptr;
  Slot& s = t.slots[index - 1];
  if (!s.live || s.generation != static_cast<uint8_t>(block >> kIndexBits)) return nullptr;
  return &s;
}

// The block's slot once no move of its bytes is under way; null when it is no live block.
Slot* SettledSlot(Table& t, TableLock& lock, SegoraBlock block) {
  for (;;) {
    Slot* s = FindSlot(t, block);
    if (s == nullptr || !s->moving) return s;
    t.moved.wait(lock);
  }
}

}  // namespace
}  // namespace segora

using segora::FindSlot;
using segora::SettledSlot;
using segora::Slot;
using segora::Table;
using segora::TableLock;
using segora::TheTable;

SegoraBlock SegoraAllocBlock(uint32_t flags, size_t size) {
  Table& t = TheTable();
  TableLock lock(t.mutex);
  if (!segora::MakeResidentRoom(t, lock, size) || !segora::ReserveNewBlock(size)) return 0;
  if (t.free_head == 0 && !segora::GrowSlots(t)) {
    segora::ReturnBlockBytes(size, 1);
    return 0;
  }
  // The slot is taken now and stays dead (no handle finds it) until its bytes are there; they
  // are made with the mutex released and count as resident meanwhile.
  uint32_t index;
  if (t.free_head != 0) {
    index = t.free_head - 1;
    t.free_head = t.slots[index].next_free;
  } else {
    index = t.count++;
  }
  void* const kept = segora::TakeKeptFor(size);
  t.resident_bytes += size;
  lock.unlock();
  // Every block gets at least one byte of storage (malloc(0) may return null).
  void* bytes = segora::MakeBytes(size, (flags & SEGORA_BLOCK_ZEROINIT) != 0, kept);
  lock.lock();
  Slot& s = t.slots[index];
  if (bytes == nullptr) {
    t.resident_bytes -= size;
    s.next_free = t.free_head;
    t.free_head = index + 1;
    segora::ReturnBlockBytes(size, 1);
    return 0;
  }
  s.bytes = bytes;
  s.size = size;
  s.locks = 0;
  s.live = true;
  segora::ListNewest(t, s);
  return (static_cast<uint32_t>(s.generation) << segora::kIndexBits) | (index + 1);
}

SegoraBlock SegoraResizeBlock(SegoraBlock block, size_t size, uint32_t flags) {
  Table& t = TheTable();
  TableLock lock(t.mutex);
  Slot* s = SettledSlot(t, lock, block);
  if (s == nullptr || s->locks != 0) return 0;
  const uint32_t index = block & segora::kIndexMask;
  if (s->stored && !segora::RestoreBlock(t, lock, index)) return 0;
  s = &t.slots[index - 1];
  // Off the list while the room is made, so the block is not stored to make room for itself,
  // and moving, so that no other call takes it meanwhile.
  segora::Unlist(t, *s);
  s->moving = true;
  const size_t old_size = s->size;
  // Ends the move: the block is listed again and the calls waiting for it go on.
  const auto settle = [&t, index] {
    Slot& settled = t.slots[index - 1];
    settled.moving = false;
    t.moved.notify_all();
    segora::ListNewest(t, settled);
  };
  if (size > old_size) {
    if (!segora::MakeResidentRoom(t, lock, size - old_size) ||
        !segora::ReserveBlockGrowth(size - old_size)) {
      settle();
      return 0;
    }
    t.resident_bytes += size - old_size;  // counted from now on, as for a new block
  }
  void* const old_bytes = t.slots[index - 1].bytes;
  void* const kept = old_size < segora::kMappedBytes ? segora::TakeKeptFor(size) : nullptr;
  // The copy, remapping and zero-fill with the mutex released; the block is moving meanwhile.
  lock.unlock();
  void* old_mapping = nullptr;
  void* bytes = segora::ResizeBytes(old_bytes, old_size, size, kept, &old_mapping);
  if (bytes == nullptr) segora::DropBytes(kept, size);
  if (bytes != nullptr && size > old_size && (flags & SEGORA_BLOCK_ZEROINIT)) {
    std::memset(static_cast<char*>(bytes) + old_size, 0, size - old_size);
  }
  lock.lock();
  if (bytes == nullptr) {
    if (size > old_size) {
      t.resident_bytes -= size - old_size;
      segora::ReturnBlockBytes(size - old_size, 0);
    }
    settle();
    return 0;
  }
  segora::Release release = segora::ReleaseBytes(old_mapping, old_size);
  if (size < old_size) {
    segora::ReturnBlockBytes(old_size - size, 0);
    t.resident_bytes -= old_size - size;
  }
  t.slots[index - 1].bytes = bytes;
  t.slots[index - 1].size = size;
  settle();
  lock.unlock();
  release.Run();
  return block;
}

void* SegoraLockBlock(SegoraBlock block) {
  Table& t = TheTable();
  TableLock lock(t.mutex);
  Slot* s = SettledSlot(t, lock, block);
  if (s == nullptr || !segora::AllowBlockLock()) return nullptr;
  const uint32_t index = block & segora::kIndexMask;
  if (s->stored && !segora::RestoreBlock(t, lock, index)) return nullptr;
  s = &t.slots[index - 1];
  segora::Unlist(t, *s);
  s->locks++;
  return s->bytes;
}

int SegoraUnlockBlock(SegoraBlock block) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  Slot* s = FindSlot(t, block);
  if (s == nullptr || s->locks == 0) return 0;
  s->locks--;
  if (s->locks > 0) return 1;
  segora::ListNewest(t, *s);
  return 0;
}

int SegoraFreeBlock(SegoraBlock block) {
  if (block == 0) return 0;
  Table& t = TheTable();
  TableLock lock(t.mutex);
  Slot* s = SettledSlot(t, lock, block);
  if (s == nullptr) return 0;
  segora::Unlist(t, *s);
  if (s->stored) {
    segora::ReleaseStoredBytes(t.store, s->where);
    segora::RemoveStoredBytes(s->size);
    s->where = segora::StoredBytes{};
    s->stored = false;
  }
  segora::Release release;
  if (s->bytes != nullptr) {
    release = segora::ReleaseBytes(s->bytes, s->size);
    t.resident_bytes -= s->size;
  }
  segora::ReturnBlockBytes(s->size, 1);
  s->bytes = nullptr;
  s->size = 0;
  s->locks = 0;
  s->live = false;
  s->generation++;
  s->next_free = t.free_head;
  t.free_head = block & segora::kIndexMask;
  lock.unlock();
  release.Run();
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

int SegoraBlockIsStored(SegoraBlock block) {
  Table& t = TheTable();
  TableLock lock(t.mutex);
  Slot* s = SettledSlot(t, lock, block);
  return s != nullptr && s->stored ? 1 : 0;
}

void SegoraSetResidentLimit(size_t bytes) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.resident_limit = bytes;
  // A lower limit holds from the next time memory grows; nothing moves now, so setting the
  // limit cannot fail.
}

size_t SegoraResidentLimit(void) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.resident_limit;
}

size_t SegoraResidentBlockBytes(void) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.resident_bytes;
}

void SegoraSetStoreLimit(size_t bytes) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  // The default is taken from the folder's free space when the store is made (or now, if it
  // already is).
  t.store.limit = bytes;
  if (bytes == 0 && t.store.fd >= 0)
    t.store.limit = segora::DefaultStoreLimit(segora::StoreFolder());
}

size_t SegoraStoreBytes(void) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return static_cast<size_t>(t.store.end);
}

size_t SegoraStorePeakBytes(void) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return static_cast<size_t>(t.store.peak);
}

int SegoraStoreWriteError(void) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.store.write_error;
}

size_t SegoraStoreRoom(void) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (t.resident_limit == 0) return 0;
  const uint64_t limit =
      t.store.limit != 0 ? t.store.limit : segora::DefaultStoreLimit(segora::StoreFolder());
  const uint64_t held = t.store.end;
  return limit > held ? static_cast<size_t>(limit - held) : 0;
}
