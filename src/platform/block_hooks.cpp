// SPDX-License-Identifier: MIT
// The memory blocks' shared hooks: one record under one mutex, its budget read from the
// environment when first used, and the part of the C block interface that sets and reads it.
#include "platform/block_hooks.h"

#include <cstdint>
#include <cstdlib>
#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

#include "platform/memory_budget.h"
#include "segora3/blocks.h"

namespace segora {
namespace {

// The 32-bit Windows toolchain's standard library has no std::mutex (its thread model is the
// system's own), so the DLL takes the system's lightweight lock.
#if defined(_WIN32)
class HookMutex {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using HookMutex = std::mutex;
#endif

class HookGuard {
 public:
  explicit HookGuard(HookMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~HookGuard() { mutex_.unlock(); }
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;

 private:
  HookMutex& mutex_;
};

struct Hooks {
  HookMutex mutex;
  size_t live_count = 0;
  size_t live_bytes = 0;
  size_t stored_bytes = 0;  // of live blocks whose bytes are in the temporary store
  size_t budget = 0;
  bool budget_counts_stored = false;  // set, not the default: the budget is of all live blocks
  int fail_alloc_in = 0;
  int fail_lock_in = 0;
  int fail_store_write_in = 0;
  int fail_store_read_in = 0;
};

Hooks& TheHooks() {
  static Hooks* hooks = [] {
    auto* h = new Hooks;  // never destroyed: blocks may be freed during static destruction
    const char* text = std::getenv("SEGORA_MEMORY_BUDGET");
    size_t parsed = 0;
    h->budget_counts_stored = ParseBlockBudget(text, &parsed) != 0;
    h->budget = StartingBlockBudget(text);
    return h;
  }();
  return *hooks;
}

// The bytes the budget counts: every live block for a budget that was set, those in memory for
// the default one. The one rule, for the allocation and for what is said to be left. The caller
// holds the mutex.
size_t CountedBytes(const Hooks& h) {
  return h.budget_counts_stored ? h.live_bytes : h.live_bytes - h.stored_bytes;
}

// Counts one allocation against the failure hook and the budget and takes the bytes; the
// caller holds the mutex.
int Reserve(Hooks& h, size_t bytes) {
  if (h.fail_alloc_in > 0 && --h.fail_alloc_in == 0) return 0;
  const size_t counted = CountedBytes(h);
  if (h.budget != 0 && (bytes > h.budget || counted > h.budget - bytes)) return 0;
  h.live_bytes += bytes;
  return 1;
}

}  // namespace

int ReserveNewBlock(size_t size) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  if (!Reserve(h, size)) return 0;
  h.live_count++;
  return 1;
}

int ReserveBlockGrowth(size_t extra) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return Reserve(h, extra);
}

void ReturnBlockBytes(size_t bytes, int whole_block) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.live_bytes -= bytes;
  if (whole_block) h.live_count--;
}

int AllowBlockLock() {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.fail_lock_in > 0 && --h.fail_lock_in == 0 ? 0 : 1;
}

int AllowStoreWrite() {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.fail_store_write_in > 0 && --h.fail_store_write_in == 0 ? 0 : 1;
}

int AllowStoreRead() {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.fail_store_read_in > 0 && --h.fail_store_read_in == 0 ? 0 : 1;
}

void AddStoredBytes(size_t bytes) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.stored_bytes += bytes;
}

void RemoveStoredBytes(size_t bytes) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.stored_bytes -= bytes;
}

}  // namespace segora

using segora::HookGuard;
using segora::Hooks;
using segora::TheHooks;

void SegoraFailNthAllocation(int n) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.fail_alloc_in = n > 0 ? n : 0;
}

void SegoraFailNthLock(int n) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.fail_lock_in = n > 0 ? n : 0;
}

int SegoraBlockFailureArmed(void) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.fail_alloc_in > 0 || h.fail_lock_in > 0 ? 1 : 0;
}

size_t SegoraLiveBlockCount(void) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.live_count;
}

size_t SegoraLiveBlockBytes(void) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.live_bytes;
}

void SegoraFailNthStoreWrite(int n) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.fail_store_write_in = n > 0 ? n : 0;
}

void SegoraFailNthStoreRead(int n) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.fail_store_read_in = n > 0 ? n : 0;
}

void SegoraSetBlockBudget(size_t bytes) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  h.budget = bytes;
  h.budget_counts_stored = true;
}

size_t SegoraBlockBudget(void) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.budget;
}

size_t SegoraBlockBudgetLeft(void) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  if (h.budget == 0) return SIZE_MAX;
  const size_t counted = CountedBytes(h);
  return h.budget > counted ? h.budget - counted : 0;
}

int SegoraBlockBudgetIsSet(void) {
  Hooks& h = TheHooks();
  HookGuard guard(h.mutex);
  return h.budget_counts_stored ? 1 : 0;
}
