// SPDX-License-Identifier: MIT
// The blocks' temporary store: bytes, handles and lock counts unchanged when blocks move out and
// back, least-recently-used order, failed writes and reads, the disk limit, the budget's meaning,
// several threads at once, and whole builds identical with every block forced out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/build_dialog.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/main_dialog_build.h"
#if SEGORA_HAVE_HOST
#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#endif

namespace segora {
namespace {

// Sets the limits a test needs and puts back what the process had, hooks off.
class StoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SegoraFailNthStoreWrite(0);
    SegoraFailNthStoreRead(0);
    FailNthLock(0);
    SegoraSetResidentLimit(resident_limit_);
    SegoraSetStoreLimit(0);
    SetBlockBudget(budget_);
    EXPECT_EQ(leaks_.LeakedBlocks(), 0);
  }

  // The bytes of a block filled from seed: runs of one byte (frame-like, they compress) or, with
  // noisy, bytes that do not compress at all; each plus add.
  template <typename F>
  static void ForEachFillByte(size_t size, uint32_t seed, bool noisy, F&& f) {
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
      x = x * 1664525u + 1013904223u;
      f(i, noisy ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>(seed + i / 64));
    }
  }

  static BlockHandle Filled(size_t size, uint32_t seed, bool noisy = false) {
    BlockHandle b = AllocBlock(kBlockMovable, size);
    if (b == 0) return 0;
    BlockLock lock(b);
    auto* p = lock.as<uint8_t>();
    ForEachFillByte(size, seed, noisy, [p](size_t i, uint8_t v) { p[i] = v; });
    return b;
  }

  // Locks b (which may bring it back) and compares; allocates nothing, so it moves no other
  // block out.
  static bool HasFill(BlockHandle b, size_t size, uint32_t seed, bool noisy = false,
                      uint8_t add = 0) {
    BlockLock lock(b);
    if (!lock.ok() || BlockSize(b) != size) return false;
    const auto* p = lock.as<const uint8_t>();
    bool same = true;
    ForEachFillByte(size, seed, noisy, [&](size_t i, uint8_t v) {
      same = same && p[i] == static_cast<uint8_t>(v + add);
    });
    return same;
  }

  const size_t resident_limit_ = SegoraResidentLimit();
  const size_t leaks_bytes_ = LiveBlockBytes();
  const size_t resident_bytes_ = SegoraResidentBlockBytes();
  const size_t budget_ = BlockBudget();
  testing::BlockLeakCheck leaks_;
};

TEST_F(StoreTest, BlocksMoveOutLeastRecentlyUsedFirstAndComeBackUnchanged) {
  SegoraSetResidentLimit(SegoraResidentBlockBytes() + 3000);
  OwnedBlock a(Filled(1000, 1)), b(Filled(1000, 2, true)), c(Filled(1000, 3));
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(SegoraBlockIsStored(a.get()) || SegoraBlockIsStored(b.get()) ||
               SegoraBlockIsStored(c.get()));

  // Locking a makes b the least recently used: the next block pushes b out, then c.
  { BlockLock touch(a.get()); }
  OwnedBlock d(Filled(1000, 4));
  EXPECT_EQ(SegoraBlockIsStored(b.get()), 1);
  EXPECT_EQ(SegoraBlockIsStored(a.get()) + SegoraBlockIsStored(c.get()), 0);
  OwnedBlock e(Filled(1000, 5));
  EXPECT_EQ(SegoraBlockIsStored(c.get()), 1);
  EXPECT_EQ(SegoraBlockIsStored(a.get()), 0);

  // A stored block keeps its handle, size and (zero) lock count; locking brings it back and
  // pushes out the least recently used resident one, a.
  EXPECT_EQ(BlockSize(b.get()), 1000u);
  EXPECT_EQ(BlockLockCount(b.get()), 0);
  EXPECT_TRUE(HasFill(b.get(), 1000, 2, true));  // incompressible bytes are kept raw
  EXPECT_EQ(SegoraBlockIsStored(b.get()), 0);
  EXPECT_EQ(SegoraBlockIsStored(a.get()), 1);

  // Locked blocks never move, even past the limit; nested locks count as before.
  ASSERT_NE(LockBlock(c.get()), nullptr);
  ASSERT_NE(LockBlock(c.get()), nullptr);
  SegoraSetResidentLimit(1);
  OwnedBlock f(Filled(1000, 6));
  EXPECT_EQ(SegoraBlockIsStored(c.get()), 0);
  EXPECT_EQ(BlockLockCount(c.get()), 2);
  EXPECT_EQ(UnlockBlock(c.get()), 1);
  EXPECT_EQ(UnlockBlock(c.get()), 0);
  for (const auto& [block, seed] : {std::pair{&a, 1}, {&c, 3}, {&d, 4}, {&e, 5}, {&f, 6}})
    EXPECT_TRUE(HasFill(block->get(), 1000, seed)) << seed;
}

// What is left of the budget is counted by the rule the allocation applies, for every user
// (the decoders ask before they decode): the default budget counts the blocks in memory, so
// stored blocks leave it as it was; a budget that was set counts every live block.
TEST_F(StoreTest, WhatIsLeftOfTheBudgetIsCountedAsTheAllocationCountsIt) {
  if (BlockBudgetIsSet() || BlockBudget() == 0)
    GTEST_SKIP() << "the process started with a budget of its own";
  SegoraSetResidentLimit(1);
  OwnedBlock a(Filled(1 << 20, 1));
  OwnedBlock b(Filled(1 << 20, 2));
  OwnedBlock push(Filled(10, 3));
  ASSERT_EQ(SegoraBlockIsStored(a.get()) + SegoraBlockIsStored(b.get()), 2);
  EXPECT_EQ(BlockBudgetLeft(), BlockBudget() - SegoraResidentBlockBytes());
  EXPECT_GT(BlockBudgetLeft(), BlockBudget() - LiveBlockBytes());
  SetBlockBudget(LiveBlockBytes() + 5000);
  EXPECT_TRUE(BlockBudgetIsSet());
  EXPECT_EQ(BlockBudgetLeft(), 5000u);
  OwnedBlock fits(AllocBlock(kBlockMovable, 5000));
  EXPECT_TRUE(fits);
  EXPECT_EQ(BlockBudgetLeft(), 0u);
  SetBlockBudget(0);
  EXPECT_EQ(BlockBudgetLeft(), SIZE_MAX);
}

TEST_F(StoreTest, ResizeOfAStoredBlockKeepsItsBytesAndZeroFillsGrowth) {
  SegoraSetResidentLimit(1);
  OwnedBlock a(Filled(5000, 7));
  OwnedBlock push(Filled(10, 8));
  ASSERT_EQ(SegoraBlockIsStored(a.get()), 1);
  ASSERT_EQ(ResizeBlock(a.get(), 9000, kBlockMovable | kBlockZeroInit), a.get());
  {
    BlockLock got(a.get());
    ASSERT_TRUE(got.ok());
    for (size_t i = 5000; i < 9000; ++i) ASSERT_EQ(got.as<uint8_t>()[i], 0) << i;
  }
  ASSERT_EQ(ResizeBlock(a.get(), 5000, kBlockMovable), a.get());
  EXPECT_TRUE(HasFill(a.get(), 5000, 7));
  // The live bytes count stored blocks as before; only the newest block is in memory.
  OwnedBlock push_again(Filled(10, 9));
  ASSERT_EQ(SegoraBlockIsStored(a.get()) + SegoraBlockIsStored(push.get()), 2);
  EXPECT_EQ(LiveBlockBytes() - leaks_bytes_, 5020u);
  EXPECT_EQ(SegoraResidentBlockBytes() - resident_bytes_, 10u);
}

TEST_F(StoreTest, FailedWritesAndReadsFailTheCallAndLoseNothing) {
  SegoraSetResidentLimit(SegoraResidentBlockBytes() + 1500);
  OwnedBlock a(Filled(1000, 11));
  ASSERT_TRUE(a);
  const size_t live = LiveBlockCount(), bytes = LiveBlockBytes();

  // An allocation that needs a to move out fails with the write; a stays as it was.
  SegoraFailNthStoreWrite(1);
  EXPECT_EQ(AllocBlock(kBlockMovable, 1000), 0u);
  EXPECT_EQ(LiveBlockCount(), live);
  EXPECT_EQ(LiveBlockBytes(), bytes);
  EXPECT_EQ(SegoraBlockIsStored(a.get()), 0);
  // So does a resize that grows.
  OwnedBlock small(Filled(100, 12));
  SegoraFailNthStoreWrite(1);
  EXPECT_EQ(ResizeBlock(small.get(), 1000, kBlockMovable), 0u);
  EXPECT_EQ(BlockSize(small.get()), 100u);

  // The next write succeeds; then a lock whose read fails gives null and keeps the block
  // stored with its bytes, and so does a resize.
  OwnedBlock b(Filled(1000, 13));
  ASSERT_TRUE(b);
  ASSERT_EQ(SegoraBlockIsStored(a.get()), 1);
  SegoraFailNthStoreRead(1);
  EXPECT_EQ(LockBlock(a.get()), nullptr);
  EXPECT_EQ(BlockLockCount(a.get()), 0);
  EXPECT_EQ(SegoraBlockIsStored(a.get()), 1);
  SegoraFailNthStoreRead(1);
  EXPECT_EQ(ResizeBlock(a.get(), 2000, kBlockMovable), 0u);
  EXPECT_EQ(BlockSize(a.get()), 1000u);
  // With b back in memory, a lock that would have to move b out to bring a back fails with
  // that write.
  ASSERT_TRUE(HasFill(b.get(), 1000, 13));
  SegoraFailNthStoreWrite(1);
  EXPECT_EQ(LockBlock(a.get()), nullptr);
  EXPECT_TRUE(HasFill(a.get(), 1000, 11));
  EXPECT_TRUE(HasFill(b.get(), 1000, 13));
}

TEST_F(StoreTest, DiskLimitRefusesWhatWouldPassItAndFreedBlocksGiveTheSpaceBack) {
  SegoraSetResidentLimit(1);
  const size_t before = SegoraStoreBytes();
  SegoraSetStoreLimit(before + 2500);
  std::vector<OwnedBlock> blocks;
  blocks.emplace_back(Filled(1000, 21, true));
  blocks.emplace_back(Filled(1000, 22, true));
  blocks.emplace_back(Filled(1000, 23, true));  // pushes out the first two: 2000 bytes
  ASSERT_TRUE(blocks[2]);
  EXPECT_EQ(SegoraStoreBytes(), before + 2000);
  EXPECT_EQ(AllocBlock(kBlockMovable, 1000), 0u);  // the third would pass 2500
  // Freeing a stored block makes room at once, and its place is reused.
  blocks[0].reset();
  OwnedBlock d(Filled(1000, 24, true));
  ASSERT_TRUE(d);
  EXPECT_EQ(SegoraStoreBytes(), before + 2000);
  EXPECT_LE(SegoraStorePeakBytes(), before + 2500);
  blocks.clear();
  EXPECT_TRUE(HasFill(d.get(), 1000, 24, true));
  d.reset();
  EXPECT_EQ(SegoraStoreBytes(), before);
}

TEST_F(StoreTest, ASetBudgetCountsStoredBlocksToo) {
  SegoraSetResidentLimit(SegoraResidentBlockBytes() + 1000);
  SetBlockBudget(LiveBlockBytes() + 3000);
  OwnedBlock a(Filled(1000, 31)), b(Filled(1000, 32)), c(Filled(1000, 33));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(SegoraBlockIsStored(a.get()) + SegoraBlockIsStored(b.get()), 2);
  EXPECT_EQ(AllocBlock(kBlockMovable, 1000), 0u);
}

TEST_F(StoreTest, TheStoreFileIsGoneFromItsFolderWhileInUse) {
  SegoraSetResidentLimit(1);
  OwnedBlock a(Filled(4000, 41)), b(Filled(4000, 42));
  ASSERT_EQ(SegoraBlockIsStored(a.get()), 1);
  int found = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.find("/segora-blocks-") == std::string::npos) continue;
    found++;
    EXPECT_NE(target.find("(deleted)"), std::string::npos) << target;
  }
  EXPECT_EQ(found, 1);
}

TEST_F(StoreTest, AForkedChildUsesTheStoreWithoutTouchingItsParentsBlocks) {
  SegoraSetResidentLimit(1);
  OwnedBlock a(Filled(6000, 51, true)), b(Filled(6000, 52, true)), c(Filled(10, 53));
  ASSERT_EQ(SegoraBlockIsStored(a.get()) + SegoraBlockIsStored(b.get()), 2);
  const pid_t child = fork();
  if (child == 0) {
    // Bring a back and free it, then store new blocks where it was in the file.
    int ok = HasFill(a.get(), 6000, 51, true);
    FreeBlock(a.release());
    std::vector<OwnedBlock> more;
    for (int i = 0; i < 4; ++i) more.emplace_back(Filled(6000, 60 + i, true));
    for (int i = 0; i < 4; ++i) ok = ok && HasFill(more[i].get(), 6000, 60 + i, true);
    ok = ok && HasFill(b.get(), 6000, 52, true);
    _exit(ok ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(HasFill(b.get(), 6000, 52, true));
  EXPECT_TRUE(HasFill(a.get(), 6000, 51, true));
}

// Blocks move out and back while other threads work on theirs (their bytes are packed and
// unpacked with the table unlocked); one block all threads read at once, some blocks large
// enough for pages of their own, and blocks that grow.
TEST_F(StoreTest, ThreadsSharingATinyLimitEachSeeTheirOwnBytes) {
  SegoraSetResidentLimit(1);
  constexpr int kThreads = 4, kBlocks = 24, kRounds = 6;
  constexpr size_t kShared = 700000;
  OwnedBlock shared(Filled(kShared, 999));
  ASSERT_TRUE(shared);
  const auto size_of = [](int i, int round) {
    const size_t base = i % 8 == 0 ? 600000 + 4096 * i : 3000 + 17 * i;
    return i % 5 == 1 ? base + 64 * round : base;  // these grow every round (zero-filled)
  };
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &shared, size_of] {
      std::vector<OwnedBlock> mine;
      for (int i = 0; i < kBlocks; ++i) mine.emplace_back(Filled(size_of(i, 0), t * 100 + i));
      for (int round = 0; round < kRounds; ++round) {
        if (!HasFill(shared.get(), kShared, 999)) failures[t]++;
        for (int i = 0; i < kBlocks; ++i) {
          const size_t before = size_of(i, round), size = size_of(i, round + 1);
          if (size != before &&
              ResizeBlock(mine[i].get(), size, kBlockMovable | kBlockZeroInit) != mine[i].get()) {
            failures[t]++;
            continue;
          }
          BlockLock lock(mine[i].get());
          if (!lock.ok()) {
            failures[t]++;
            continue;
          }
          // Each round adds one to every byte it had; the check below sees every round's work.
          auto* p = lock.as<uint8_t>();
          for (size_t k = 0; k < before; ++k) p[k]++;
        }
      }
      for (int i = 0; i < kBlocks; ++i) {
        const size_t first = size_of(i, 0);
        BlockLock lock(mine[i].get());
        if (!lock.ok() || BlockSize(mine[i].get()) != size_of(i, kRounds)) {
          failures[t]++;
          continue;
        }
        // The bytes it started with, every round's additions on them; what it grew by holds
        // the additions of the rounds since.
        const auto* p = lock.as<const uint8_t>();
        bool same = true;
        ForEachFillByte(first, t * 100 + i, false, [&](size_t k, uint8_t v) {
          same = same && p[k] == static_cast<uint8_t>(v + kRounds);
        });
        for (int round = 1; round < kRounds; ++round) {
          for (size_t k = size_of(i, round - 1); k < size_of(i, round); ++k)
            same = same && p[k] == static_cast<uint8_t>(kRounds - round);
        }
        if (!same) failures[t]++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  EXPECT_TRUE(HasFill(shared.get(), kShared, 999));
}

// Every frame one build hands over, with its delay.
struct BuiltFrames {
  int result = -1;
  size_t most_stored = 0;  // the store's bytes, at their most at a request to the host
  std::vector<std::vector<uint8_t>> dibs;
  std::vector<int32_t> delays;
};

// 33 entries of small distinct pictures, entry i taking effect i, so the build passes through
// every effect.
BuiltFrames BuildEveryEffect(int truecolour) {
  BuiltFrames built;
  testing::RecordingHost host;
  // On the heap: GCC's flow analysis takes the dialog's optional view guard for unset.
  auto dialog_owner = std::make_unique<testing::BuildDialog>();
  testing::BuildDialog& dialog = *dialog_owner;
  g_settings = Settings{};
  g_settings.TransitionTruecolour = truecolour;
  host.on_request = [&built](int32_t) {
    built.most_stored = std::max(built.most_stored, SegoraStoreBytes());
  };
  dialog.Open(&host);
  for (int i = 0; i < kTransitionCount; ++i) {
    const uint32_t base = 0x10305u * static_cast<uint32_t>(i + 1);
    dialog.AddEntry(
        testing::MakeImage24(20 + i % 3, 16,
                             [base](int x, int y) {
                               return (base + static_cast<uint32_t>(x * 9 + y * 0x700)) & 0xFFFFFF;
                             }),
        30, 2, i);
  }
  built.result = BuildFromMainDialog(dialog.dialog, &dialog.context, 0);
  for (const testing::HandedFrame& f : host.frames) {
    built.dibs.push_back(f.dib);
    built.delays.push_back(f.delay);
  }
  dialog.Close();
  g_settings = Settings{};
  return built;
}

TEST_F(StoreTest, BuildsOverEveryEffectAreIdenticalWithEveryBlockForcedOut) {
  for (int truecolour : {0, 1}) {
    SegoraSetResidentLimit(0);
    const BuiltFrames in_memory = BuildEveryEffect(truecolour);
    ASSERT_EQ(in_memory.result, 1);
    ASSERT_GT(in_memory.dibs.size(), static_cast<size_t>(kTransitionCount));
    EXPECT_EQ(in_memory.most_stored, 0u);  // no limit: nothing moved

    SegoraSetResidentLimit(1);
    const BuiltFrames stored = BuildEveryEffect(truecolour);
    EXPECT_GT(stored.most_stored, 100000u);
    EXPECT_EQ(stored.result, 1);
    EXPECT_EQ(stored.delays, in_memory.delays);
    ASSERT_EQ(stored.dibs.size(), in_memory.dibs.size());
    for (size_t i = 0; i < stored.dibs.size(); ++i)
      ASSERT_EQ(stored.dibs[i], in_memory.dibs[i]) << "frame " << i << " truecolour " << truecolour;
  }
}

TEST_F(StoreTest, FailedStoreWritesAndReadsInABuildAreMemoryErrorsThatLeaveNothing) {
  SegoraSetResidentLimit(1);
  for (const auto hook : {&SegoraFailNthStoreWrite, &SegoraFailNthStoreRead}) {
    testing::RecordingHost host;
    auto dialog_owner = std::make_unique<testing::BuildDialog>();
    testing::BuildDialog& dialog = *dialog_owner;
    g_settings = Settings{};
    dialog.Open(&host);
    const int32_t iris = FindTransition("Soft iris (ellipse)");
    dialog.AddEntry(testing::MakeImage24(6, 3, [](int, int) { return 0x0000FFu; }), 30, 2, iris);
    dialog.AddEntry(testing::MakeImage24(5, 4, [](int, int) { return 0x00FF00u; }), 30, 2, iris);
    // Failures from the first on, every one at first and then spread out (a build does a few
    // thousand stores), until one falls in the hand-over, where a failed lock is no memory
    // error: the plug-in skips a frame whose record it cannot read, the host refuses one it
    // cannot read.
    for (int n = 1;; n += 1 + n / 8) {
      host = testing::RecordingHost{};
      dialog.view.messages.clear();
      const size_t live = LiveBlockCount();
      hook(n);
      const int result = BuildFromMainDialog(dialog.dialog, &dialog.context, 0);
      hook(0);
      EXPECT_EQ(LiveBlockCount(), live) << n;
      if (host.Count(kCreateTask) == 1) {
        EXPECT_GT(n, 3);
        break;
      }
      EXPECT_EQ(result, 0) << n;
      ASSERT_EQ(dialog.view.messages.size(), 1u) << n;
      ASSERT_EQ(dialog.view.messages[0].text, "Memory error") << n;
      ASSERT_LT(n, 5000);
    }
    dialog.Close();
  }
  g_settings = Settings{};
}

#if SEGORA_HAVE_HOST
TEST(StoreCli, ResidentLimitFromTheEnvironmentWritesTheSameFile) {
  const std::string dir = testing::ScratchFolder("store-cli");
  const std::vector<std::string> images = testing::WriteSamplePictures(dir, {0, 1, 2}, 16);
  ASSERT_EQ(images.size(), 3u);
  std::vector<std::string> args = {
      "build", images[0], images[1], images[2], "-q", "--transition", "Soft iris (ellipse)"};
  std::vector<std::string> plain = args, limited = args;
  plain.insert(plain.end(), {"-o", dir + "/plain.gif"});
  limited.insert(limited.end(), {"-o", dir + "/limited.gif"});
  const testing::RunResult a = testing::RunSegora(plain, {{"SEGORA_RESIDENT_LIMIT=0"}});
  const testing::RunResult b = testing::RunSegora(limited, {{"SEGORA_RESIDENT_LIMIT=1K"}});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const testing::Bytes want = testing::ReadBytes(dir + "/plain.gif");
  EXPECT_GT(want.size(), 1000u);
  EXPECT_EQ(testing::ReadBytes(dir + "/limited.gif"), want);
}
#endif

}  // namespace
}  // namespace segora
