// SPDX-License-Identifier: MIT
// A whole build of the six 640 x 480 sample photographs with the "None" effect into a GIF file
// through the reference host, as `segora build` runs it, timed stage by stage. The counters give
// the milliseconds per frame of each stage (Hand-over includes the GIF encoding), for the
// default colour options (custom palette, dither, supercompress), for a standard palette with
// the plain remapper and no supercompression, and for true colour into a frame folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_session.h"
#include "pipeline/pipeline.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/headless/headless_view.h"
#include "ui/list_items.h"
#include "ui/main_dialog_build.h"

namespace segora {
namespace {

using Clock = std::chrono::steady_clock;

struct StageClock {
  std::map<std::string, double> seconds;  // per stage, summed over the iterations
  std::string stage;
  Clock::time_point stage_start;
  Clock::time_point last_event;
};

void TimeStages(void* user, const host::HostProgressEvent& event) {
  auto* clock = static_cast<StageClock*>(user);
  const Clock::time_point now = Clock::now();
  if (event.code == kStageName) {
    if (!clock->stage.empty())
      clock->seconds[clock->stage] +=
          std::chrono::duration<double>(now - clock->stage_start).count();
    clock->stage = event.stage;
    clock->stage_start = now;
  }
  clock->last_event = now;
}

struct BuildBench {
  HeadlessView view;
  WindowId dialog = 0;
  std::vector<OwnedBlock> photos;

  int Setup() {
    dialog = HeadlessCreateWindow(&view, 0, &kMainDialogTemplate);
    if (dialog == 0) return 0;
    for (int i = 0; i < kTransitionCount; ++i)
      ComboAdd(dialog, kMainDefaultTransition, kTransitionTable[i].name);
    ComboSelect(dialog, kMainDefaultTransition, kTransitionNone);
    SetControlText(dialog, kMainPauseEdit, "100");
    SetControlText(dialog, kMainDelayEdit, "5");
    for (int i = 0; i < testing::kPhotoCount; ++i) {
      photos.emplace_back(testing::LoadPhoto(i));
      if (!photos.back()) return 0;
    }
    return 1;
  }

  // The list as six Adds leave it: entries owning a copy of each photograph.
  int FillList(int32_t transition) {
    for (const OwnedBlock& photo : photos) {
      ListItem item;
      std::memset(&item, 0, sizeof item);
      item.added_image = DuplicateImage(photo.get());
      std::snprintf(item.name, sizeof item.name, "photo");
      item.transition = transition;
      item.pause = 100;
      item.delay = 5;
      const BlockHandle block = AllocBlock(kBlockMovable | kBlockZeroInit, sizeof item);
      if (item.added_image == 0 || block == 0) return 0;
      {
        BlockLock lock(block);
        std::memcpy(lock.get(), &item, sizeof item);
      }
      const int32_t at = ListInsert(dialog, kMainImageList, -1, " ");
      if (at < 0 || !ListSetItemData(dialog, kMainImageList, at, block)) return 0;
    }
    return 1;
  }

  void EmptyList() {
    while (ListCount(dialog, kMainImageList) > 0) {
      uint32_t block = 0;
      (void)ListGetItemData(dialog, kMainImageList, 0, &block);
      ReleaseListItem(dialog, kMainImageList, 0);
      FreeBlock(block);
      ListDelete(dialog, kMainImageList, 0);
    }
  }
};

struct ColourOptions {
  int32_t custom_palette, dither, supercompress, true_colour;
  const char* output;  // file name under the temporary folder
  int32_t transition = kTransitionNone;
};

void BM_BuildSixPhotos(benchmark::State& state, ColourOptions options) {
  BuildBench bench;
  ScopedCurrentView scoped(HeadlessViewOf(&bench.view));
  if (!bench.Setup()) {
    state.SkipWithError("the sample photographs cannot be loaded");
    return;
  }
  g_settings = Settings{};
  g_settings.TransitionCustompalette = options.custom_palette;
  g_settings.TransitionDither = options.dither;
  g_settings.Supercompress = options.supercompress;
  g_settings.TransitionTruecolour = options.true_colour;
  const std::string output =
      (std::filesystem::temp_directory_path() / ("segora-bench-" + std::to_string(getpid())))
          .string() +
      options.output;
  StageClock clock;
  double handover_seconds = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench.FillList(options.transition)) {
      state.SkipWithError("the list cannot be filled");
      break;
    }
    host::HostSession session;
    session.output_kind = host::OutputKindForPath(output);
    session.output_path = output;
    session.progress_observer = TimeStages;
    session.observer_user = &clock;
    const HostContext context = host::MakeHostContext(kCapSupercompress | kCapTrueColour);
    host::BeginHostSession(&session);
    clock.stage.clear();
    state.ResumeTiming();

    const int built = BuildFromMainDialog(bench.dialog, &context, 0);
    const Clock::time_point end = Clock::now();

    state.PauseTiming();
    // The last stage ends with its final progress report; what follows is the hand-over.
    clock.seconds[clock.stage] +=
        std::chrono::duration<double>(clock.last_event - clock.stage_start).count();
    handover_seconds += std::chrono::duration<double>(end - clock.last_event).count();
    frames = session.output.frames_written;
    (void)host::EndHostSession();
    bench.EmptyList();
    state.ResumeTiming();
    if (!built || session.tasks_completed != 1) {
      state.SkipWithError("the build failed");
      break;
    }
  }
  std::error_code error;
  std::filesystem::remove_all(output, error);
  HeadlessDestroyWindow(&bench.view, bench.dialog);
  g_settings = Settings{};
  if (frames == 0) return;
  // Milliseconds per frame of each stage, averaged over the iterations.
  const double per_frame = 1e3 / frames;
  for (const auto& [stage, seconds] : clock.seconds)
    state.counters[stage] =
        benchmark::Counter(seconds * per_frame, benchmark::Counter::kAvgIterations);
  state.counters["Hand-over"] =
      benchmark::Counter(handover_seconds * per_frame, benchmark::Counter::kAvgIterations);
  state.counters["frames"] = frames;
}

BENCHMARK_CAPTURE(BM_BuildSixPhotos, CustomDitherSupercompress, ColourOptions{1, 1, 1, 0, ".gif"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSixPhotos, StandardPlain, ColourOptions{0, 0, 0, 0, ".gif"})
    ->Unit(benchmark::kMillisecond);
// The slideshow users build most: a soft circular iris ("Soft iris (ellipse)", row 23)
// between the pictures.
BENCHMARK_CAPTURE(BM_BuildSixPhotos, IrisDitherSupercompress, ColourOptions{1, 1, 1, 0, ".gif", 23})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSixPhotos, TrueColourFolder, ColourOptions{0, 0, 1, 1, "-frames"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace segora

BENCHMARK_MAIN();
