// SPDX-License-Identifier: MIT
// `segora build` on bad input: the exit status (1 for a failed build, 2 for a usage error), the
// message on standard error, nothing on standard output and no output file left behind; and
// the memory budget turning builds too large into "Memory error", never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "transitions/transition.h"

namespace segora::testing {
namespace {

// The tests run the command line program and judge it by its exit status, the signal that ended
// it, its standard error and the files it leaves. The first walks a table of bad argument lists,
// filling placeholders with the paths of fixtures it has just written, so those files must be on
// disk before the loop starts. The other two use good pictures and change only
// SEGORA_MEMORY_BUDGET: one expects a fixed failure, while the other steps through a range of
// budgets and accepts success or a known failure message, but no signal.
struct BadInput {
  const char* name;
  std::vector<std::string> args;  // after "build"; {img} {bad} {dir} {out} are replaced
  int status;
  // Matched as a substring of standard error, so a row may give just the telling part. Only {dir}
  // is filled in here.
  const char* message;
};

// Rows that test an option mostly name a good picture too, so the option is the only thing wrong.
// A row without "-o" gets one from the loop. Where a message spans two lines, the match also
// proves that they follow each other directly.
const BadInput kBadInputs[] = {
    // The build fails: exit 1 with the plug-in's message.
    // A picture that cannot be used: the plug-in's message, then the file and the reason.
    {"missing picture",
     {"{img}", "{dir}/missing.png", "--transition", "None"},
     1,
     "Error reading file\nsegora: {dir}/missing.png: no such file\n"},
    {"file that is no picture",
     {"{bad}", "--transition", "None"},
     1,
     "Error reading file\nsegora: {dir}/bad.png: not a picture"},
    {"folder", {"{dir}", "--transition", "None"}, 1, "segora: {dir}: is a folder"},
    {"unsupported kind", {"{dir}/tiff.tif"}, 1, "tiff.tif: an unsupported kind of picture\n"},
    {"corrupt picture", {"{dir}/cut.bmp"}, 1, "cut.bmp: the picture is corrupt or truncated\n"},
    {"corrupt JPEG, with the decoder's reason",
     {"{dir}/cut.jpg"},
     1,
     "cut.jpg: the picture is corrupt or truncated (libjpeg: "},
    {"picture too large", {"{dir}/huge.bmp"}, 1, "huge.bmp: the picture is too large"},
    {"output in a folder that does not exist",
     {"{img}", "--transition", "None", "-o", "{dir}/no/such/folder/x.gif"},
     1,
     "x.gif: No such file or directory"},
    // Usage errors: exit 2, nothing loaded.
    {"unknown option", {"{img}", "--transition", "None", "--bogus"}, 2, "--bogus"},
    {"unknown setting", {"{img}", "--set", "Bogus=1"}, 2, "unknown setting \"Bogus\""},
    {"setting keys match case",
     {"{img}", "--set", "supercompress=1"},
     2,
     "unknown setting \"supercompress\""},
    {"setting without value", {"{img}", "--set", "Supercompress"}, 2, "expected KEY=VALUE"},
    {"yes/no setting out of range",
     {"{img}", "--set", "Supercompress=2"},
     2,
     "out of range (0..1)"},
    {"choice setting out of range",
     {"{img}", "--set", "TransitionImplodeTrack=3"},
     2,
     "out of range (0..2)"},
    {"palette out of range", {"{img}", "--set", "TransitionPalette=9"}, 2, "out of range (0..8)"},
    {"write-only setting", {"{img}", "--set", "VersionNumber=3"}, 2, "cannot be set"},
    {"number that is not one", {"{img}", "--set", "RandomSeed=12x"}, 2, "expected a number"},
    {"bad colour",
     {"{img}", "--set", "TransitionMattcolour=#12345"},
     2,
     "bad colour \"#12345\": expected #RGB, #RRGGBB, 0xRRGGBB, a colour name"},
    {"colour for a number row",
     {"{img}", "--set", "DitherBrightness=#102030"},
     2,
     "expected a number"},
    {"unknown transition", {"{img}", "--transition", "Zap"}, 2, "unknown transition \"Zap\""},
    {"transition index out of range", {"{img}", "--transition", "33"}, 2, "out of range (0..32)"},
    {"override with three fields",
     {"{img}", "--transition", "None", "--override", "0:None:5"},
     2,
     "bad override \"0:None:5\""},
    {"override with a bad pause",
     {"{img}", "--transition", "None", "--override", "0:None:x:5"},
     2,
     "pause:"},
    {"override of a missing entry",
     {"{img}", "{img}", "--transition", "None", "--override", "2:None:1:1"},
     2,
     "--override names entry 2, but 2 images were given"},
    {"negative pause", {"{img}", "--transition", "None", "--pause", "-3"}, 2, "--pause"},
    {"delay that is no number", {"{img}", "--transition", "None", "--delay", "fast"}, 2, "--delay"},
    {"refuse-add that is no number",
     {"{img}", "--transition", "None", "--refuse-add", "x"},
     2,
     "--refuse-add"},
    {"image list file that does not exist",
     {"--list", "{dir}/list.txt", "--transition", "None"},
     2,
     "cannot read the image list file"},
    {"image list file that is a folder",
     {"--list", "{dir}", "--transition", "None"},
     2,
     "cannot read the image list file"},
    {"no images", {"--transition", "None"}, 2, "no images given"},
    {"true colour into a GIF",
     {"{img}", "--transition", "None", "--set", "TransitionTruecolour=1"},
     2,
     "a GIF holds palette frames only"},
    {"settings file that cannot be read",
     {"{img}", "--transition", "None", "--ini", "{dir}/none.ini"},
     2,
     "cannot read the settings file"},
};

// Each search starts again at the beginning of the text, so value must not contain key: putting
// "{dir}/a" in for "{dir}" would never end.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

TEST(CliErrors, BadInputGivesTheStatusAndTheMessage) {
  const std::string dir = ScratchFolder("cli-errors");
  const std::vector<std::string> images = WriteSamplePictures(dir, {0}, 16);
  ASSERT_EQ(images.size(), 1u);
  ASSERT_TRUE(WriteBytes(dir + "/bad.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}));
  // The little-endian TIFF signature, so the file is recognised as a picture of a kind that is not
  // supported, unlike bad.png, which is no picture at all.
  ASSERT_TRUE(WriteBytes(dir + "/tiff.tif", {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0}));
  Bytes bmp = ReadBytes(images[0]);
  // Guards the cut below: begin() + 1000 must lie inside the vector.
  ASSERT_GT(bmp.size(), 1000u);
  ASSERT_TRUE(WriteBytes(dir + "/cut.bmp", Bytes(bmp.begin(), bmp.begin() + 1000)));
  // Bytes 18 to 21 of a BMP hold its width, low byte first: 0x20 + 0x4E * 256 = 32 + 19968 =
  // 20000. The pixel data does not grow with it, so the row expects the size to be refused before
  // the missing pixels are noticed. cut.bmp is written first and keeps the true width.
  bmp[18] = 0x20, bmp[19] = 0x4E, bmp[20] = 0, bmp[21] = 0;  // 20000 pixels wide
  ASSERT_TRUE(WriteBytes(dir + "/huge.bmp", bmp));
  std::vector<uint8_t> rgb(32 * 32 * 3, 0x80);
  const Bytes jpeg = MakeJpeg(32, 32, JpegKind::kColour, rgb);
  // The first half keeps the JPEG's opening bytes, so the file still reaches the decoder, whose
  // own reason the row expects in the message.
  ASSERT_TRUE(WriteBytes(dir + "/cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)));
  for (const BadInput& c : kBadInputs) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/out.gif";
    std::vector<std::string> args{"build"};
    bool has_output = false;
    for (const std::string& a : c.args) {
      std::string arg = Replace(Replace(a, "{img}", images[0]), "{bad}", dir + "/bad.png");
      args.push_back(Replace(arg, "{dir}", dir));
      // Tests the argument as written in the table, before any replacement.
      has_output |= a == "-o";
    }
    // Added last, after the row's own arguments. "setting without value" still fails as meant,
    // because its "Supercompress" follows "--set" directly.
    if (!has_output) args.insert(args.end(), {"-o", out});
    const RunResult run = RunSegora(args);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(Replace(c.message, "{dir}", dir)), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
    // All rows share this path, so an output left by one row would fail the later ones as well.
    EXPECT_FALSE(FileExists(out));
    EXPECT_TRUE(PartFilesBeside(out).empty());
  }
}

TEST(CliErrors, TooSmallAMemoryBudgetEndsInMemoryError) {
  const std::string dir = ScratchFolder("cli-budget");
  // 640 x 480: the picture itself fits in the budget, its blank partner does not.
  const std::vector<std::string> photo = WriteSamplePictures(dir, {2}, 1);
  ASSERT_EQ(photo.size(), 1u);
  // At three bytes a pixel, 640 x 480 takes 921600 bytes: one such picture fits under 1200K, but
  // two need 1843200 and do not.
  const RunResult run = RunSegora({"build", photo[0], "--transition", "None", "-o", dir + "/x.gif"},
                                  {{"SEGORA_MEMORY_BUDGET=1200K"}});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  // The estimate says so first; the plug-in's message ends the run.
  EXPECT_EQ(run.err.rfind("segora: this build needs about", 0), 0u) << run.err;
  // The leading newline makes the message a line of its own, and ends_with makes it the last one.
  EXPECT_TRUE(run.err.ends_with("\nMemory error\n")) << run.err;
  EXPECT_FALSE(FileExists(dir + "/x.gif"));
}

// Where the boundary between failing and building lies is left open, so a change in memory use can
// move it without breaking the test, as long as both outcomes still occur within the range.
TEST(CliErrors, EveryBudgetEndsInAResultNeverACrash) {
  const std::string dir = ScratchFolder("cli-budgets");
  const std::vector<std::string> images = WriteSamplePictures(dir, {0, 3}, 4);  // 160 x 120
  ASSERT_EQ(images.size(), 2u);
  int failed = 0, built = 0;
  for (const char* budget :
       {"8K", "64K", "128K", "192K", "256K", "320K", "384K", "512K", "768K", "1M", "2M", "8M"}) {
    SCOPED_TRACE(budget);
    const std::string out = dir + "/x.gif";
    const RunResult run =
        RunSegora({"build", images[0], images[1], "--transition", "None", "-q", "-o", out},
                  {{std::string("SEGORA_MEMORY_BUDGET=") + budget}});
    // A run ended by a signal has no meaningful status, so the test stops here instead of sorting
    // it into built or failed.
    ASSERT_EQ(run.signal, 0);
    if (run.status == 0) {
      ++built;
      // Exit 0 is not enough: the GIF must also read back, so a build cut short by the budget
      // cannot count as a success.
      EXPECT_TRUE(ReadGifBack(out).ok);
    } else {
      ++failed;
      EXPECT_EQ(run.status, 1);
      // After the estimate's warning, if any.
      const size_t end = run.err.find("\n", run.err.rfind("segora: smaller frames") + 1);
      // With a warning, the message is what follows its line: "segora: smaller frames ...\nMemory
      // error\n" leaves "Memory error\n". Without one, rfind gives npos, adding 1 wraps to 0, and
      // the resulting end is not used.
      const std::string message = run.err.find("segora: smaller frames") == std::string::npos
                                      ? run.err
                                      : run.err.substr(end + 1);
      // "Memory error" must be the whole remaining text, while a reading error may be followed by
      // the file and the reason.
      EXPECT_TRUE(message == "Memory error\n" || message.rfind("Error reading file\n", 0) == 0)
          << run.err;
      EXPECT_FALSE(FileExists(out));
    }
    // Every budget writes to the same path, so a GIF left from one that built would break the
    // check for no output in a later failure. After a failed run there is nothing to remove, and
    // the result is ignored.
    std::remove(out.c_str());
  }
  // The range spans the boundary: small budgets fail, the large ones build.
  EXPECT_GT(failed, 0);
  EXPECT_GT(built, 0);
}

}  // namespace
}  // namespace segora::testing
