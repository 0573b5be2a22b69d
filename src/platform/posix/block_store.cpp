// SPDX-License-Identifier: MIT
// The movable blocks' compressed temporary store: file, extents, compression, limits.
#include "platform/posix/block_store.h"

#include <errno.h>
#include <fcntl.h>
#include <lz4.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/block_hooks.h"
#include "platform/memory_budget.h"

namespace segora {
namespace {

int WriteAll(int fd, const char* bytes, size_t length, uint64_t offset);
int ReadAll(int fd, char* bytes, size_t length, uint64_t offset);

// Makes a file and unlinks it at once: from then on only the descriptor keeps it, so the
// system removes it however the process ends (exit, abort, a signal, a kill). -1 on failure.
int MakeUnlinkedFile() {
  char path[4096];
  const int n = std::snprintf(path, sizeof path, "%s/segora-blocks-XXXXXX", StoreFolder());
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return -1;
  const int fd = mkostemp(path, O_CLOEXEC);
  if (fd >= 0) unlink(path);
  return fd;
}

int CopyFile(int from, int to, uint64_t length) {
  char buffer[65536];
  for (uint64_t at = 0; at < length;) {
    const size_t n = length - at < sizeof buffer ? static_cast<size_t>(length - at) : sizeof buffer;
    if (!ReadAll(from, buffer, n, at) || !WriteAll(to, buffer, n, at)) return 0;
    at += n;
  }
  return 1;
}

// A child forked with blocks in the store shares the parent's file, where both would write
// over each other's places: the child's first use of the store copies the file into one of its
// own.
int OwnStore(BlockStore& store) {
  const int self = static_cast<int>(getpid());
  if (store.fd < 0 || store.owner == self) return 1;
  const int fd = MakeUnlinkedFile();
  if (fd < 0) return 0;
  if (!CopyFile(store.fd, fd, store.end)) {
    close(fd);
    return 0;
  }
  close(store.fd);
  store.fd = fd;
  store.owner = self;
  return 1;
}

int OpenStore(BlockStore& store) {
  if (store.fd >= 0) return OwnStore(store);
  if (store.open_failed) return 0;
  const int fd = MakeUnlinkedFile();
  if (fd < 0) {
    store.open_failed = true;
    return 0;
  }
  store.fd = fd;
  store.owner = static_cast<int>(getpid());
  if (store.limit == 0) store.limit = DefaultStoreLimit(StoreFolder());
  return 1;
}

// A place of length bytes: the first free extent that holds it, else the end of the file.
int PlaceBytes(BlockStore& store, uint64_t length, uint64_t* offset) {
  for (uint32_t i = 0; i < store.free_count; ++i) {
    StoreExtent& e = store.free_extents[i];
    if (e.length < length) continue;
    *offset = e.offset;
    e.offset += length;
    e.length -= length;
    if (e.length == 0) {
      std::memmove(&store.free_extents[i], &store.free_extents[i + 1],
                   sizeof(StoreExtent) * (store.free_count - i - 1));
      store.free_count--;
    }
    return 1;
  }
  if (store.limit != 0 && (length > store.limit || store.end > store.limit - length)) return 0;
  *offset = store.end;
  store.end += length;
  if (store.end > store.peak) store.peak = store.end;
  return 1;
}

// Writes all of length bytes at offset, through interruptions and short writes.
int WriteAll(int fd, const char* bytes, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t written = pwrite(fd, bytes, length, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return 0;
    bytes += written;
    length -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return 1;
}

int ReadAll(int fd, char* bytes, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t got = pread(fd, bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    bytes += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return 1;
}

// Returns an extent to the free list, merged with its neighbours; an extent at the end of the
// file shortens the file instead, so a store that empties gives its disk space back.
void FreeExtent(BlockStore& store, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  uint32_t i = 0;
  while (i < store.free_count && store.free_extents[i].offset < offset) ++i;
  const bool joins_before =
      i > 0 && store.free_extents[i - 1].offset + store.free_extents[i - 1].length == offset;
  const bool joins_after = i < store.free_count && offset + length == store.free_extents[i].offset;
  if (joins_before && joins_after) {
    store.free_extents[i - 1].length += length + store.free_extents[i].length;
    std::memmove(&store.free_extents[i], &store.free_extents[i + 1],
                 sizeof(StoreExtent) * (store.free_count - i - 1));
    store.free_count--;
    i--;
  } else if (joins_before) {
    store.free_extents[--i].length += length;
  } else if (joins_after) {
    store.free_extents[i].offset = offset;
    store.free_extents[i].length += length;
  } else {
    if (store.free_count == store.free_capacity) {
      const uint32_t capacity = store.free_capacity < 64 ? 64 : store.free_capacity * 2;
      void* grown = std::realloc(store.free_extents, sizeof(StoreExtent) * capacity);
      // Without room to note the extent its bytes stay unused until the process ends; every
      // block keeps its own place, so nothing is lost but space.
      if (grown == nullptr) return;
      store.free_extents = static_cast<StoreExtent*>(grown);
      store.free_capacity = capacity;
    }
    std::memmove(&store.free_extents[i + 1], &store.free_extents[i],
                 sizeof(StoreExtent) * (store.free_count - i));
    store.free_extents[i] = StoreExtent{offset, length};
    store.free_count++;
  }
  // The extent now holding the freed bytes is at i; at the end of the file it goes.
  const StoreExtent& last = store.free_extents[i];
  if (i + 1 == store.free_count && last.offset + last.length == store.end) {
    store.end = last.offset;
    store.free_count--;
    // A forked child that has not made its own file yet leaves the parent's length alone.
    if (store.owner == static_cast<int>(getpid()) &&
        ftruncate(store.fd, static_cast<off_t>(store.end)) != 0) {
      // The file keeps its length on disk; its bytes past end are unused and rewritten first.
    }
  }
}

}  // namespace

const char* StoreFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

size_t LargestStorableBlock() {
  return LZ4_MAX_INPUT_SIZE;
}

int PackBytes(const void* bytes, size_t size, PackedBytes* packed) {
  if (size > LargestStorableBlock()) return 0;
  const int bound = LZ4_compressBound(static_cast<int>(size));
  if (bound <= 0) return 0;
  packed->packed = new (std::nothrow) char[static_cast<size_t>(bound)];
  if (packed->packed == nullptr) return 0;
  const int length = LZ4_compress_default(static_cast<const char*>(bytes), packed->packed,
                                          static_cast<int>(size), bound);
  // Bytes that do not shrink (noise, already compressed) are kept as they are.
  packed->raw = length <= 0 || static_cast<size_t>(length) >= size;
  packed->length = packed->raw ? size : static_cast<size_t>(length);
  if (packed->raw) {
    delete[] packed->packed;
    packed->packed = nullptr;
  }
  return 1;
}

int PlacePackedBytes(BlockStore& store, size_t size, const PackedBytes& packed,
                     StoredBytes* where) {
  if (size > LargestStorableBlock() || !AllowStoreWrite() || !OpenStore(store)) return 0;
  uint64_t offset = 0;
  if (!PlaceBytes(store, packed.length, &offset)) {
    store.write_error = kStoreLimitReached;
    return 0;
  }
  where->offset = offset;
  where->length = static_cast<uint32_t>(packed.length);
  where->raw = packed.raw;
  return 1;
}

int WritePlacedBytes(int fd, const void* bytes, const PackedBytes& packed, const StoredBytes& where,
                     int* error) {
  const char* data = packed.raw ? static_cast<const char*>(bytes) : packed.packed;
  errno = 0;
  if (WriteAll(fd, data, where.length, where.offset)) return 1;
  // A full disk (another program may have filled it) is said as such by the command line.
  *error = errno != 0 ? errno : EIO;
  return 0;
}

int BeginStoreRead(BlockStore& store) {
  return AllowStoreRead() && store.fd >= 0 && OwnStore(store);
}

int ReadPackedBytes(int fd, const StoredBytes& where, void* out, size_t size, PackedBytes* packed) {
  if (where.raw) {
    return where.length == size && ReadAll(fd, static_cast<char*>(out), size, where.offset);
  }
  packed->packed = new (std::nothrow) char[where.length > 0 ? where.length : 1];
  return packed->packed != nullptr && ReadAll(fd, packed->packed, where.length, where.offset);
}

int UnpackBytes(const StoredBytes& where, const PackedBytes& packed, void* out, size_t size) {
  if (where.raw) return 1;
  const int unpacked = LZ4_decompress_safe(packed.packed, static_cast<char*>(out),
                                           static_cast<int>(where.length), static_cast<int>(size));
  return unpacked >= 0 && static_cast<size_t>(unpacked) == size;
}

void ReleaseStoredBytes(BlockStore& store, const StoredBytes& where) {
  FreeExtent(store, where.offset, where.length);
}

uint64_t DefaultStoreLimit(const char* folder) {
  struct statvfs fs;
  if (statvfs(folder, &fs) != 0) return 0;
  // A full folder gives 0, which is no limit of the store's own: the first write then fails
  // as the disk does, and the block stays where it is.
  const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  return free_bytes / 4 * 3;
}

size_t DefaultResidentLimit() {
  return DefaultBlockBudget() / 3 * 2;
}

size_t StartingResidentLimit(const char* environment_text) {
  size_t bytes = 0;
  if (ParseBlockBudget(environment_text, &bytes)) return bytes;
  return DefaultResidentLimit();
}

}  // namespace segora
