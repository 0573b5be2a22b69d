// SPDX-License-Identifier: MIT
// Task writers: GIF and WebP files written from handed-over frames and read back with giflib
// and libwebp's animation decoder; every frame as a viewer composites it equals the frame
// handed over, with delays, looping and the comment; failures leave no file behind. GIF files
// written with frames encoded side by side hold the bytes of the one-thread file.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_test_support.h"
#include "support/fixtures.h"
#include "support/scoped_threads.h"
#include "task_writer.h"

namespace segora {
namespace {

using host::TaskOutput;
using testing::Canvas;
using testing::MakeImageRecord;

// A palette whose entries all differ: red, green, blue triples.
std::vector<uint8_t> TaskPalette() {
  // The narrowing cast wraps each value modulo 256: entry 7 has red 7 * 37 + 3 = 262, stored as 6,
  // and entry 24 has green 255 - 264 = -9, stored as 247. Since 37 is odd, the red bytes alone run
  // through 256 different values, so a wrong index always shows up as a wrong colour.
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i + 0] = static_cast<uint8_t>(i * 37 + 3);
    p[3 * i + 1] = static_cast<uint8_t>(255 - i * 11);
    p[3 * i + 2] = static_cast<uint8_t>(i * 5 + 100);
  }
  return p;
}

// Fills the record without checking anything, so that the refusal tests can pass a depth of 0 or a
// negative frame count straight to the writer. The palette must hold at least 768 bytes, because
// that many are copied whatever the depth.
TaskRecord MakeTask(int bits, int width, int height, int frames,
                    const std::vector<uint8_t>& palette) {
  TaskRecord task{};
  task.size = sizeof(TaskRecord);
  task.version = kPluginInterfaceVersion;
  task.bits = bits;
  task.width = width;
  task.height = height;
  std::memcpy(task.palette, palette.data(), 768);
  task.frame_count = frames;
  return task;
}

// Builds an image by asking value_at for the index of each pixel. The caller owns the returned
// handle and has to free it, through WriteSequence or an OwnedBlock. The lock ends with the
// function, so the image is handed back unlocked.
template <typename F>
ImageHandle MakeFrame(int width, int height, int bits, const std::vector<uint8_t>& palette,
                      F value_at) {
  ImageHandle image = CreateImage(width, height, palette.data(), bits);
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) WritePixel(h, x, y, value_at(x, y));
  return image;
}

// The plug-in's comment, made longer than one 255-byte sub-block.
std::string LongComment() {
  // Growing the text to at least 600 bytes takes it past two full sub-blocks (2 * 255 = 510), so a
  // reader has to join three or more pieces to get it back.
  std::string text = "CREATED BY...\r\n\r\nThis animation was made from a list of pictures.\r\n";
  while (text.size() < 600) text += "Another line of the comment, so that it spans sub-blocks.\r\n";
  return text + "for more information.";
}

// Frames to hand over, with their settings in parallel vectors: entry i of frames, transparent and
// delays belongs to the same frame, so all three must have equal length. The handles are owned but
// not freed by a destructor; WriteSequence frees them. Delays are in hundredths of a second, and a
// transparent value of -1 means the frame has none.
struct Sequence {
  int width = 0, height = 0;
  std::vector<ImageHandle> frames;
  std::vector<int32_t> transparent;
  std::vector<int> delays;
};

// Hands the sequence to a writer of kind, freeing each frame right after it was taken (the
// writer must have copied what it needs). Returns the viewer's canvases computed beforehand.
std::vector<Canvas> WriteSequence(host::OutputKind kind, const std::string& path,
                                  const TaskRecord& task, Sequence* seq,
                                  const std::string& comment) {
  // This has to come before the loop below, which frees the very images the canvases are
  // composited from.
  const std::vector<Canvas> expected =
      testing::ViewerCanvases(seq->width, seq->height, seq->frames, seq->transparent);
  TaskOutput out;
  EXPECT_TRUE(host::BeginTaskOutput(&out, kind, path, task, host::TaskOptions{})) << out.error;
  for (size_t i = 0; i < seq->frames.size(); ++i) {
    // EXPECT is used here because gtest's ASSERT macros cannot be used in a function that returns
    // a value. It also means that a refused frame is still freed below and does not upset the
    // caller's leak count.
    EXPECT_TRUE(host::AddTaskFrame(&out, MakeImageRecord(seq->frames[i], seq->delays[i],
                                                         static_cast<int>(i), seq->transparent[i])))
        << out.error;
    FreeBlock(seq->frames[i]);
  }
  // The handles are dangling after the loop, so they are dropped; transparent and delays stay
  // usable for the caller's checks.
  seq->frames.clear();
  // An empty string stands for no comment call at all, which lets a test check that the file then
  // carries no comment.
  if (!comment.empty()) {
    EXPECT_TRUE(host::AddTaskComment(&out, comment.c_str()));
  }
  EXPECT_TRUE(host::FinishTaskOutput(&out)) << out.error;
  return expected;
}

// ---- GIF ------------------------------------------------------------------------------------

// Three frames of a task of the given depth: a full first frame, then two frames whose
// transparent index marks unchanged pixels; the second frame's own table differs at entry 0.
Sequence PaletteSequence(int bits, const std::vector<uint8_t>& palette) {
  Sequence seq;
  seq.width = 7;
  seq.height = 5;
  const int depth = SupportedDepth(bits);
  const uint32_t colours = 1u << bits;
  // The pixel formulas below take their values modulo colours - 1, so they can never produce t by
  // accident. With 3 bits, t is 7 and drawn indices run from 0 to 6; with 1 bit, t is 1 and every
  // drawn pixel is 0.
  const uint32_t t = colours - 1;  // the transparent index, as the pipeline reserves it
  seq.frames.push_back(
      MakeFrame(7, 5, depth, palette, [&](int x, int y) { return (x + 2 * y) % (colours - 1); }));
  // One changed entry is enough to make this table differ from the task's, so the GIF writer has
  // to give the second frame a local table while the other two use the global one.
  std::vector<uint8_t> changed = palette;
  changed[0] = 1;
  changed[1] = 2;
  changed[2] = 3;
  // Columns 0 to 2 are transparent and keep showing the first frame; the rest is drawn, for
  // example index 3 * 1 % 7 = 3 at (3, 1) with 3 bits.
  seq.frames.push_back(MakeFrame(
      7, 5, depth, changed, [&](int x, int y) { return x < 3 ? t : (x * y) % (colours - 1); }));
  // Only row 2 is transparent here. It must show what the first two frames left there, so a
  // mistake in compositing the second frame would also be seen in the third.
  seq.frames.push_back(MakeFrame(7, 5, depth, palette, [&](int x, int y) {
    return y == 2 ? t : (x + y + 1) % (colours - 1);
  }));
  seq.transparent = {-1, static_cast<int32_t>(t), static_cast<int32_t>(t)};
  seq.delays = {100, 5, 7};
  return seq;
}

TEST(GifWriter, RoundTripThroughGiflibShowsEveryFrameAsHandedOver) {
  const std::vector<uint8_t> palette = TaskPalette();
  for (int bits : {1, 3, 8}) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    // A new check for each depth ties a leak to the depth named in the trace. WriteSequence has
    // freed the frames by the time the count is read.
    testing::BlockLeakCheck leaks;
    const std::string path =
        testing::ScratchFolder("GifWriter.RoundTrip" + std::to_string(bits)) + "/out.gif";
    Sequence seq = PaletteSequence(bits, palette);
    const std::vector<Canvas> expected = WriteSequence(
        host::OutputKind::kGif, path, MakeTask(bits, 7, 5, 3, palette), &seq, LongComment());
    EXPECT_TRUE(testing::PartFilesBeside(path).empty());
    const testing::DecodedAnimation gif = testing::ReadGifBack(path);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 7);
    EXPECT_EQ(gif.height, 5);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(gif.frames[i], expected[i]) << "frame " << i;
    EXPECT_EQ(gif.delays, (std::vector<int>{100, 5, 7}));
    // Each frame must be left in place after display, otherwise the transparent pixels of the next
    // one would have nothing of the earlier picture to show.
    EXPECT_EQ(gif.disposals, (std::vector<int>{DISPOSE_DO_NOT, DISPOSE_DO_NOT, DISPOSE_DO_NOT}));
    // The transparent index is the last one of the depth: 1, 7 and 255 for 1, 3 and 8 bits.
    EXPECT_EQ(gif.transparent, (std::vector<int>{-1, (1 << bits) - 1, (1 << bits) - 1}));
    EXPECT_EQ(gif.local_table, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(gif.global_entries, 1 << bits);
    // The global table is cut to the task's depth, three bytes an entry: 6, 24 or 768 bytes of the
    // palette.
    EXPECT_EQ(gif.global_palette,
              std::vector<uint8_t>(palette.begin(), palette.begin() + 3 * (1 << bits)));
    EXPECT_TRUE(gif.loops_forever);
    EXPECT_EQ(gif.comments, std::vector<std::string>{LongComment()});
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST(GifWriter, IndicesBeyondTheTaskDepthGetATableThatReachesThem) {
  // A 3-bit task has an 8-entry global table; a 4-bit frame using index 12 needs 16 entries.
  const std::vector<uint8_t> palette = TaskPalette();
  const std::string path = testing::ScratchFolder("GifWriter.Beyond") + "/out.gif";
  Sequence seq;
  seq.width = 4;
  seq.height = 2;
  // The indices run from 5 at (0, 0) to 3 + 4 + 5 = 12 at (3, 1), so some lie inside the 8-entry
  // global table and others past its last index, 7.
  seq.frames.push_back(MakeFrame(
      4, 2, 4, palette, [](int x, int y) { return static_cast<uint32_t>(x + 4 * y + 5); }));
  seq.transparent = {-1};
  seq.delays = {10};
  const std::vector<Canvas> expected =
      WriteSequence(host::OutputKind::kGif, path, MakeTask(3, 4, 2, 1, palette), &seq, "");
  const testing::DecodedAnimation gif = testing::ReadGifBack(path);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_TRUE(gif.local_table[0]);
  EXPECT_EQ(gif.frames[0], expected[0]);
  EXPECT_TRUE(gif.comments.empty());
}

TEST(GifWriter, AFrameSmallerThanTheTaskSitsAtTheTopLeft) {
  const std::vector<uint8_t> palette = TaskPalette();
  const std::string path = testing::ScratchFolder("GifWriter.Smaller") + "/out.gif";
  Sequence seq;
  seq.width = 6;
  seq.height = 4;
  seq.frames.push_back(
      MakeFrame(6, 4, 8, palette, [](int x, int y) { return static_cast<uint32_t>(x + y); }));
  // The first frame uses indices 0 to 8 only, so index 200 stands out. A frame placed at the wrong
  // spot, or one that disturbed the pixels outside its 3 x 2 area, would give a different canvas.
  seq.frames.push_back(MakeFrame(3, 2, 8, palette, [](int, int) { return 200u; }));
  seq.transparent = {-1, -1};
  seq.delays = {10, 20};
  const std::vector<Canvas> expected =
      WriteSequence(host::OutputKind::kGif, path, MakeTask(8, 6, 4, 2, palette), &seq, "");
  const testing::DecodedAnimation gif = testing::ReadGifBack(path);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[1], expected[1]);
}

TEST(GifWriter, ImageMagickAcceptsTheFile) {
  // The shell's exit status tells whether the tool is on the path; without it the test is skipped
  // rather than failed.
  if (std::system("command -v identify >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "identify is not installed";
  const std::vector<uint8_t> palette = TaskPalette();
  const std::string path = testing::ScratchFolder("GifWriter.Identify") + "/out.gif";
  Sequence seq = PaletteSequence(8, palette);
  WriteSequence(host::OutputKind::kGif, path, MakeTask(8, 7, 5, 3, palette), &seq, LongComment());
  // Error output is merged into the pipe, so even a warning about the file breaks the exact
  // comparison below. The doubled backslash leaves the newline escape for identify to interpret.
  const std::string command = "identify -format '%n %wx%h %T\\n' '" + path + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  // One line is printed per frame, each starting with the total of 3 frames, then the size and
  // that frame's delay in hundredths of a second.
  EXPECT_EQ(output, "3 7x5 100\n3 7x5 5\n3 7x5 7\n");
}

TEST(GifWriter, TrueColourAndOversizedFramesAreRefusedAndAFailedTaskLeavesNoFile) {
  testing::BlockLeakCheck leaks;
  const std::vector<uint8_t> palette = TaskPalette();
  const std::string folder = testing::ScratchFolder("GifWriter.Refused");
  const std::string path = folder + "/out.gif";
  ASSERT_TRUE(testing::WriteBytes(path, {'o', 'l', 'd'}));  // a previous output stays untouched
  {
    TaskOutput out;
    ASSERT_TRUE(host::BeginTaskOutput(&out, host::OutputKind::kGif, path,
                                      MakeTask(8, 4, 4, 3, palette), {}));
    OwnedBlock colour(testing::MakeImage24(4, 4, [](int, int) { return 0x123456u; }));
    // A refusal must not end the task: after three refused calls the good frame below is still
    // accepted, under the same index 0.
    EXPECT_FALSE(host::AddTaskFrame(&out, MakeImageRecord(colour.get(), 5, 0, -1)));
    EXPECT_NE(out.error.find("palette frames"), std::string::npos) << out.error;
    // One pixel wider than the 4 x 4 task, while the height fits, so the width alone must cause
    // the refusal.
    OwnedBlock big(MakeFrame(5, 4, 8, palette, [](int, int) { return 1u; }));
    EXPECT_FALSE(host::AddTaskFrame(&out, MakeImageRecord(big.get(), 5, 0, -1)));
    EXPECT_FALSE(host::AddTaskFrame(&out, MakeImageRecord(0, 5, 0, -1)));
    OwnedBlock good(MakeFrame(4, 4, 8, palette, [](int, int) { return 1u; }));
    EXPECT_TRUE(host::AddTaskFrame(&out, MakeImageRecord(good.get(), 5, 0, -1)));
    // While the task is open, its data goes to one part file beside the target, which is why the
    // old output can survive a task that is given up.
    EXPECT_EQ(testing::PartFilesBeside(path).size(), 1u);
    host::DiscardTaskOutput(&out);
  }
  EXPECT_TRUE(testing::PartFilesBeside(path).empty());
  EXPECT_EQ(testing::ReadBytes(path), (testing::Bytes{'o', 'l', 'd'}));
  {
    TaskOutput out;  // finishing without frames writes nothing
    ASSERT_TRUE(host::BeginTaskOutput(&out, host::OutputKind::kGif, path,
                                      MakeTask(8, 4, 4, 0, palette), {}));
    EXPECT_FALSE(host::FinishTaskOutput(&out));
  }
  EXPECT_TRUE(testing::PartFilesBeside(path).empty());
  EXPECT_EQ(testing::ReadBytes(path), (testing::Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// ---- GIF frames encoded side by side --------------------------------------------------------

// Sets SEGORA_THREADS for the writers begun while it lives, and puts the old value back.

// Frames of a task of the given depth that take every path of a frame's records: some with a
// table of their own that differs from the task's (every third), some smaller than the task
// (every fifth), a transparent index or none, delays that differ (one beyond what the file
// stores), and pixels with runs and noise so that the codes widen within a frame.
Sequence VariedSequence(int bits, const std::vector<uint8_t>& palette, int count) {
  Sequence seq;
  seq.width = 37;
  seq.height = 23;
  const int depth = SupportedDepth(bits);
  std::vector<uint8_t> changed = palette;
  changed[3] ^= 0x55;  // entry 1, which every frame uses
  uint32_t seed = 12345u + static_cast<uint32_t>(bits);
  for (int i = 0; i < count; ++i) {
    const bool small = i % 5 == 3;
    // Odd frames use every index of their depth: a 3-bit task's 4-bit frames reach past its
    // table.
    const uint32_t colours = 1u << (i % 2 == 1 ? depth : bits);
    seq.frames.push_back(MakeFrame(
        small ? 30 : 37, small ? 17 : 23, depth, i % 3 == 1 ? changed : palette, [&](int x, int y) {
          seed = seed * 1103515245u + 12345u;
          return (seed >> 16) % 5 == 0 ? (seed >> 8) % colours
                                       : static_cast<uint32_t>(x / 4 + y + i) % colours;
        }));
    seq.transparent.push_back(i % 4 == 0 ? -1 : static_cast<int32_t>((1u << bits) - 1));
    seq.delays.push_back(i == 9 ? 70000 : (i % 7 == 0 ? 100 : 3 + i % 4));
  }
  return seq;
}

struct ThreadedCase {
  const char* name;
  int bits;
  int frames;
  int loop;
  int comment_after;  // the comment follows this many frames; -1 for none
};

// Writes the sequence as a GIF (keeping the frames) with the comment where the case puts it;
// the file's bytes, or none when a call failed.
testing::Bytes WriteThreaded(const ThreadedCase& c, const Sequence& seq, const std::string& path) {
  TaskOutput out;
  host::TaskOptions options;
  options.loop = c.loop;
  if (!host::BeginTaskOutput(&out, host::OutputKind::kGif, path,
                             MakeTask(c.bits, seq.width, seq.height, c.frames, TaskPalette()),
                             options)) {
    return {};
  }
  for (int i = 0; i <= c.frames; ++i) {
    if (i == c.comment_after && !host::AddTaskComment(&out, LongComment().c_str())) return {};
    if (i < c.frames && !host::AddTaskFrame(&out, MakeImageRecord(seq.frames[i], seq.delays[i], i,
                                                                  seq.transparent[i]))) {
      return {};
    }
  }
  if (!host::FinishTaskOutput(&out)) return {};
  return testing::ReadBytes(path);
}

TEST(GifWriter, FramesEncodedSideBySideGiveTheSameBytesAsOneThread) {
  testing::BlockLeakCheck leaks;
  const std::string folder = testing::ScratchFolder("GifWriter.Threads");
  const ThreadedCase cases[] = {
      {"8-bit, comment at the end", 8, 40, 0, 40},
      {"3-bit frames reaching past the task's table, comment in between, plays 3 times", 3, 33, 3,
       17},
      {"1-bit, no comment, plays once", 1, 26, 1, -1},
      {"comment before the first frame", 8, 9, 0, 0},
      {"fewer frames than threads", 8, 2, 2, 2},
  };
  for (const ThreadedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence seq = VariedSequence(c.bits, TaskPalette(), c.frames);
    testing::Bytes serial;
    {
      testing::ScopedThreads one("1");
      serial = WriteThreaded(c, seq, folder + "/serial.gif");
    }
    ASSERT_FALSE(serial.empty());
    for (const char* threads : {"2", "3", "16"}) {
      SCOPED_TRACE(std::string("SEGORA_THREADS=") + threads);
      testing::ScopedThreads variable(threads);
      const std::string path = folder + "/threads" + threads + ".gif";
      EXPECT_EQ(WriteThreaded(c, seq, path), serial);
      EXPECT_TRUE(testing::PartFilesBeside(path).empty());
    }
    // The file is the animation handed over, and the frames took the paths they were made for.
    const testing::DecodedAnimation gif = testing::ReadGifBack(folder + "/threads3.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames,
              testing::ViewerCanvases(seq.width, seq.height, seq.frames, seq.transparent));
    EXPECT_EQ(gif.comments.size(), c.comment_after >= 0 ? 1u : 0u);
    if (c.frames > 4) {
      EXPECT_NE(std::count(gif.local_table.begin(), gif.local_table.end(), true), 0);
      EXPECT_NE(std::count(gif.local_table.begin(), gif.local_table.end(), false), 0);
      EXPECT_NE(std::count(gif.transparent.begin(), gif.transparent.end(), -1), 0);
      EXPECT_NE(std::count(gif.delays.begin(), gif.delays.end(), 100), 0);
    }
    for (ImageHandle frame : seq.frames) FreeBlock(frame);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// Holds the size a file may grow to (writes beyond it fail with EFBIG, the signal ignored)
// while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

// A write that fails breaks the file whichever call finds it: that call tells the system's
// reason, the calls after it refuse, finishing tells the reason again, and neither the part file
// nor a new output is left. With threads the failure is found when a queued frame is written,
// so a later call than the one that handed the frame over reports it.
TEST(GifWriter, AWriteThatFailsBreaksTheFileWithItsReason) {
  testing::BlockLeakCheck leaks;
  const std::string path = testing::ScratchFolder("GifWriter.WriteFails") + "/out.gif";
  const Sequence seq = VariedSequence(8, TaskPalette(), 60);
  const std::string reason = "the GIF file cannot be written: " + std::string(strerror(EFBIG));
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("SEGORA_THREADS=") + threads);
    testing::ScopedThreads variable(threads);
    TaskOutput out;
    ASSERT_TRUE(host::BeginTaskOutput(&out, host::OutputKind::kGif, path,
                                      MakeTask(8, seq.width, seq.height, 60, TaskPalette()), {}));
    int failed_at = -1;
    {
      FileSizeLimit limit(16 * 1024);  // about twenty frames
      ASSERT_TRUE(limit.ok());
      for (int i = 0; i < 60 && failed_at < 0; ++i) {
        if (!host::AddTaskFrame(
                &out, MakeImageRecord(seq.frames[i], seq.delays[i], i, seq.transparent[i]))) {
          failed_at = i;
        }
      }
      ASSERT_GE(failed_at, 0);
      EXPECT_EQ(out.error, reason);
      EXPECT_FALSE(host::AddTaskFrame(&out, MakeImageRecord(seq.frames[0], 5, 0, -1)));
      EXPECT_EQ(out.error, "the GIF file cannot be written");
      EXPECT_FALSE(host::AddTaskComment(&out, "late"));
      EXPECT_FALSE(host::FinishTaskOutput(&out));
    }
    EXPECT_EQ(out.error, reason);
    EXPECT_FALSE(testing::FileExists(path));
    EXPECT_TRUE(testing::PartFilesBeside(path).empty());
  }
  for (ImageHandle frame : seq.frames) FreeBlock(frame);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// Discarding, or finishing, while frames are still being encoded: the workers are stopped and
// joined, the jobs freed (the sanitizer build checks), and no file is left.
TEST(GifWriter, ATaskEndedWithFramesInFlightLeavesNothing) {
  testing::BlockLeakCheck leaks;
  const std::string path = testing::ScratchFolder("GifWriter.InFlight") + "/out.gif";
  const Sequence seq = VariedSequence(8, TaskPalette(), 12);
  testing::ScopedThreads variable("3");
  for (int hand_over : {1, 5, 12}) {
    SCOPED_TRACE(hand_over);
    {
      TaskOutput out;
      ASSERT_TRUE(host::BeginTaskOutput(&out, host::OutputKind::kGif, path,
                                        MakeTask(8, seq.width, seq.height, 12, TaskPalette()), {}));
      for (int i = 0; i < hand_over; ++i) {
        ASSERT_TRUE(host::AddTaskFrame(
            &out, MakeImageRecord(seq.frames[i], seq.delays[i], i, seq.transparent[i])));
      }
      if (hand_over == 5) host::DiscardTaskOutput(&out);
      // Otherwise leaving the scope discards the open task.
    }
    EXPECT_FALSE(testing::FileExists(path));
    EXPECT_TRUE(testing::PartFilesBeside(path).empty());
  }
  for (ImageHandle frame : seq.frames) FreeBlock(frame);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(TaskWriters, TasksOutOfRangeOrUnwritableAreRefused) {
  const std::vector<uint8_t> palette = TaskPalette();
  const std::string folder = testing::ScratchFolder("TaskWriters.Refused");
  struct Case {
    const char* name;
    host::OutputKind kind;
    std::string path;
    TaskRecord task;
  };
  // Each case departs from an acceptable 4 x 4, 8-bit, one-frame task in a single respect, so a
  // refusal can be put down to that respect.
  const Case cases[] = {
      {"depth 0", host::OutputKind::kGif, folder + "/a.gif", MakeTask(0, 4, 4, 1, palette)},
      {"depth 9", host::OutputKind::kWebp, folder + "/a.webp", MakeTask(9, 4, 4, 1, palette)},
      {"width 0", host::OutputKind::kFolder, folder + "/a", MakeTask(8, 0, 4, 1, palette)},
      {"height beyond the bound", host::OutputKind::kGif, folder + "/a.gif",
       MakeTask(8, 4, 16385, 1, palette)},
      {"negative frame count", host::OutputKind::kGif, folder + "/a.gif",
       MakeTask(8, 4, 4, -1, palette)},
      {"no output", host::OutputKind::kNone, folder + "/a", MakeTask(8, 4, 4, 1, palette)},
      {"missing folder", host::OutputKind::kGif, folder + "/missing/a.gif",
       MakeTask(8, 4, 4, 1, palette)},
      {"folder over a file", host::OutputKind::kFolder, folder + "/file",
       MakeTask(8, 4, 4, 1, palette)},
  };
  // The last case needs this file in place before the loop, since a folder cannot be created where
  // a plain file has the name.
  ASSERT_TRUE(testing::WriteBytes(folder + "/file", {'x'}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskOutput out;
    EXPECT_FALSE(host::BeginTaskOutput(&out, c.kind, c.path, c.task, {}));
    EXPECT_FALSE(out.error.empty());
    // A failed start must leave the output closed with a message set, and later calls on it must
    // fail too, as the comment call below does.
    EXPECT_FALSE(out.open);
    EXPECT_FALSE(host::AddTaskComment(&out, "x"));
  }
}

TEST(TaskWriters, OutputKindFollowsTheFileName) {
  EXPECT_EQ(host::OutputKindForPath("a/b.gif"), host::OutputKind::kGif);
  EXPECT_EQ(host::OutputKindForPath("B.GIF"), host::OutputKind::kGif);
  EXPECT_EQ(host::OutputKindForPath("x.webp"), host::OutputKind::kWebp);
  EXPECT_EQ(host::OutputKindForPath("x.WebP"), host::OutputKind::kWebp);
  EXPECT_EQ(host::OutputKindForPath("frames"), host::OutputKind::kFolder);
  // The trailing slash outweighs the extension, and in the next line a name without a dot is a
  // folder even though it spells a known extension.
  EXPECT_EQ(host::OutputKindForPath("x.gif/"), host::OutputKind::kFolder);
  EXPECT_EQ(host::OutputKindForPath("gif"), host::OutputKind::kFolder);
}

// ---- WebP -----------------------------------------------------------------------------------

// The decoder may merge a frame into the previous one when nothing changed, so frames are
// matched by time: at the start of every handed-over frame the decoded animation shows it.
void ExpectTimeline(const testing::DecodedAnimation& got, const std::vector<Canvas>& expected,
                    const std::vector<int>& delays_ms) {
  ASSERT_TRUE(got.ok);
  ASSERT_FALSE(got.frames.empty());
  std::vector<int> ends;
  int end = 0;
  // Builds running end times: delays of 1000, 50 and 70 ms give ends of 1000, 1050 and 1120.
  for (int d : got.delays) ends.push_back(end += d);
  int start = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Finds the decoded frame on screen at start; an end time is exclusive, so a frame ending
    // exactly at start is passed over. With the ends above, the frame starting at 1000 is matched
    // with j = 1. Had the decoder merged the first two, the ends would be 1050 and 1120 and both
    // would match j = 0.
    size_t j = 0;
    while (j < ends.size() && ends[j] <= start) ++j;
    ASSERT_LT(j, ends.size()) << "frame " << i << " is missing";
    EXPECT_EQ(got.frames[j], expected[i]) << "frame " << i;
    start += delays_ms[i];
  }
  // The loop looks only at start times, so this is what catches a last frame shown too long or too
  // briefly.
  EXPECT_EQ(end, start) << "total duration";
}

// Tasks give delays in hundredths of a second and the decoded WebP gives milliseconds, so 5
// becomes 50.
std::vector<int> Milliseconds(const std::vector<int>& hundredths) {
  std::vector<int> ms;
  for (int d : hundredths) ms.push_back(10 * d);
  return ms;
}

TEST(WebpWriter, TrueColourRoundTripCompositesUnchangedPixels) {
  testing::BlockLeakCheck leaks;
  const std::string path = testing::ScratchFolder("WebpWriter.TrueColour") + "/out.webp";
  const uint32_t keep = 0x00ABCDEF;  // the unused colour that marks unchanged pixels
  Sequence seq;
  seq.width = 6;
  seq.height = 4;
  // No pixel here can equal keep: the top byte is (x + y) << 4, whose low four bits are zero,
  // while keep has 0xAB there.
  seq.frames.push_back(testing::MakeImage24(6, 4, [](int x, int y) {
    return static_cast<uint32_t>(x * 40 | y * 60 << 8 | (x + y) << 20);
  }));
  seq.frames.push_back(testing::MakeImage24(
      6, 4, [&](int x, int y) { return (x + y) % 2 ? keep : 0x00102030u + x; }));
  // This frame is smaller than the 6 x 4 task and also has a transparent column, so its canvas
  // mixes new pixels, kept pixels and the area it does not cover.
  seq.frames.push_back(
      testing::MakeImage24(4, 3, [&](int x, int) { return x == 0 ? keep : 0x00FF0000u; }));
  // For 24-bit frames the transparent value is a whole colour, not a palette index.
  seq.transparent = {-1, static_cast<int32_t>(keep), static_cast<int32_t>(keep)};
  seq.delays = {100, 5, 7};
  const std::vector<Canvas> expected = WriteSequence(
      host::OutputKind::kWebp, path, MakeTask(8, 6, 4, 3, TaskPalette()), &seq, LongComment());
  const testing::DecodedAnimation webp = testing::ReadWebpBack(path);
  EXPECT_EQ(webp.width, 6);
  EXPECT_EQ(webp.height, 4);
  // In a WebP animation a loop count of 0 means repeat without end.
  EXPECT_EQ(webp.loop_count, 0);
  ExpectTimeline(webp, expected, Milliseconds({100, 5, 7}));
  EXPECT_TRUE(testing::PartFilesBeside(path).empty());
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(WebpWriter, PaletteFramesGoThroughTheirOwnTables) {
  const std::string path = testing::ScratchFolder("WebpWriter.Palette") + "/out.webp";
  // The second frame's differing entry 0 matters here as well: decoding it with the task's palette
  // would give wrong colours wherever index 0 is drawn.
  Sequence seq = PaletteSequence(3, TaskPalette());
  const std::vector<Canvas> expected =
      WriteSequence(host::OutputKind::kWebp, path, MakeTask(3, 7, 5, 3, TaskPalette()), &seq, "");
  ExpectTimeline(testing::ReadWebpBack(path), expected, Milliseconds(seq.delays));
}

TEST(WebpWriter, SamplePhotographsComeBackExactly) {
  const std::string path = testing::ScratchFolder("WebpWriter.Photos") + "/out.webp";
  Sequence seq;
  for (int i = 0; i < 3; ++i) {
    seq.frames.push_back(testing::LoadPhotoSampled(i, 4));
    // Stops the test when a photograph could not be loaded, before a zero handle reaches the
    // compositing or the writer.
    ASSERT_NE(seq.frames.back(), 0u);
    seq.transparent.push_back(-1);
    seq.delays.push_back(50 + i);
  }
  // The task size is fixed here, so the sampled photographs are expected to come out at 160 x 120.
  // The canvases are compared for equality, which only lossless coding can pass.
  seq.width = 160;
  seq.height = 120;
  const std::vector<Canvas> expected = WriteSequence(
      host::OutputKind::kWebp, path, MakeTask(8, 160, 120, 3, TaskPalette()), &seq, "");
  ExpectTimeline(testing::ReadWebpBack(path), expected, Milliseconds({50, 51, 52}));
}

TEST(WebpWriter, ADiscardedTaskLeavesNoFile) {
  const std::string path = testing::ScratchFolder("WebpWriter.Discard") + "/out.webp";
  // Owned outside the inner scope because the test keeps ownership of a frame it hands over; the
  // writer's cleanup is not what frees it.
  OwnedBlock frame(testing::MakeImage24(4, 4, [](int, int) { return 0x00445566u; }));
  {
    TaskOutput out;
    ASSERT_TRUE(host::BeginTaskOutput(&out, host::OutputKind::kWebp, path,
                                      MakeTask(8, 4, 4, 2, TaskPalette()), {}));
    EXPECT_TRUE(host::AddTaskFrame(&out, MakeImageRecord(frame.get(), 5, 0, -1)));
    // Leaving the scope discards the open task.
  }
  EXPECT_FALSE(testing::FileExists(path));
  EXPECT_TRUE(testing::PartFilesBeside(path).empty());
}

}  // namespace
}  // namespace segora
