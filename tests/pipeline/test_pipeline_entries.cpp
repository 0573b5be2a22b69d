// SPDX-License-Identifier: MIT
// The pipeline on its own: entries kept in memory by the test, no dialog and no view current,
// failures and the busy state heard through the reporter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipeline/pipeline.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "support/record_blocks.h"
#include "support/recording_host.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// Entries as an array of record blocks, front first, and what the pipeline told the test.
struct MemoryEntries {
  std::vector<BlockHandle> records;
  std::vector<BuildFailure> failures;
  std::vector<int> busy;
  int inserted = 0, removed = 0;
};

MemoryEntries& Of(void* owner) {
  return *static_cast<MemoryEntries*>(owner);
}

int32_t Count(void* owner) {
  return static_cast<int32_t>(Of(owner).records.size());
}

int Load(void* owner, int32_t index, ListItem* record) {
  return testing::LoadRecordBlock(Of(owner).records, index, record);
}

int Store(void* owner, int32_t index, const ListItem& record) {
  return testing::StoreRecordBlock(Of(owner).records, index, record);
}

int InsertFront(void* owner, BlockHandle record) {
  Of(owner).records.insert(Of(owner).records.begin(), record);
  ++Of(owner).inserted;
  return 1;
}

// Releases an entry's record block with the images it owns.
void ReleaseRecord(BlockHandle record) {
  {
    BlockLock lock(record);
    FreeBlock(lock.as<ListItem>()->added_image);
    FreeBlock(lock.as<ListItem>()->prepared_image);
  }
  FreeBlock(record);
}

void RemoveFront(void* owner) {
  ReleaseRecord(Of(owner).records.front());
  Of(owner).records.erase(Of(owner).records.begin());
  ++Of(owner).removed;
}

void Report(void* owner, BuildFailure failure) {
  Of(owner).failures.push_back(failure);
}
void SetBusy(void* owner, int busy) {
  Of(owner).busy.push_back(busy);
}

class PipelineEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_settings = Settings{};
    context_ = testing::MakeContext(&host_);
    request_.host = &context_;
    request_.defaults = {kTransitionNone, 7, 3};
    request_.entries = {&entries_, Count, Load, Store, InsertFront, RemoveFront};
    request_.reporter = {&entries_, Report, SetBusy};
  }
  void TearDown() override {
    for (BlockHandle record : entries_.records) ReleaseRecord(record);
    entries_.records.clear();
    EXPECT_EQ(leaks_.LeakedBlocks(), 0);
  }

  void AddEntry(int width, int height, uint32_t colour) {
    OwnedBlock record(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ListItem)));
    ASSERT_TRUE(record);
    {
      BlockLock lock(record.get());
      ListItem* item = lock.as<ListItem>();
      item->added_image =
          testing::MakeImage24(width, height, [colour](int, int) { return colour; });
      item->transition = kTransitionNone;
      item->pause = 100;
      item->delay = 5;
    }
    entries_.records.push_back(record.release());
  }

  ImageHandle PreparedImage(size_t index) {
    BlockLock lock(entries_.records[index]);
    return lock.as<ListItem>()->prepared_image;
  }

  testing::BlockLeakCheck leaks_;
  testing::RecordingHost host_;
  HostContext context_{};
  MemoryEntries entries_;
  BuildRequest request_;
};

TEST_F(PipelineEntriesTest, BuildsWithoutAViewAndGivesBackTheEntriesAsTheyWere) {
  AddEntry(8, 6, 0x0000FF);
  AddEntry(4, 4, 0x00FF00);
  ASSERT_EQ(BuildPipeline(request_), 1);
  EXPECT_GE(host_.frames.size(), 2u);
  EXPECT_TRUE(entries_.failures.empty());
  EXPECT_EQ(entries_.busy, (std::vector<int>{1, 0}));
  ASSERT_EQ(entries_.records.size(), 2u);
  EXPECT_EQ(PreparedImage(0), 0u);
  EXPECT_EQ(PreparedImage(1), 0u);
  EXPECT_EQ(entries_.inserted, 0);
}

TEST_F(PipelineEntriesTest, ASingleEntryIsLedInByATemporaryEntryOfTheDefaults) {
  AddEntry(8, 6, 0x0000FF);
  ASSERT_EQ(BuildPipeline(request_), 1);
  EXPECT_EQ(entries_.inserted, 1);
  EXPECT_EQ(entries_.removed, 1);
  EXPECT_EQ(entries_.records.size(), 1u);
  // Blank (pause 7 of the defaults) and the image (its own pause 100) each stand still once.
  EXPECT_EQ(host_.frames.size(), 2u);
}

TEST_F(PipelineEntriesTest, FailuresAreReportedBeforeTheBuildEndsAndNothingIsLeft) {
  BuildRequest no_host = request_;
  no_host.host = nullptr;
  EXPECT_EQ(BuildPipeline(no_host), 0);
  EXPECT_EQ(entries_.failures, (std::vector<BuildFailure>{BuildFailure::kInternal}));
  EXPECT_TRUE(entries_.busy.empty());

  entries_.failures.clear();
  EXPECT_EQ(BuildPipeline(request_), 0);  // no entries
  EXPECT_EQ(entries_.failures, (std::vector<BuildFailure>{BuildFailure::kMemory}));
  EXPECT_EQ(entries_.busy, (std::vector<int>{1, 0}));

  entries_.failures.clear();
  AddEntry(8, 6, 0x0000FF);
  AddEntry(8, 6, 0x00FF00);
  host_.refuse_create = true;
  EXPECT_EQ(BuildPipeline(request_), 0);
  EXPECT_EQ(entries_.failures, (std::vector<BuildFailure>{BuildFailure::kCreatingTask}));
  EXPECT_EQ(PreparedImage(0), 0u);
}

// A host that rewrites a picture's header after handing it over (while the stages run) breaks
// the contract, but the build must fail with "Memory error" rather than read past the block.
TEST_F(PipelineEntriesTest, AHeaderRewrittenByTheHostAfterTheHandOverFailsTheBuild) {
  const struct {
    const char* stage;  // the stage whose name the host is told when it rewrites
    int32_t width, height;
    uint16_t bits;
  } cases[] = {
      {"Calculating", 16384, 16384, 24},
      {"Adjusting", 16384, 16384, 24},
      {"Adjusting", 4, 4, 32},
      {"Adjusting", 4, 400, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(c.width) + " x " +
                 std::to_string(c.height) + " x " + std::to_string(c.bits));
    for (BlockHandle record : entries_.records) ReleaseRecord(record);
    entries_.records.clear();
    entries_.failures.clear();
    AddEntry(4, 4, 0x0000FF);
    AddEntry(4, 4, 0x00FF00);
    host_.requests.clear();
    host_.on_request = [&](int32_t code) {
      if (code != kStageName || host_.requests.empty() || host_.requests.back().detail != c.stage)
        return;
      BlockLock record(entries_.records[1]);
      BlockLock image(record.as<ListItem>()->added_image);
      DibHeader* h = image.as<DibHeader>();
      h->width = c.width;
      h->height = c.height;
      h->bits = c.bits;
    };
    EXPECT_EQ(BuildPipeline(request_), 0);
    EXPECT_EQ(entries_.failures, (std::vector<BuildFailure>{BuildFailure::kMemory}));
    host_.on_request = nullptr;
  }
}

}  // namespace
}  // namespace segora
