// SPDX-License-Identifier: MIT
// The three outputs of `segora build` for real pictures: the GIF and WebP files, decoded with
// giflib and libwebp and composited as a viewer does, show exactly the frames the plug-in
// handed over (the frame folder of the same build), with their delays, the endless loop and
// the comment; ImageMagick accepts the GIFs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "pipeline/pipeline.h"

namespace segora::testing {
namespace {

struct OutputCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<int> photos;  // the pictures, in list order
  bool gif;                 // palette frames: also written as GIF
  const char* transition = "None";
  int step = 8;  // the photographs reduced to 640 / step x 480 / step
};

// A picture repeated in a row gives a frame whose pixels are all unchanged, so every one of
// them goes through the transparent path.
const OutputCase kOutputCases[] = {
    {"custom palette, dither, supercompress", {}, {0, 0, 2, 4}, true},
    {"standard palette, plain remap, supercompress",
     {"--set", "TransitionCustompalette=0", "--set", "TransitionDither=0", "--set",
      "TransitionPalette=1"},
     {1, 3, 3},
     true},
    {"true colour, supercompress", {"--set", "TransitionTruecolour=1"}, {5, 5, 1}, false},
    {"true colour, test build", {"--set", "TransitionTruecolour=1", "--test"}, {2, 3}, false},
    {"single image on a coloured blank", {"--set", "TransitionMattcolour=#3366CC"}, {4}, true},
    {"test build, no comment",
     {"--test", "--set", "AddDescriptiveCommentBlock=0", "--pause", "37"},
     {0, 1},
     true},
    // Effects with in-between frames, where most pixels stay unchanged from frame to frame.
    {"soft iris, palette", {"--delay", "4"}, {2, 5}, true, "Soft iris (ellipse)", 16},
    {"backscatter, true colour",
     {"--set", "TransitionTruecolour=1"},
     {1, 4},
     false,
     "Backscatter (horizontal)",
     16},
    // Random numbers, reseeded from RandomSeed, so the three builds give the same frames.
    {"paintball, standard palette",
     {"--set", "TransitionCustompalette=0"},
     {3, 0},
     true,
     "Paintball",
     16},
};

std::vector<std::string> BuildArgs(const std::vector<std::string>& images,
                                   const std::vector<std::string>& options, const std::string& out,
                                   const char* transition = "None") {
  std::vector<std::string> args{"build"};
  args.insert(args.end(), images.begin(), images.end());
  args.insert(args.end(), {"--transition", transition, "--quiet"});
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", out});
  return args;
}

// "" when the canvases agree, else where they first differ.
std::string CompareCanvases(const std::vector<Canvas>& expected, const std::vector<Canvas>& got,
                            int width) {
  if (expected.size() != got.size())
    return "frame count " + std::to_string(got.size()) + ", expected " +
           std::to_string(expected.size());
  for (size_t f = 0; f < expected.size(); ++f) {
    if (got[f].size() != expected[f].size()) return "frame " + std::to_string(f) + " size";
    for (size_t i = 0; i < expected[f].size(); ++i) {
      if (got[f][i] != expected[f][i]) {
        char text[160];
        std::snprintf(text, sizeof text, "frame %zu pixel (%zu, %zu): 0x%08X, expected 0x%08X", f,
                      i % width, i / width, got[f][i], expected[f][i]);
        return text;
      }
    }
  }
  return "";
}

struct HandedOver {
  int width = 0, height = 0, bits = 0;
  std::vector<int32_t> delays, transparent;
  bool comment = false;
  std::vector<Canvas> canvases;
  std::vector<uint8_t> palette;  // task.txt, 768 bytes
};

std::vector<uint8_t> TaskPalette(const std::string& folder) {
  const Bytes bytes = ReadBytes(folder + "/task.txt");
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("palette ");
  std::vector<uint8_t> palette;
  if (at == std::string::npos) return palette;
  for (size_t i = at + 8; i + 1 < text.size() && text[i] != '\n'; i += 2)
    palette.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return palette;
}

// What the plug-in handed over, from the frame folder and its trace.
HandedOver ReadHandedOver(const std::string& folder) {
  HandedOver h;
  for (const TraceLine& line : ReadTrace(folder)) {
    if (line.name == "CreateTask" || line.name == "CreateTestTask") {
      h.width = static_cast<int>(DetailNumber(line.detail, "width"));
      h.height = static_cast<int>(DetailNumber(line.detail, "height"));
      h.bits = static_cast<int>(DetailNumber(line.detail, "bits"));
    } else if (line.name == "AddImage") {
      h.delays.push_back(static_cast<int32_t>(DetailNumber(line.detail, "delay")));
      h.transparent.push_back(static_cast<int32_t>(DetailNumber(line.detail, "transparent")));
    } else if (line.name == "AddComment") {
      h.comment = true;
    }
  }
  std::vector<OwnedBlock> frames = ReadFrameFolder(folder);
  std::vector<ImageHandle> handles;
  for (const OwnedBlock& f : frames) handles.push_back(f.get());
  if (handles.size() == h.transparent.size() && h.width > 0)
    h.canvases = ViewerCanvases(h.width, h.height, handles, h.transparent);
  h.palette = TaskPalette(folder);
  return h;
}

TEST(CliOutputs, GifAndWebpShowExactlyTheFramesHandedOver) {
  for (const OutputCase& c : kOutputCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = ScratchFolder("cli-outputs");
    const std::vector<std::string> images = WriteSamplePictures(folder, c.photos, c.step);
    ASSERT_EQ(images.size(), c.photos.size());

    const RunResult frames =
        RunSegora(BuildArgs(images, c.options, folder + "/frames/", c.transition));
    ASSERT_EQ(frames.status, 0) << frames.err;
    EXPECT_EQ(frames.err, "");
    const HandedOver h = ReadHandedOver(folder + "/frames");
    const size_t entries = std::max<size_t>(c.photos.size(), 2);
    if (std::string(c.transition) == "None") {
      ASSERT_EQ(h.canvases.size(), entries);
    } else {
      ASSERT_GT(h.canvases.size(), entries);
    }
    EXPECT_EQ(h.width, 640 / c.step);
    EXPECT_EQ(h.height, 480 / c.step);

    if (c.gif) {
      const RunResult run =
          RunSegora(BuildArgs(images, c.options, folder + "/anim.gif", c.transition));
      ASSERT_EQ(run.status, 0) << run.err;
      const DecodedAnimation gif = ReadGifBack(folder + "/anim.gif");
      ASSERT_TRUE(gif.ok);
      EXPECT_EQ(gif.width, h.width);
      EXPECT_EQ(gif.height, h.height);
      EXPECT_EQ(CompareCanvases(h.canvases, gif.frames, h.width), "");
      EXPECT_EQ(std::vector<int>(h.delays.begin(), h.delays.end()), gif.delays);
      EXPECT_TRUE(gif.loops_forever);
      EXPECT_EQ(gif.global_entries, 1 << h.bits);
      ASSERT_EQ(h.palette.size(), 768u);
      EXPECT_EQ(gif.global_palette,
                std::vector<uint8_t>(h.palette.begin(), h.palette.begin() + 3 * (1 << h.bits)));
      if (h.comment) {
        EXPECT_EQ(gif.comments, std::vector<std::string>{DescriptiveComment()});
      } else {
        EXPECT_TRUE(gif.comments.empty());
      }
    }

    const RunResult run =
        RunSegora(BuildArgs(images, c.options, folder + "/anim.webp", c.transition));
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedAnimation webp = ReadWebpBack(folder + "/anim.webp");
    ASSERT_TRUE(webp.ok);
    EXPECT_EQ(webp.width, h.width);
    EXPECT_EQ(webp.height, h.height);
    // The WebP encoder folds a frame identical to the one before into it, adding its time: a
    // viewer shows the same thing for as long.
    std::vector<Canvas> shown;
    std::vector<int> milliseconds;
    for (size_t i = 0; i < h.canvases.size(); ++i) {
      if (!shown.empty() && shown.back() == h.canvases[i]) {
        milliseconds.back() += 10 * h.delays[i];
        continue;
      }
      shown.push_back(h.canvases[i]);
      milliseconds.push_back(10 * h.delays[i]);
    }
    EXPECT_EQ(CompareCanvases(shown, webp.frames, h.width), "");
    EXPECT_EQ(webp.delays, milliseconds);
    EXPECT_EQ(webp.loop_count, 0);  // endless
  }
}

TEST(CliOutputs, IdentifyAcceptsTheGifs) {
  if (RunProgram({"identify", "-version"}).status != 0) GTEST_SKIP() << "identify is not installed";
  const std::string folder = ScratchFolder("cli-identify");
  const std::vector<std::string> images = WriteSamplePictures(folder, {0, 1, 2}, 8);
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--set", "TransitionCustompalette=0", "--set", "TransitionPalette=0"}, {"--test"}};
  for (const auto& options : option_sets) {
    const std::string gif = folder + "/anim.gif";
    ASSERT_EQ(RunSegora(BuildArgs(images, options, gif)).status, 0);
    const RunResult id = RunProgram({"identify", "-regard-warnings", "-format", "%wx%h;", gif});
    EXPECT_EQ(id.status, 0) << id.err;
    EXPECT_EQ(id.out, "80x60;80x60;80x60;");
  }
}

}  // namespace
}  // namespace segora::testing
