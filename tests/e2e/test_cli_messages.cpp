// SPDX-License-Identifier: MIT
// What `segora` says to a person who types it the way other picture tools are typed: slips in
// the options told in its own words with the way out, ranges in each option's own terms,
// colours in the forms people write, settings files with values that are no numbers or out of
// range, and the options people look for. Each case runs the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

// Rows fill these fields by position, so a new field belongs at the end with a default; put
// earlier, it would shift the values of the rows that go past it. The defaults let most rows stop
// after err.
struct MessageCase {
  const char* name;
  // Handed to the program one string per argument, with the command first and no program name. A
  // value with a space, such as "TransitionSparkleColor=Light Gray", therefore needs no quoting.
  std::vector<std::string> args;  // {img} {dir} are replaced
  // The rows expect 2 where the command line, a setting or a list is refused, 1 where standard
  // input holds no picture to build from, and 0 otherwise. A settings file with odd values still
  // gives 0: the messages are told and the run goes on.
  int status;
  // Each piece is looked for on its own, so their order in the list is not checked. A piece that
  // ends in "\n" also pins the end of the message, so nothing may follow it on that line. An empty
  // list asks for no particular words.
  std::vector<std::string> err;  // pieces standard error holds ({img} {dir} replaced)
  // Compared as written, without filling in {img} or {dir}. Empty means standard output is not
  // looked at, not that it has to be empty.
  std::string out = "";          // a piece standard output holds, when not empty
  // Also compared as written. The words.ini row uses it: DitherContrast = abc is to be told as no
  // number, without a second message that calls it a 0 outside its range.
  std::string err_lacks = "";    // a piece standard error must not hold
  // A row that sets this needs at least one piece in err, because err[0] is what gets counted. At
  // 0 the number of repeats is left open.
  int err_count = 0;             // when above 0: how often err[0] appears
  // Placeholders are filled in here too, so "{img}\n" arrives as a list that names one real
  // picture.
  std::string input = "";        // standard input
};

// Works on its own copy of the text and replaces every occurrence. The key must not be empty: an
// empty key matches at each position and the loop would not end.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
  // The search goes on after the inserted value, so a value that contains the key is not expanded
  // again. With "/t" for {dir}, "{dir}/a {dir}/b" becomes "/t/a {dir}/b" and the next search
  // starts at 2, just past "/t".
  for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
    text.replace(at, key.size(), value);
  return text;
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  // Moves on by one character, not by the length of the piece, so overlapping matches count: "aa"
  // is found twice in "aaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The rows share one folder and run in this order. In the colour rows the number printed has red
// in its lowest byte: #102030 is stored as 0x302010, which is 3153936, and 0x0000FF, pure blue, as
// 16711680. A bare decimal is taken as that stored word, so 255 is red.
const MessageCase kCases[] = {
    // Slips in the options.
    {"a mistyped option",
     {"build", "{img}", "--transiton", "None", "-o", "{dir}/x.gif"},
     2,
     {"segora: unknown option \"--transiton\"; did you mean \"--transition\"?\n"}},
    {"an option that is nothing like one",
     {"build", "{img}", "--zzzzzzzz", "-o", "{dir}/x.gif"},
     2,
     {"segora: unknown option \"--zzzzzzzz\"\n"}},
    {"-o given twice",
     {"build", "{img}", "-o", "{dir}/a.gif", "-o", "{dir}/b.gif"},
     2,
     {"segora: -o given twice: it takes one value\n"}},
    {"-o and --output",
     {"build", "{img}", "-o", "{dir}/a.gif", "--output", "{dir}/b.gif"},
     2,
     {"segora: --output given twice"}},
    {"an option's value missing", {"build", "{img}", "-o"}, 2, {"segora: -o needs a value\n"}},
    {"a value for a switch",
     {"build", "{img}", "--lossy=1", "-o", "{dir}/x.webp"},
     2,
     {"segora: --lossy is a switch and takes no value\n"}},
    {"a word for a command that takes none",
     {"transitions", "extra"},
     2,
     {"segora transitions takes no arguments besides its options, but was given \"extra\""}},
    {"a picture as the command",
     {"{img}", "-o", "{dir}/x.gif"},
     2,
     {"unknown command \"{img}\"; to build an animation from pictures, say: segora build {img} -o "
      "{dir}/x.gif\n"}},
    {"a mistyped command", {"biuld"}, 2, {"unknown command \"biuld\"; did you mean \"build\"?"}},
    {"no command", {}, 2, {"segora: no command given: 'segora build IMAGE... -o OUT' builds"}},
    {"a word after -- that CLI11 would not take",
     {"build", "{img}", "-o", "{dir}/x.gif", "--", "-b.png"},
     2,
     {"segora: not taken here: -b.png (a picture whose name begins with - can be named ./NAME)"}},
    {"no -o, the last picture an output's name",
     {"build", "{img}", "{img}", "{dir}/show.gif"},
     2,
     {"segora: no output given: to write {dir}/show.gif, say -o {dir}/show.gif\n"}},
    {"no -o at all",
     {"build", "{img}", "{img}"},
     2,
     {"segora: no output given: say where to write with -o OUT"}},
    // Ranges in the option's own terms.
    {"a fractional pause",
     {"build", "{img}", "--pause", "1.5", "-o", "{dir}/x.gif"},
     2,
     {"segora: --pause: \"1.5\" is not a whole number from 0 to 65535\n"}},
    {"a pause too long",
     {"build", "{img}", "--delay", "65536", "-o", "{dir}/x.gif"},
     2,
     {"--delay: \"65536\" is longer than a GIF frame can show: at most 65535"}},
    {"a fractional megapixel limit",
     {"build", "{img}", "--max-megapixels", "0.5", "-o", "{dir}/x.gif"},
     2,
     {"segora: --max-megapixels: \"0.5\" is not a whole number from 1 to 256\n"}},
    {"a quality past 100",
     {"build", "{img}", "--quality", "101", "-o", "{dir}/x.webp"},
     2,
     {"segora: --quality: \"101\" is not a whole number from 0 to 100\n"}},
    {"a negative pause setting",
     {"build", "{img}", "--set", "TransitionPause=-5", "-o", "{dir}/x.gif"},
     2,
     {"segora: value -5 for TransitionPause is out of range (0..65535)\n"}},
    {"a negative delay setting",
     {"settings", "--set", "TransitionDelay=-1"},
     2,
     {"value -1 for TransitionDelay is out of range (0..65535)"}},
    // Overrides told field by field.
    {"an override with six fields",
     {"build", "{img}", "--override", "1:23:500:5:in:9", "-o", "{dir}/x.gif"},
     2,
     {"segora: bad override \"1:23:500:5:in:9\": 6 fields where 4 or 5 are expected: "
      "POSITION:TRANSITION:PAUSE:DELAY[:EASING]\n"}},
    {"an override whose fifth field is no curve",
     {"build", "{img}", "--override", "1:23:500:5:9", "-o", "{dir}/x.gif"},
     2,
     {"segora: bad override \"1:23:500:5:9\": easing: \"9\" is not linear, in, out, in-out or "
      "cubic-bezier(a,b,c,d) with a and c in 0..1\n"}},
    {"an override with a bad position",
     {"build", "{img}", "--override", "x:None:5:5", "-o", "{dir}/x.gif"},
     2,
     {"bad override \"x:None:5:5\": position: \"x\" is not a whole number"}},
    {"an override with an unknown transition",
     {"build", "{img}", "--override", "0:Nome:5:5", "-o", "{dir}/x.gif"},
     2,
     {"bad override \"0:Nome:5:5\": transition: unknown transition \"Nome\"; did you mean "
      "\"None\"?"}},
    {"an override with a bad delay",
     {"build", "{img}", "--override", "0:None:5:1.5", "-o", "{dir}/x.gif"},
     2,
     {"bad override \"0:None:5:1.5\": delay: \"1.5\" is not a whole number from 0 to 65535"}},
    // Each command's help ends with its own exit statuses.
    {"the transitions command's help",
     {"transitions", "--help"},
     0,
     {},
     "Exit status: 0 when the list was printed"},
    {"the build command's help names the environment",
     {"build", "--help"},
     0,
     {},
     "SEGORA_RESIDENT_LIMIT"},
    // Colours as people write them.
    {"a colour name",
     {"settings", "--set", "TransitionMattcolour=red"},
     0,
     {},
     "TransitionMattcolour = 255  ; #FF0000\n"},
    {"a colour name with spaces and capitals",
     {"settings", "--set", "TransitionSparkleColor=Light Gray"},
     0,
     {},
     "TransitionSparkleColor = 13882323  ; #D3D3D3\n"},
    {"an X11 grey",
     {"settings", "--set", "TransitionMattcolour=gray50"},
     0,
     {},
     "TransitionMattcolour = 8421504  ; #808080\n"},
    {"#RGB",
     {"settings", "--set", "TransitionMattcolour=#fff"},
     0,
     {},
     "TransitionMattcolour = 16777215  ; #FFFFFF\n"},
    {"#RRGGBB",
     {"settings", "--set", "TransitionMattcolour=#102030"},
     0,
     {},
     "TransitionMattcolour = 3153936  ; #102030\n"},
    {"0xRRGGBB",
     {"settings", "--set", "TransitionMattcolour=0x0000FF"},
     0,
     {},
     "TransitionMattcolour = 16711680  ; #0000FF\n"},
    {"the colour word itself",
     {"settings", "--set", "TransitionMattcolour=255"},
     0,
     {},
     "TransitionMattcolour = 255  ; #FF0000\n"},
    {"no colour",
     {"settings", "--set", "TransitionMattcolour=reddish"},
     2,
     {"bad colour \"reddish\""}},
    {"a colour word too large",
     {"settings", "--set", "TransitionMattcolour=16777216"},
     2,
     {"colour word 16777216 is out of range (0..16777215)"}},
    // Settings files.
    {"a settings value that is no number",
     {"settings", "--ini", "{dir}/words.ini"},
     0,
     {"segora: {dir}/words.ini: the value of DitherContrast is not a number; it is read as 1\n",
      "segora: {dir}/words.ini: the value of FastRemap is not a number; it is read as 0\n"},
     "FastRemap = 0\n",
     "DitherContrast = 0 is outside"},
    {"a settings pause past what frames hold, told once",
     {"build", "{img}", "--ini", "{dir}/long.ini", "-q", "-o", "{dir}/long.gif"},
     0,
     {"segora: {dir}/long.ini: TransitionPause = 99999999 is outside 0..65535; a GIF or WebP "
      "frame shows it as 65535\n"},
     "",
     "",
     1},
    // The options people look for.
    {"--matt",
     {"build", "{img}", "--matt", "black", "--dither", "-j", "2", "-q", "-o", "{dir}/m.gif"},
     0,
     {}},
    {"--matt that is no colour",
     {"build", "{img}", "--matt", "blackish", "-o", "{dir}/x.gif"},
     2,
     {"segora: --matt: bad colour \"blackish\""}},
    {"--colors 256", {"build", "{img}", "--colors", "256", "-q", "-o", "{dir}/c.gif"}, 0, {}},
    {"--colors below 256",
     {"build", "{img}", "--colors", "16", "-o", "{dir}/x.gif"},
     2,
     {"--colors: the custom palette always has 256 colours (255 with supercompression); for "
      "fewer, choose a standard palette with --palette"}},
    {"--dither with --no-dither",
     {"build", "{img}", "--dither", "--no-dither", "-o", "{dir}/x.gif"},
     2,
     {"--dither and --no-dither ask for opposite things"}},
    {"-j 0",
     {"build", "{img}", "-j", "0", "-o", "{dir}/x.gif"},
     2,
     {"segora: -j/--threads: \"0\" is not a whole number from 1 to 64\n"}},
    // Lists and standard input.
    {"a file list that is not there",
     {"build", "--files", "{dir}/none.txt", "-o", "{dir}/x.gif"},
     2,
     {"cannot read the file list {dir}/none.txt: "}},
    {"standard input twice",
     {"build", "-", "--list", "-", "-o", "{dir}/x.gif"},
     2,
     {"standard input can be read once"}},
    {"@- and --files -",
     {"build", "@-", "--files", "-", "-o", "{dir}/x.gif"},
     2,
     {"standard input can be read once, but @- reads it again"},
     "",
     "",
     0,
     "{img}\n"},
    {"- with nothing on standard input",
     {"build", "-", "-o", "{dir}/x.gif"},
     1,
     {"\"-\" reads a picture from standard input, but standard input is empty"}},
    {"- with no picture on standard input",
     {"build", "-", "-o", "{dir}/x.gif"},
     1,
     {"Error reading file\nsegora: - (standard input): not a picture"},
     "",
     "",
     0,
     "no picture here"},
};

// The folder, picture and settings files are made once, then each row starts the program anew. The
// ASSERTs cover what the rows depend on and end the test; the checks inside the loop are EXPECTs,
// so one bad row does not hide the others.
TEST(CliMessages, EachCaseGetsItsStatusAndItsWords) {
  const std::string dir = ScratchFolder("cli-messages");
  // Step 16 gives a picture of 40 x 30 (640 / 16 by 480 / 16), which keeps the rows that really
  // build quick.
  const std::vector<std::string> img = WriteSamplePictures(dir, {0}, 16);
  // fill reads img[0] for every row, so the test has to stop here when no picture was written.
  ASSERT_EQ(img.size(), 1u);
  // Two values that are no numbers, one of them with a digit after a letter, and one good line
  // that no row expects a message about. The row for this file expects abc to be read as 1 and x1
  // as 0.
  const std::string words = "DitherContrast = abc\nFastRemap=x1\nDitherBrightness = 7\n";
  ASSERT_TRUE(WriteBytes(dir + "/words.ini", Bytes(words.begin(), words.end())));
  // A well-formed number far above 65535, so its row tests the range message and not the one for
  // values that are no numbers.
  const std::string long_pause = "TransitionPause = 99999999\n";
  ASSERT_TRUE(WriteBytes(dir + "/long.ini", Bytes(long_pause.begin(), long_pause.end())));
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Gives a table text its real paths: "{dir}/x.gif" becomes the scratch folder's path followed
    // by "/x.gif". Arguments, expected errors and standard input all go through it, so a message
    // that quotes an argument is compared with the same path the program was given.
    const auto fill = [&](const std::string& text) {
      return Replace(Replace(text, "{img}", img[0]), "{dir}", dir);
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fill(a));
    // Made anew for each row, so the input of one row cannot reach the next.
    RunSetup setup;
    setup.input = fill(c.input);
    const RunResult run = RunSegora(args, setup);
    // Checked apart from the status, so a run ended by a signal fails its row whatever status is
    // reported.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& piece : c.err)
      EXPECT_NE(run.err.find(fill(piece)), std::string::npos) << run.err;
    if (c.err_count > 0) {
      // Counts the filled-in text, since the program prints real paths and the bare placeholder
      // would never be found.
      EXPECT_EQ(Occurrences(run.err, fill(c.err[0])), size_t(c.err_count));
    }
    if (!c.out.empty()) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    // The guard is needed: an empty piece is found at position 0 of any text, so without it each
    // row that leaves the field empty would fail.
    if (!c.err_lacks.empty()) {
      EXPECT_EQ(run.err.find(c.err_lacks), std::string::npos) << run.err;
    }
    // Asked of every row, also of those that succeed or list no error pieces.
    EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
    // No text of the option parser's own.
    for (const char* raw :
         {"The following argument", "At Most", "is required", "Run with --help", "subcommand"})
      EXPECT_EQ(run.err.find(raw), std::string::npos) << run.err;
    // Rows that succeed must write under another name, as m.gif, c.gif and long.gif do. An x.gif
    // left by one of them would stay in the shared folder and fail every later row that expects 2.
    if (c.status == 2) {
      EXPECT_FALSE(FileExists(dir + "/x.gif"));
    }
  }
}

}  // namespace
}  // namespace segora::testing
