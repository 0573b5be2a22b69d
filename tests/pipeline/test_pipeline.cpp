// SPDX-License-Identifier: MIT
// The build pipeline end to end against a recording host and a headless main dialog: request
// order, progress values, canvas placement, the temporary entry, palettes, supercompression,
// refusals, and that every exit leaves no block behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
using testing::HostRequest;
using testing::RecordingHost;

// Each test runs whole builds through BuildFromMainDialog and judges them by the requests, task
// and frames the host recorded and by the messages the dialog showed. The fixture opens the dialog
// on default settings; a test then changes g_settings, adds entries, builds and reads the records.
// Records pile up across builds, so a test that builds again with exact expectations first
// replaces host_. FramePixel reads the bytes kept in f.dib, because the image blocks themselves
// are gone once a build returns. It yields a palette index for 1, 4 and 8-bit frames and a colour
// for 24-bit ones.
uint32_t FramePixel(const HandedFrame& f, int x, int y) {
  return ReadPixel(reinterpret_cast<const DibHeader*>(f.dib.data()), x, y);
}

class PipelineTest : public ::testing::Test {
 protected:
  // g_settings is global, so it is set to its defaults here for this test and again in TearDown
  // for whatever runs next.
  void SetUp() override {
    g_settings = Settings{};
    build_.Open(&host_);
  }

  // The entries own their images until Close removes them, so the leak count comes last; taken any
  // earlier it would count those images.
  void TearDown() override {
    build_.Close();
    g_settings = Settings{};
    EXPECT_EQ(leaks_.LeakedBlocks(), 0);
  }

  // The entry takes the image over, so a test never frees what it passes. A failed ASSERT in
  // build_.AddEntry leaves only that helper, and the test body goes on.
  void AddEntry(ImageHandle image, int32_t pause = 100, int32_t delay = 5,
                int32_t transition = kTransitionNone) {
    build_.AddEntry(image, pause, delay, transition);
  }

  void RemoveEntries() { RemoveAllImageEntries(dialog_, kMainImageList); }

  // Colours are 0xBBGGRR with red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
  static ImageHandle Solid(int w, int h, uint32_t colour) {
    return testing::MakeImage24(w, h, [colour](int, int) { return colour; });
  }

  // Order and repeats are kept, so comparing the whole list also catches a stage that is skipped
  // or announced twice.
  std::vector<std::string> Stages() const {
    std::vector<std::string> names;
    for (const HostRequest& r : host_.requests)
      if (r.code == kStageName) names.push_back(r.detail);
    return names;
  }
  // Collects the progress texts between the named stage and the next stage name. A stage that
  // never ran gives an empty list just like one that reported nothing, so an empty result means
  // something only beside a check of Stages().
  std::vector<std::string> ProgressAfter(const std::string& stage) const {
    std::vector<std::string> values;
    bool in = false;
    for (const HostRequest& r : host_.requests) {
      if (r.code == kStageName)
        in = r.detail == stage;
      else if (in && r.code == kProgress)
        values.push_back(r.detail);
    }
    return values;
  }
  int CountCode(int32_t code) const { return host_.Count(code); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& m : view_.messages) texts.push_back(m.text);
    return texts;
  }

  // Members are built in the order declared. The leak check stands first, so its starting count is
  // taken before the dialog or the host exists.
  testing::BlockLeakCheck leaks_;
  testing::BuildDialog build_;
  // These three references bind to members of build_, which must therefore stay declared above
  // them. Being references, they see the window and context that Open fills in later.
  HeadlessView& view_ = build_.view;
  WindowId& dialog_ = build_.dialog;
  HostContext& context_ = build_.context;
  // Tests reset this by assignment, which keeps the object at the address SetUp gave to Open, so
  // the context still reaches it.
  RecordingHost host_;
};

TEST_F(PipelineTest, SeveralImagesSendTheDocumentedRequestsInOrder) {
  AddEntry(Solid(8, 6, 0x0000FF), 100, 5);
  AddEntry(Solid(8, 6, 0x00FF00), 200, 5);
  AddEntry(Solid(8, 6, 0xFF0000), 300, 5);
  // The last argument chooses the kind of run: 0 creates a real task, 1 a test task.
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);

  EXPECT_EQ(Stages(), (std::vector<std::string>{"Calculating", "Adjusting", "Building",
                                                "Quantizing", "Supercompressing", "Remapping"}));
  EXPECT_EQ(ProgressAfter("Calculating"), std::vector<std::string>{});
  EXPECT_EQ(ProgressAfter("Adjusting"), (std::vector<std::string>{"1/3", "2/3", "3/3", "0/0"}));
  EXPECT_EQ(ProgressAfter("Building"), (std::vector<std::string>{"1/3", "2/3", "3/3", "0/0"}));
  // Adjusting and Building count from 1 to 3, while this stage and Remapping count from 0 to 2.
  // All four end with 0/0.
  EXPECT_EQ(ProgressAfter("Supercompressing"),
            (std::vector<std::string>{"0/3", "1/3", "2/3", "0/0"}));
  EXPECT_EQ(ProgressAfter("Remapping"), (std::vector<std::string>{"0/3", "1/3", "2/3", "0/0"}));

  // After the stages: create, one add per frame, comment, finish with 1.
  std::vector<int32_t> tail;
  // Stage names and progress are dropped so that the task requests can be compared as one exact
  // sequence.
  for (const HostRequest& r : host_.requests)
    if (r.code != kStageName && r.code != kProgress) tail.push_back(r.code);
  EXPECT_EQ(tail, (std::vector<int32_t>{kCreateTask, kAddImage, kAddImage, kAddImage, kAddComment,
                                        kFinishTask}));
  EXPECT_EQ(host_.requests.back().value, 1);
  ASSERT_EQ(host_.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host_.frames[i].index, i);
    EXPECT_EQ(host_.frames[i].delay, 100 * (i + 1));  // None: one still frame per entry
  }
  EXPECT_EQ(host_.task.size, 1069u);
  EXPECT_EQ(host_.task.version, 4096u);
  EXPECT_EQ(host_.task.window, dialog_);
  // The OR is zero only if both fields are zero.
  EXPECT_EQ(host_.task.zero0 | host_.task.zero1, 0u);
  for (uint8_t byte : host_.task.zero2) EXPECT_EQ(byte, 0);
  EXPECT_EQ(host_.task.frame_count, 3);
  EXPECT_EQ(host_.task.width, 8);
  EXPECT_EQ(host_.task.height, 6);
  // The blocks stay the plug-in's until the task is finished, and are released then.
  EXPECT_EQ(host_.live_at_finish, 3);
  for (const HandedFrame& f : host_.frames) EXPECT_EQ(BlockSize(f.image), 0u);
  EXPECT_EQ(ListCount(dialog_, kMainImageList), 3);
  EXPECT_TRUE(Messages().empty());
  // A count back at 0 shows that the wait cursor was taken down as often as it was put up; the
  // next check shows that it was used at all.
  EXPECT_EQ(view_.wait_cursor, 0);
  EXPECT_GE(view_.wait_cursor_calls, 1);
}

TEST_F(PipelineTest, EachEffectLeadsToTheNextEntryAndTheLastBackToTheFirst) {
  // Pure red, green and blue with a cross-fading effect: the in-between frames of an entry mix
  // its colour with the next entry's only, so the third colour never shows in them. Each entry
  // has its own delay to tell its frames apart.
  g_settings.TransitionTruecolour = 1;
  g_settings.Supercompress = 0;
  const int32_t fade = FindTransition("Alpha horizontal bar (transparent)");
  const uint32_t colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int i = 0; i < 3; ++i) AddEntry(Solid(8, 6, colours[i]), 100 + i, 10 + i, fade);
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
  for (int i = 0; i < 3; ++i) {
    // For i = 2 the next entry is colours[0], the wrap back to the start, and the colour that must
    // not appear is colours[1].
    const uint32_t next = colours[(i + 1) % 3];
    const uint32_t other = colours[(i + 2) % 3];
    int frames = 0;
    uint32_t seen = 0;
    for (const HandedFrame& f : host_.frames) {
      // Delays 10 to 12 pick out the in-between frames; the pauses of 100 to 102 lie well outside
      // that range.
      if (f.delay != 10 + i) continue;
      ++frames;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Each colour fills a byte of its own, so a single AND reveals even a faint trace of the
          // third one.
          EXPECT_EQ(FramePixel(f, x, y) & other, 0u) << i << " " << x << "," << y;
          seen |= FramePixel(f, x, y);
        }
      }
    }
    // Without this check an entry with no in-between frames would pass, since the loops above
    // would have compared nothing.
    EXPECT_GT(frames, 0) << i;
    EXPECT_NE(seen & next, 0u) << i;
  }
}

// The width comes from one image and the height from the other, so the canvas is 100 by 80 and
// neither image fills it.
TEST_F(PipelineTest, CanvasIsTheLargestSizeAndImagesAreCentredOnTheMattColour) {
  g_settings.TransitionTruecolour = 1;
  g_settings.Supercompress = 0;
  g_settings.TransitionMattcolour = 0x123456;
  AddEntry(Solid(100, 50, 0x0000FF));
  AddEntry(Solid(60, 80, 0x00FF00));
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
  // True colour needs no Quantizing stage, and the setting above removes Supercompressing.
  EXPECT_EQ(Stages(),
            (std::vector<std::string>{"Calculating", "Adjusting", "Building", "Remapping"}));
  ASSERT_EQ(host_.frames.size(), 2u);
  const HandedFrame& a = host_.frames[0];
  const HandedFrame& b = host_.frames[1];
  EXPECT_EQ(a.bits, 24);
  EXPECT_EQ(a.width, 100);
  EXPECT_EQ(a.height, 80);
  // The first image is 50 rows high on a canvas of 80, so (80 - 50) / 2 = 15 rows of matt lie
  // above it and it covers rows 15 to 64.
  EXPECT_EQ(FramePixel(a, 0, 14), 0x123456u);
  EXPECT_EQ(FramePixel(a, 0, 15), 0x0000FFu);
  EXPECT_EQ(FramePixel(a, 99, 64), 0x0000FFu);
  EXPECT_EQ(FramePixel(a, 99, 65), 0x123456u);
  // The second is 60 columns wide on 100, so it starts at column 20 and ends at column 79.
  EXPECT_EQ(FramePixel(b, 19, 0), 0x123456u);
  EXPECT_EQ(FramePixel(b, 20, 0), 0x00FF00u);
  EXPECT_EQ(FramePixel(b, 79, 79), 0x00FF00u);
  EXPECT_EQ(FramePixel(b, 80, 79), 0x123456u);
  for (const HandedFrame& f : host_.frames) EXPECT_EQ(f.transparent, -1);
}

TEST_F(PipelineTest, SingleImageLoopsThroughABlankEntryThatIsRemovedAfterwards) {
  g_settings.TransitionTruecolour = 1;
  g_settings.TransitionMattcolour = 0x00FFFF;
  SetControlText(dialog_, kMainPauseEdit, "42");
  AddEntry(Solid(4, 4, 0x000080), 7, 5);
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
  ASSERT_EQ(host_.frames.size(), 2u);
  EXPECT_EQ(FramePixel(host_.frames[0], 1, 1), 0x00FFFFu);  // blank entry first
  EXPECT_EQ(host_.frames[0].delay, 42);                     // the dialog's default pause
  EXPECT_EQ(FramePixel(host_.frames[1], 1, 1), 0x000080u);
  EXPECT_EQ(host_.frames[1].delay, 7);
  // The total is 2 although the user added one image, because the blank entry passes through the
  // stages like any other.
  EXPECT_EQ(ProgressAfter("Adjusting"), (std::vector<std::string>{"1/2", "2/2", "0/0"}));
  ASSERT_EQ(ListCount(dialog_, kMainImageList), 1);
  ListItem item;
  // The name shows that the entry left in the list is the user's and not the blank one. A zero
  // prepared_image shows that the build left no working image attached to it.
  ASSERT_TRUE(LoadListItem(&item, dialog_, kMainImageList, 0));
  EXPECT_STREQ(item.name, "entry");
  EXPECT_EQ(item.prepared_image, 0u);
}

// Supercompression is on by default, as the first test shows, so it is the test run itself that
// leaves the stage out.
TEST_F(PipelineTest, TestRunCreatesATestTaskWithoutSupercompressing) {
  AddEntry(Solid(4, 4, 0x000080));
  AddEntry(Solid(4, 4, 0x008000));
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
  EXPECT_EQ(CountCode(kCreateTestTask), 1);
  EXPECT_EQ(CountCode(kCreateTask), 0);
  for (const std::string& s : Stages()) EXPECT_NE(s, "Supercompressing");
  for (const HandedFrame& f : host_.frames) EXPECT_EQ(f.transparent, -1);
}

TEST_F(PipelineTest, CustomPaletteWithSupercompressionReservesTheTransparentIndex) {
  g_settings.TransitionMattcolour = 0x445566;
  // Without dithering a flat area gets one index throughout, which makes the single pixels checked
  // below predictable.
  g_settings.TransitionDither = 0;
  // Left half shared by both images, right half different.
  AddEntry(testing::MakeImage24(8, 4, [](int x, int) { return x < 4 ? 0x101010u : 0x0000F0u; }));
  AddEntry(testing::MakeImage24(8, 4, [](int x, int) { return x < 4 ? 0x101010u : 0x00F000u; }));
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
  ASSERT_EQ(host_.frames.size(), 2u);
  // Three colours are used, so the transparent entry is index 3 and the depth covers 4.
  EXPECT_EQ(host_.frames[0].transparent, -1);
  EXPECT_EQ(host_.frames[1].transparent, 3);
  // Four entries need 2 bits in the task, but the frame is a 4-bit bitmap: frames here come as 1,
  // 4, 8 or 24 bits.
  EXPECT_EQ(host_.task.bits, 2);
  EXPECT_EQ(host_.frames[1].bits, 4);
  // The task palette holds three bytes per colour, red first, so index 3 starts at byte 3 * 3 = 9
  // and 0x445566 reads 0x66, 0x55, 0x44.
  EXPECT_EQ(host_.task.palette[9], 0x66);
  EXPECT_EQ(host_.task.palette[10], 0x55);
  EXPECT_EQ(host_.task.palette[11], 0x44);
  EXPECT_EQ(FramePixel(host_.frames[1], 0, 0), 3u);  // unchanged: transparent
  EXPECT_NE(FramePixel(host_.frames[1], 7, 0), 3u);  // changed: a real colour
  EXPECT_NE(FramePixel(host_.frames[0], 0, 0), 3u);  // the first frame is whole
  // The frame's own table names the matt colour at the transparent index.
  const uint8_t* table = host_.frames[1].dib.data() + 40;
  // The frame's colour table follows the 40-byte bitmap header and uses four bytes per entry, blue
  // first, the reverse of the task palette.
  EXPECT_EQ(table[4 * 3 + 0], 0x44);
  EXPECT_EQ(table[4 * 3 + 2], 0x66);
}

TEST_F(PipelineTest, TrueColourSupercompressionUsesAnUnusedColour) {
  g_settings.TransitionTruecolour = 1;
  AddEntry(testing::MakeImage24(4, 2, [](int x, int) { return x < 2 ? 0u : 0x0000F0u; }));
  AddEntry(testing::MakeImage24(4, 2, [](int x, int) { return x < 2 ? 0u : 0x00F000u; }));
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
  ASSERT_EQ(host_.frames.size(), 2u);
  // In a 24-bit frame the transparent value is a whole colour to compare pixels with, not an
  // index.
  const int32_t t = host_.frames[1].transparent;
  EXPECT_EQ(t, 1);  // black and 0x00F000 are taken in frame 1; 1 is the first free value
  EXPECT_EQ(FramePixel(host_.frames[1], 0, 0), static_cast<uint32_t>(t));
  EXPECT_EQ(FramePixel(host_.frames[1], 3, 0), 0x00F000u);
}

TEST_F(PipelineTest, SupercompressionNoticesAChangeInOneChannelAlone) {
  // Pixel x of the second picture differs from the first in channel x only (red, green, blue);
  // pixel 3 is the same. True colour keeps every colour as it is.
  g_settings.TransitionTruecolour = 1;
  constexpr uint32_t kGrey = 0x808080u;
  // The XOR flips the lowest bit of one channel, as in 0x808080 to 0x808081. That is the smallest
  // change there is, so a comparison that skips a channel or allows any tolerance would wrongly
  // mask the pixel.
  const uint32_t changed[] = {kGrey ^ 0x000001u, kGrey ^ 0x000100u, kGrey ^ 0x010000u, kGrey};
  AddEntry(Solid(4, 1, kGrey));
  AddEntry(testing::MakeImage24(4, 1, [&](int x, int) { return changed[x]; }));
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
  ASSERT_EQ(host_.frames.size(), 2u);
  const HandedFrame& second = host_.frames[1];
  // Stops the test when there is no transparent colour; -1 cast to unsigned below would be
  // compared as 0xFFFFFFFF.
  ASSERT_GE(second.transparent, 0);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(FramePixel(second, x, 0), changed[x]) << "channel " << x;
  EXPECT_EQ(FramePixel(second, 3, 0), static_cast<uint32_t>(second.transparent));
}

TEST_F(PipelineTest, SupercompressionMasksWhatTheViewerAlreadySeesFrameByFrame) {
  // Three entries: A, then B (A with some pixels changed), then A again. A pixel that B changed
  // and A restores has changed from what the viewer sees, so frame 2 must show it; a pixel B
  // left alone stays transparent. The odd width puts masked runs across partial mask bytes and
  // both nibbles of 4-bit frames. Colours: 1 gives 1-bit frames, 3 gives 4-bit, 16 gives 8-bit.
  struct Case {
    int truecolour;
    int colours;
    int frame_bits;
  };
  // The transparent index adds one entry to the colours: 1 + 1 fits 1 bit, 3 + 1 needs 2 bits and
  // is stored as 4, and 16 + 1 no longer fits 4 bits and becomes 8.
  const Case cases[] = {{1, 5, 24}, {0, 1, 1}, {0, 3, 4}, {0, 16, 8}};
  constexpr int kWidth = 13, kHeight = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "truecolour " << c.truecolour << " colours " << c.colours);
    g_settings.TransitionTruecolour = c.truecolour;
    g_settings.TransitionDither = 0;
    // The factor runs from 1 to at most 16, which gives 0xA0B0C0, so no channel overflows into its
    // neighbour and no colour is 0.
    auto colour = [&](int i) { return 0x0A0B0Cu * static_cast<uint32_t>(i % c.colours + 1); };
    auto a = [&](int x, int y) { return colour(x + 2 * y); };
    // Every third diagonal keeps the colour of a and the rest move to the next colour. With a
    // single colour the next one is the same, so b equals a and the later frames are wholly
    // transparent.
    auto b = [&](int x, int y) { return (x + y) % 3 == 0 ? a(x, y) : colour(x + 2 * y + 1); };
    AddEntry(testing::MakeImage24(kWidth, kHeight, a));
    AddEntry(testing::MakeImage24(kWidth, kHeight, b));
    AddEntry(testing::MakeImage24(kWidth, kHeight, a));
    ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
    ASSERT_EQ(host_.frames.size(), 3u);

    // What the viewer sees after each frame, and the pixels each frame leaves unchanged.
    uint32_t seen[kHeight][kWidth];
    for (int k = 0; k < 3; ++k) {
      const HandedFrame& f = host_.frames[k];
      EXPECT_EQ(f.bits, c.frame_bits);
      auto input = [&](int x, int y) { return k == 1 ? b(x, y) : a(x, y); };
      uint32_t unused = 0;  // the first colour the frame's own pixels leave free
      // Tries 0, 1, 2 and so on until no pixel of this picture has that value; unused advances
      // only after a hit. No test colour is 0, so the search ends at 0 here.
      for (bool taken = true; taken; unused += taken ? 1 : 0) {
        taken = false;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) taken = taken || input(x, y) == unused;
      }
      // With a palette, the real colours take indices 0 to colours - 1, so the transparent one is
      // the next index.
      const int32_t transparent = k == 0         ? -1
                                  : c.truecolour ? static_cast<int32_t>(unused)
                                                 : c.colours;
      EXPECT_EQ(f.transparent, transparent) << k;
      // Points at a colour table only in paletted frames. A 24-bit frame has pixels there, and the
      // lookup below leaves the table alone in that case.
      const uint8_t* table = f.dib.data() + 40;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          // The test of k comes first because seen holds nothing before frame 0 is drawn. The
          // comparison must also precede the next line, which overwrites the old colour.
          const bool unchanged = k > 0 && seen[y][x] == input(x, y);
          // The input colour is stored even for a transparent pixel: what shows through there is
          // the earlier colour, which is the same.
          seen[y][x] = input(x, y);
          const uint32_t v = FramePixel(f, x, y);
          if (unchanged) {
            EXPECT_EQ(v, static_cast<uint32_t>(transparent)) << k << " " << x << "," << y;
            continue;
          }
          EXPECT_NE(static_cast<int32_t>(v), transparent) << k << " " << x << "," << y;
          // Turns an index back into 0xBBGGRR from the blue, green, red order of the table, so
          // that both kinds of frame compare with the input.
          const uint32_t shown = c.truecolour ? v
                                              : static_cast<uint32_t>(table[4 * v + 2]) |
                                                    table[4 * v + 1] << 8 | table[4 * v] << 16;
          EXPECT_EQ(shown, input(x, y)) << k << " " << x << "," << y;
        }
      }
    }
    // The next case must start with no recorded frames and no entries; otherwise it would build
    // six pictures instead of three.
    host_ = RecordingHost{};
    RemoveEntries();
  }
}

// The second picture is identical to the first, so a masked frame would be transparent throughout.
// Instead both arrive as plain white, index 1, and the depth stays at 1 bit because no further
// entry is reserved.
TEST_F(PipelineTest, StandardPaletteWithSupercompressionHandsFramesWhole) {
  g_settings.TransitionCustompalette = 0;
  g_settings.TransitionPalette = 0;  // black and white, 1 bit
  g_settings.TransitionDither = 0;
  AddEntry(Solid(4, 2, 0xFFFFFF));
  AddEntry(Solid(4, 2, 0xFFFFFF));
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 1);
  EXPECT_EQ(host_.task.bits, 1);
  for (const HandedFrame& f : host_.frames) {
    EXPECT_EQ(f.bits, 1);
    EXPECT_EQ(f.transparent, -1);
    EXPECT_EQ(FramePixel(f, 0, 0), 1u);
  }
}

TEST_F(PipelineTest, RefusedAddImageStopsTheHandOverAndFinishesWithZero) {
  for (int i = 0; i < 4; ++i) AddEntry(Solid(4, 4, 0x10u * (i + 1)));
  // The refused frame is counted from 0: frames 0 and 1 are accepted, 2 is refused and 3 is never
  // offered, which makes three add requests.
  host_.refuse_add = 2;
  EXPECT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 0);
  EXPECT_EQ(CountCode(kAddImage), 3);
  EXPECT_EQ(host_.requests.back().code, kFinishTask);
  EXPECT_EQ(host_.requests.back().value, 0);
  EXPECT_EQ(host_.live_at_finish, 0);  // after a failure the frames are gone before FinishTask
  EXPECT_EQ(CountCode(kAddComment), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "There has been an error adding an image to the current file object."});
}

TEST_F(PipelineTest, RefusedTaskIsReportedAndNothingFollows) {
  AddEntry(Solid(4, 4, 1));
  AddEntry(Solid(4, 4, 2));
  host_.refuse_create = true;
  EXPECT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 0);
  // The refused creation is the last request, so no finish is sent for a task that never came to
  // be.
  EXPECT_EQ(host_.requests.back().code, kCreateTask);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error creating new task."});
}

TEST_F(PipelineTest, EmptyListIsAMemoryError) {
  EXPECT_EQ(BuildFromMainDialog(dialog_, &context_, 0), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Memory error"});
  // The build gives up before it announces even its first stage.
  EXPECT_TRUE(host_.requests.empty());
  EXPECT_EQ(view_.wait_cursor, 0);
}

TEST_F(PipelineTest, CommentIsSentOnlyWhenTheSettingIsOn) {
  AddEntry(Solid(4, 4, 1));
  AddEntry(Solid(4, 4, 2));
  g_settings.AddDescriptiveCommentBlock = 0;
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
  EXPECT_EQ(CountCode(kAddComment), 0);
  // Only the record is reset. The entries outlive a build, so the second run uses the same two.
  host_ = RecordingHost{};
  g_settings.AddDescriptiveCommentBlock = 1;
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
  ASSERT_EQ(CountCode(kAddComment), 1);
  for (const HostRequest& r : host_.requests) {
    if (r.code != kAddComment) continue;
    // rfind with position 0 can match only at the start, so this is a prefix test. The ending
    // checked next is 21 characters long.
    EXPECT_EQ(r.detail.rfind("CREATED BY...\r\n\r\nThis animation was created by", 0), 0u);
    EXPECT_EQ(r.detail.substr(r.detail.size() - 21), "for more information.");
  }
}

// None gives one frame per entry, so two frames show that neither index led to an effect with
// in-between frames.
TEST_F(PipelineTest, TransitionIndexOutsideTheTableBuildsAsNone) {
  g_settings.TransitionTruecolour = 1;
  AddEntry(Solid(4, 4, 0x0000FF), 100, 5, 40);
  AddEntry(Solid(4, 4, 0x00FF00), 100, 5, -3);
  ASSERT_EQ(BuildFromMainDialog(dialog_, &context_, 1), 1);
  EXPECT_EQ(host_.frames.size(), 2u);
}

TEST_F(PipelineTest, EveryAllocationAndLockFailureIsAMemoryErrorAndLeavesNothing) {
  // On the shared 6 by 4 canvas neither image fills the space, so both have to be fitted and the
  // failures reach that work too.
  AddEntry(Solid(6, 3, 0x0000FF));
  AddEntry(Solid(5, 4, 0x00FF00));
  for (int lock = 0; lock < 2; ++lock) {
    // Fails the first request, then the second and so on, until a build succeeds. Each failing
    // step on the way is thus tried once.
    for (int n = 1;; ++n) {
      host_ = RecordingHost{};
      // Messages belong to the view, so resetting host_ does not clear them, and the exact
      // comparison below needs this round's message alone.
      view_.messages.clear();
      // Taken after the entries were added, so their images belong to the baseline and only what
      // the build leaves behind can change it.
      const size_t live = LiveBlockCount();
      if (lock)
        FailNthLock(n);
      else
        FailNthAllocation(n);
      const int result = BuildFromMainDialog(dialog_, &context_, 0);
      // Both hooks are disarmed before the checks, since a round that never reached its nth call
      // would leave a failure waiting for later code.
      FailNthLock(0);
      FailNthAllocation(0);
      EXPECT_EQ(LiveBlockCount(), live) << (lock ? "lock " : "allocation ") << n;
      EXPECT_EQ(ListCount(dialog_, kMainImageList), 2);
      if (result == 1) {
        EXPECT_TRUE(Messages().empty());
        if (lock) {
          // The first lock whose failure the build survives is the hand-over's read of frame 0's
          // record: that frame is skipped without a message, the others still go over.
          EXPECT_EQ(host_.task.frame_count, 2);
          EXPECT_EQ(CountCode(kAddImage), 1);
          EXPECT_EQ(host_.frames.at(0).index, 1);
          EXPECT_EQ(host_.requests.back().code, kFinishTask);
          EXPECT_EQ(host_.requests.back().value, 1);
        }
        break;
      }
      ASSERT_EQ(Messages(), std::vector<std::string>{"Memory error"}) << n;
      // A limit on the search: a build that kept failing would otherwise loop for ever.
      ASSERT_LT(n, 2000);
    }
  }
}

TEST_F(PipelineTest, SingleImageFailuresRemoveTheTemporaryEntry) {
  AddEntry(Solid(3, 3, 0x0000FF));
  for (int n = 1;; ++n) {
    host_ = RecordingHost{};
    const size_t live = LiveBlockCount();
    FailNthAllocation(n);
    const int result = BuildFromMainDialog(dialog_, &context_, 0);
    FailNthAllocation(0);
    EXPECT_EQ(LiveBlockCount(), live) << n;
    // Holds whether the failure struck before or after the blank entry was added. It is an ASSERT
    // because a leftover entry would make the next round a build of two entries, which no longer
    // takes the single-image path.
    ASSERT_EQ(ListCount(dialog_, kMainImageList), 1) << n;
    if (result == 1) break;
    ASSERT_LT(n, 2000);
  }
}

}  // namespace
}  // namespace segora
