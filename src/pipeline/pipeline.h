// SPDX-License-Identifier: MIT
// The build: a list of entries becomes an animation handed to the host. The pipeline knows
// nothing of dialogs: its entries, the defaults of a temporary entry and the one who tells the
// user of a failure are handed to it (ui/main_dialog_build.h does so for the main dialog).
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "platform/window.h"
#include "records/host_records.h"
#include "records/list_records.h"
#include "settings/extra_settings.h"

namespace segora {

// Text sent with AddComment, lines separated by CR LF, naming the publisher's web page.
[[nodiscard]] const char* DescriptiveComment();

// What the temporary entry of a single image takes: the default transition, pause and delay.
struct BuildDefaults {
  int32_t transition = 0;
  int32_t pause = 0;
  int32_t delay = 0;
};

// The opt-in choices of a build, all off by default: a build without them makes today's bytes.
struct BuildExtras {
  bool planned_palette = false;      // the palette planned from what is shown and how long
  bool dither_changes_only = false;  // pixels unchanged from the frame before keep its index
  EasingCurve easing;                // the effects' default progress curve
};

// The choices the process's opt-in settings ask for.
[[nodiscard]] BuildExtras BuildExtrasFromSettings(const ExtraSettings& settings);

// The entries of a build in animation order, kept by their owner. The pipeline reads and writes
// each entry's record by position, always through these, in the order of its stages.
struct BuildEntries {
  void* owner = nullptr;
  int32_t (*count)(void* owner) = nullptr;
  // Copies entry index's record out or back in; 0 when the entry or its record cannot be reached.
  int (*load)(void* owner, int32_t index, ListItem* record) = nullptr;
  int (*store)(void* owner, int32_t index, const ListItem& record) = nullptr;
  // Puts a new entry in front of the others, carrying record (a block holding a ListItem). On 1
  // the entries own the block and the images its record names; on 0 nothing changed.
  int (*insert_front)(void* owner, BlockHandle record) = nullptr;
  // Removes the front entry that insert_front put there, releasing its record and images.
  void (*remove_front)(void* owner) = nullptr;
};

// Why a build ended early.
enum class BuildFailure : int32_t {
  kInternal,      // no host to build for
  kMemory,        // memory, an entry, an image or an effect failed
  kCreatingTask,  // the host refused CreateTask or CreateTestTask
  kAddingImage,   // the host refused an AddImage
  kCancelled,     // the host asked it to stop (CapCancel): no message, nothing handed over
};

// The one who tells the user: every failure is reported before the build releases what it made.
// A cancelled build is reported too, for its owner to know; it is shown to nobody.
struct BuildReporter {
  void* owner = nullptr;
  void (*report)(void* owner, BuildFailure failure) = nullptr;
  // The wait cursor: on when the build starts, off once it has released everything.
  void (*set_busy)(void* owner, int busy) = nullptr;
};

struct BuildRequest {
  WindowId window = 0;  // the task's window; the effects see it in their context
  const HostContext* host = nullptr;
  int test = 0;  // a Test build: CreateTestTask, and no supercompression
  BuildDefaults defaults;
  BuildExtras extras;
  BuildEntries entries;
  BuildReporter reporter;
};

// Runs every stage (Calculating, Adjusting, Building, optional Quantizing and Supercompressing,
// Remapping) over the entries, then hands the frames to the host: CreateTask (or CreateTestTask
// for a test), AddImage per frame, AddComment, FinishTask. Returns 1 when the animation was
// handed over completely, 0 otherwise; every failure has been reported by then, and the entries
// are exactly the ones it was given again, their prepared images released. A host that set
// CapCancel stops the build by answering a Progress with 1: the build then sends nothing more.
[[nodiscard]] int BuildPipeline(const BuildRequest& request);

}  // namespace segora
