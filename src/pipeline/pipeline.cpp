// SPDX-License-Identifier: MIT
// The build pipeline: Calculating, Adjusting, Building, Quantizing, Supercompressing, Remapping
// and the hand-over to the host, with EndBuild releasing everything on every exit.
#include "pipeline/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "image/frame_list.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "image/rows.h"
#include "platform/thread_pool.h"
#include "records/publisher.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/easing.h"
#include "transitions/transition.h"

namespace segora {

namespace {
constexpr const char* kDescriptiveCommentFormat =
    "CREATED BY...\r\n"
    "\r\n"
    "This animation was created by Brightmoor Studio' Framewright Professional or Motionwright "
    "and the Segora #3 plugin.\r\n"
    "\r\n"
    "See\r\n"
    "\r\n"
    "    %s\r\n"
    "\r\n"
    "for more information.";
}  // namespace

BuildExtras BuildExtrasFromSettings(const ExtraSettings& settings) {
  BuildExtras extras;
  extras.planned_palette = settings.PlannedPalette != 0;
  extras.dither_changes_only = settings.DitherChangesOnly != 0;
  extras.easing = settings.Easing;
  return extras;
}

const char* DescriptiveComment() {
  static char text[512] = {};
  if (text[0] == '\0')
    std::snprintf(text, sizeof text, kDescriptiveCommentFormat, kPublisherWebPage);
  return text;
}

namespace {

void EndBuild(struct Build& b);

// One run of the pipeline. It releases what it made when it goes out of scope, so every way out
// of a stage ends the build; the hand-over ends it early where the host must hear of it after.
struct Build {
  explicit Build(const BuildRequest& r)
      : dialog(r.window),
        host(r.host),
        test(r.test),
        defaults(r.defaults),
        extras(r.extras),
        entries(r.entries),
        reporter(r.reporter) {}
  ~Build() { EndBuild(*this); }
  Build(const Build&) = delete;
  Build& operator=(const Build&) = delete;

  WindowId dialog = 0;
  const HostContext* host = nullptr;
  int test = 0;
  BuildDefaults defaults;
  BuildExtras extras;
  BuildEntries entries;
  BuildReporter reporter;
  uint8_t palette[768] = {};
  int palette_depth = 0;
  int colours = 256;
  int transparent = -1;
  bool supercompress = false;
  FrameList frames;
  int32_t count = 0;
  bool temporary_entry = false;
  int32_t canvas_width = 0, canvas_height = 0;
  int32_t frame_width = 0, frame_height = 0;
  int32_t carry = 1;
  OwnedBlock reference;  // what the viewer sees after the frames so far (Supercompressing)
  bool ended = false;
  bool cancelled = false;  // the host answered a Progress with "stop" (CapCancel)
};

int32_t Request(const Build& b, TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  return b.host->callback(task, code, value, data);
}

void SendStage(const Build& b, const char* name) {
  Request(b, nullptr, kStageName, 0, reinterpret_cast<intptr_t>(name));
}

// 0 when the host asks the build to stop here: only a host that set CapCancel may, since older
// hosts answer every request with whatever they like.
[[nodiscard]] int SendProgress(Build& b, int32_t position, int32_t total) {
  const int32_t answer = Request(b, nullptr, kProgress, position, total);
  if (answer != 1 || (b.host->capabilities & kCapCancel) == 0) return 1;
  b.cancelled = true;
  return 0;
}

int32_t EntryCount(const Build& b) {
  return b.entries.count(b.entries.owner);
}

int LoadEntry(const Build& b, int32_t index, ListItem* record) {
  return b.entries.load(b.entries.owner, index, record);
}

int StoreEntry(const Build& b, int32_t index, const ListItem& record) {
  return b.entries.store(b.entries.owner, index, record);
}

void Report(const Build& b, BuildFailure failure) {
  b.reporter.report(b.reporter.owner, failure);
}

uint32_t MattColour() {
  return static_cast<uint32_t>(g_settings.TransitionMattcolour) & 0xFFFFFFu;
}

// Releases everything the build made, leaving the list as the user left it. Runs once.
void EndBuild(Build& b) {
  if (b.ended) return;
  b.ended = true;
  b.reference.reset();
  const int32_t entries = EntryCount(b);
  for (int32_t i = 0; i < entries; ++i) {
    ListItem item;
    if (!LoadEntry(b, i, &item) || item.prepared_image == 0) continue;
    const ImageHandle prepared = item.prepared_image;
    item.prepared_image = 0;
    if (StoreEntry(b, i, item)) FreeBlock(prepared);
  }
  if (b.temporary_entry) {
    b.entries.remove_front(b.entries.owner);
    b.temporary_entry = false;
  }
  FreeFrameList(&b.frames);
  b.reporter.set_busy(b.reporter.owner, 0);
}

ImageHandle CreateFilledImage(int32_t width, int32_t height, uint32_t colour) {
  NewImage image(width, height, nullptr, 24);
  if (!image.ok()) return 0;
  auto* h = image.header();
  for (int y = 0; y < height; ++y) FillRowPixels(ImageRow(h, y), 0, width, 24, colour);
  return image.release();
}

// A single image loops from and to a blank canvas: a temporary entry of the matt colour goes in
// front of it, with the main dialog's default transition, pause and delay.
int InsertTemporaryEntry(Build& b) {
  ListItem user;
  int32_t width = 0, height = 0;
  if (!LoadEntry(b, 0, &user) || !ImageInfo(user.added_image, &width, &height, nullptr, nullptr)) {
    return 0;
  }
  OwnedBlock blank(CreateFilledImage(width, height, MattColour()));
  if (!blank) return 0;
  ListItem temp;
  std::memset(&temp, 0, sizeof temp);
  std::strcpy(temp.name, "TEMP");
  temp.transition = b.defaults.transition;
  temp.pause = b.defaults.pause;
  temp.delay = b.defaults.delay;
  temp.added_image = blank.get();
  OwnedBlock record(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ListItem)));
  if (!record) return 0;
  {
    BlockLock lock(record.get());
    if (!lock.ok()) return 0;
    std::memcpy(lock.get(), &temp, sizeof temp);
  }
  if (!b.entries.insert_front(b.entries.owner, record.get())) return 0;
  // The entry owns its record and the blank image from here; EndBuild releases both.
  (void)record.release();
  (void)blank.release();
  b.temporary_entry = true;
  return 1;
}

int Calculate(Build& b) {
  SendStage(b, "Calculating");
  for (int32_t i = 0; i < b.count; ++i) {
    ListItem item;
    int32_t width = 0, height = 0;
    // The host's picture is checked again wherever it is read: a host may have rewritten its
    // header since it handed the picture over, and its sizes would then lead past the block.
    if (!LoadEntry(b, i, &item) || !ValidateHostImage(item.added_image) ||
        !ImageInfo(item.added_image, &width, &height, nullptr, nullptr)) {
      return 0;
    }
    b.canvas_width = std::max(b.canvas_width, width);
    b.canvas_height = std::max(b.canvas_height, height);
  }
  return 1;
}

// Bytes of one 24-bit image of the canvas: what the stages' items hold locked is a few of them.
size_t CanvasBytes(const Build& b) {
  return ImageBlockSize(b.canvas_width, b.canvas_height, 24);
}

// An array of n records for one stage's bookkeeping; small beside the frames, so it comes from
// the heap (without throwing) rather than from a block.
template <typename T>
std::unique_ptr<T[]> NewRecords(int32_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n > 0 ? n : 1]());
}

// One entry's picture as a 24-bit image centred on the canvas, or 0.
ImageHandle PrepareImage(const Build& b, ImageHandle added) {
  if (!ValidateHostImage(added)) return 0;  // see Calculate
  OwnedBlock copy(ConvertTo24(added));
  int32_t width = 0, height = 0;
  if (!copy || !ImageInfo(copy.get(), &width, &height, nullptr, nullptr)) return 0;
  return PlaceOnCanvas(copy.get(), MattColour(), b.canvas_width, b.canvas_height,
                       (b.canvas_width - width) / 2, (b.canvas_height - height) / 2);
}

// The entries' pictures are prepared on the pool (reading only the pictures the entries were
// given) and stored back into the entries in order on the caller's thread, with the progress a
// serial loop reports before each entry.
struct EntryImages {
  Build* build;
  ListItem* items;        // read before the loop
  BlockHandle* prepared;  // made by the work, taken by the commit
};

void PrepareEntryImage(void* user, int32_t i) {
  auto* e = static_cast<EntryImages*>(user);
  e->prepared[i] = PrepareImage(*e->build, e->items[i].added_image);
}

int StorePreparedImage(void* user, int32_t i) {
  auto* e = static_cast<EntryImages*>(user);
  Build& b = *e->build;
  if (!SendProgress(b, i + 1, b.count)) return 0;
  if (e->prepared[i] == 0) return 0;
  ListItem& item = e->items[i];
  item.prepared_image = e->prepared[i];
  item.frame_list = &b.frames;
  if (!StoreEntry(b, i, item)) return 0;
  e->prepared[i] = 0;  // the entry owns it now
  return 1;
}

int AdjustSerially(Build& b) {
  for (int32_t i = 0; i < b.count; ++i) {
    if (!SendProgress(b, i + 1, b.count)) return 0;
    ListItem item;
    if (!LoadEntry(b, i, &item)) return 0;
    OwnedBlock canvas(PrepareImage(b, item.added_image));
    if (!canvas) return 0;
    item.prepared_image = canvas.get();
    item.frame_list = &b.frames;
    if (!StoreEntry(b, i, item)) return 0;
    (void)canvas.release();
  }
  return 1;
}

int AdjustInParallel(Build& b) {
  auto items = NewRecords<ListItem>(b.count);
  auto prepared = NewRecords<BlockHandle>(b.count);
  if (!items || !prepared) return AdjustSerially(b);
  // The entries are read here, on the caller's thread; nothing changes them while the pictures
  // are prepared.
  for (int32_t i = 0; i < b.count; ++i) {
    if (!LoadEntry(b, i, &items[i])) return AdjustSerially(b);
  }
  EntryImages work{&b, items.get(), prepared.get()};
  OrderedLoop loop{&work, PrepareEntryImage, StorePreparedImage};
  loop.item_bytes = 2 * CanvasBytes(b);  // the 24-bit copy and the canvas
  const int32_t stored = RunOrdered(b.count, loop);
  // Pictures prepared but never taken back are still ours.
  for (int32_t i = 0; i < b.count; ++i) FreeBlock(prepared[i]);
  return stored == b.count ? 1 : 0;
}

int Adjust(Build& b) {
  SendStage(b, "Adjusting");
  const int adjusted = WorkerThreads() > 1 && b.count > 1 ? AdjustInParallel(b) : AdjustSerially(b);
  if (!adjusted) return 0;
  if (!SendProgress(b, 0, 0)) return 0;
  return 1;
}

// Fills the context of entry i: the entry itself with its neighbours' prepared images.
void CompleteContext(const Build& b, TransitionContext* context, const ListItem& previous,
                     const ListItem& next) {
  context->next_image = next.prepared_image;
  context->previous_image = previous.prepared_image;
  context->carry = b.carry;
  context->palette_depth = b.palette_depth;
  context->window = b.dialog;
  std::memcpy(context->palette, b.palette, sizeof b.palette);
}

// The curve entry i's effect runs through: its own (by the user's list position; the temporary
// entry of a single image has none), else the build's default.
EasingCurve EasingOfEntry(const Build& b, int32_t i) {
  const int32_t position = b.temporary_entry ? i - 1 : i;
  return position < 0 ? b.extras.easing : EntryEasing(position, b.extras.easing);
}

int BuildFramesSerially(Build& b) {
  for (int32_t i = 0; i < b.count; ++i) {
    if (!SendProgress(b, i + 1, b.count)) return 0;
    ListItem previous, next;
    TransitionContext context;
    if (!LoadEntry(b, i == 0 ? b.count - 1 : i - 1, &previous) ||
        !LoadEntry(b, i == b.count - 1 ? 0 : i + 1, &next) || !LoadEntry(b, i, &context)) {
      return 0;
    }
    CompleteContext(b, &context, previous, next);
    if (!RunEasedEffect(&context, EasingOfEntry(b, i), FrameStride())) return 0;
    b.carry = context.carry;
  }
  return 1;
}

// The effects of all entries at once: each appends to a frame list of its own, and the entries'
// frames join the build's list in entry order as they are taken back. Effects keep nothing
// between calls and every random one reseeds its (per-thread) generator first, so each entry's
// frames are the ones a serial build makes.
struct EntryEffects {
  Build* build;
  TransitionContext* contexts;
  FrameList* lists;
  int* results;
};

void RunEntryEffect(void* user, int32_t i) {
  auto* e = static_cast<EntryEffects*>(user);
  TransitionContext* context = &e->contexts[i];
  context->frame_list = &e->lists[i];
  e->results[i] = RunEasedEffect(context, EasingOfEntry(*e->build, i), FrameStride());
}

// Moves every record of from to the end of to; what could not be moved stays in from.
int MoveFrames(FrameList* from, FrameList* to) {
  {
    BlockLock lock(from->records);
    if (from->count > 0 && !lock.ok()) return 0;
    FrameRecord* records = lock.as<FrameRecord>();
    for (int32_t moved = 0; moved < from->count; ++moved) {
      if (!FrameListAppend(to, records[moved])) {
        // The records before this one belong to the build's list now: forget them here.
        std::memset(records, 0, sizeof(FrameRecord) * static_cast<size_t>(moved));
        return 0;
      }
    }
  }
  FreeBlock(from->records);  // the images went with the records
  from->records = 0;
  from->count = 0;
  return 1;
}

int TakeEntryFrames(void* user, int32_t i) {
  auto* e = static_cast<EntryEffects*>(user);
  Build& b = *e->build;
  if (!SendProgress(b, i + 1, b.count)) return 0;
  if (!e->results[i]) return 0;
  if (!MoveFrames(&e->lists[i], &b.frames)) return 0;
  b.carry = e->contexts[i].carry;
  return 1;
}

int BuildFramesInParallel(Build& b) {
  auto contexts = NewRecords<TransitionContext>(b.count);
  auto lists = NewRecords<FrameList>(b.count);
  auto results = NewRecords<int>(b.count);
  if (!contexts || !lists || !results) return BuildFramesSerially(b);
  // The entries are read here, on the caller's thread; nothing changes them while effects run.
  for (int32_t i = 0; i < b.count; ++i) {
    if (!LoadEntry(b, i, &contexts[i])) return BuildFramesSerially(b);
  }
  for (int32_t i = 0; i < b.count; ++i) {
    CompleteContext(b, &contexts[i], contexts[i == 0 ? b.count - 1 : i - 1],
                    contexts[i == b.count - 1 ? 0 : i + 1]);
  }
  EntryEffects effects{&b, contexts.get(), lists.get(), results.get()};
  OrderedLoop loop{&effects, RunEntryEffect, TakeEntryFrames};
  // Its picture: the next one is the next entry's (entries in flight share them), and the
  // frames being made are counted by the effect's own loop.
  loop.item_bytes = CanvasBytes(b);
  const int32_t taken = RunOrdered(b.count, loop);
  for (int32_t i = 0; i < b.count; ++i) FreeFrameList(&lists[i]);
  return taken == b.count ? 1 : 0;
}

int BuildFrames(Build& b) {
  SendStage(b, "Building");
  const int built =
      WorkerThreads() > 1 && b.count > 1 ? BuildFramesInParallel(b) : BuildFramesSerially(b);
  if (!built) return 0;
  if (!SendProgress(b, 0, 0)) return 0;
  return b.frames.count >= 2 ? 1 : 0;
}

int Quantize(Build& b) {
  b.colours = b.supercompress ? 255 : 256;
  SendStage(b, "Quantizing");
  const int planned = b.extras.planned_palette ? PlanFramePalette(&b.colours, b.palette, &b.frames)
                                               : QuantizeFrames(&b.colours, b.palette, &b.frames);
  if (!planned) return 0;
  SortByLuminance(b.palette, b.colours, 1);
  b.palette_depth = DepthForColours(b.supercompress ? b.colours + 1 : b.colours);
  if (b.supercompress) {
    // The first entry after the used ones is kept for the pixels that do not change.
    b.transparent = b.colours;
    const uint32_t matt = MattColour();
    b.palette[3 * b.colours + 0] = static_cast<uint8_t>(matt);
    b.palette[3 * b.colours + 1] = static_cast<uint8_t>(matt >> 8);
    b.palette[3 * b.colours + 2] = static_cast<uint8_t>(matt >> 16);
  }
  return 1;
}

// Marks in mask (1 bit, reference size) the pixels of frame equal to the reference, and copies
// the others into the reference.
void MarkUnchanged(DibHeader* reference, const DibHeader* frame, DibHeader* mask) {
  const int width = reference->width, height = reference->height;
  if (frame->bits == 24 && reference->bits == 24 && frame->width == width &&
      frame->height == height) {
    for (int y = 0; y < height; ++y) {
      uint8_t* ref = ImageRow(reference, y);
      const uint8_t* pix = ImageRow(frame, y);
      uint8_t* bits = ImageRow(mask, y);
      for (int x = 0; x < width; ++x, ref += 3, pix += 3) {
        if (ref[0] == pix[0] && ref[1] == pix[1] && ref[2] == pix[2]) {
          bits[x >> 3] = static_cast<uint8_t>(bits[x >> 3] | (0x80u >> (x & 7)));
        } else {
          ref[0] = pix[0];
          ref[1] = pix[1];
          ref[2] = pix[2];
        }
      }
    }
    return;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t value = ReadPixel(frame, x, y);
      if (ReadPixel(reference, x, y) == value) {
        WritePixel(mask, x, y, 1);
      } else {
        WritePixel(reference, x, y, value);
      }
    }
  }
}

int SupercompressSerially(Build& b) {
  const int32_t f = b.frames.count;
  for (int32_t i = 0; i < f; ++i) {
    if (!SendProgress(b, i, f)) return 0;
    FrameRecord frame;
    if (!ReadFrame(&frame, &b.frames, i)) return 0;
    if (i == 0) {
      b.reference.reset(DuplicateImage(frame.image));
      if (!b.reference) return 0;
      continue;  // the first frame is shown whole
    }
    int32_t width = 0, height = 0;
    if (!ImageInfo(b.reference.get(), &width, &height, nullptr, nullptr)) return 0;
    OwnedBlock mask(CreateImage(width, height, nullptr, 1));
    if (!mask) return 0;
    {
      BlockLock reference(b.reference.get()), image(frame.image), bits(mask.get());
      if (!reference.ok() || !image.ok() || !bits.ok()) return 0;
      MarkUnchanged(reference.as<DibHeader>(), image.as<const DibHeader>(), bits.as<DibHeader>());
    }
    frame.mask = mask.get();
    if (!WriteFrame(frame, &b.frames, i)) return 0;
    (void)mask.release();
  }
  return 1;
}

// When every frame is a 24-bit picture of one size, the reference before frame i is frame i - 1
// itself (each frame's changed pixels were copied into it, the rest already agreed), so each
// mask compares two neighbouring frames and the masks can be made at once.
void MarkUnchangedSincePrevious(const DibHeader* previous, const DibHeader* frame,
                                DibHeader* mask) {
  const int width = frame->width;
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  for (int y = 0; y < frame->height; ++y) {
    const uint8_t* before = ImageRow(previous, y);
    const uint8_t* pix = ImageRow(frame, y);
    uint8_t* bits = ImageRow(mask, y);
    if (std::memcmp(before, pix, row_bytes) == 0) {
      std::memset(bits, 0xFF, static_cast<size_t>(width >> 3));
      for (int x = width & ~7; x < width; ++x)
        bits[x >> 3] = static_cast<uint8_t>(bits[x >> 3] | (0x80u >> (x & 7)));
      continue;
    }
    for (int x = 0; x < width; x += 8) {
      const int n = std::min(8, width - x);
      const uint8_t* a = before + 3 * x;
      const uint8_t* c = pix + 3 * x;
      uint32_t byte = 0;
      for (int k = 0; k < n; ++k, a += 3, c += 3) {
        if (a[0] == c[0] && a[1] == c[1] && a[2] == c[2]) byte |= 0x80u >> k;
      }
      bits[x >> 3] = static_cast<uint8_t>(byte);
    }
  }
}

struct FrameMasks {
  Build* build;
  const ImageHandle* images;  // every frame's image, read before the loop
  BlockHandle* masks;         // made by the work, taken by the commit
};

void MakeMask(void* user, int32_t i) {
  auto* m = static_cast<FrameMasks*>(user);
  if (i == 0) return;  // the first frame is shown whole
  int32_t width = 0, height = 0;
  if (!ImageInfo(m->images[i], &width, &height, nullptr, nullptr)) return;
  OwnedBlock mask(CreateImage(width, height, nullptr, 1));
  if (!mask) return;
  {
    BlockReadLock previous(m->images[i - 1]), image(m->images[i]);
    BlockLock bits(mask.get());
    if (!previous.ok() || !image.ok() || !bits.ok()) return;
    MarkUnchangedSincePrevious(previous.as<const DibHeader>(), image.as<const DibHeader>(),
                               bits.as<DibHeader>());
  }
  m->masks[i] = mask.release();
}

// Brings a block's bytes back from the store, if the resident limit sent them there, without
// changing them, so that the item that reads them next does not wait for the store.
void PrefetchBlock(BlockHandle block) {
  BlockReadLock lock(block);
  static_cast<void>(lock.ok());
}

void PrefetchMaskFrame(void* user, int32_t i) {
  PrefetchBlock(static_cast<FrameMasks*>(user)->images[i]);
}

int TakeMask(void* user, int32_t i) {
  auto* m = static_cast<FrameMasks*>(user);
  Build& b = *m->build;
  if (!SendProgress(b, i, b.frames.count)) return 0;
  if (i == 0) return 1;
  FrameRecord frame;
  if (m->masks[i] == 0 || !ReadFrame(&frame, &b.frames, i)) return 0;
  frame.mask = m->masks[i];
  if (!WriteFrame(frame, &b.frames, i)) return 0;
  m->masks[i] = 0;
  return 1;
}

// One frame's size and depth, read on the pool: under a resident limit each frame's header is
// behind a trip to the store.
struct FrameShape {
  int32_t width, height;
  int bits;
  int ok;
};

struct FrameShapes {
  const ImageHandle* images;
  FrameShape* shapes;
};

void ReadFrameShape(void* user, int32_t i) {
  auto* s = static_cast<FrameShapes*>(user);
  FrameShape& shape = s->shapes[i];
  shape.ok = ImageInfo(s->images[i], &shape.width, &shape.height, &shape.bits, nullptr);
}

// Frame i agrees with frame 0: a 24-bit picture of its size.
int CheckFrameShape(void* user, int32_t i) {
  const auto* s = static_cast<const FrameShapes*>(user);
  const FrameShape& shape = s->shapes[i];
  const FrameShape& first = s->shapes[0];
  return shape.ok && shape.bits == 24 && shape.width == first.width && shape.height == first.height;
}

// Reads every frame's image handle; 0 unless all are 24-bit pictures of frame 0's size.
int ReadUniformFrames(const Build& b, ImageHandle* images) {
  const int32_t f = b.frames.count;
  for (int32_t i = 0; i < f; ++i) {
    FrameRecord frame;
    if (!ReadFrame(&frame, &b.frames, i)) return 0;
    images[i] = frame.image;
  }
  auto shapes = NewRecords<FrameShape>(f);
  if (!shapes) return 0;
  FrameShapes work{images, shapes.get()};
  OrderedLoop loop{&work, ReadFrameShape, CheckFrameShape};
  loop.item_bytes = CanvasBytes(b);  // the frame, brought back to read its header
  return RunOrdered(f, loop) == f ? 1 : 0;
}

int SupercompressInParallel(Build& b) {
  const int32_t f = b.frames.count;
  auto images = NewRecords<ImageHandle>(f);
  auto masks = NewRecords<BlockHandle>(f);
  if (!images || !masks || !ReadUniformFrames(b, images.get())) return SupercompressSerially(b);
  FrameMasks work{&b, images.get(), masks.get()};
  OrderedLoop loop{&work, MakeMask, TakeMask};
  // A frame, the one before it (the item before's frame: items in flight share them) and the
  // new mask.
  loop.item_bytes = CanvasBytes(b) + ImageBlockSize(b.canvas_width, b.canvas_height, 1);
  loop.prefetch = PrefetchMaskFrame;
  const int32_t taken = RunOrdered(f, loop);
  for (int32_t i = 0; i < f; ++i) FreeBlock(masks[i]);
  return taken == f ? 1 : 0;
}

int Supercompress(Build& b) {
  SendStage(b, "Supercompressing");
  const int done = WorkerThreads() > 1 && b.frames.count > 1 ? SupercompressInParallel(b)
                                                             : SupercompressSerially(b);
  if (!done) return 0;
  if (!SendProgress(b, 0, 0)) return 0;
  return 1;
}

inline bool MaskBitSet(const uint8_t* bits, int x) {
  return (bits[x >> 3] & (0x80u >> (x & 7))) != 0;
}

// Gives every pixel whose mask bit is set the value (a palette index or a 24-bit colour). Each
// run of set bits is filled at once; mask bytes with no bit set are passed over whole.
void ApplyMask(DibHeader* image, const DibHeader* mask, uint32_t value) {
  const int width = std::min(image->width, mask->width);
  const int height = std::min(image->height, mask->height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* bits = ImageRow(mask, y);
    uint8_t* row = ImageRow(image, y);
    int x = 0;
    while (x < width) {
      if ((x & 7) == 0 && bits[x >> 3] == 0) {
        x += 8;
        continue;
      }
      if (!MaskBitSet(bits, x)) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < width && MaskBitSet(bits, end)) ++end;
      FillRowPixels(row, x, end - x, image->bits, value);
      x = end;
    }
  }
}

int MaskFrame(const Build& b, FrameRecord* frame) {
  BlockLock image(frame->image), mask(frame->mask);
  if (!image.ok() || !mask.ok()) return 0;
  auto* h = image.as<DibHeader>();
  if (g_settings.TransitionTruecolour) {
    const int32_t colour = FindUnusedColour(h, 0);
    if (colour < 0) return 1;  // every colour is taken: the frame goes whole
    ApplyMask(h, mask.as<const DibHeader>(), static_cast<uint32_t>(colour));
    frame->transparent = colour;
    return 1;
  }
  // A standard palette has no free entry to mark unchanged pixels with, so such frames go
  // whole; only a computed palette reserves a transparent index.
  if (b.transparent < 0) return 1;
  ApplyMask(h, mask.as<const DibHeader>(), static_cast<uint32_t>(b.transparent));
  frame->transparent = b.transparent;
  if (static_cast<uint32_t>(b.transparent) < ColourTableEntries(h->bits)) {
    const uint32_t matt = MattColour();
    uint8_t* entry = ImageColourTable(h) + 4 * b.transparent;
    entry[0] = static_cast<uint8_t>(matt >> 16);
    entry[1] = static_cast<uint8_t>(matt >> 8);
    entry[2] = static_cast<uint8_t>(matt);
  }
  return 1;
}

// Dithering only what changes (BuildExtras::dither_changes_only) needs what the viewer shows
// before each frame, so its frames are remapped one after another. It takes the place of the
// 24-bit masks: a pixel whose index is the one shown goes transparent, which covers every
// pixel the masks would have marked.
bool KeepsShownIndices(const Build& b) {
  return b.extras.dither_changes_only && g_settings.TransitionDither &&
         !g_settings.TransitionTruecolour && SupportedDepth(b.palette_depth) == 8;
}

// How far (3 dr^2 + 4 dg^2 + 2 db^2, about 5 levels a channel) a pixel may move since its
// shown index was chosen and keep it: the in-betweens of a soft edge move a few levels a
// frame, and redrawing them each time costs a fifth of the file for no visible gain.
constexpr int kKeepTolerance = 225;

// The opt-in remaps pass on three quarters of each pixel's error. With the whole error, a fresh
// dither of every changed pixel is mostly noise the palette does not need (measured on the
// photo slideshow: 1.4 dB more and 13 % fewer bytes with three quarters), and gradients still
// break up rather than band.
constexpr int kOptInDiffusion = 12;

// The opt-in dither stands in for the usual one on 8-bit output.
bool DampsDiffusion(const Build& b) {
  return (b.extras.dither_changes_only ||
          (b.extras.planned_palette && g_settings.TransitionCustompalette)) &&
         g_settings.TransitionDither && !g_settings.TransitionTruecolour &&
         SupportedDepth(b.palette_depth) == 8;
}

// One frame's remapping: the work makes the new image (and applies the mask), the commit puts
// the new record in place and releases the frame's 24-bit image, in frame order.
struct RemappedFrame {
  FrameRecord record;    // the frame as it will be stored
  ImageHandle original;  // the image the list names until then
  BlockHandle remapped;  // the new image while the list does not own it yet
  int32_t width, height;
  int ok;
};

struct FrameRemaps {
  Build* build;
  const RemapTables* tables;
  RemapOptions options;
  RemappedFrame* frames;
};

void RemapOneFrame(void* user, int32_t i) {
  auto* r = static_cast<FrameRemaps*>(user);
  const Build& b = *r->build;
  RemappedFrame& out = r->frames[i];
  FrameRecord& frame = out.record;
  if (!ReadFrame(&frame, &b.frames, i)) return;
  out.original = frame.image;
  if (DampsDiffusion(b)) {
    out.remapped = RemapDitherKeepingShown(frame.image, b.palette_depth, r->tables, r->options,
                                           {nullptr, 0, -1, kOptInDiffusion});
    if (out.remapped == 0) return;
    frame.image = out.remapped;
  } else if (!g_settings.TransitionTruecolour) {
    out.remapped = g_settings.TransitionDither
                       ? RemapDitherWithTables(frame.image, b.palette_depth, r->tables, r->options)
                       : RemapPlainWithTables(frame.image, b.palette_depth, r->tables, r->options);
    if (out.remapped == 0) return;
    frame.image = out.remapped;
  }
  if (b.supercompress && frame.mask != 0 && !MaskFrame(b, &frame)) return;
  if (!ImageInfo(frame.image, &out.width, &out.height, nullptr, nullptr)) return;
  out.ok = 1;
}

void PrefetchRemapFrame(void* user, int32_t i) {
  const auto* r = static_cast<const FrameRemaps*>(user);
  FrameRecord frame;
  if (ReadFrame(&frame, &r->build->frames, i)) PrefetchBlock(frame.image);
}

int TakeRemappedFrame(void* user, int32_t i) {
  auto* r = static_cast<FrameRemaps*>(user);
  Build& b = *r->build;
  RemappedFrame& out = r->frames[i];
  if (!SendProgress(b, i, b.frames.count)) return 0;
  if (!out.ok) return 0;
  b.frame_width = std::max(b.frame_width, out.width);
  b.frame_height = std::max(b.frame_height, out.height);
  // The list names the original image until the new record is in place, so a failure here
  // never leaves a record pointing at a released block.
  if (!WriteFrame(out.record, &b.frames, i)) return 0;
  if (out.remapped != 0) {
    out.remapped = 0;
    FreeBlock(out.original);
  }
  return 1;
}

// -1 when the frames are not all 24-bit pictures of one size (the caller remaps them as usual),
// else 1 on success and 0 on failure.
int RemapKeepingShown(Build& b, const RemapTables* tables, const RemapOptions& options) {
  const int32_t f = b.frames.count;
  auto images = NewRecords<ImageHandle>(f);
  if (!images || !ReadUniformFrames(b, images.get())) return -1;
  int32_t width = 0, height = 0;
  if (!ImageInfo(images[0], &width, &height, nullptr, nullptr)) return 0;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  OwnedBlock shown_block(AllocBlock(kBlockMovable | kBlockZeroInit, 4 * pixels));
  if (!shown_block) return 0;
  BlockLock shown_lock(shown_block.get());
  if (!shown_lock.ok()) return 0;
  ShownPixels shown{shown_lock.as<uint8_t>(), shown_lock.as<uint8_t>() + pixels, width, height, 0};
  const KeptDither how{&shown, kKeepTolerance, b.supercompress ? b.transparent : -1,
                       kOptInDiffusion};
  for (int32_t i = 0; i < f; ++i) {
    if (!SendProgress(b, i, f)) return 0;
    FrameRecord frame;
    if (!ReadFrame(&frame, &b.frames, i)) return 0;
    OwnedBlock remapped(
        RemapDitherKeepingShown(frame.image, b.palette_depth, tables, options, how));
    if (!remapped) return 0;
    const ImageHandle original = frame.image;
    frame.image = remapped.get();
    if (i > 0 && how.transparent >= 0) frame.transparent = how.transparent;
    if (!WriteFrame(frame, &b.frames, i)) return 0;
    (void)remapped.release();
    FreeBlock(original);
  }
  b.frame_width = width;
  b.frame_height = height;
  return 1;
}

int Remap(Build& b) {
  SendStage(b, "Remapping");
  // The palette is final now, so its lookup tables are made once for all frames rather than by
  // the remapper for each frame again.
  // The dither's tone table is worked out from these two; held to the advanced dialog's range
  // (1..50) they cannot overflow it.
  const RemapOptions options{g_settings.FastRemap != 0,
                             ReadRangedSetting(g_settings.DitherBrightness),
                             ReadRangedSetting(g_settings.DitherContrast)};
  OwnedRemapTables tables;
  if (!g_settings.TransitionTruecolour && !PrepareRemapTables(tables.get(), b.palette, b.colours)) {
    return 0;
  }
  if (KeepsShownIndices(b)) {
    const int kept = RemapKeepingShown(b, tables.get(), options);
    if (kept >= 0) return kept && SendProgress(b, 0, 0);
    // Frames of several sizes: the masks it went without are made now.
    if (b.supercompress && !Supercompress(b)) return 0;
    SendStage(b, "Remapping");
  }
  const int32_t f = b.frames.count;
  auto frames = NewRecords<RemappedFrame>(f);
  if (!frames) return 0;
  FrameRemaps work{&b, tables.get(), options, frames.get()};
  OrderedLoop loop{&work, RemapOneFrame, TakeRemappedFrame};
  // A frame and its remapped image (of at most 8 bits) with its mask.
  loop.item_bytes =
      CanvasBytes(b) +
      (g_settings.TransitionTruecolour ? 0 : ImageBlockSize(b.canvas_width, b.canvas_height, 8)) +
      ImageBlockSize(b.canvas_width, b.canvas_height, 1);
  loop.prefetch = PrefetchRemapFrame;
  const int32_t taken = RunOrdered(f, loop);
  // Frames remapped but never taken back: their new images are still ours.
  for (int32_t i = 0; i < f; ++i) FreeBlock(frames[i].remapped);
  if (taken != f) return 0;
  if (!SendProgress(b, 0, 0)) return 0;
  return 1;
}

int HandOver(Build& b) {
  TaskRecord task;
  std::memset(&task, 0, sizeof task);
  task.size = sizeof(TaskRecord);
  task.version = kPluginInterfaceVersion;
  task.window = b.dialog;
  task.bits = b.palette_depth;
  task.width = b.frame_width;
  task.height = b.frame_height;
  std::memcpy(task.palette, b.palette, sizeof task.palette);
  task.frame_count = b.frames.count;
  if (!Request(b, nullptr, b.test ? kCreateTestTask : kCreateTask, 0,
               reinterpret_cast<intptr_t>(&task))) {
    Report(b, BuildFailure::kCreatingTask);
    return 0;
  }
  for (int32_t i = 0; i < b.frames.count; ++i) {
    FrameRecord frame;
    if (!ReadFrame(&frame, &b.frames, i)) continue;
    ImageRecord record;
    std::memset(&record, 0, sizeof record);
    record.size = sizeof(ImageRecord);
    record.version = kPluginInterfaceVersion;
    record.image = frame.image;
    record.delay = frame.delay;
    record.index = i;
    record.transparent = frame.transparent;
    if (!Request(b, &task, kAddImage, 0, reinterpret_cast<intptr_t>(&record))) {
      Report(b, BuildFailure::kAddingImage);
      EndBuild(b);
      Request(b, &task, kFinishTask, 0, 0);
      return 0;
    }
  }
  if (g_settings.AddDescriptiveCommentBlock) {
    Request(b, &task, kAddComment, 0, reinterpret_cast<intptr_t>(DescriptiveComment()));
  }
  Request(b, &task, kFinishTask, 1, 0);
  return 1;
}

// The stages in their order; the optional ones say when they run. Every stage that fails ends
// the build with "Memory error".
struct Stage {
  bool (*wanted)(const Build& b);
  int (*run)(Build& b);
};

bool Always(const Build&) {
  return true;
}

bool WantsQuantizing(const Build&) {
  return !g_settings.TransitionTruecolour && g_settings.TransitionCustompalette;
}

bool WantsSupercompressing(const Build& b) {
  return b.supercompress && !KeepsShownIndices(b);
}

constexpr Stage kStages[] = {
    {Always, Calculate},
    {Always, Adjust},
    {Always, BuildFrames},
    {WantsQuantizing, Quantize},
    {WantsSupercompressing, Supercompress},
    {Always, Remap},
};

}  // namespace

int BuildPipeline(const BuildRequest& request) {
  if (request.host == nullptr || request.host->callback == nullptr) {
    request.reporter.report(request.reporter.owner, BuildFailure::kInternal);
    return 0;
  }
  Build b(request);
  b.reporter.set_busy(b.reporter.owner, 1);
  b.palette_depth = 0;
  StandardPalette(b.palette, &b.palette_depth, g_settings.TransitionPalette);
  b.supercompress = g_settings.Supercompress != 0 && b.test == 0;

  b.count = EntryCount(b);
  if (b.count <= 0) {
    Report(b, BuildFailure::kMemory);
    return 0;
  }
  if (b.count == 1) {
    if (!InsertTemporaryEntry(b)) {
      Report(b, BuildFailure::kMemory);
      return 0;
    }
    b.count = 2;
  }
  for (const Stage& stage : kStages) {
    if (stage.wanted(b) && !stage.run(b)) {
      // A stop the host asked for is no failure: the user hears nothing of it.
      Report(b, b.cancelled ? BuildFailure::kCancelled : BuildFailure::kMemory);
      return 0;
    }
  }
  return HandOver(b);
}

}  // namespace segora
