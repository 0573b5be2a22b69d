// SPDX-License-Identifier: MIT
// The opt-in build choices: dithering only what changes keeps still pixels still (and makes
// them transparent when supercompressing), and the palette planned from what is shown comes
// closer to the pictures than the octree's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/frame_list.h"
#include "image/quantize.h"
#include "pipeline/build_dialog.h"
#include "pipeline/pipeline.h"
#include "settings/extra_settings.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "ui/main_dialog_build.h"

namespace segora {
namespace {

using testing::HandedFrame;
using testing::RecordingHost;

// Noise the dither has to work on, with a rectangle of another noise where `changed` says.
ImageHandle NoisePicture(int changed) {
  return testing::MakeImage24(40, 24, [changed](int x, int y) {
    const bool inside = changed > 0 && x >= 8 && x < 8 + 6 * changed && y >= 6 && y < 14;
    const uint32_t h =
        static_cast<uint32_t>(x * 7919 + y * 104729 + (inside ? changed : 0) * 15485863) *
        2654435761u;
    return (h >> 8) & 0xFFFFFFu;
  });
}

uint32_t HandedPixel(const HandedFrame& frame, int x, int y) {
  return ReadPixel(reinterpret_cast<const DibHeader*>(frame.dib.data()), x, y);
}

class PipelineExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_settings = Settings{};
    g_extra_settings = ExtraSettings{};
    build_.Open(&host_);
  }
  void TearDown() override {
    build_.Close();
    for (ImageHandle h : copies_) FreeBlock(h);
    g_settings = Settings{};
    g_extra_settings = ExtraSettings{};
  }
  // One entry per picture with the None effect (its frame is the picture); copies kept.
  void AddPictures(const std::vector<ImageHandle>& pictures, int32_t pause = 100) {
    for (ImageHandle p : pictures) {
      copies_.push_back(DuplicateImage(p));
      build_.AddEntry(p, pause);
    }
  }
  // Handed frame k's pixels equal to frame k - 1's where the pictures are equal, counted.
  struct StillCount {
    int still = 0;        // pixels equal in the pictures
    int redrawn = 0;      // of those, the ones whose handed index changed
    int transparent = 0;  // of those, the ones handed as the transparent index
  };
  StillCount CountStill(int k) const {
    StillCount count;
    const HandedFrame& frame = host_.frames[k];
    const HandedFrame& before = host_.frames[k - 1];
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        if (testing::PixelAt(copies_[k], x, y) != testing::PixelAt(copies_[k - 1], x, y)) continue;
        ++count.still;
        const uint32_t index = HandedPixel(frame, x, y);
        if (frame.transparent >= 0 && index == static_cast<uint32_t>(frame.transparent)) {
          ++count.transparent;
        } else if (index != HandedPixel(before, x, y)) {
          ++count.redrawn;
        }
      }
    }
    return count;
  }

  testing::BuildDialog build_;
  RecordingHost host_;
  std::vector<ImageHandle> copies_;
};

TEST_F(PipelineExtrasTest, DitheringOnlyWhatChangesKeepsStillPixelsStill) {
  struct Case {
    int changes_only;
    int test_run;  // a test run does not supercompress: every frame goes whole
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{1, 0}}) {
    SCOPED_TRACE(::testing::Message()
                 << "changes only " << c.changes_only << " test run " << c.test_run);
    g_extra_settings.DitherChangesOnly = c.changes_only;
    host_ = RecordingHost{};
    for (ImageHandle h : copies_) FreeBlock(h);
    copies_.clear();
    build_.Close();
    build_.Open(&host_);
    AddPictures({NoisePicture(0), NoisePicture(1), NoisePicture(2)});
    ASSERT_EQ(BuildFromMainDialog(build_.dialog, &build_.context, c.test_run), 1);
    ASSERT_EQ(host_.frames.size(), 3u);
    int redrawn = 0;
    for (int k = 1; k < 3; ++k) {
      const StillCount count = CountStill(k);
      ASSERT_GT(count.still, 500);
      redrawn += count.redrawn;
      if (c.changes_only && !c.test_run) {
        EXPECT_EQ(count.transparent, count.still) << "frame " << k;
      }
    }
    if (c.changes_only) {
      EXPECT_EQ(redrawn, 0);
    } else {
      // The usual dither carries the changed rectangle's errors into the still pixels beside
      // it: the case above has something to prevent.
      EXPECT_GT(redrawn, 0);
    }
  }
}

// Mean squared error of the handed frames against the pictures, each frame counted once.
double HandedError(const std::vector<HandedFrame>& frames,
                   const std::vector<ImageHandle>& pictures) {
  double sum = 0;
  size_t n = 0;
  std::vector<uint32_t> shown;
  for (size_t k = 0; k < frames.size(); ++k) {
    const auto* dib = reinterpret_cast<const DibHeader*>(frames[k].dib.data());
    const uint8_t* table = ImageColourTable(dib);
    shown.resize(static_cast<size_t>(dib->width) * dib->height);
    for (int y = 0; y < dib->height; ++y) {
      for (int x = 0; x < dib->width; ++x) {
        const uint32_t index = ReadPixel(dib, x, y);
        uint32_t& colour = shown[static_cast<size_t>(y) * dib->width + x];
        if (k == 0 || frames[k].transparent < 0 ||
            index != static_cast<uint32_t>(frames[k].transparent)) {
          const uint8_t* e = table + 4 * index;
          colour = e[2] | e[1] << 8 | e[0] << 16;  // the table holds blue, green, red
        }
        const uint32_t want = testing::PixelAt(pictures[k], x, y);
        for (int c = 0; c < 3; ++c) {
          const double d = double(testing::ChannelOf(colour, c)) - testing::ChannelOf(want, c);
          sum += d * d;
          ++n;
        }
      }
    }
  }
  return sum / static_cast<double>(n);
}

TEST_F(PipelineExtrasTest, ThePlannedPaletteComesCloserToThePictures) {
  double error[2] = {0, 0};
  for (int planned = 0; planned < 2; ++planned) {
    g_extra_settings.PlannedPalette = planned;
    host_ = RecordingHost{};
    for (ImageHandle h : copies_) FreeBlock(h);
    copies_.clear();
    build_.Close();
    build_.Open(&host_);
    AddPictures({testing::LoadPhotoSampled(0, 8), testing::LoadPhotoSampled(3, 8),
                 testing::LoadPhotoSampled(4, 8)});
    ASSERT_EQ(BuildFromMainDialog(build_.dialog, &build_.context, 0), 1);
    ASSERT_EQ(host_.frames.size(), 3u);
    error[planned] = HandedError(host_.frames, copies_);
  }
  const double gain = 10 * std::log10(error[0] / error[1]);
  EXPECT_GT(gain, 1.0) << "octree " << error[0] << ", planned " << error[1];
}

// The palette's error on one frame's pixels (nearest entry, no dither).
double PaletteError(ImageHandle image, const uint8_t* palette, int colours) {
  BlockLock lock(image);
  const auto* h = lock.as<const DibHeader>();
  double sum = 0;
  for (int y = 0; y < h->height; ++y) {
    for (int x = 0; x < h->width; ++x) {
      const uint32_t c = ReadPixel(h, x, y);
      double best = 1e30;
      for (int k = 0; k < colours; ++k) {
        double d = 0;
        for (int ch = 0; ch < 3; ++ch) {
          const double v = double(testing::ChannelOf(c, ch)) - palette[3 * k + ch];
          d += v * v;
        }
        best = d < best ? d : best;
      }
      sum += best;
    }
  }
  return sum / (h->width * h->height);
}

TEST(PlannedPalette, FramesShownLongerGetTheirColoursAndTheResultRepeats) {
  testing::BlockLeakCheck leaks;
  {
    // A still picture shown long and a different one shown briefly; 16 colours for both.
    const ImageHandle still = testing::LoadPhotoSampled(1, 16);
    const ImageHandle brief = testing::LoadPhotoSampled(4, 16);
    FrameList frames;
    ASSERT_TRUE(AppendFrame(&frames, DuplicateImage(still), 200));
    ASSERT_TRUE(AppendFrame(&frames, DuplicateImage(brief), 2));
    uint8_t octree[768], planned[768], again[768];
    int n_octree = 16, n_planned = 16, n_again = 16;
    ASSERT_EQ(QuantizeFrames(&n_octree, octree, &frames), 1);
    ASSERT_EQ(PlanFramePalette(&n_planned, planned, &frames), 1);
    ASSERT_EQ(PlanFramePalette(&n_again, again, &frames), 1);
    EXPECT_EQ(n_planned, 16);
    EXPECT_EQ(n_again, n_planned);
    EXPECT_EQ(std::memcmp(planned, again, sizeof planned), 0);
    EXPECT_LT(PaletteError(still, planned, n_planned), 0.8 * PaletteError(still, octree, n_octree));
    FreeFrameList(&frames);

    // Frames with few colours keep them exactly, as the octree's palette does.
    FrameList few;
    ASSERT_TRUE(
        AppendFrame(&few,
                    testing::MakeImage24(
                        8, 8, [](int x, int) { return 0x102030u * static_cast<uint32_t>(x % 4); }),
                    5));
    n_octree = n_planned = 16;
    ASSERT_EQ(QuantizeFrames(&n_octree, octree, &few), 1);
    ASSERT_EQ(PlanFramePalette(&n_planned, planned, &few), 1);
    EXPECT_EQ(n_planned, 4);
    EXPECT_EQ(std::memcmp(planned, octree, sizeof planned), 0);
    FreeFrameList(&few);
    FreeBlock(still);
    FreeBlock(brief);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
