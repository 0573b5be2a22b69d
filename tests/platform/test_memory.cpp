// SPDX-License-Identifier: MIT
// Movable blocks: content across resize, lock counts, stale handles and the failure hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/memory_budget.h"
#include "segora3/blocks.h"

namespace segora {
namespace {

// Exercises the handle table of movable blocks through its public calls: a handle is allocated,
// locked to get a pointer, unlocked, resized and freed, and the answers are checked against the
// running totals of live blocks and bytes. Those totals, the byte budget and the armed failure
// hooks are shared by the whole process. Cases that check totals therefore compare with a baseline
// read at their start, and the budget case puts the old limit back. A failure hook is spent by the
// call it fails, so it is armed again before each expected refusal.
TEST(MemoryBlocks, ZeroFillAndResizeKeepContentAndZeroFillGrowth) {
  const size_t live = LiveBlockCount();
  BlockHandle b = AllocBlock(kBlockMovable | kBlockZeroInit, 16);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(BlockSize(b), 16u);
  auto* p = static_cast<uint8_t*>(LockBlock(b));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 0xAB, 16);
  UnlockBlock(b);

  // The block has to be unlocked by now, since a locked one is refused. The zero-init flag applies
  // to the growth alone: bytes 0 to 15 keep 0xAB while 16 to 4095 read as zero.
  BlockHandle grown = ResizeBlock(b, 4096, kBlockMovable | kBlockZeroInit);
  ASSERT_NE(grown, 0u);
  p = static_cast<uint8_t*>(LockBlock(grown));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0xAB) << i;
  for (int i = 16; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  UnlockBlock(grown);
  // Growing replaces the block's storage without adding an entry, so the count is one above the
  // baseline, not two.
  EXPECT_EQ(LiveBlockCount(), live + 1);
  FreeBlock(grown);
  EXPECT_EQ(LiveBlockCount(), live);
}

// Large blocks are pages of their own and small ones malloc's; a resize may cross between the
// two, and a freed large block's pages may serve the next block of its size.
TEST(MemoryBlocks, ResizesAcrossTheMappingThresholdAndReusedPagesKeepTheirPromises) {
  const size_t live = LiveBlockCount();
  const size_t big = 600000;
  {
    // Dirty pages handed back, then asked for zeroed.
    OwnedBlock dirty(AllocBlock(kBlockMovable, big));
    ASSERT_TRUE(dirty);
    BlockLock lock(dirty.get());
    std::memset(lock.get(), 0xCD, big);
  }
  {
    OwnedBlock zeroed(AllocBlock(kBlockMovable | kBlockZeroInit, big));
    ASSERT_TRUE(zeroed);
    BlockLock lock(zeroed.get());
    const auto* p = lock.as<const uint8_t>();
    for (size_t i = 0; i < big; ++i) ASSERT_EQ(p[i], 0) << i;
  }
  BlockHandle b = AllocBlock(kBlockMovable, 1000);
  ASSERT_NE(b, 0u);
  size_t size = 1000;
  {
    BlockLock lock(b);
    for (size_t i = 0; i < size; ++i) lock.as<uint8_t>()[i] = static_cast<uint8_t>(i * 7);
  }
  // Each step keeps the bytes both sizes hold and zero-fills what it adds, which the next step
  // numbers in turn.
  for (const size_t next :
       {size_t{700000}, size_t{900000}, size_t{300000}, size_t{650000}, size_t{1000}}) {
    ASSERT_EQ(ResizeBlock(b, next, kBlockMovable | kBlockZeroInit), b) << next;
    BlockLock lock(b);
    auto* p = lock.as<uint8_t>();
    for (size_t i = 0; i < std::min(size, next); ++i)
      ASSERT_EQ(p[i], static_cast<uint8_t>(i * 7)) << size << " -> " << next << " at " << i;
    for (size_t i = size; i < next; ++i) {
      ASSERT_EQ(p[i], 0) << size << " -> " << next << " at " << i;
      p[i] = static_cast<uint8_t>(i * 7);
    }
    size = next;
  }
  FreeBlock(b);
  EXPECT_EQ(LiveBlockCount(), live);
}

// Blocks are made, filled, zero-filled, remapped and given back outside the table's lock, so
// threads doing all of it at once, on sizes that share kept pages, must each see only their
// own bytes, and the table's counts must come back exactly.
TEST(MemoryBlocks, ThreadsMakingResizingAndFreeingBlocksSeeOnlyTheirOwnBytes) {
  const size_t live = LiveBlockCount();
  const size_t resident = SegoraResidentBlockBytes();
  constexpr int kThreads = 8;
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &faults] {
      const uint8_t tag = static_cast<uint8_t>(t + 1);
      for (int round = 0; round < 24; ++round) {
        const size_t first = round % 3 == 0 ? 1000 : 600000;
        const size_t second = round % 2 == 0 ? 700000 : 2000;
        BlockHandle b = AllocBlock(kBlockMovable | kBlockZeroInit, first);
        if (b == 0) {
          faults[t]++;
          continue;
        }
        auto* p = static_cast<uint8_t*>(LockBlock(b));
        for (size_t i = 0; i < first; ++i) faults[t] += p[i] != 0;
        std::memset(p, tag, first);
        UnlockBlock(b);
        if (ResizeBlock(b, second, kBlockMovable | kBlockZeroInit) != b) faults[t]++;
        p = static_cast<uint8_t*>(LockBlock(b));
        for (size_t i = 0; i < second; ++i) faults[t] += p[i] != (i < first ? tag : 0);
        UnlockBlock(b);
        FreeBlock(b);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
  EXPECT_EQ(LiveBlockCount(), live);
  EXPECT_EQ(SegoraResidentBlockBytes(), resident);
}

TEST(MemoryBlocks, LockCountsNestAndLockedBlocksAreNotResized) {
  BlockHandle b = AllocBlock(kBlockMovable, 8);
  ASSERT_NE(LockBlock(b), nullptr);
  ASSERT_NE(LockBlock(b), nullptr);
  EXPECT_EQ(BlockLockCount(b), 2);
  // A resize may move the storage and leave the locked pointers dangling, so it returns 0 while
  // the count is 2 and the block keeps its 8 bytes.
  EXPECT_EQ(ResizeBlock(b, 64, kBlockMovable), 0u);
  EXPECT_EQ(BlockSize(b), 8u);
  // The return value is the count left after the unlock: 2 goes to 1, then 0, and stays at 0.
  EXPECT_EQ(UnlockBlock(b), 1);
  EXPECT_EQ(UnlockBlock(b), 0);
  EXPECT_EQ(UnlockBlock(b), 0);  // unbalanced unlock is harmless
  EXPECT_EQ(BlockLockCount(b), 0);
  FreeBlock(b);
}

TEST(MemoryBlocks, StaleAndZeroHandlesAreRefused) {
  BlockHandle b = AllocBlock(kBlockMovable, 8);
  FreeBlock(b);
  BlockHandle reused = AllocBlock(kBlockMovable, 8);  // likely takes the same slot
  // Even in a reused slot the new handle must differ from the old one, or the calls below could
  // not tell the freed block from the live one.
  EXPECT_NE(reused, b);
  EXPECT_EQ(LockBlock(b), nullptr);
  EXPECT_EQ(BlockSize(b), 0u);
  FreeBlock(b);  // must not free the new block
  EXPECT_EQ(BlockSize(reused), 8u);
  EXPECT_EQ(LockBlock(0), nullptr);
  FreeBlock(0);
  FreeBlock(reused);
}

TEST(MemoryBlocks, FailureHooksFireOnceOnTheNthCall) {
  // Counting starts when the hook is armed: the first call passes, the second fails, and the third
  // passes because the hook is spent.
  FailNthAllocation(2);
  BlockHandle first = AllocBlock(kBlockMovable, 8);
  BlockHandle second = AllocBlock(kBlockMovable, 8);
  BlockHandle third = AllocBlock(kBlockMovable, 8);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, 0u);
  EXPECT_NE(third, 0u);

  FailNthAllocation(1);  // growth counts as an allocation
  EXPECT_EQ(ResizeBlock(first, 64, kBlockMovable), 0u);
  // A refused growth leaves the old block and its handle valid, so the caller still has to free
  // it.
  EXPECT_EQ(BlockSize(first), 8u);

  FailNthLock(1);
  EXPECT_EQ(LockBlock(third), nullptr);
  // A failed lock must not raise the count, as the caller has no pointer and will not unlock.
  EXPECT_EQ(BlockLockCount(third), 0);
  ASSERT_NE(LockBlock(third), nullptr);
  UnlockBlock(third);
  FreeBlock(first);
  FreeBlock(third);
}

TEST(MemoryBlocks, LockHookCountsOnlyLocksOfLiveBlocks) {
  BlockHandle stale = AllocBlock(kBlockMovable, 8);
  FreeBlock(stale);
  BlockHandle live = AllocBlock(kBlockMovable, 8);
  FailNthLock(1);
  EXPECT_EQ(LockBlock(stale), nullptr);
  EXPECT_EQ(LockBlock(0), nullptr);
  EXPECT_EQ(LockBlock(live), nullptr);  // the hook was still armed for this one
  ASSERT_NE(LockBlock(live), nullptr);
  UnlockBlock(live);
  FreeBlock(live);
}

TEST(MemoryBlocks, LiveBytesFollowGrowthShrinkAndRefusals) {
  const size_t count = LiveBlockCount();
  const size_t bytes = LiveBlockBytes();
  BlockHandle b = AllocBlock(kBlockMovable, 100);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(LiveBlockBytes(), bytes + 100);
  // The result is only compared with 0 and b stays in use, so this relies on a resize keeping the
  // handle. Totals follow the current size: 100, then 300, then 40 above the baseline, not their
  // sum.
  ASSERT_NE(ResizeBlock(b, 300, kBlockMovable), 0u);
  EXPECT_EQ(LiveBlockBytes(), bytes + 300);
  ASSERT_NE(ResizeBlock(b, 40, kBlockMovable), 0u);
  EXPECT_EQ(LiveBlockBytes(), bytes + 40);
  FailNthAllocation(1);
  EXPECT_EQ(AllocBlock(kBlockMovable, 64), 0u);
  FailNthAllocation(1);
  EXPECT_EQ(ResizeBlock(b, 400, kBlockMovable), 0u);
  EXPECT_EQ(LiveBlockCount(), count + 1);
  EXPECT_EQ(LiveBlockBytes(), bytes + 40);
  // The C interface is the same table: it sees the block, and frees it once.
  EXPECT_EQ(SegoraBlockSize(b), 40u);
  EXPECT_EQ(SegoraFreeBlock(b), 1);
  EXPECT_EQ(SegoraFreeBlock(b), 0);
  EXPECT_EQ(LiveBlockCount(), count);
  EXPECT_EQ(LiveBlockBytes(), bytes);
}

TEST(MemoryBlocks, BudgetRefusesAllocationsPastIt) {
  const size_t saved = BlockBudget();
  // The limit is set relative to what is already live, leaving room for exactly 1000 bytes. After
  // 600, another 600 or a growth to 1200 goes past it, while 400 lands exactly on 1000 and is
  // accepted.
  SetBlockBudget(LiveBlockBytes() + 1000);
  BlockHandle a = AllocBlock(kBlockMovable, 600);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(AllocBlock(kBlockMovable, 600), 0u);
  EXPECT_EQ(ResizeBlock(a, 1200, kBlockMovable), 0u);
  BlockHandle b = AllocBlock(kBlockMovable, 400);
  EXPECT_NE(b, 0u);
  FreeBlock(a);
  FreeBlock(b);
  SetBlockBudget(saved);
}

TEST(MemoryBlocks, BudgetTextTakesASizeSuffixAndNothingElse) {
  const struct {
    const char* text;
    int ok;
    size_t bytes;
  } cases[] = {{"4096", 1, 4096},   {"0", 1, 0},
               {"64k", 1, 65536},   {"3M", 1, 3u << 20},
               {"1G", 1, 1u << 30}, {"2g", 1, size_t{2} << 30},
               {nullptr, 0, 0},     {"", 0, 0},
               {"1.5G", 0, 0},      {"1T", 0, 0},
               {"abc", 0, 0},       {"-1", 0, 0},
               {"12x", 0, 0},       {"5MB", 0, 0},
               {" 5", 0, 0},        {"99999999999999999999", 0, 0}};
  for (const auto& c : cases) {
    // Zero is a valid budget, so the variable starts at another value to show that "0" is really
    // written. Suffixes are powers of 1024: "64k" gives 64 * 1024 = 65536.
    size_t bytes = 12345;
    EXPECT_EQ(ParseBlockBudget(c.text, &bytes), c.ok) << (c.text != nullptr ? c.text : "(null)");
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(MemoryBlocks, WithoutAReadableBudgetTextTheDefaultIsAShareOfAvailableMemory) {
  const size_t fallback = DefaultBlockBudget();
  // A Linux machine always tells its available memory; the share leaves a quarter of it.
  EXPECT_GT(fallback, size_t{16} << 20);
  EXPECT_EQ(StartingBlockBudget("8M"), size_t{8} << 20);
  EXPECT_EQ(StartingBlockBudget("0"), 0u);  // no budget, when asked for
  // A text that does not read never means "no budget" or one byte: the default holds.
  for (const char* bad : {"", "1.5G", "-1", "abc"}) {
    const size_t starting = StartingBlockBudget(bad);
    EXPECT_GT(starting, size_t{16} << 20) << bad;
  }
}

TEST(MemoryBlocks, GuardsUnlockAndFreeOnScopeExit) {
  const size_t live = LiveBlockCount();
  BlockHandle kept;
  {
    OwnedBlock owned(AllocBlock(kBlockMovable, 8));
    OwnedBlock dropped(AllocBlock(kBlockMovable, 8));
    {
      BlockLock lock(owned.get());
      ASSERT_TRUE(lock.ok());
      EXPECT_EQ(BlockLockCount(owned.get()), 1);
    }
    EXPECT_EQ(BlockLockCount(owned.get()), 0);
    // Releasing takes the block away from its guard, so at the closing brace only dropped frees
    // its block. That leaves one block above the baseline, which must be freed by hand.
    kept = owned.release();
  }
  EXPECT_EQ(LiveBlockCount(), live + 1);
  FreeBlock(kept);
  EXPECT_EQ(LiveBlockCount(), live);
}

}  // namespace
}  // namespace segora
