// SPDX-License-Identifier: MIT
// The GIF written without giflib (host/gif_bytes, the browser build's writer) against the native
// writer over giflib: the frames of real builds (photographs and patterns, custom and standard
// palettes of 1 to 8 bits, supercompressed frames with their transparent index, a single
// image, every looping choice) must come out byte for byte the same file.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "host/host_test_support.h"
#include "image_decode.h"
#include "image_fit.h"
#include "pipeline/pipeline.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "support/record_blocks.h"
#include "support/recording_host.h"
#include "task_writer.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// The transition of each entry and of the request's defaults, so the cases in kCases differ only
// in palette, dither, supercompression, pictures and looping.
constexpr int32_t kSoftIrisEllipse = 23;

// The list a build works on, reached through the void pointer given to the functions below. It
// owns its records: whatever is still in it after a build has to go through ReleaseRecord.
struct Entries {
  std::vector<BlockHandle> records;
};

// The cast holds only because BuildFrames passes the address of an Entries as the owner.
Entries& Of(void* owner) {
  return *static_cast<Entries*>(owner);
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
// The image handles are read out of the record, so they are freed while it is locked; the inner
// scope then ends the lock before the record's own block goes.
void ReleaseRecord(BlockHandle record) {
  {
    BlockLock lock(record);
    FreeBlock(lock.as<ListItem>()->added_image);
    FreeBlock(lock.as<ListItem>()->prepared_image);
  }
  FreeBlock(record);
}
// The list takes the record over, and every later index moves up by one.
int InsertFront(void* owner, BlockHandle record) {
  Of(owner).records.insert(Of(owner).records.begin(), record);
  return 1;
}
// Needs a list that is not empty. The record is released before the erase, which drops the list's
// handle to it.
void RemoveFront(void* owner) {
  ReleaseRecord(Of(owner).records.front());
  Of(owner).records.erase(Of(owner).records.begin());
}
void Report(void*, BuildFailure) {}
void SetBusy(void*, int) {}

// Takes over the image: the record holds it and ReleaseRecord frees it. ASSERT_TRUE returns from
// the function it stands in, so this one must return void.
void AddEntry(Entries* entries, ImageHandle image, int32_t transition) {
  // Zero-filled, so fields not set below, such as prepared_image, start at zero.
  OwnedBlock record(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ListItem)));
  ASSERT_TRUE(record);
  BlockLock lock(record.get());
  ListItem* item = lock.as<ListItem>();
  item->added_image = image;
  item->transition = transition;
  item->pause = 100;
  item->delay = 5;
  // Up to here a failed check frees the record through OwnedBlock; release() passes that duty to
  // the list.
  entries->records.push_back(record.release());
}

// Gives a new image that the caller owns, or 0 when the file can't be read, which BuildFrames
// reports.
ImageHandle SmallPhoto(const char* name) {
  OwnedBlock photo(host::ReadImageFile((std::string(SEGORA_PHOTOS_DIR) + "/" + name).c_str()));
  if (!photo) return 0;
  host::FitOptions fit;
  fit.max_side = 96;
  return host::FitImage(photo.get(), fit);
}

struct Case {
  const char* name;
  int32_t custom_palette;  // TransitionCustompalette
  int32_t palette;         // TransitionPalette, when not custom
  int32_t dither;
  int supercompressed;  // a Build with supercompression, else a Test
  bool photos;          // the photographs, else flat colour patterns
  int entries;
  int loop;
};

// Rows with a custom palette carry a palette number that plays no part. A photograph row can have
// at most three entries, since BuildFrames names three files. The depths these rows lead to are
// listed at the end of the first test, so a changed row may change that set.
const Case kCases[] = {
    {"photographs, custom palette, supercompressed", 1, 6, 1, 1, true, 3, 0},
    {"photographs, custom palette, test build, played three times", 1, 6, 0, 0, true, 2, 3},
    {"one photograph, played once", 1, 6, 1, 1, true, 1, 1},
    {"patterns, standard palette 0", 0, 0, 1, 1, false, 2, 0},
    {"patterns, standard palette 1", 0, 1, 0, 1, false, 2, 0},
    {"patterns, standard palette 2", 0, 2, 1, 0, false, 3, 0},
    {"patterns, standard palette 3", 0, 3, 1, 1, false, 2, 2},
    {"patterns, standard palette 8", 0, 8, 0, 1, false, 2, 0},
    {"patterns, standard palette 9", 0, 9, 1, 1, false, 2, 0},
};

// The frames of the case's build, as the host received them.
std::vector<testing::HandedFrame> BuildFrames(const Case& c, TaskRecord* task) {
  // The settings are global: each case starts from the defaults, and they are put back after the
  // build so that no later test sees this case's values.
  g_settings = Settings{};
  g_settings.TransitionCustompalette = c.custom_palette;
  g_settings.TransitionPalette = c.palette;
  g_settings.TransitionDither = c.dither;
  g_settings.Supercompress = c.supercompressed;
  g_settings.TransitionIrisStep = 20;
  testing::RecordingHost host;
  const HostContext context = testing::MakeContext(&host, kCapSupercompress);
  Entries entries;
  const char* photos[] = {"01-dune.png", "04-ladybird.png", "06-yellowflower.png"};
  for (int i = 0; i < c.entries; ++i) {
    // The colours move with the entry: a is 0x2040F0, 0x505100, 0x806110 for entries 0, 1, 2, and
    // b changes in its lowest bits only. Adding x to b makes a ramp of many close colours.
    const uint32_t a = 0x2040F0u + 0x301010u * static_cast<uint32_t>(i);
    const uint32_t b = 0xF0E020u ^ static_cast<uint32_t>(i);
    // The patterns are 40, 48 and 56 pixels wide, so a build also meets entries of unequal size.
    ImageHandle image =
        c.photos ? SmallPhoto(photos[i])
                 : testing::MakeImage24(40 + 8 * i, 30, [a, b](int x, int y) {
                     return ((x / 5 + y / 3) % 3 == 0) ? a : b + static_cast<uint32_t>(x);
                   });
    EXPECT_NE(image, 0u);
    AddEntry(&entries, image, kSoftIrisEllipse);
  }
  BuildRequest request;
  request.host = &context;
  request.test = c.supercompressed ? 0 : 1;
  request.defaults = {kSoftIrisEllipse, 100, 5};
  request.entries = {&entries, Count, Load, Store, InsertFront, RemoveFront};
  request.reporter = {&entries, Report, SetBusy};
  EXPECT_EQ(BuildPipeline(request), 1);
  // The build leaves the records to their owner, and the frames returned below are the recording
  // host's, not the entries' images.
  for (BlockHandle record : entries.records) ReleaseRecord(record);
  *task = host.task;
  g_settings = Settings{};
  return host.frames;
}

TEST(GifBytes, RealBuildsGiveTheNativeWritersBytes) {
  const std::string folder = testing::ScratchFolder("gif_bytes");
  // Both collect over the whole table and are checked after the loop, as no single case reaches
  // everything.
  int supercompressed_frames = 0;
  std::set<int> depths;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared first in the pass, so it is destroyed last, after the blocks made below are freed.
    testing::BlockLeakCheck leaks;
    TaskRecord task{};
    const std::vector<testing::HandedFrame> frames = BuildFrames(c, &task);
    ASSERT_GT(frames.size(), 1u);
    depths.insert(task.bits);

    // The same frames in blocks again, for the native writer.
    std::vector<OwnedBlock> blocks;
    for (const testing::HandedFrame& f : frames) {
      blocks.emplace_back(AllocBlock(kBlockMovable, f.dib.size()));
      BlockLock lock(blocks.back().get());
      ASSERT_TRUE(lock.ok());
      std::memcpy(lock.get(), f.dib.data(), f.dib.size());
      if (f.transparent >= 0) ++supercompressed_frames;
    }
    const std::string path = folder + "/native.gif";
    host::TaskOptions options;
    options.loop = c.loop;
    {
      // The scope ends the native output before its file is read back.
      host::TaskOutput out;
      ASSERT_TRUE(host::BeginTaskOutput(&out, host::OutputKind::kGif, path, task, options));
      for (size_t i = 0; i < frames.size(); ++i) {
        const ImageRecord record = testing::MakeImageRecord(
            blocks[i].get(), frames[i].delay, static_cast<int>(i), frames[i].transparent);
        ASSERT_TRUE(host::AddTaskFrame(&out, record)) << out.error;
      }
      ASSERT_TRUE(host::AddTaskComment(&out, DescriptiveComment()));
      ASSERT_TRUE(host::FinishTaskOutput(&out)) << out.error;
    }

    // The calls run in the same order as for the native writer: begin, frames, comment, finish.
    // The order decides where each part lands in the file.
    host::GifBytes gif;
    ASSERT_TRUE(host::BeginGifBytes(&gif, task, c.loop));
    for (const testing::HandedFrame& f : frames) {
      const auto* frame = reinterpret_cast<const DibHeader*>(f.dib.data());
      ASSERT_TRUE(host::AddGifBytesFrame(&gif, frame, f.transparent, f.delay));
    }
    ASSERT_TRUE(host::AddGifBytesComment(&gif, DescriptiveComment()));
    ASSERT_TRUE(host::FinishGifBytes(&gif));

    const testing::Bytes native = testing::ReadBytes(path);
    // Must stop the test on a mismatch: the loop below reads native up to gif.size.
    ASSERT_EQ(gif.size, native.size());
    size_t first_difference = 0;
    // Looks for the first unequal byte so that a failure names one offset; equal files let it run
    // to gif.size.
    while (first_difference < gif.size &&
           gif.bytes.get()[first_difference] == native[first_difference]) {
      ++first_difference;
    }
    EXPECT_EQ(first_difference, gif.size) << "the files differ from byte " << first_difference;
  }
  // The cases reach frames with a transparent index, and tasks of small and large depths.
  EXPECT_GT(supercompressed_frames, 0);
  EXPECT_EQ(depths, (std::set<int>{1, 3, 4, 5, 6, 8}));
}

TEST(GifBytes, FramesItCannotTakeAreRefused) {
  TaskRecord task{};
  task.bits = 8;
  task.width = 4;
  task.height = 4;
  host::GifBytes gif;
  ASSERT_TRUE(host::BeginGifBytes(&gif, task, 0));
  EXPECT_FALSE(host::FinishGifBytes(&gif));  // no frame yet
  // Each image is wrong in one way for a 4 x 4 task of 8 bits: this one has the right size but 24
  // bits, the next has 8 bits but is 5 wide.
  OwnedBlock colour(testing::MakeImage24(4, 4, [](int, int) { return 0x123456u; }));
  OwnedBlock wide(CreateImage(5, 4, nullptr, 8));
  ASSERT_TRUE(colour && wide);
  BlockLock colour_bytes(colour.get()), wide_bytes(wide.get());
  EXPECT_FALSE(host::AddGifBytesFrame(&gif, colour_bytes.as<DibHeader>(), -1, 5));
  EXPECT_FALSE(host::AddGifBytesFrame(&gif, wide_bytes.as<DibHeader>(), -1, 5));
}

}  // namespace
}  // namespace segora
