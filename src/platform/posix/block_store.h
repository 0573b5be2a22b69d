// SPDX-License-Identifier: MIT
// The compressed temporary store that unlocked movable blocks move out to when the bytes of
// resident blocks pass the resident limit: one unlinked file under $TMPDIR, its free space kept
// as a sorted list of extents, each block's bytes LZ4-compressed (or kept raw when they do not
// shrink).
//
// The store is a plain record the handle table owns and calls under its own mutex; nothing here
// locks. Packing, unpacking and the file's reads and writes touch no store record: the table
// does them with its mutex released, so that threads move their blocks side by side, and only
// the file's bookkeeping (places, the free list, opening) waits for the others. Results: 1 for
// success, 0 for failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace segora {

// Where one block's bytes lie in the store.
struct StoredBytes {
  uint64_t offset = 0;
  uint32_t length = 0;  // bytes in the file
  bool raw = false;     // the block's bytes as they are, not compressed
};

struct StoreExtent {
  uint64_t offset;
  uint64_t length;
};

// BlockStore::write_error when the file would pass its own limit (a share of the folder's free
// space when it was made).
inline constexpr int kStoreLimitReached = -1;

struct BlockStore {
  int fd = -1;         // -1 until the first block moves out
  int owner = 0;       // the process that made fd; a forked child makes its own copy
  uint64_t end = 0;    // the file's length: every byte below it is a block's or free
  uint64_t peak = 0;   // the most the file has held
  uint64_t limit = 0;  // the most the file may hold; 0 = a share of the free space, set at open
  bool open_failed = false;
  // Why the last write failed: the system's errno, kStoreLimitReached, or 0 while none has.
  int write_error = 0;
  StoreExtent* free_extents = nullptr;  // sorted by offset, never adjacent
  uint32_t free_count = 0;
  uint32_t free_capacity = 0;
};

// A block's bytes as they go to or come from the file: LZ4-compressed in a buffer of their own,
// or (raw) the block's bytes themselves, which do not shrink.
struct PackedBytes {
  char* packed = nullptr;  // owned; null when raw
  size_t length = 0;       // bytes in the file
  bool raw = false;
  PackedBytes() = default;
  ~PackedBytes() { delete[] packed; }
  PackedBytes(const PackedBytes&) = delete;
  PackedBytes& operator=(const PackedBytes&) = delete;
};

// The store's folder: $TMPDIR, else /tmp.
[[nodiscard]] const char* StoreFolder();
// The largest block the store takes; larger blocks stay resident.
[[nodiscard]] size_t LargestStorableBlock();

// Compresses size bytes (no larger than LargestStorableBlock) for the store; they are kept raw
// when they do not shrink. 0 when there is no memory for the compressed copy.
[[nodiscard]] int PackBytes(const void* bytes, size_t size, PackedBytes* packed);
// Finds a place in the store for packed (of size bytes), opening the store on first use, and
// notes it in where; WritePlacedBytes then writes it there. 0 when the file cannot be made, the
// write hook fires, or the store would pass its disk limit (write_error then says so); the
// store is otherwise as it was. The
// place is the block's until ReleaseStoredBytes, so the write may run without the table's mutex.
[[nodiscard]] int PlacePackedBytes(BlockStore& store, size_t size, const PackedBytes& packed,
                                   StoredBytes* where);
// Writes packed (of the bytes at bytes) into the store file fd at the place PlacePackedBytes
// found. Touches no store record. 0 when the write fails, with the system's reason in error;
// the caller then gives the place back and notes the reason as the store's write_error.
[[nodiscard]] int WritePlacedBytes(int fd, const void* bytes, const PackedBytes& packed,
                                   const StoredBytes& where, int* error);
// Makes the store ready for a read of a block's bytes: 0 when the read hook fires or there is
// no store. Then ReadPackedBytes may run without the table's mutex, on store.fd.
[[nodiscard]] int BeginStoreRead(BlockStore& store);
// Reads a block's stored bytes from the store file fd: raw ones straight into out (size bytes,
// the block's size), packed ones into packed for UnpackBytes. 0 when the read fails or memory
// runs short; the stored bytes stay where they are either way. Touches no store record.
[[nodiscard]] int ReadPackedBytes(int fd, const StoredBytes& where, void* out, size_t size,
                                  PackedBytes* packed);
// Expands what ReadPackedBytes read into out; 1 at once for raw bytes. 0 when the bytes do not
// expand to exactly size.
[[nodiscard]] int UnpackBytes(const StoredBytes& where, const PackedBytes& packed, void* out,
                              size_t size);
// Gives a block's place in the file back.
void ReleaseStoredBytes(BlockStore& store, const StoredBytes& where);

// The disk limit when none is set: three quarters of the free space of the store's folder.
[[nodiscard]] uint64_t DefaultStoreLimit(const char* folder);
// The resident limit when the environment gives none: two thirds of the default block budget
// (half of the memory available now), leaving room for what a build allocates outside the
// blocks. 0 (no limit) when the platform cannot tell.
[[nodiscard]] size_t DefaultResidentLimit();
// The resident limit the block layer starts with: SEGORA_RESIDENT_LIMIT's text when it reads (the
// budget's rules: digits with an optional K, M or G; 0 = no limit), else the default.
[[nodiscard]] size_t StartingResidentLimit(const char* environment_text);

}  // namespace segora
