// SPDX-License-Identifier: MIT
// The ordered parallel loop: commits in index order on the caller's thread, each after its
// item's work, nothing started after a failed commit; and the thread count the environment and
// the failure hooks allow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/thread_pool.h"
#include "support/scoped_threads.h"

namespace segora {
namespace {

using testing::ScopedThreads;

struct Items {
  std::thread::id caller;
  std::vector<std::atomic<int>> worked;
  std::vector<int> committed;  // indexes in commit order
  std::atomic<int> started{0};
  bool commits_on_caller = true;
  bool work_before_commit = true;
  int fail_at = -1;
  std::atomic<int> other_threads{0};
  int32_t window = 0;
  std::atomic<int> commits{0};
  std::atomic<bool> window_kept{true};
  explicit Items(int n) : worked(n) {}
};

void Work(void* user, int32_t i) {
  auto* items = static_cast<Items*>(user);
  items->started++;
  if (std::this_thread::get_id() != items->caller) items->other_threads++;
  // With a window, item i starts only after item i - window was committed.
  if (items->window > 0 && items->commits.load() < i - items->window + 1)
    items->window_kept = false;
  // Uneven work, so that items finish out of order.
  std::this_thread::sleep_for(std::chrono::microseconds(100 + (i * 7919) % 13 * 50));
  items->worked[i] = 1;
}

int Commit(void* user, int32_t i) {
  auto* items = static_cast<Items*>(user);
  if (std::this_thread::get_id() != items->caller) items->commits_on_caller = false;
  if (items->worked[i] != 1) items->work_before_commit = false;
  if (i == items->fail_at) return 0;
  items->committed.push_back(i);
  items->commits++;
  return 1;
}

TEST(ThreadPool, CommitsInOrderOnTheCallersThread) {
  ScopedThreads keep;
  for (const char* threads : {"1", "8"}) {
    setenv("SEGORA_THREADS", threads, 1);
    Items items(200);
    items.caller = std::this_thread::get_id();
    EXPECT_EQ(RunOrdered(200, OrderedLoop{&items, Work, Commit}), 200) << threads;
    ASSERT_EQ(items.committed.size(), 200u) << threads;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(items.committed[i], i) << threads;
    EXPECT_TRUE(items.commits_on_caller) << threads;
    EXPECT_TRUE(items.work_before_commit) << threads;
    // One thread is the caller alone; eight share the items out.
    if (std::string(threads) == "1") {
      EXPECT_EQ(items.other_threads, 0);
    } else {
      EXPECT_GT(items.other_threads, 0);
    }
  }
}

TEST(ThreadPool, WindowBoundsTheItemsInFlight) {
  ScopedThreads keep;
  setenv("SEGORA_THREADS", "8", 1);
  for (const int32_t window : {1, 3, 16}) {
    Items items(300);
    items.caller = std::this_thread::get_id();
    items.window = window;
    OrderedLoop loop{&items, Work, Commit};
    loop.window = window;
    EXPECT_EQ(RunOrdered(300, loop), 300) << window;
    ASSERT_EQ(items.committed.size(), 300u) << window;
    for (int i = 0; i < 300; ++i) EXPECT_EQ(items.committed[i], i) << window;
    EXPECT_TRUE(items.window_kept) << window;
    EXPECT_TRUE(items.work_before_commit) << window;
  }
  // A failed commit also ends a loop whose workers wait for room in the window.
  Items items(300);
  items.caller = std::this_thread::get_id();
  items.fail_at = 20;
  OrderedLoop loop{&items, Work, Commit};
  loop.window = 4;
  EXPECT_EQ(RunOrdered(300, loop), 20);
  EXPECT_LE(items.started.load(), 24);
}

// Under a resident limit a loop keeps no more items in flight than half the limit holds of
// what each holds locked; without a limit, or with room for every thread's item, nothing bounds
// it.
TEST(ThreadPool, ItemBytesUnderAResidentLimitNarrowTheWindow) {
  ScopedThreads keep("8");
  const size_t old_limit = SegoraResidentLimit();
  const size_t mb = size_t{1} << 20;
  const struct {
    size_t limit, item_bytes;
    int32_t in_flight;  // 0: no bound
  } cases[] = {{0, 100 * mb, 0},      {10 * mb, 1 * mb, 5}, {10 * mb, 100 * mb, 1},
               {10 * mb, mb / 10, 0}, {10 * mb, 0, 0},      {16 * mb, 1 * mb, 0}};
  for (const auto& c : cases) {
    SegoraSetResidentLimit(c.limit);
    EXPECT_EQ(ItemsInFlight(c.item_bytes), c.in_flight) << c.limit << " " << c.item_bytes;
  }
  // The loop itself keeps to the narrowed window.
  SegoraSetResidentLimit(10 * mb);
  Items items(120);
  items.caller = std::this_thread::get_id();
  items.window = 5;
  OrderedLoop loop{&items, Work, Commit};
  loop.item_bytes = mb;
  EXPECT_EQ(RunOrdered(120, loop), 120);
  EXPECT_TRUE(items.window_kept);
  EXPECT_GT(items.other_threads, 0);
  SegoraSetResidentLimit(old_limit);
}

// Threads the window holds back bring the next items' blocks in ahead of their work: each item
// at most once, one not started when it was chosen, no further than a window past the items
// under way.
struct Prefetched {
  Items items;
  std::vector<std::atomic<int>> count;
  std::atomic<bool> in_order{true};
  std::atomic<int> total{0};
  explicit Prefetched(int n) : items(n), count(n) {}
};

void PrefetchItem(void* user, int32_t i) {
  auto* p = static_cast<Prefetched*>(user);
  p->count[i]++;
  p->total++;
  if (i >= p->items.commits.load() + 2 * p->items.window) p->in_order = false;
}

void WorkPrefetched(void* user, int32_t i) {
  Work(&static_cast<Prefetched*>(user)->items, i);
}

int CommitPrefetched(void* user, int32_t i) {
  return Commit(&static_cast<Prefetched*>(user)->items, i);
}

TEST(ThreadPool, IdleThreadsPrefetchTheItemsPastTheWindow) {
  ScopedThreads keep("8");
  const size_t old_limit = SegoraResidentLimit();
  const size_t mb = size_t{1} << 20;
  SegoraSetResidentLimit(6 * mb);  // a window of 3
  Prefetched p(150);
  p.items.caller = std::this_thread::get_id();
  p.items.window = 3;
  OrderedLoop loop{&p, WorkPrefetched, CommitPrefetched};
  loop.item_bytes = mb;
  loop.prefetch = PrefetchItem;
  EXPECT_EQ(RunOrdered(150, loop), 150);
  EXPECT_TRUE(p.items.window_kept);
  EXPECT_TRUE(p.in_order);
  for (int i = 0; i < 150; ++i) EXPECT_LE(p.count[i].load(), 1) << i;
  EXPECT_GT(p.total.load(), 0);
  // Without a window there is nothing to wait for, so nothing is prefetched.
  SegoraSetResidentLimit(0);
  Prefetched unbounded(150);
  unbounded.items.caller = std::this_thread::get_id();
  OrderedLoop free_loop{&unbounded, WorkPrefetched, CommitPrefetched};
  free_loop.prefetch = PrefetchItem;
  EXPECT_EQ(RunOrdered(150, free_loop), 150);
  EXPECT_EQ(unbounded.total.load(), 0);
  SegoraSetResidentLimit(old_limit);
}

TEST(ThreadPool, FailedCommitStopsTheLoop) {
  ScopedThreads keep;
  for (const char* threads : {"1", "8"}) {
    setenv("SEGORA_THREADS", threads, 1);
    Items items(2000);
    items.caller = std::this_thread::get_id();
    items.fail_at = 37;
    EXPECT_EQ(RunOrdered(2000, OrderedLoop{&items, Work, Commit}), 37) << threads;
    EXPECT_EQ(items.committed.size(), 37u) << threads;
    // Workers run ahead of the commits, but the items that remain when the commit fails (tens
    // of milliseconds of work) are never started.
    EXPECT_LT(items.started.load(), 1000) << threads;
    if (std::string(threads) == "1") {
      EXPECT_EQ(items.started.load(), 38);
    }
  }
}

// A loop started inside another's work while the outer loop holds the whole pool begins on its
// own thread alone; the threads the outer loop's other items leave as they finish join it.
struct Nested {
  std::mutex mutex;
  std::set<std::thread::id> inner_threads;
};

void InnerWork(void* user, int32_t) {
  auto* n = static_cast<Nested*>(user);
  std::this_thread::sleep_for(std::chrono::milliseconds(4));
  std::lock_guard<std::mutex> guard(n->mutex);
  n->inner_threads.insert(std::this_thread::get_id());
}

int CommitAlways(void*, int32_t) {
  return 1;
}

void OuterWork(void* user, int32_t index) {
  if (index == 0) {
    EXPECT_EQ(RunOrdered(60, OrderedLoop{user, InnerWork, CommitAlways}), 60);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(ThreadPool, NestedLoopTakesTheThreadsAnOuterLoopLeaves) {
  ScopedThreads keep("3");
  Nested nested;
  EXPECT_EQ(RunOrdered(3, OrderedLoop{&nested, OuterWork, CommitAlways}), 3);
  EXPECT_GE(nested.inner_threads.size(), 2u);
}

TEST(ThreadPool, ThreadCountFromTheEnvironment) {
  ScopedThreads keep;
  unsetenv("SEGORA_THREADS");
  const int machine = WorkerThreads();
  EXPECT_GE(machine, 1);
  const struct {
    const char* text;
    int threads;  // 0: the machine's
  } cases[] = {{"1", 1}, {"3", 3},  {"64", 64}, {"1000", kMaxWorkerThreads},
               {"0", 0}, {"-2", 0}, {"4x", 0},  {"", 0}};
  for (const auto& c : cases) {
    setenv("SEGORA_THREADS", c.text, 1);
    EXPECT_EQ(WorkerThreads(), c.threads == 0 ? machine : c.threads) << '"' << c.text << '"';
  }
}

TEST(ThreadPool, ArmedFailureHookMakesLoopsSerial) {
  ScopedThreads keep;
  setenv("SEGORA_THREADS", "8", 1);
  FailNthAllocation(1000000);
  EXPECT_EQ(WorkerThreads(), 1);
  FailNthAllocation(0);
  FailNthLock(1000000);
  EXPECT_EQ(WorkerThreads(), 1);
  FailNthLock(0);
  EXPECT_EQ(WorkerThreads(), 8);
}

}  // namespace
}  // namespace segora
