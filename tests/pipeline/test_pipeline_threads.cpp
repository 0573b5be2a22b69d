// SPDX-License-Identifier: MIT
// A build on one thread and on many hands the host the same requests in the same order, the
// same task and the same frames byte for byte, over every effect and every colour path; host
// requests come from the caller's thread only; a parallel build that runs out of memory
// releases all it made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/build_dialog.h"
#include "platform/memory.h"
#include "platform/thread_pool.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "support/scoped_threads.h"
#include "transitions/transition.h"
#include "ui/main_dialog_build.h"

namespace segora {
namespace {

using testing::ScopedThreads;

using testing::RecordingHost;

// Picture k of the list: smooth gradients with a ring and a few flat areas, different for each
// k, so blurs, blends, runs of equal pixels and unchanged pixels all occur.
ImageHandle Picture(int k, int width, int height) {
  return testing::MakeImage24(width, height, [=](int x, int y) {
    const int dx = x - width / 2 - k % 5, dy = y - height / 2 + k % 3;
    if ((dx * dx + dy * dy) / 16 % 7 == static_cast<int>(k % 7))
      return 0x00F0F0F0u ^ (k * 0x10101u);
    if (x < 6 && y < 6) return 0x00202020u;
    const uint32_t r = static_cast<uint32_t>(x * 255 / width + 13 * k) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(y * 255 / height + 7 * k) & 0xFF;
    const uint32_t b = static_cast<uint32_t>((x + y) * 2 + 29 * k) & 0xFF;
    return r | g << 8 | b << 16;
  });
}

struct BuildResult {
  int built = 0;
  std::vector<testing::HostRequest> requests;
  TaskRecord task{};
  std::vector<testing::HandedFrame> frames;
  bool requests_on_caller_thread = true;
};

// One entry per effect, 0..32 in table order, each leading to the next entry's picture.
BuildResult BuildEveryEffect(const char* threads, int width, int height) {
  ScopedThreads scoped(threads);
  RecordingHost host;
  // On the heap: the dialog's scoped view is too much for the compiler's flow analysis here.
  auto owned = std::make_unique<testing::BuildDialog>();
  testing::BuildDialog& dialog = *owned;
  dialog.Open(&host);
  for (int k = 0; k < kTransitionCount; ++k) dialog.AddEntry(Picture(k, width, height), 100, 5, k);
  BuildResult result;
  const std::thread::id caller = std::this_thread::get_id();
  host.on_request = [&](int32_t) {
    if (std::this_thread::get_id() != caller) result.requests_on_caller_thread = false;
  };
  result.built = BuildFromMainDialog(dialog.dialog, &dialog.context, 0);
  result.requests = host.requests;
  result.task = host.task;
  result.frames = host.frames;
  dialog.Close();
  return result;
}

struct ColourPath {
  const char* name;
  int32_t custom_palette, dither, supercompress, true_colour, fast_remap;
};

class PipelineThreadsTest : public ::testing::TestWithParam<ColourPath> {
 protected:
  void SetUp() override {
    g_settings = Settings{};
    g_settings.TransitionCustompalette = GetParam().custom_palette;
    g_settings.TransitionDither = GetParam().dither;
    g_settings.Supercompress = GetParam().supercompress;
    g_settings.TransitionTruecolour = GetParam().true_colour;
    g_settings.FastRemap = GetParam().fast_remap;
    g_settings.AddDescriptiveCommentBlock = 1;
  }
  void TearDown() override { g_settings = Settings{}; }
};

TEST_P(PipelineThreadsTest, ManyThreadsHandOverWhatOneThreadDoes) {
  testing::BlockLeakCheck leaks;
  const BuildResult serial = BuildEveryEffect("1", 48, 36);
  ASSERT_EQ(serial.built, 1);
  // Every effect's still frame and at least one in-between frame for all but "None".
  EXPECT_GT(serial.frames.size(), 2u * kTransitionCount);
  // 2 and 8 threads, and the machine's own count (nullptr: SEGORA_THREADS as the run has it).
  for (const char* threads : {"2", "8", static_cast<const char*>(nullptr)}) {
    const std::string label = threads != nullptr ? threads : "default";
    const BuildResult parallel = BuildEveryEffect(threads, 48, 36);
    ASSERT_EQ(parallel.built, 1) << label;
    EXPECT_TRUE(parallel.requests_on_caller_thread) << label;

    ASSERT_EQ(serial.requests.size(), parallel.requests.size()) << label;
    for (size_t i = 0; i < serial.requests.size(); ++i) {
      EXPECT_EQ(serial.requests[i].code, parallel.requests[i].code) << label << " request " << i;
      EXPECT_EQ(serial.requests[i].value, parallel.requests[i].value) << label << " request " << i;
      EXPECT_EQ(serial.requests[i].detail, parallel.requests[i].detail)
          << label << " request " << i;
    }
    EXPECT_EQ(std::memcmp(&serial.task, &parallel.task, sizeof(TaskRecord)), 0) << label;

    ASSERT_EQ(serial.frames.size(), parallel.frames.size()) << label;
    for (size_t i = 0; i < serial.frames.size(); ++i) {
      const testing::HandedFrame& a = serial.frames[i];
      const testing::HandedFrame& b = parallel.frames[i];
      // The block handles themselves may differ; what they hold may not.
      EXPECT_EQ(a.delay, b.delay) << label << " frame " << i;
      EXPECT_EQ(a.index, b.index) << label << " frame " << i;
      EXPECT_EQ(a.transparent, b.transparent) << label << " frame " << i;
      EXPECT_TRUE(a.dib == b.dib) << label << " frame " << i << " differs";
    }
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(ColourPaths, PipelineThreadsTest,
                         ::testing::Values(ColourPath{"CustomDitherSupercompress", 1, 1, 1, 0, 1},
                                           ColourPath{"CustomPlainExactSearch", 1, 0, 0, 0, 0},
                                           ColourPath{"StandardDitherSupercompress", 0, 1, 1, 0, 1},
                                           ColourPath{"TrueColourSupercompress", 0, 0, 1, 1, 1}),
                         [](const ::testing::TestParamInfo<ColourPath>& param) {
                           return param.param.name;
                         });

// A budget that the parallel build runs out of part way, while the effects run and while the
// frames are remapped: it fails with "Memory error" like a serial one, asks for no task and
// leaves no block behind, whichever thread's allocation failed.
TEST(PipelineThreads, ParallelBuildOutOfMemoryReleasesEverything) {
  g_settings = Settings{};
  ScopedThreads scoped("8");
  const size_t old_budget = BlockBudget();
  const struct {
    size_t extra;
    const char* stage;  // the stage that runs out
  } cases[] = {{size_t{200} << 10, "Building"}, {size_t{2} << 20, "Remapping"}};
  for (const auto& c : cases) {
    testing::BlockLeakCheck leaks;
    {
      RecordingHost host;
      auto owned = std::make_unique<testing::BuildDialog>();
      testing::BuildDialog& dialog = *owned;
      dialog.Open(&host);
      for (int k = 0; k < 8; ++k) dialog.AddEntry(Picture(k, 48, 36), 100, 5, 20 + k);
      SetBlockBudget(LiveBlockBytes() + c.extra);
      EXPECT_EQ(BuildFromMainDialog(dialog.dialog, &dialog.context, 0), 0) << c.stage;
      SetBlockBudget(old_budget);
      std::string last_stage;
      for (const testing::HostRequest& r : host.requests)
        if (r.code == kStageName) last_stage = r.detail;
      EXPECT_EQ(last_stage, c.stage);
      EXPECT_EQ(host.Count(kCreateTask), 0) << c.stage;
      dialog.Close();
    }
    EXPECT_EQ(leaks.LeakedBlocks(), 0) << c.stage;
  }
  g_settings = Settings{};
}

}  // namespace
}  // namespace segora
