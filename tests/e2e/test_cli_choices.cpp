// SPDX-License-Identifier: MIT
// What `segora build` makes of the user's choices, through the built program: the output's
// format and place (from the name or --format, standard output, --no-clobber, whole PNG frames,
// looping, lossy WebP), the pictures' size (--size with each --fit, --max-size), pictures as
// viewers show them (transparency, EXIF orientation), and the conventions of the command line
// (--version, did-you-mean, names for numbers, --list from standard input and with relative
// paths, settings out of range, the longest pause, -v, Ctrl-C and SIGTERM).
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "support/fixtures.h"

namespace segora::testing {
namespace {

// Puts the command line in the order the tests rely on: pictures, transition, -q, the case's own
// options, then -o with the output. The options follow -q so that a test can add -v and still get
// verbose output, and "-o", out stay the last two arguments so that a test can insert more options
// just before them. No images is allowed, for builds that take their pictures from --list.
std::vector<std::string> Args(const std::vector<std::string>& images,
                              const std::vector<std::string>& options, const std::string& out,
                              const char* transition = "None") {
  std::vector<std::string> args{"build"};
  args.insert(args.end(), images.begin(), images.end());
  args.insert(args.end(), {"--transition", transition, "-q"});
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", out});
  return args;
}

// The length is compared first because std::equal walks the whole of text; without that check an
// empty or short file would be read past its end.
bool StartsWith(const Bytes& bytes, const std::string& text) {
  return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// ---- Outputs ---------------------------------------------------------------------------------

enum class Made { kNothing, kGif, kWebp, kFolder };

// One row of the format table. A row with a non-zero status must also give the part of the error
// text to look for; message is not looked at when the status is 0.
struct OutputChoice {
  const char* name;
  std::string out;  // {dir} replaced
  std::vector<std::string> options;
  int status;
  Made made;
  // Needed where the argument is not the path to look at: "{dir}/c/" is checked as "{dir}/c", so
  // that "/task.txt" can be appended to it.
  std::string where;    // what is made ({dir} replaced); empty: out
  const char* message;  // in standard error for a usage error
};

// Replaces the first "{dir}" only, 5 being the length of that mark. "{dir}/a.gif" with dir "/t"
// becomes "/t/a.gif", while text without the mark, such as "-", comes back unchanged.
std::string InDir(std::string text, const std::string& dir) {
  const size_t at = text.find("{dir}");
  if (at != std::string::npos) text.replace(at, 5, dir);
  return text;
}

TEST(CliOutputChoice, TheFormatComesFromTheNameOrFromFormat) {
  const std::string dir = ScratchFolder("cli-choice-format");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 16);
  // Each row writes under a letter of its own, so the output of one row can neither satisfy nor
  // spoil the check of another.
  const OutputChoice cases[] = {
      {"gif by name", "{dir}/a.gif", {}, 0, Made::kGif, "", ""},
      {"webp by name, any case", "{dir}/b.WebP", {}, 0, Made::kWebp, "", ""},
      {"folder by its slash", "{dir}/c/", {}, 0, Made::kFolder, "{dir}/c", ""},
      {"folder by --format", "{dir}/d", {"--format", "frames"}, 0, Made::kFolder, "", ""},
      {"webp by --format", "{dir}/e.bin", {"--format", "webp"}, 0, Made::kWebp, "", ""},
      {"unknown extension", "{dir}/f.png", {}, 2, Made::kNothing, "", "cannot tell the format"},
      {"no extension", "{dir}/g", {}, 2, Made::kNothing, "", "--format gif|webp|frames"},
      {"name and --format disagree",
       "{dir}/h.gif",
       {"--format", "webp"},
       2,
       Made::kNothing,
       "",
       "ask for different formats"},
      {"standard output without a format", "-", {}, 2, Made::kNothing, "{dir}/-", "--format gif"},
      {"unknown --format",
       "{dir}/i",
       {"--format", "gfi"},
       2,
       Made::kNothing,
       "",
       "did you mean \"gif\"?"},
      {"png frames into a GIF",
       "{dir}/j.gif",
       {"--frames", "png"},
       2,
       Made::kNothing,
       "",
       "--frames bmp|png is for a folder"},
      {"lossy GIF", "{dir}/k.gif", {"--lossy"}, 2, Made::kNothing, "", "for WebP output"},
      {"loop of a folder", "{dir}/l/", {"--loop", "2"}, 2, Made::kNothing, "{dir}/l", "--loop"},
  };
  for (const OutputChoice& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = InDir(c.out, dir);
    // An empty where falls back to out, which has its folder filled in already; only an explicit
    // where still needs InDir.
    const std::string where = c.where.empty() ? out : InDir(c.where, dir);
    const RunResult run = RunSegora(Args(img, c.options, out));
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A folder has no bytes of its own to read, so its case looks for the files inside it instead.
    const Bytes bytes = c.made == Made::kFolder ? Bytes{} : ReadBytes(where);
    switch (c.made) {
      case Made::kNothing:
        EXPECT_FALSE(FileExists(where));
        break;
      case Made::kGif:
        EXPECT_TRUE(StartsWith(bytes, "GIF89a"));
        break;
      case Made::kWebp:
        EXPECT_TRUE(StartsWith(bytes, "RIFF"));
        break;
      case Made::kFolder:
        EXPECT_TRUE(FileExists(where + "/task.txt"));
        EXPECT_TRUE(FileExists(where + "/frame_0000.bmp"));
        break;
    }
  }
}

TEST(CliOutputChoice, StandardOutputGetsTheFileAndNoClobberKeepsAnOutput) {
  const std::string dir = ScratchFolder("cli-choice-stdout");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 16);
  // This file is the reference for the whole test: standard output must match it byte for byte,
  // and so must the later build over keep.gif.
  ASSERT_EQ(RunSegora(Args(img, {}, dir + "/file.gif")).status, 0);
  const RunResult piped = RunSegora(Args(img, {"--format", "gif"}, "-"));
  ASSERT_EQ(piped.status, 0) << piped.err;
  const Bytes file = ReadBytes(dir + "/file.gif");
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), file);

  // Four known bytes that are no GIF make any write to the file show up. The refusal is expected
  // as status 1, a failed run, and not as the 2 of a usage error.
  ASSERT_TRUE(WriteBytes(dir + "/keep.gif", {'m', 'i', 'n', 'e'}));
  const RunResult refused = RunSegora(Args(img, {"--no-clobber"}, dir + "/keep.gif"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("keep.gif exists already"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadBytes(dir + "/keep.gif"), (Bytes{'m', 'i', 'n', 'e'}));
  // The same path without --no-clobber is overwritten, which shows that the refusal came from the
  // option and not from the place.
  ASSERT_EQ(RunSegora(Args(img, {}, dir + "/keep.gif")).status, 0);
  EXPECT_EQ(ReadBytes(dir + "/keep.gif"), file);
}

// A PNG frame as a canvas: 0xFFBBGGRR, 0 where fully transparent.
Canvas ReadPngCanvas(const std::string& path, int* width, int* height) {
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call. On failure the function returns an empty canvas and leaves width and height as they
  // were, so callers set them beforehand.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  // The format is chosen after the header is read and before the size is computed: PNG_IMAGE_SIZE
  // depends on it, and it makes libpng convert whatever the file holds to four bytes per pixel.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  // The null background means no compositing, the 0 stride means rows packed without gaps, and the
  // last null means no colour map, which RGBA does not need.
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return {};
  *width = static_cast<int>(png.width);
  *height = static_cast<int>(png.height);
  Canvas canvas;
  // Four bytes make one pixel: red 0x12, green 0x34, blue 0x56 with alpha 255 becomes 0xFF563412.
  // Any alpha other than 0 counts as opaque, since a canvas knows only shown or not shown.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    canvas.push_back(
        rgba[i + 3] == 0 ? 0u : 0xFF000000u | rgba[i + 2] << 16 | rgba[i + 1] << 8 | rgba[i]);
  }
  return canvas;
}

TEST(CliOutputChoice, PngFramesShowWhatAViewerShowsAndReplaceAnEarlierBuild) {
  const std::string dir = ScratchFolder("cli-choice-png");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 0, 2, 4}, 16);
  // The frames as handed over, and what a viewer makes of them.
  const char* kIris = "Soft iris (ellipse)";
  // The BMP build supplies the expected pictures: its raw frames and their transparent indices go
  // through ViewerCanvases, and the PNG build of the same input must show the same canvases.
  ASSERT_EQ(RunSegora(Args(img, {"--delay", "20"}, dir + "/bmp/", kIris)).status, 0);
  std::vector<OwnedBlock> frames = ReadFrameFolder(dir + "/bmp");
  ASSERT_GT(frames.size(), 4u);
  std::vector<ImageHandle> handles;
  std::vector<int32_t> transparent;
  // One entry is taken for each AddImage line, in trace order, so that transparent[i] belongs to
  // frames[i].
  for (const TraceLine& l : ReadTrace(dir + "/bmp"))
    if (l.name == "AddImage")
      transparent.push_back(static_cast<int32_t>(DetailNumber(l.detail, "transparent")));
  // The handles only point to the blocks that frames owns, so frames must stay alive and unchanged
  // until ViewerCanvases has run.
  for (const OwnedBlock& f : frames) handles.push_back(f.get());
  int32_t width = 0, height = 0;
  ASSERT_TRUE(ImageInfo(handles[0], &width, &height, nullptr, nullptr));
  const std::vector<Canvas> expected = ViewerCanvases(width, height, handles, transparent);

  // An earlier, longer build in the folder that is to take the PNG frames.
  const std::string out = dir + "/png";
  // The pictures twice over, 8 instead of 4, give the earlier build more frames than the one that
  // follows. Frames that were merely overwritten would leave the surplus behind for the loop below
  // to find.
  std::vector<std::string> longer = img;
  longer.insert(longer.end(), img.begin(), img.end());
  ASSERT_EQ(RunSegora(Args(longer, {"--delay", "20"}, out + "/", kIris)).status, 0);
  ASSERT_TRUE(FileExists(out + "/frame_0000.bmp"));
  const RunResult run =
      RunSegora(Args(img, {"--frames", "png", "--delay", "20"}, out + "/", kIris));
  ASSERT_EQ(run.status, 0) << run.err;
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "task.txt" || name == "trace.txt" || name == "frames.txt" ||
                name.find(".png") != std::string::npos)
        << name << " is left from the earlier build";
    // The comparison adds 1 for a PNG frame and 0 for the other files.
    count += name.find(".png") != std::string::npos;
  }
  // The count must match before the frames are compared one by one: too many means leftovers, too
  // few means that frames are missing.
  ASSERT_EQ(count, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    char name[32];
    // Frame numbers start at 0 and are padded to four digits, so i = 12 gives "/frame_0012.png".
    // Opening each name in turn also proves that the numbering has no gaps.
    std::snprintf(name, sizeof name, "/frame_%04zu.png", i);
    int w = 0, h = 0;
    EXPECT_EQ(ReadPngCanvas(out + name, &w, &h), expected[i]) << name;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }

  // A folder that holds no build of ours keeps its files.
  ASSERT_TRUE(WriteBytes(dir + "/theirs/frame_0999.png", {'x'}) ||
              (std::filesystem::create_directories(dir + "/theirs") &&
               WriteBytes(dir + "/theirs/frame_0999.png", {'x'})));
  // The file already there is named like a frame but has no task.txt beside it, so its name alone
  // must not be enough for a build to remove it.
  ASSERT_EQ(RunSegora(Args(img, {"--frames", "png"}, dir + "/theirs/")).status, 0);
  EXPECT_TRUE(FileExists(dir + "/theirs/frame_0999.png"));
}

// The repeat count of a GIF's looping extension; -1 when it has none.
int GifRepeats(const Bytes& gif) {
  // The tag is 11 bytes long and is followed by a block length, a block id and the count, low byte
  // first, at offsets 13 and 14. At least 15 bytes must therefore remain from the tag on. Count
  // bytes 2 and 0 give 2.
  const std::string tag = "NETSCAPE2.0";
  const auto at = std::search(gif.begin(), gif.end(), tag.begin(), tag.end());
  if (at == gif.end() || gif.end() - at < 15) return -1;
  return at[13] | at[14] << 8;
}

TEST(CliOutputChoice, LoopCountAndLossyCodingReachTheFiles) {
  const std::string dir = ScratchFolder("cli-choice-loop");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 3}, 8);
  // The two formats count differently: a GIF stores the repeats after the first showing, WebP the
  // total number of showings. So --loop 3 is 2 in the GIF and 3 in the WebP, --loop 1 needs no GIF
  // extension at all, and 0 means endless in both.
  const struct {
    const char* loop;
    int gif_repeats;  // -1: no looping extension
    int webp_loops;
  } cases[] = {{"0", 0, 0}, {"1", -1, 1}, {"3", 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    ASSERT_EQ(RunSegora(Args(img, {"--loop", c.loop}, dir + "/x.gif")).status, 0);
    EXPECT_EQ(GifRepeats(ReadBytes(dir + "/x.gif")), c.gif_repeats);
    EXPECT_TRUE(ReadGifBack(dir + "/x.gif").ok);
    ASSERT_EQ(RunSegora(Args(img, {"--loop", c.loop}, dir + "/x.webp")).status, 0);
    EXPECT_EQ(ReadWebpBack(dir + "/x.webp").loop_count, c.webp_loops);
  }
  ASSERT_EQ(RunSegora(Args(img, {}, dir + "/lossless.webp")).status, 0);
  ASSERT_EQ(RunSegora(Args(img, {"--lossy", "--quality", "40"}, dir + "/lossy.webp")).status, 0);
  const DecodedAnimation lossy = ReadWebpBack(dir + "/lossy.webp");
  EXPECT_TRUE(lossy.ok);
  // Equal frame counts come first, so that the smaller size checked next is due to the lossy
  // coding and not to dropped frames.
  EXPECT_EQ(lossy.frames.size(), ReadWebpBack(dir + "/lossless.webp").frames.size());
  EXPECT_LT(ReadBytes(dir + "/lossy.webp").size(), ReadBytes(dir + "/lossless.webp").size() / 2);
}

// ---- Sizes -----------------------------------------------------------------------------------

// The task's size from the trace, and frame 0 (the first picture standing still).
struct FirstFrame {
  // Both stay 0 when the trace has no CreateTask line, and frame stays empty when the folder has
  // no frames; callers assert on frame before they read pixels from it.
  int64_t width = 0, height = 0;
  OwnedBlock frame;
};

FirstFrame BuildFirstFrame(const std::vector<std::string>& images,
                           const std::vector<std::string>& options, const std::string& out) {
  FirstFrame f;
  // Works on a copy because the settings are appended after the case's own options.
  std::vector<std::string> o = options;
  // True colour keeps the pixels exact; red is the matt colour.
  o.insert(o.end(), {"--set", "TransitionTruecolour=1", "--set", "TransitionMattcolour=#FF0000"});
  // The added slash asks for a frame folder; the trace and the frames are then read back from the
  // same path without it.
  const RunResult run = RunSegora(Args(images, o, out + "/"));
  // An EXPECT, since GoogleTest's fatal assertions work only in functions that return void. After
  // a failed build the reading goes on, and the caller sees whatever could be read.
  EXPECT_EQ(run.status, 0) << run.err;
  for (const TraceLine& l : ReadTrace(out)) {
    if (l.name != "CreateTask") continue;
    f.width = DetailNumber(l.detail, "width");
    f.height = DetailNumber(l.detail, "height");
  }
  std::vector<OwnedBlock> frames = ReadFrameFolder(out);
  // Frame 0 is moved out so that its block outlives the vector; the other frames are freed on
  // return.
  if (!frames.empty()) f.frame = std::move(frames[0]);
  return f;
}

// The same red as the #FF0000 given to TransitionMattcolour: here red is the lowest byte, so the
// digits are reversed.
constexpr uint32_t kRed = 0x0000FF;  // 0x00BBGGRR

TEST(CliSizes, PicturesAreFittedToTheSizeAsked) {
  const std::string dir = ScratchFolder("cli-sizes");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 3}, 10);  // 64 x 48
  // The numbers follow from 64 x 48. Contained in 40 x 40, the picture shrinks to 40 x 30 and
  // leaves 10 rows of matt, so the corner is matt and the centre is not. To cover, it grows to
  // about 53 x 40 and loses its sides. A longest side of 32 halves it to 32 x 24.
  const struct {
    const char* name;
    std::vector<std::string> options;
    int width, height;
    bool corner_matt;  // pixel (0, 0) shows the matt colour
    bool centre_matt;
  } cases[] = {
      {"contain: the whole picture, matt above and below",
       {"--size", "40x40", "--fit", "contain"},
       40,
       40,
       true,
       false},
      {"cover: the frame filled", {"--size", "40x40", "--fit", "cover"}, 40, 40, false, false},
      {"stretch", {"--size", "30x60", "--fit", "stretch"}, 30, 60, false, false},
      {"size alone contains", {"--size", "40x40"}, 40, 40, true, false},
      {"none, smaller frame: cut", {"--size", "20x20", "--fit", "none"}, 20, 20, false, false},
      {"none, larger frame: matt around",
       {"--size", "100x80", "--fit", "none"},
       100,
       80,
       true,
       false},
      {"max-size shrinks the longer side", {"--max-size", "32"}, 32, 24, false, false},
      {"max-size leaves smaller pictures", {"--max-size", "500"}, 64, 48, false, false},
  };
  // Numbers the output folders, so that each case reads only its own trace and frames.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FirstFrame f = BuildFirstFrame(img, c.options, dir + "/out" + std::to_string(n++));
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    ASSERT_TRUE(f.frame);
    // Comparing two truth values checks both directions: matt must be there where it is expected
    // and absent where it is not. A photograph that is pure red at a tested pixel would upset
    // this.
    EXPECT_EQ(PixelAt(f.frame.get(), 0, 0) == kRed, c.corner_matt);
    EXPECT_EQ(PixelAt(f.frame.get(), c.width / 2, c.height / 2) == kRed, c.centre_matt);
  }
  // One value for each way to be wrong: no second number, a zero side, a side that is too large,
  // and no numbers at all.
  for (const char* bad : {"40", "0x10", "40x99999", "axb"}) {
    const RunResult run = RunSegora(Args(img, {"--size", bad}, dir + "/bad.gif"));
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("bad size"), std::string::npos) << run.err;
  }
  const RunResult typo =
      RunSegora(Args(img, {"--size", "9x9", "--fit", "contian"}, dir + "/t.gif"));
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.err.find("did you mean \"contain\"?"), std::string::npos) << typo.err;
}

TEST(CliPictures, TransparencyShowsTheMattColourAndJpegsStandUpright) {
  const std::string dir = ScratchFolder("cli-pictures");
  // 8 x 4: the left half fully transparent, the right half opaque green.
  std::vector<uint32_t> samples;
  // Row by row, red, green, blue and alpha per pixel. The transparent half carries the same green
  // as the opaque half, so a loader that ignored alpha would show green there and not the matt
  // colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) samples.insert(samples.end(), {0, 200, 0, x < 4 ? 0u : 255u});
  ASSERT_TRUE(
      WriteBytes(dir + "/see-through.png", MakePng(8, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, samples)));
  // Two pictures: with one, the animation starts from a blank canvas.
  const FirstFrame f =
      BuildFirstFrame({dir + "/see-through.png", dir + "/see-through.png"}, {}, dir + "/alpha");
  ASSERT_TRUE(f.frame);
  EXPECT_EQ(PixelAt(f.frame.get(), 1, 1), kRed);
  // Green 200 is 0xC8, in the middle byte of 0x00BBGGRR.
  EXPECT_EQ(PixelAt(f.frame.get(), 6, 1), 0x00C800u);

  // Plain grey is enough, since only the picture's shape is checked afterwards.
  std::vector<uint8_t> rgb(32 * 16 * 3, 128);
  const Bytes jpeg = MakeJpeg(32, 16, JpegKind::kColour, rgb);
  // EXIF orientation 6 means that the picture must be turned a quarter to be upright, so the
  // stored 32 x 16 has to come out as 16 x 32.
  ASSERT_TRUE(WriteBytes(dir + "/turned.jpg", WithOrientation(jpeg, 6, false)));
  const FirstFrame t =
      BuildFirstFrame({dir + "/turned.jpg", dir + "/turned.jpg"}, {}, dir + "/turned");
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.height, 32);
}

// ---- Conventions -----------------------------------------------------------------------------

TEST(CliConventions, VersionAndDidYouMean) {
  for (const char* flag : {"--version", "-V"}) {
    const RunResult run = RunSegora({flag});
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. The later checks begin with a newline instead, to tie their text to the start of a
    // line.
    EXPECT_EQ(run.out.rfind("segora 3.", 0), 0u) << run.out;
    // The plug-in's identity as it writes it into its configuration file, the block library
    // the process loaded and the licence.
    EXPECT_NE(run.out.find("\nplug-in: Segora #3, version number 512, patch level 1, interface "
                           "4096 (generation 16)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nblock library: libsegora-blocks.so.1 (/"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nLicence: MIT."), std::string::npos) << run.out;
  }
  const std::string dir = ScratchFolder("cli-typos");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0}, 16);
  // Each command line has one misspelt word and is otherwise valid, so the suggestion can only be
  // about that word. The suggestion must show the proper spelling and capitals, as "soft iris
  // (elipse)" shows.
  const struct {
    std::vector<std::string> args;
    const char* suggestion;
  } cases[] = {
      {{"biuld", img[0], "-o", dir + "/x.gif"}, "did you mean \"build\"?"},
      {{"setings"}, "did you mean \"settings\"?"},
      {{"build", img[0], "--transition", "soft iris (elipse)", "-o", dir + "/x.gif"},
       "did you mean \"Soft iris (ellipse)\"?"},
      {{"build", img[0], "--set", "Supercompres=1", "-o", dir + "/x.gif"},
       "did you mean \"Supercompress\"?"},
      {{"settings", "--set", "TransitionImplodeTrack=Track verticl"},
       "did you mean \"Track vertical\"?"},
      {{"build", img[0], "--palette", "256 grey levels", "-o", dir + "/x.gif"},
       "did you mean \"256 gray levels\"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggestion);
    const RunResult run = RunSegora(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.suggestion), std::string::npos) << run.err;
    // The cases share one output path, so a file left by any of them would be noticed here.
    EXPECT_FALSE(FileExists(dir + "/x.gif"));
  }
}

TEST(CliConventions, NamesStandForNumbers) {
  const RunResult named = RunSegora({"settings", "--set", "TransitionImplodeTrack=Track vertical",
                                     "--set", "TransitionPalette=256 gray levels", "--set",
                                     "TransitionType=soft IRIS (ellipse)"});
  ASSERT_EQ(named.status, 0) << named.err;
  // Each line proves both directions: the name was turned into its number, and the number is
  // printed with its proper name, even where the argument used other capitals.
  EXPECT_NE(named.out.find("TransitionImplodeTrack = 2  ; Track vertical\n"), std::string::npos);
  EXPECT_NE(named.out.find("TransitionPalette = 8  ; 256 gray levels\n"), std::string::npos);
  EXPECT_NE(named.out.find("TransitionType = 23  ; Soft iris (ellipse)\n"), std::string::npos);

  const std::string dir = ScratchFolder("cli-names");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 2}, 16);
  ASSERT_EQ(RunSegora(Args(img, {"--palette", "256 GRAY levels"}, dir + "/named/")).status, 0);
  ASSERT_EQ(RunSegora(Args(img, {"--set", "TransitionPalette=8"}, dir + "/number/")).status, 0);
  // Equal task files show that the name and the number give the same settings; the equal frame
  // shows that the pixels agree as well.
  EXPECT_EQ(ReadBytes(dir + "/named/task.txt"), ReadBytes(dir + "/number/task.txt"));
  EXPECT_EQ(ReadBytes(dir + "/named/frame_0001.bmp"), ReadBytes(dir + "/number/frame_0001.bmp"));
}

TEST(CliConventions, ListsFromStandardInputAndRelativeToTheirFolder) {
  const std::string dir = ScratchFolder("cli-list-input");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 16);
  // Names relative to the list file's folder, not to where segora runs.
  ASSERT_TRUE(std::filesystem::create_directories(dir + "/lists") ||
              std::filesystem::is_directory(dir + "/lists"));
  // The list lies in dir/lists, so "../picture0.bmp" leads to dir/picture0.bmp only when it is
  // resolved from the list's own folder.
  const std::string relative = "../picture0.bmp\n../picture1.bmp\n";
  ASSERT_TRUE(WriteBytes(dir + "/lists/rel.txt", Bytes(relative.begin(), relative.end())));
  const RunResult from_file = RunSegora(Args({}, {"--list", dir + "/lists/rel.txt"}, dir + "/a/"));
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  // Nothing on standard error means that no name was skipped; a build from fewer pictures could
  // otherwise pass as a success.
  EXPECT_EQ(from_file.err, "");

  RunSetup piped;
  // The third name does not exist. It must cost only a message giving its line number, 3, and the
  // two pictures before it must still build the same animation as the list file did.
  piped.input = img[0] + "\n" + img[1] + "\n" + dir + "/gone.bmp\n";
  const RunResult from_stdin = RunSegora(Args({}, {"--list", "-"}, dir + "/b/"), piped);
  ASSERT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.err,
            "segora: standard input:3: " + dir + "/gone.bmp: no such file; skipped\n");
  EXPECT_EQ(ReadBytes(dir + "/a/task.txt"), ReadBytes(dir + "/b/task.txt"));
  EXPECT_EQ(ReadBytes(dir + "/a/frame_0002.bmp"), ReadBytes(dir + "/b/frame_0002.bmp"));
}

TEST(CliConventions, SettingsOutOfRangeAreReportedAndLongPausesRefused) {
  const std::string dir = ScratchFolder("cli-ranges");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 16);
  // Both values lie above their ranges. From a settings file that is reported and the build still
  // succeeds, and the report must appear although Args passes -q.
  const std::string ini = "TransitionPalette = 12\nSupercompress = 7\n";
  ASSERT_TRUE(WriteBytes(dir + "/odd.ini", Bytes(ini.begin(), ini.end())));
  const RunResult run = RunSegora(Args(img, {"--ini", dir + "/odd.ini"}, dir + "/x.gif"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("odd.ini: TransitionPalette = 12 is outside 0..8"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("odd.ini: Supercompress = 7 is outside 0..1"), std::string::npos);

  // A pause is counted in hundredths of a second and must fit in 16 bits: 65535 is 655.35 s and
  // passes, 65536 is one too many. The loop labels a case by options[1], so every row needs at
  // least two entries.
  const struct {
    std::vector<std::string> options;
    int status;
  } cases[] = {{{"--pause", "65535"}, 0},
               {{"--pause", "65536"}, 2},
               {{"--delay", "70000"}, 2},
               {{"--override", "0:None:65536:5"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[1]);
    const RunResult r = RunSegora(Args(img, c.options, dir + "/p.gif"));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("655.35 s"), std::string::npos) << r.err;
    }
  }
}

TEST(CliConventions, VerboseTellsEachStagesTime) {
  const std::string dir = ScratchFolder("cli-verbose");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 16);
  std::vector<std::string> args = Args(img, {"-v"}, dir + "/x.gif");
  const RunResult run = RunSegora(args);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* stage : {"Loading", "Building", "Quantizing", "Remapping", "Writing", "total"})
    EXPECT_NE(run.err.find(std::string("segora: ") + stage), std::string::npos) << stage;
  // Standard error is a pipe here, so there must be no carriage returns, which would redraw a
  // progress line on a terminal.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

TEST(CliSignals, InterruptedBuildsLeaveNothingBehindAndKeepThePreviousOutput) {
  const std::string dir = ScratchFolder("cli-signals");
  // The part file (or working folder) is there from the task's start while every frame is
  // written: the signal comes in the middle of writing.
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2, 3, 4, 5}, 2);
  // A folder's frames are written fast: at full size and on one thread their writing lasts long
  // enough for the signal to find it under way however busy the machine.
  std::filesystem::create_directories(dir + "/large");
  const std::vector<std::string> large = WriteSamplePictures(dir + "/large", {0, 1, 2, 3, 4, 5}, 1);
  // The statuses follow the shell's convention of 128 plus the signal number: SIGTERM is 15 and
  // gives 143, SIGINT is 2 and gives 130, SIGHUP is 1 and gives 129.
  const struct {
    int signal_number;
    int status;
    const char* output;
  } cases[] = {{SIGTERM, 143, "x.gif"},
               {SIGINT, 130, "x.gif"},
               {SIGHUP, 129, "x.webp"},
               {SIGTERM, 143, "frames"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.output);
    // The name holds both status and output because neither is unique: SIGTERM occurs with x.gif
    // and with frames, and x.gif occurs with two signals.
    const std::string tmp = dir + "/tmp" + std::to_string(c.status) + c.output;
    std::filesystem::create_directories(tmp);
    const std::string out = dir + "/" + c.output;
    const bool folder = std::string(c.output) == "frames";
    // The output of an earlier build, which must come through as it was.
    if (folder) {
      std::filesystem::create_directories(out);
      ASSERT_TRUE(WriteBytes(out + "/task.txt", {'b', 'i', 't', 's', ' ', '8'}));
    } else {
      ASSERT_TRUE(WriteBytes(out, {'o', 'l', 'd'}));
    }
    // The trigger must be something that appears only once the program is at work. The old output
    // is there from the start, so the pattern is out followed by a dot: "x.gif." matches a part
    // file but not x.gif itself, which would set off the signal at once.
    RunSetup setup;
    // With TMPDIR pointing to an empty folder of this case, whatever the program forgets to remove
    // shows up in the last check.
    setup.env = {"TMPDIR=" + tmp};
    if (folder) setup.env.push_back("SEGORA_THREADS=1");
    // The WebP writer makes its part file only at the end: there the signal comes while the
    // pictures load, once the private folder is there.
    setup.signal_when_exists = std::string(c.output) == "x.webp" ? tmp + "/segora-*" : out + ".*";
    setup.signal_number = c.signal_number;
    const RunResult run = RunSegora(
        Args(folder ? large : img, {}, out + (folder ? "/" : ""), "Soft iris (ellipse)"), setup);
    // The program has to catch the signal, clean up and exit by itself. If the signal killed it,
    // signal would hold its number and status would be -1.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(PartFilesBeside(out).empty());
    if (folder) {
      EXPECT_EQ(ReadBytes(out + "/task.txt"), (Bytes{'b', 'i', 't', 's', ' ', '8'}));
      // The earlier task.txt must be the only entry, so no frame of the interrupted build may have
      // reached the folder.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
    } else {
      EXPECT_EQ(ReadBytes(out), (Bytes{'o', 'l', 'd'}));
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the private folder is left in " << tmp;
  }
}

TEST(CliSizes, ABuildTooLargeForTheBudgetIsToldBeforeItStarts) {
  const std::string dir = ScratchFolder("cli-estimate");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2}, 2);  // 320 x 240
  const std::vector<std::string> args = Args(img, {}, dir + "/x.gif", "Soft iris (ellipse)");
  // The inner braces are a list of environment entries, which RunSetup's constructor takes; its
  // other fields keep their defaults.
  const RunResult tight = RunSegora(args, {{"SEGORA_MEMORY_BUDGET=8M"}});
  // The text stops after the first digit, so the exact estimate may shift a little without failing
  // the test. Matching at position 0 also proves that the estimate is printed ahead of the memory
  // error.
  EXPECT_EQ(tight.err.rfind("segora: this build needs about 1", 0), 0u) << tight.err;
  for (const char* piece :
       {" MB of memory (63 frames of 320 x 240; Soft iris (ellipse) makes 63 of them at "
        "TransitionIrisStep=5)",
        "budget of 8 MB", "--max-size 160"})
    EXPECT_NE(tight.err.find(piece), std::string::npos) << piece;
  EXPECT_NE(tight.err.find("Memory error"), std::string::npos) << tight.err;
  // Smaller frames fit: no word about memory.
  std::vector<std::string> smaller = args;
  // Goes in before the last two arguments, "-o" and the output, which Args puts at the end.
  smaller.insert(smaller.end() - 2, {"--max-size", "64"});
  const RunResult fits = RunSegora(smaller, {{"SEGORA_MEMORY_BUDGET=8M"}});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(fits.err.find("needs about"), std::string::npos) << fits.err;
}

// Past the memory available a build goes on in the temporary store, so the estimate is held to
// its room too; without a resident limit nothing moves out and memory alone counts. The pictures
// are PNG headers of 11,000 x 11,000 pixels (over a terabyte of frames for 100 of them), which
// the estimate reads: the build is not started.
TEST(CliSizes, TheWarningCountsTheStoreWhereFramesCanMoveOut) {
  const std::string dir = ScratchFolder("cli-estimate-store");
  const std::string header = dir + "/huge.png";
  {
    // The PNG signature and one IHDR chunk, 33 bytes in all: length 13, width and height as
    // big-endian 0x2AF8 = 11,000, 8 bits per sample, RGB. The last four zeros fill the place of
    // the checksum, and no image data follows.
    const unsigned char ihdr[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                                  13,   'I',  'H', 'D', 'R',  0,    0,    0x2A, 0xF8, 0, 0,
                                  0x2A, 0xF8, 8,   2,   0,    0,    0,    0,    0,    0, 0};
    std::FILE* f = std::fopen(header.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(ihdr, 1, sizeof ihdr, f), sizeof ihdr);
    std::fclose(f);
  }
  std::vector<std::string> args = {"build"};
  // The same file is named 100 times, so a few bytes on disk stand for an enormous build.
  for (int k = 0; k < 100; ++k) args.push_back(header);
  args.insert(args.end(), {"-o", dir + "/x.gif"});
  const RunResult stored = RunSegora(args);
  // Its frames alone pass both: it is not started.
  EXPECT_EQ(stored.err.rfind("segora: this build needs about", 0), 0u) << stored.err;
  EXPECT_NE(stored.err.find(" may keep in memory (three quarters of what is available) and the "),
            std::string::npos)
      << stored.err;
  EXPECT_NE(stored.err.find(" the temporary store may take."), std::string::npos) << stored.err;
  EXPECT_NE(stored.err.find("the build is not started"), std::string::npos) << stored.err;
  EXPECT_EQ(stored.status, 1);
  // With the limit at 0 the sentence about room must end right after the memory part, whereas
  // above it goes on with "and the" store. The full stop and newline in the expected text are what
  // tell the two apart.
  const RunResult memory_only = RunSegora(args, {{"SEGORA_RESIDENT_LIMIT=0"}});
  EXPECT_EQ(memory_only.err.rfind("segora: this build needs about", 0), 0u) << memory_only.err;
  EXPECT_NE(memory_only.err.find(" (three quarters of what is available).\n"), std::string::npos)
      << memory_only.err;
  EXPECT_EQ(memory_only.err.find("temporary store"), std::string::npos) << memory_only.err;
}

TEST(CliInstall, TheManualPageAndTheCompletionInstall) {
  const std::string prefix = ScratchFolder("cli-install") + "/prefix";
  // Installs from the finished build tree into a scratch prefix, so the machine's own folders stay
  // untouched. RunProgram reports 127 when cmake cannot be started.
  const RunResult run = RunProgram({"cmake", "--install", SEGORA_BINARY_DIR, "--prefix", prefix});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes man = ReadBytes(prefix + "/share/man/man1/segora.1");
  const std::string page(man.begin(), man.end());
  // The written page (its contents are CliManual's to check).
  for (const char* piece : {".TH SEGORA 1", ".SH BUILD OPTIONS"})
    EXPECT_NE(page.find(piece), std::string::npos) << piece;
  // The build gives it the program's version.
  const std::string version = RunSegora({"--version"}).out;
  // An empty version would be found in any page, and the next check would then prove nothing.
  ASSERT_FALSE(version.empty());
  // Only the first line of the version output is looked for, without its newline; the lines after
  // it describe the plug-in and the library.
  EXPECT_NE(page.find(version.substr(0, version.find('\n'))), std::string::npos) << version;
  EXPECT_EQ(page.find("@SEGORA_VERSION@"), std::string::npos);
  const Bytes completion = ReadBytes(prefix + "/share/bash-completion/completions/segora");
  EXPECT_NE(std::string(completion.begin(), completion.end()).find("complete -F _segora segora"),
            std::string::npos);
}

}  // namespace
}  // namespace segora::testing
