// SPDX-License-Identifier: MIT
// The frame folder's PNG frames: the same bytes whatever the number of threads, written in
// frame order, RGB when every pixel is opaque and RGBA while some are not, the pixels read back
// exactly, and the concat list with each frame's duration.
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_test_support.h"
#include "support/scoped_threads.h"
#include "writer_internal.h"

namespace segora::testing {
namespace {

using host::FrameCanvas;

// Frames of a small canvas: the first leaves a transparent corner, the others are opaque and
// differ from one another.
std::vector<FrameCanvas> MakeFrames(int count) {
  std::vector<FrameCanvas> frames(static_cast<size_t>(count));
  for (int f = 0; f < count; ++f) {
    EXPECT_TRUE(host::MakeFrameCanvas(&frames[f], 37, 23));
    for (int i = 0; i < 37 * 23; ++i)
      frames[f].pixels[i] =
          0xFF000000u | static_cast<uint32_t>((i * 2654435761u + f * 97u) & 0xFFFFFF);
  }
  frames[0].pixels[0] = 0;  // nothing shown there yet
  return frames;
}

std::vector<Bytes> WriteFrames(const std::string& folder, const std::vector<FrameCanvas>& frames,
                               const char* threads) {
  ScopedThreads scoped(threads);
  std::filesystem::create_directories(folder);
  host::OwnedPngFrames png(host::StartPngFrames(37, 23));
  EXPECT_TRUE(png);
  std::vector<std::string> paths;
  for (size_t f = 0; f < frames.size(); ++f) {
    paths.push_back(folder + "/frame_" + std::to_string(f) + ".png");
    host::PngFailure failure;
    EXPECT_TRUE(host::QueuePngFrame(png.get(), frames[f], paths.back(),
                                    static_cast<int32_t>(f == 0 ? 100 : 5 + f), &failure))
        << failure.path;
  }
  host::PngFailure failure;
  EXPECT_TRUE(host::FinishPngFrames(png.get(), folder, &failure)) << failure.path;
  std::vector<Bytes> files;
  for (const std::string& path : paths) files.push_back(ReadBytes(path));
  return files;
}

std::vector<uint32_t> ReadBack(const Bytes& file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return {};
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(png.width * png.height);
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

TEST(PngFrames, EveryThreadCountWritesTheSameFilesAndTheConcatList) {
  const std::string dir = ScratchFolder("png-frames");
  const std::vector<FrameCanvas> frames = MakeFrames(9);
  const std::vector<Bytes> serial = WriteFrames(dir + "/one", frames, "1");
  for (const char* threads : {"2", "5"}) {
    EXPECT_EQ(WriteFrames(dir + "/" + threads, frames, threads), serial) << threads;
  }
  ASSERT_EQ(serial.size(), frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    ASSERT_GT(serial[f].size(), 26u);
    // IHDR's colour type: 6 (RGBA) while a pixel is transparent, else 2 (RGB).
    EXPECT_EQ(serial[f][25], f == 0 ? 6 : 2) << f;
    const std::vector<uint32_t> back = ReadBack(serial[f]);
    ASSERT_EQ(back.size(), size_t{37 * 23});
    for (int i = 0; i < 37 * 23; ++i) {
      const uint32_t want = frames[f].pixels[i];
      ASSERT_EQ(back[i], (want >> 24) == 0 ? back[i] & 0x00FFFFFFu : want) << f << " " << i;
    }
  }
  const Bytes list = ReadBytes(dir + "/one/frames.txt");
  std::string expected = "ffconcat version 1.0\n";
  for (size_t f = 0; f < frames.size(); ++f) {
    const int delay = f == 0 ? 100 : 5 + static_cast<int>(f);
    char line[96];
    std::snprintf(line, sizeof line, "file 'frame_%zu.png'\nduration %d.%02d\n", f, delay / 100,
                  delay % 100);
    expected += line;
  }
  expected += "file 'frame_8.png'\n";
  EXPECT_EQ(std::string(list.begin(), list.end()), expected);
}

TEST(PngFrames, AFrameThatCannotBeWrittenIsNamed) {
  const std::string dir = ScratchFolder("png-frames-fail");
  const std::vector<FrameCanvas> frames = MakeFrames(3);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    ScopedThreads scoped(threads);
    host::OwnedPngFrames png(host::StartPngFrames(37, 23));
    ASSERT_TRUE(png);
    host::PngFailure failure;
    const std::string missing = dir + "/no-such-folder/frame.png";
    int ok = host::QueuePngFrame(png.get(), frames[0], missing, 5, &failure);
    if (ok) ok = host::FinishPngFrames(png.get(), dir, &failure);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failure.path, missing);
    EXPECT_EQ(failure.error_number, ENOENT);
  }
}

}  // namespace
}  // namespace segora::testing
