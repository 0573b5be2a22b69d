// SPDX-License-Identifier: MIT
// Parallel loops for the build's stages: items worked on by a pool of threads and taken back
// one at a time, in index order, on the caller's thread, so that everything the caller does
// with them (host requests above all) happens in the same order as in a serial loop.
//
// The pool is sized by the SEGORA_THREADS environment variable when it holds a positive number
// (1 is the serial build), else by the machine's hardware threads, on POSIX systems and in the
// Windows DLL alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace segora {

// Most threads a loop may use, the caller's included.
inline constexpr int kMaxWorkerThreads = 64;

// Threads a loop started now would use: SEGORA_THREADS, else the hardware threads (at least 1,
// at most kMaxWorkerThreads); 1 while a block failure hook is armed, so that the n-th allocation
// or lock is the same one as in a serial build.
[[nodiscard]] int WorkerThreads();

// What RunOrdered calls. work may run on any thread, several items at once, and must touch
// only what its item owns (and shared read-only data); commit runs on the caller's thread.
struct OrderedLoop {
  void* user;
  void (*work)(void* user, int32_t index);
  // Takes item index back after its work is done; 0 stops the loop.
  int (*commit)(void* user, int32_t index);
  // When above 0: item i starts only once item i - window is committed, so that the items in
  // flight can share window slots of storage (slot i % window). 0: no limit.
  int32_t window = 0;
  // What one item holds locked while it is worked on (0: nothing to speak of). Under a resident
  // limit it narrows the window to ItemsInFlight(item_bytes).
  size_t item_bytes = 0;
};

// The most items of item_bytes each that a loop should have in flight, so that what they hold
// locked together stays within half of the blocks' resident limit (locked blocks cannot move
// out to the store): at least 1, or 0 when that bounds nothing (no resident limit, or room for
// an item on every thread). RunOrdered applies it to a loop's item_bytes; a loop whose window
// sizes storage of its own asks for it when it makes that storage.
[[nodiscard]] int32_t ItemsInFlight(size_t item_bytes);

// The smaller of two windows, 0 standing for no bound.
[[nodiscard]] inline int32_t NarrowerWindow(int32_t a, int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

// Runs work for every index 0..count-1 and commit for each index in increasing order, each
// commit after its item's work. With one thread this is work(i), commit(i) for i = 0, 1, ...
// Once a commit returns 0 no further item starts; items whose work ran but that were not
// committed are the caller's to release. Returns the number of successful commits (count when
// every commit returned 1).
int32_t RunOrdered(int32_t count, const OrderedLoop& loop);

}  // namespace segora
