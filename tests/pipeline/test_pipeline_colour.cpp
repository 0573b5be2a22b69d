// SPDX-License-Identifier: MIT
// How a build hands its frames to the colour stages: the computed palette sorted darkest first,
// its depth, the count of entries the remappers may choose, and the remapper the dither setting
// picks, each compared with the colour functions called directly on the same pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/frame_list.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "pipeline/build_dialog.h"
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

using testing::HandedFrame;
using testing::RecordingHost;

// A handed-over frame's pixel values, rows from the top.
std::vector<uint32_t> FramePixels(const HandedFrame& frame) {
  const auto* dib = reinterpret_cast<const DibHeader*>(frame.dib.data());
  std::vector<uint32_t> pixels;
  for (int y = 0; y < dib->height; ++y)
    for (int x = 0; x < dib->width; ++x) pixels.push_back(ReadPixel(dib, x, y));
  return pixels;
}

std::vector<uint32_t> Pixels(ImageHandle image) {
  BlockLock lock(image);
  const auto* dib = lock.as<const DibHeader>();
  std::vector<uint32_t> pixels;
  for (int y = 0; y < dib->height; ++y)
    for (int x = 0; x < dib->width; ++x) pixels.push_back(ReadPixel(dib, x, y));
  return pixels;
}

class PipelineColourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_settings = Settings{};
    build_.Open(&host_);
  }

  void TearDown() override {
    build_.Close();
    for (ImageHandle h : copies_) FreeBlock(h);
    g_settings = Settings{};
  }

  // Appends an entry with the None effect (one frame: the picture itself) and keeps a copy of
  // the picture for the expected results.
  ImageHandle AddEntry(ImageHandle image) {
    const ImageHandle copy = DuplicateImage(image);
    copies_.push_back(copy);
    build_.AddEntry(image);
    return copy;
  }

  testing::BuildDialog build_;
  WindowId& dialog_ = build_.dialog;
  HostContext& context_ = build_.context;
  RecordingHost host_;
  std::vector<ImageHandle> copies_;
};

TEST_F(PipelineColourTest, ComputedPaletteIsSortedDarkestFirst) {
  // White, black, blue and red appear in that order; luminances 255, 0, 28, 77. Four colours
  // without a reserved entry need 2 bits.
  const uint32_t row[4] = {0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF};
  auto picture = [&] { return testing::MakeImage24(4, 1, [&](int x, int) { return row[x]; }); };
  AddEntry(picture());
  AddEntry(picture());
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
  EXPECT_EQ(host_.task.bits, 2);
  const uint8_t expected[12] = {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 255};
  EXPECT_EQ(std::memcmp(host_.task.palette, expected, sizeof expected), 0);
  for (const uint8_t b : std::vector<uint8_t>(host_.task.palette + 12, host_.task.palette + 768))
    ASSERT_EQ(b, 0);
  ASSERT_EQ(host_.frames.size(), 2u);
  EXPECT_EQ(FramePixels(host_.frames[0]), (std::vector<uint32_t>{3, 0, 1, 2}));
}

TEST_F(PipelineColourTest, FramesAreRemappedAsTheRemappersDoOnTheBuildPalette) {
  // More than 256 colours, the darkest greys 0..7 sharing one cell, so the reduced palette has
  // no exact black; a build (supercompressing) keeps the entry after the used ones for the matt
  // colour, black here. Black pixels would take that entry if the remappers could choose it.
  // Each case builds with one remapper and compares every frame with that remapper called
  // directly on the sorted palette, its depth and its count.
  struct Case {
    int dither, fast, custom, standard;
  };
  const Case cases[] = {{1, 1, 1, 0}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 0, 1, 0},
                        {1, 1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 1}, {0, 0, 0, 9}};
  bool count_matters = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dither " << c.dither << " fast " << c.fast << " custom "
                                      << c.custom << " standard " << c.standard);
    g_settings.TransitionDither = c.dither;
    g_settings.FastRemap = c.fast;
    g_settings.TransitionCustompalette = c.custom;
    g_settings.TransitionPalette = c.standard;
    g_settings.TransitionMattcolour = 0;
    host_ = RecordingHost{};
    std::vector<ImageHandle> pictures;
    for (int k = 0; k < 2; ++k) {
      pictures.push_back(AddEntry(testing::MakeImage24(24, 16, [k](int x, int y) {
        const uint32_t h =
            static_cast<uint32_t>(x * 7919 + y * 104729 + k * 15485863) * 2654435761u;
        if ((h >> 28) < 3) return (h >> 8) % 8 * 0x010101u;
        return (h >> 8) & 0xFFFFFFu;
      })));
    }
    // Only a build (not a test run) supercompresses.
    const int test_run = c.custom ? 0 : 1;
    ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, test_run), 1);

    uint8_t palette[kPaletteBytes];
    int depth = 0;
    int colours = 256;
    StandardPalette(palette, &depth, c.standard);
    if (c.custom) {
      FrameList list;
      for (ImageHandle p : pictures) ASSERT_TRUE(AppendFrame(&list, DuplicateImage(p), 1));
      colours = 255;
      ASSERT_EQ(QuantizeFrames(&colours, palette, &list), 1);
      FreeFrameList(&list);
      ASSERT_GT(colours, 16);
      SortByLuminance(palette, colours, 1);
      ASSERT_EQ(ExactColour(0, 0, 0, palette, colours), -1) << "the fixture needs no black";
      depth = DepthForColours(colours + 1);  // the matt entry, black, is palette[colours]
    }
    EXPECT_EQ(host_.task.bits, depth);
    EXPECT_EQ(std::memcmp(host_.task.palette, palette, kPaletteBytes), 0);
    ASSERT_EQ(host_.frames.size(), pictures.size());
    const std::vector<uint32_t> first_picture = Pixels(pictures[0]);
    // The build must pass its settings to the remapper.
    const RemapOptions options{g_settings.FastRemap != 0, g_settings.DitherBrightness,
                               g_settings.DitherContrast};
    for (size_t i = 0; i < pictures.size(); ++i) {
      OwnedBlock expected(c.dither ? RemapDither(pictures[i], palette, depth, colours, options)
                                   : RemapPlain(pictures[i], palette, depth, colours, options));
      ASSERT_TRUE(expected);
      std::vector<uint32_t> want = Pixels(expected.get());
      if (c.custom && i == 1) {
        // Pixels the second frame leaves as the first showed them take the transparent index.
        const std::vector<uint32_t> picture = Pixels(pictures[1]);
        for (size_t p = 0; p < want.size(); ++p)
          if (picture[p] == first_picture[p]) want[p] = static_cast<uint32_t>(colours);
      }
      EXPECT_EQ(host_.frames[i].bits, SupportedDepth(depth)) << i;
      EXPECT_EQ(FramePixels(host_.frames[i]), want) << "frame " << i;
      if (c.custom) {
        // The fixture is one where the reserved entry would be chosen if it were allowed.
        OwnedBlock wide(c.dither ? RemapDither(pictures[i], palette, depth, colours + 1, options)
                                 : RemapPlain(pictures[i], palette, depth, colours + 1, options));
        ASSERT_TRUE(wide);
        count_matters = count_matters || Pixels(wide.get()) != Pixels(expected.get());
      }
    }
    while (ListCount(dialog_, kMainImageList) > 0) {
      uint32_t block = 0;
      (void)ListGetItemData(dialog_, kMainImageList, 0, &block);
      ReleaseListItem(dialog_, kMainImageList, 0);
      FreeBlock(block);
      ListDelete(dialog_, kMainImageList, 0);
    }
  }
  EXPECT_TRUE(count_matters);
}

// The dither's brightness and contrast come from the configuration file unchecked; the build
// holds them to the advanced dialog's range (1..50), so a contrast far beyond it builds as 50
// does instead of overflowing the tone table.
TEST_F(PipelineColourTest, DitherSettingsBeyondTheirRangeBuildAsTheRangesEnds) {
  // Black and white: the two-level dither, whose tone curve the two settings shape.
  g_settings.TransitionDither = 1;
  g_settings.TransitionCustompalette = 0;
  g_settings.TransitionPalette = 0;
  auto frames_with = [&](int32_t brightness, int32_t contrast) {
    g_settings.DitherBrightness = brightness;
    g_settings.DitherContrast = contrast;
    host_ = RecordingHost{};
    AddEntry(testing::MakeImage24(16, 8, [](int x, int y) { return x * 0x0F0B07u + y * 0x1F; }));
    EXPECT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
    std::vector<std::vector<uint32_t>> pixels;
    for (const HandedFrame& f : host_.frames) pixels.push_back(FramePixels(f));
    RemoveAllImageEntries(dialog_, kMainImageList);
    return pixels;
  };
  const auto at_ends = frames_with(50, 50);
  ASSERT_FALSE(at_ends.empty());
  EXPECT_EQ(frames_with(1 << 30, 1 << 30), at_ends);
  EXPECT_EQ(frames_with(1, 1), frames_with(-7, 0));
}

}  // namespace
}  // namespace segora
