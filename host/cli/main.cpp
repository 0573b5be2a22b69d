// SPDX-License-Identifier: MIT
// The `segora` command line: `segora build` runs a batch build, `segora transitions` lists the
// effect table, `segora settings` prints the 67 settings. Exit status 0 for a completed build
// (or listing), 1 for a failed build, 2 for a usage error, 130, 143 and 129 when stopped by
// Ctrl-C, SIGTERM or SIGHUP.
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_build.h"
#include "cli_options.h"
#include "file_list.h"
#include "image_decode.h"
#include "option_check.h"
#include "platform/memory.h"
#include "platform/memory_budget.h"
#include "platform/thread_pool.h"
#include "settings/settings.h"
#include "size_budget.h"
#include "transitions/easing.h"
#include "transitions/transition.h"
#include "version_text.h"

namespace {

using namespace segora;
using namespace segora::cli;

// Turns the command line into one of three runs and an exit status. main first has the command
// word and the option words checked, so that most slips are told in this program's own words, and
// then lets CLI11 fill structs of raw texts. For a build those texts become one BuildOptions, a
// picture on standard input is copied to a file, and the output place and the settings are checked
// before the build starts. The To... helpers return 1, or 0 with *error set, and their callers
// turn a 0 into a message and a status. Their order matters, since later steps read what earlier
// ones stored.
constexpr const char* kCommands[] = {"build", "transitions", "settings"};

// Returns the usage status so that a caller can report and leave in one statement. With "build"
// the hint reads "Run 'segora build --help'"; with "" it reads "Run 'segora --help'", the second
// %s dropping the space as well.
int UsageError(const std::string& message, const char* command) {
  std::fprintf(stderr, "segora: %s\nRun 'segora %s%s--help' for the options.\n", message.c_str(),
               command, command[0] != '\0' ? " " : "");
  return kExitUsage;
}

// The raw texts of the options, turned into BuildOptions once CLI11 has split the line.
struct BuildTexts {
  // Numbers are kept as text too, so that an empty string can mean "not given" and a bad value is
  // refused by this program's own parsers with their own messages.
  std::vector<std::string> images;
  bool output_given = false;  // -o was there, even with an empty name
  std::string files;
  std::string output;
  std::string format;
  std::string frames;
  std::string transition;
  std::string pause;
  std::string delay;
  std::vector<std::string> overrides;
  std::string easing;
  std::string max_bytes;
  std::vector<std::string> settings;
  std::string palette;
  std::string colours;
  std::string matt;
  // Two flags rather than one value: with neither given, the dither setting stays as the settings
  // file or --set has it.
  bool dither = false;
  bool no_dither = false;
  std::string threads;
  std::string ini;
  std::string list;
  std::string size;
  std::string fit;
  std::string max_size;
  std::string max_megapixels;
  std::string quality;
  std::string loop;
  bool lossy = false;
  bool no_clobber = false;
  bool test = false;
  bool refuse_create = false;
  std::string refuse_add;
  std::string trace_copy;
  bool quiet = false;
  bool verbose = false;
};

// The texts of the settings command, which shares --set and --ini with the build through
// AddSettingOptions.
struct SettingsTexts {
  std::vector<std::string> settings;
  std::string ini;
};

// Appends in the order given and stops at the first text that does not parse. The ones before it
// are in *out by then, so a caller that gets 0 must not go on with the list.
int ParseAssignments(const std::vector<std::string>& texts, std::vector<SettingAssignment>* out,
                     std::string* error) {
  for (const std::string& text : texts) {
    SettingAssignment a{};
    if (!ParseSettingAssignment(text, &a, error)) return 0;
    out->push_back(a);
  }
  return 1;
}

// Puts the option's name before a message a parser has already written, so *error must be set on
// entry. It returns 0 so that a failing branch can end with "return Prefixed(...)".
int Prefixed(const char* option, std::string* error) {
  *error = std::string(option) + ": " + *error;
  return 0;
}

// A whole number within low..high for the option named.
int ParseBounded(const char* option, const std::string& text, uint32_t low, uint32_t high,
                 int32_t* value, std::string* error) {
  // Read as unsigned and stored as signed, so the upper bound a caller passes must fit in int32_t.
  // *value is left alone on failure.
  uint32_t n = 0;
  if (!ParseNumberIn(text, low, high, &n, error)) return Prefixed(option, error);
  *value = static_cast<int32_t>(n);
  return 1;
}

// The options about the pictures' size and the output's coding.
int ToSizeAndCoding(const BuildTexts& t, BuildOptions* o, std::string* error) {
  if (!t.size.empty() && !ParseSize(t.size, &o->fit.width, &o->fit.height, error)) return 0;
  if (!t.fit.empty()) {
    // --fit without --size is refused rather than ignored, as there is no frame for it to act on.
    if (t.size.empty()) {
      *error = "--fit says how pictures fill the --size frame: give --size WxH too";
      return 0;
    }
    if (!ParseFit(t.fit, &o->fit.mode, error)) return 0;
  } else if (!t.size.empty()) {
    // A size alone scales, as every other picture tool does; --fit none centres unscaled.
    o->fit.mode = host::FitMode::kContain;
  }
  // Zero is refused here, so leaving the option out is the only way to ask for no --max-size limit
  // from the command line.
  if (!t.max_size.empty() &&
      !ParseBounded("--max-size", t.max_size, 1, 16384, &o->fit.max_side, error))
    return 0;
  if (!t.frames.empty()) {
    if (t.frames != "bmp" && t.frames != "png") {
      *error = "--frames: \"" + t.frames + "\" is not bmp or png";
      return 0;
    }
    if (o->output_kind != host::OutputKind::kFolder) {
      *error = "--frames bmp|png is for a folder of frames (--format frames or a name ending in /)";
      return 0;
    }
    o->task.frames_png = t.frames == "png";
  }
  const bool webp = o->output_kind == host::OutputKind::kWebp;
  if ((t.lossy || !t.quality.empty()) && !webp) {
    *error = "--lossy and --quality are for WebP output";
    return 0;
  }
  // --quality alone keeps WebP lossless, where the number means effort; it takes --lossy to make
  // it a picture quality.
  o->task.webp_lossless = t.lossy ? 0 : 1;
  if (!t.quality.empty() &&
      !ParseBounded("--quality", t.quality, 0, 100, &o->task.webp_quality, error))
    return 0;
  if (!t.loop.empty()) {
    if (o->output_kind == host::OutputKind::kFolder) {
      *error = "--loop is for GIF and WebP output";
      return 0;
    }
    // 65535 is the most the 16-bit loop field of GIF and WebP files can hold, and 0 stands for
    // endless play.
    if (!ParseBounded("--loop", t.loop, 0, 65535, &o->task.loop, error)) return 0;
  }
  return 1;
}

// Whether a word reads as an output name: a .gif or .webp file, or a folder ending in /.
bool LooksLikeOutput(const std::string& word) {
  // A lone "/" does not pass the first test, while "frames/" does. The kind kFolder from
  // OutputKindForPath is no match here, since a folder has to show itself by its final slash.
  return (word.size() > 1 && word.back() == '/') ||
         host::OutputKindForPath(word) != host::OutputKind::kFolder;
}

// The settings the build's own switches stand for, after --set and --palette.
int ToSwitchSettings(const BuildTexts& t, BuildOptions* options, std::string* error) {
  // ToBuildOptions has already put the --set and --easing entries in the list, so these come after
  // them in the order LoadRunSettings gets. Only the exact word "planned" is taken here; every
  // other text goes to ParsePalette as a name or number.
  if (t.palette == "planned") {
    // An opt-in setting travels as its own row and a text, with the ordinary row null and the
    // number 0. An ordinary setting is the other way round: row and number, no extra row.
    options->settings.push_back({nullptr, 0, FindExtraSetting("PlannedPalette"), "1"});
  } else if (!t.palette.empty()) {
    SettingAssignment palette{FindSetting("TransitionPalette"), 0};
    if (!ParsePalette(t.palette, &palette.value, error)) return Prefixed("--palette", error);
    options->settings.push_back(palette);
  }
  if (!t.colours.empty()) {
    // The plug-in's custom palette has one size; the option is here for those who look for it.
    uint32_t n = 0;
    // The range is read first, so 300 is refused as out of range, while 16 passes it and gets the
    // longer message below, which points to the standard palettes.
    if (!ParseNumberIn(t.colours, 2, 256, &n, error)) return Prefixed("--colors", error);
    if (n != 256) {
      *error =
          "--colors: the custom palette always has 256 colours (255 with "
          "supercompression); for fewer, choose a standard palette with --palette "
          "(\"Sixteen-color Windows\", \"64-color orthogonal\", ...)";
      return 0;
    }
    // Only 256 gets this far, and it asks for the custom palette itself: the number is not stored,
    // the setting is just turned on.
    options->settings.push_back({FindSetting("TransitionCustompalette"), 1, nullptr, {}});
  }
  if (t.dither && t.no_dither) {
    *error = "--dither and --no-dither ask for opposite things: give one";
    return 0;
  }
  if (t.dither || t.no_dither)
    options->settings.push_back({FindSetting("TransitionDither"), t.dither ? 1 : 0, nullptr, {}});
  if (!t.matt.empty()) {
    SettingAssignment matt{FindSetting("TransitionMattcolour"), 0, nullptr, {}};
    if (!ParseColour(t.matt, &matt.value, error)) return Prefixed("--matt", error);
    options->settings.push_back(matt);
  }
  // The lower bound of 1 lets RunBuildCommand take any count above 0 as one to pass on.
  if (!t.threads.empty() &&
      !ParseBounded("-j/--threads", t.threads, 1, kMaxWorkerThreads, &options->threads, error))
    return 0;
  return 1;
}

// The pictures: lists expanded, "-" for standard input at most once besides --list -.
int ToPictures(const BuildTexts& t, BuildOptions* options, std::string* error) {
  bool list_stdin = false;
  if (!ExpandPictureLists(t.images, t.files, &options->images, &list_stdin, error)) return 0;
  // Searched after the lists are expanded, so a "-" named inside a list file counts like one on
  // the command line.
  const bool picture_stdin =
      std::find(options->images.begin(), options->images.end(), "-") != options->images.end();
  // Several "-" pictures count as one reader, because they all end up naming the same copy of
  // standard input. So "- -" gives 1 and is fine, while "-" together with --list - gives 2 and is
  // refused.
  const int readers = (list_stdin ? 1 : 0) + (picture_stdin ? 1 : 0) + (t.list == "-" ? 1 : 0);
  if (readers > 1) {
    *error =
        "standard input can be read once, but more than one of \"-\" as a picture, "
        "--files -, @- and --list - read it";
    return 0;
  }
  // With --list the image list may hold every picture, so no IMAGE is needed then. Whether it
  // names any that exist is not looked at here.
  if (options->images.empty() && t.list.empty()) {
    *error = t.files.empty() ? "no images given" : "no images given: the file list names none";
    return 0;
  }
  for (const std::string& image : options->images) {
    if (image.empty()) {
      *error = "an empty picture name: every IMAGE names a file";
      return 0;
    }
  }
  return 1;
}

// 1 with *options filled, or 0 with *error set.
int ToBuildOptions(const BuildTexts& t, BuildOptions* options, std::string* error) {
  // Tests the flag and not the text, so that -o with an empty name goes on to ResolveOutput
  // instead of being told that no output was given. For "build a.png b.png out.gif" the last word
  // looks like an output, and the message suggests "-o out.gif".
  if (!t.output_given) {
    const std::string last = t.images.empty() ? "" : t.images.back();
    if (!last.empty() && LooksLikeOutput(last)) {
      *error = "no output given: to write " + last + ", say -o " + last;
    } else {
      *error =
          "no output given: say where to write with -o OUT (a .gif or .webp file, or a "
          "folder ending in /)";
    }
    return 0;
  }
  if (!ToPictures(t, options, error)) return 0;
  if (!t.max_megapixels.empty()) {
    int32_t megapixels = 0;
    if (!ParseBounded("--max-megapixels", t.max_megapixels, 1, 256, &megapixels, error)) return 0;
    // The limit is not part of BuildOptions but is handed to the picture code directly, so it has
    // to be set before the first picture is decoded. A megapixel is 2^20 pixels here: 128 becomes
    // 134217728. The value is widened before the shift.
    host::SetMaxImagePixels(static_cast<int64_t>(megapixels) << 20);
  }
  options->list = t.list;
  // Settles output_kind, which ToSizeAndCoding reads to refuse --frames, --loop, --lossy and
  // --quality where they do not apply. It must therefore stay ahead of that call.
  if (!ResolveOutput(t.output, t.format, options, error)) return 0;
  if (!t.transition.empty()) {
    if (!ParseTransition(t.transition, &options->transition, error)) return 0;
    // The flag is needed because transition 0 is a real entry of the table and could not stand for
    // "not given".
    options->has_transition = true;
  }
  if (!t.pause.empty()) {
    if (!ParseDelay(t.pause, &options->pause, error)) return Prefixed("--pause", error);
    options->has_pause = true;
  }
  if (!t.delay.empty()) {
    if (!ParseDelay(t.delay, &options->delay, error)) return Prefixed("--delay", error);
    options->has_delay = true;
  }
  // Only the form of each override is read here. Its position cannot be held against the number of
  // pictures yet, since the --list entries come first and have not been read.
  for (const std::string& text : t.overrides) {
    OverrideSpec wanted{};
    if (!ParseOverride(text, &wanted, error)) return 0;
    options->overrides.push_back(wanted);
  }
  if (!ParseAssignments(t.settings, &options->settings, error)) return 0;
  if (!t.easing.empty()) {
    // Parsed only to refuse a bad curve early with a message that names the option. The result is
    // dropped, and the text itself goes on as the value of the Easing setting.
    EasingCurve curve;
    if (!ParseEasing(t.easing, &curve)) {
      *error = "--easing: \"" + t.easing +
               "\" is not linear, in, out, in-out or cubic-bezier(a,b,c,d) with a and c in 0..1";
      return 0;
    }
    options->settings.push_back({nullptr, 0, FindExtraSetting("Easing"), t.easing});
  }
  if (!t.max_bytes.empty() && !ParseByteSize(t.max_bytes, &options->max_bytes, error))
    return Prefixed("--max-bytes", error);
  // Runs after the --set texts are in the list, so that the switches follow them.
  if (!ToSwitchSettings(t, options, error)) return 0;
  if (!ToSizeAndCoding(t, options, error)) return 0;
  options->ini = t.ini;
  options->no_clobber = t.no_clobber;
  options->test = t.test;
  options->refuse_create = t.refuse_create;
  if (!t.refuse_add.empty()) {
    uint32_t k = 0;
    if (!ParseCount(t.refuse_add, &k, error)) return Prefixed("--refuse-add", error);
    options->refuse_add = static_cast<int32_t>(k);
  }
  options->trace_copy = t.trace_copy;
  options->quiet = t.quiet;
  options->verbose = t.verbose;
  return 1;
}

// SEGORA_MEMORY_BUDGET must read as a budget: a text the block layer cannot read would leave
// the default in place while the user believes their own holds. "" when it reads or is unset.
std::string CheckBudgetText() {
  const char* text = std::getenv("SEGORA_MEMORY_BUDGET");
  size_t bytes = 0;
  // The number read is thrown away; what counts is only whether the text can be read. An unset
  // variable is fine, as is "512M", while "lots" gives the message below.
  if (text == nullptr || ParseBlockBudget(text, &bytes)) return "";
  return "SEGORA_MEMORY_BUDGET=\"" + std::string(text) +
         "\" is no budget: give whole bytes, or a whole number with K, M or G (0 for none)";
}

// Where the output goes must be writable before any picture is read: a file's folder, a
// folder output's folder (or the folder itself when it is there). "" when it is, else why not.
std::string CheckOutputPlace(const BuildOptions& options) {
  namespace fs = std::filesystem;
  // The error_code forms keep the filesystem calls from throwing. A status that cannot be read
  // counts as "not there", and the checks of the parent folder below then give the reason.
  std::error_code error;
  const fs::path out(options.output);
  const bool folder_output = options.output_kind == host::OutputKind::kFolder;
  const fs::file_status status = fs::status(out, error);
  if (fs::exists(status)) {
    if (!folder_output && fs::is_directory(status))
      return "cannot write " + options.output_name + ": it is a folder";
    if (folder_output && !fs::is_directory(status))
      return "cannot write frames into " + options.output_name + ": it is a file, not a folder";
    // A device or a pipe would be replaced by the finished file, or could not be.
    if (!folder_output && !fs::is_regular_file(status))
      return "cannot write " + options.output_name +
             ": it is not a regular file (a device, pipe or socket); write to a file, or to "
             "standard output with -o -";
  }
  fs::path parent = out.parent_path();
  // A bare name such as "out.gif" has an empty parent path, which no system call would take for
  // the current folder, so "." stands in for it.
  if (parent.empty()) parent = ".";
  const fs::file_status parent_status = fs::status(parent, error);
  if (!fs::exists(parent_status))
    return "cannot write " + options.output_name + ": " + std::strerror(ENOENT) + " (" +
           parent.string() + ")";
  if (!fs::is_directory(parent_status))
    return "cannot write " + options.output_name + ": " + std::strerror(ENOTDIR) + " (" +
           parent.string() + ")";
  // Creating a file in a folder takes both write and search permission on it, hence the two bits.
  // access leaves the reason in errno for the message.
  if (access(parent.c_str(), W_OK | X_OK) != 0)
    return "cannot write " + options.output_name + ": " + std::strerror(errno) + " (" +
           parent.string() + ")";
  return "";
}

// "-" as a picture: standard input copied once into a file, which every "-" then names.
int TakeStandardInputPicture(BuildOptions* options, std::string* error) {
  // Without a "-" picture standard input stays untouched, which --list - relies on, as it reads
  // the same stream later.
  if (std::find(options->images.begin(), options->images.end(), "-") == options->images.end())
    return 1;
  // Without this test the run would sit waiting for a picture to be typed, with nothing to show
  // why.
  if (isatty(STDIN_FILENO)) {
    *error =
        "\"-\" reads a picture from standard input, which is the terminal: pipe or "
        "redirect the picture into segora";
    return 0;
  }
  // Standard input can be read only once, and a picture may be wanted more than once, so the build
  // is given a file to open. Keeping its path in stdin_picture also tells RunBuildCommand what to
  // remove at the end.
  if (!CopyStandardInput(&options->stdin_picture, error)) return 0;
  for (std::string& image : options->images)
    if (image == "-") image = options->stdin_picture;
  return 1;
}

// Kept apart from RunBuildCommand so that its many early returns all come back to the one place
// that removes the copy of standard input.
int RunBuildWithOptions(BuildOptions& options);

// Reads the options, brings in standard input, runs the build and tidies up. Slips in the options
// end with the usage status; a picture that cannot be taken from standard input ends with the
// failed status.
int RunBuildCommand(const BuildTexts& texts) {
  BuildOptions options;
  std::string error;
  if (const std::string budget = CheckBudgetText(); !budget.empty())
    return UsageError(budget, "build");
  if (!ToBuildOptions(texts, &options, &error)) return UsageError(error, "build");
  // The stages' pool and the writers read the count whenever they start.
  if (options.threads > 0) setenv("SEGORA_THREADS", std::to_string(options.threads).c_str(), 1);
  // Comes after all the options have been read, so a slip in them is reported without draining
  // standard input or leaving a copy behind.
  if (!TakeStandardInputPicture(&options, &error)) {
    std::fprintf(stderr, "segora: %s\n", error.c_str());
    return kExitFailed;
  }
  const int status = RunBuildWithOptions(options);
  // Reached whatever the status, a refusal before the build included. An empty path means no
  // picture came from standard input.
  if (!options.stdin_picture.empty()) std::remove(options.stdin_picture.c_str());
  return status;
}

// Makes the checks that need the file system, the settings or the terminal, then starts the build.
// An output place that cannot be written, or an output kept by --no-clobber, gives the failed
// status; bad settings, a bad list file and a terminal as output give the usage status.
int RunBuildWithOptions(BuildOptions& options) {
  std::string error;
  if (!options.to_stdout) {
    if (const std::string place = CheckOutputPlace(options); !place.empty()) {
      std::fprintf(stderr, "segora: %s\n", place.c_str());
      return kExitFailed;
    }
  }
  if (!LoadRunSettings(options.ini, options.settings, &error)) return UsageError(error, "build");
  // A list on standard input cannot be checked ahead, as looking at it would use it up.
  if (!options.list.empty() && options.list != "-" && !CheckListFile(options.list, &error))
    return UsageError(error, "build");
  std::error_code exists_error;
  // Anything at the output path counts, an existing folder of frames as well as a file. Standard
  // output is left out, since nothing there is replaced.
  if (options.no_clobber && !options.to_stdout &&
      std::filesystem::exists(options.output, exists_error)) {
    std::fprintf(stderr, "segora: %s exists already; --no-clobber leaves it as it is\n",
                 options.output_name.c_str());
    return kExitFailed;
  }
  if (options.to_stdout && isatty(STDOUT_FILENO)) {
    return UsageError("-o - would write the animation to the terminal; redirect it to a file",
                      "build");
  }
  // Each entry's own curve goes to the build beside the entries: the list keeps none.
  ClearEntryEasings();
  // The entries are cleared first, so that only positions named by this run have a curve. It has
  // to happen before the build starts, as neither build function is handed the curves apart from
  // the overrides themselves.
  for (const OverrideSpec& o : options.overrides)
    if (o.has_easing) SetEntryEasing(o.position, o.easing);
  // A max_bytes of 0 means no budget was asked for, and the build then runs once in the plain way.
  return options.max_bytes > 0 ? RunBudgetedBuild(options) : RunBuild(options);
}

// A listing that could not be written whole (a full disk, a closed pipe) is a failure: the
// reader would take a cut list for the whole one.
int FinishListing() {
  // Cleared so that the message cannot give the reason of some earlier, unrelated call. If a
  // printf failed before and the flush now succeeds, ferror still tells of it but errno stays 0,
  // and EIO is named instead.
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "segora: cannot write to standard output: %s\n",
               std::strerror(errno != 0 ? errno : EIO));
  return kExitFailed;
}

// The number printed is the index in kTransitionTable, so the order of the table is what users see
// and type.
int RunTransitionsCommand() {
  for (int i = 0; i < kTransitionCount; ++i) {
    std::printf("%2d  %s\n", i, kTransitionTable[i].name);
  }
  return FinishListing();
}

// Goes through the same ParseAssignments and LoadRunSettings as a build, which is why the listing
// shows the values a build with the same --set and --ini would start from.
int RunSettingsCommand(const SettingsTexts& texts) {
  if (const std::string budget = CheckBudgetText(); !budget.empty())
    return UsageError(budget, "settings");
  std::vector<SettingAssignment> assignments;
  std::string error;
  if (!ParseAssignments(texts.settings, &assignments, &error)) return UsageError(error, "settings");
  if (!LoadRunSettings(texts.ini, assignments, &error)) return UsageError(error, "settings");
  for (int32_t r = 0; r < kSettingsCount; ++r)
    std::printf("%s\n", FormatSettingLine(kSettingsTable[r]).c_str());
  // The opt-in settings in their own section, as the configuration file keeps them.
  std::printf("\n%s\n", kExtraSettingsSection);
  for (const ExtraSettingDescriptor& row : kExtraSettingsTable)
    std::printf("%s\n", FormatExtraSettingLine(row).c_str());
  return FinishListing();
}

// Whether a word names a picture rather than a command: a file that is there, or a name with a
// picture's ending.
bool LooksLikePicture(const std::string& word) {
  std::error_code error;
  if (std::filesystem::is_regular_file(word, error)) return true;
  std::string ending = std::filesystem::path(word).extension().string();
  // Lowers ASCII letters only, whatever the locale, and leaves the bytes of other characters as
  // they are: "PHOTO.JPG" matches ".jpg".
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* known : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"})
    if (ending == known) return true;
  return false;
}

// A first word that is no command: the closest command when it looks like a typo, and
// `segora build` when it is a picture.
int CheckCommand(int argc, char** argv) {
  // A first word starting with "-" is an option of the program itself, and main checks that later.
  if (argc < 2 || argv[1][0] == '-') return 1;
  std::vector<std::string> names(std::begin(kCommands), std::end(kCommands));
  for (const std::string& name : names)
    if (name == argv[1]) return 1;
  std::string hint;
  // Pictures are tested before typos, so a file name is never taken for a misspelt command.
  // "segora a.png b.png -o out.gif" is answered with the same words after "segora build".
  if (LooksLikePicture(argv[1])) {
    std::string line = "segora build";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    hint = "; to build an animation from pictures, say: " + line;
  } else if (const std::string closest = ClosestName(argv[1], names); !closest.empty()) {
    hint = "; did you mean \"" + closest + "\"?";
  }
  // The status UsageError returns is not used here: the 0 tells main to return kExitUsage itself.
  UsageError("unknown command \"" + std::string(argv[1]) + "\"" + hint, "");
  return 0;
}

constexpr const char* kEnvironment =
    "Environment: SEGORA_CONFIG_HOME replaces the per-user configuration folder\n"
    "($XDG_CONFIG_HOME or ~/.config); SEGORA_THREADS the threads a build uses (as -j);\n"
    "SEGORA_MEMORY_BUDGET (bytes, K, M or G) limits the memory a build may use;\n"
    "SEGORA_RESIDENT_LIMIT (likewise; 0 for none) how much of it stays in memory before\n"
    "frames move out to a compressed temporary store.\n";

constexpr const char* kBuildStatus =
    "Times are in hundredths of a second (100 = one second).\n"
    "Exit status: 0 when the animation was written, 1 when the build failed (the reason is on\n"
    "standard error), 2 for a usage error, 130, 143 or 129 when stopped by Ctrl-C, SIGTERM\n"
    "or SIGHUP.\n";

// Built before main runs. The two parts are constexpr pointers, so they are there already when
// this string is put together.
const std::string kFooter = std::string(kBuildStatus) + kEnvironment;

constexpr const char* kListingFooter =
    "Exit status: 0 when the list was printed, 1 when standard output cannot be written, 2 for\n"
    "a usage error.\n";

const std::string kSettingsFooter =
    std::string(kListingFooter) +
    "Environment: SEGORA_CONFIG_HOME replaces the per-user configuration folder\n"
    "($XDG_CONFIG_HOME or ~/.config).\n";

// What CLI11 finds that the check of the words before it lets through (words after "--"), in
// this program's words.
std::string ParseErrorText(const CLI::ParseError& e) {
  // CLI11 names its errors only in their text.
  const std::string what = e.what();
  // The beginning covers both the singular and the plural form of CLI11's text. What follows the
  // first ": " is the list of words: "The following argument was not expected: -x" yields "-x".
  // Were CLI11 to word it otherwise, its own text would be shown as it is.
  if (what.rfind("The following argument", 0) == 0) {
    const size_t colon = what.find(": ");
    const std::string words = colon == std::string::npos ? what : what.substr(colon + 2);
    return "not taken here: " + words + " (a picture whose name begins with - can be named ./NAME)";
  }
  return e.what();
}

// The command the words name, or nullptr for the program's own options.
CLI::App* CommandOf(CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return nullptr;
  // The filter that accepts everything matters: called without one, get_subcommands gives only the
  // commands already parsed, and nothing has been parsed at this point.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    if (command->get_name() == argv[1]) return command;
  return nullptr;
}

// CLI11 keeps references to *settings and *ini and writes to them during parsing, so both must
// outlive the app's parse call.
void AddSettingOptions(CLI::App* command, std::vector<std::string>* settings, std::string* ini) {
  // allow_extra_args(false) makes each --set take exactly one value. Otherwise the option would go
  // on taking words, and in "--set KEY=VALUE a.png" the picture would be read as a second setting.
  command
      ->add_option(
          "--set", *settings,
          "Set one of the 67 settings, or an opt-in one, for this run (repeatable). KEY as 'segora "
          "settings' prints it; VALUE a number, the name of a choice, transition or "
          "palette, or for colours #RRGGBB, 0xRRGGBB or a colour name")
      ->type_name("KEY=VALUE")
      ->allow_extra_args(false);
  command
      ->add_option("--ini", *ini,
                   "Read the settings from FILE instead of your configuration file "
                   "(~/.config/Brightmoor Studio/SGRWIPE3.INI); neither is ever written")
      ->type_name("FILE");
}

}  // namespace

// The order is fixed: the command word is checked, the options are declared, their words are
// checked against those declarations, and only then does CLI11 parse. The command that was parsed
// gives the exit status.
int main(int argc, char** argv) {
  if (argc < 2) {
    return UsageError(
        "no command given: 'segora build IMAGE... -o OUT' builds an animation, 'segora "
        "transitions' lists the effects, 'segora settings' the settings",
        "");
  }
  if (!CheckCommand(argc, argv)) return kExitUsage;
  CLI::App app{"segora: turns still pictures into a looping transition animation.", "segora"};
  // Exactly one command must be given. CLI11 reports a breach as a ParseError, which the last
  // catch below turns into a usage error.
  app.require_subcommand(1);
  app.footer(kFooter);
  app.set_version_flag("-V,--version", VersionText());

  // Declared in main because the options below are bound to its fields by reference, and the
  // fields are read only after parsing.
  BuildTexts t;
  CLI::App* build = app.add_subcommand(
      "build",
      "Build an animation from pictures, shown in the order given, each for its pause "
      "and then giving way to the next through a transition; the last leads back to "
      "the first.");
  build
      ->add_option("images", t.images,
                   "Pictures: PNG, JPEG, GIF (first frame), BMP or WebP; - reads one from "
                   "standard input; @FILE takes the pictures FILE lists, one a line")
      ->type_name("IMAGE");
  // Not marked as required for CLI11, so that a missing -o reaches ToBuildOptions and gets the
  // message with the suggestion.
  build
      ->add_option(
          "-o,--output", t.output,
          "Required: where to write. The name's ending picks the format: .gif or .webp; a name "
          "ending in / is a folder of frames; - is standard output (with --format)")
      ->type_name("OUT");
  build
      ->add_option("--format", t.format,
                   "gif, webp or frames (a folder), when the name does not say it")
      ->type_name("FORMAT");
  build
      ->add_option("--frames", t.frames,
                   "For a folder: png writes each frame whole, as a viewer shows it, and "
                   "frames.txt, ffmpeg's concat list of the frames and their durations; bmp "
                   "(default) writes the frames exactly as the plug-in hands them over")
      ->type_name("png|bmp");
  build
      ->add_option("--transition", t.transition,
                   "The transition every picture takes, by name or number ('segora transitions' "
                   "lists them). Default: the TransitionType setting (" +
                       std::string(kTransitionTable[0].name) + ")")
      ->type_name("NAME|N");
  build
      ->add_option("--pause", t.pause,
                   "How long each picture stands still, in hundredths of a second, at most "
                   "65535. Default 100 (one second)")
      ->type_name("N");
  build
      ->add_option("--delay", t.delay,
                   "How long each in-between frame shows, in hundredths of a second, at most "
                   "65535. Default 5")
      ->type_name("N");
  build
      ->add_option("--override", t.overrides,
                   "Give picture POS (counting from 0, the --list entries first) its own "
                   "transition, pause and delay, and optionally its own easing curve "
                   "(repeatable)")
      ->type_name("POS:TRANSITION:PAUSE:DELAY[:EASING]")
      ->allow_extra_args(false);
  build
      ->add_option("--easing", t.easing,
                   "The curve the transitions' progress runs through: linear (the default), in, "
                   "out, in-out or cubic-bezier(a,b,c,d) (the Easing setting)")
      ->type_name("CURVE");
  build
      ->add_option("--max-bytes", t.max_bytes,
                   std::string("GIF: make the file fit in N bytes (K = 1024, M = 1048576). ") +
                       kSizeBudgetHelp)
      ->type_name("N[K|M]");
  build
      ->add_option("--size", t.size,
                   "Make every frame WxH pixels; --fit says how pictures fill it (contain "
                   "unless told). Default: the largest width and height among the pictures")
      ->type_name("WxH");
  build
      ->add_option("--fit", t.fit,
                   "With --size: contain (the default: whole picture, matt colour around), cover "
                   "(fill the frame, edges cut off), stretch (aspect not kept) or none (no "
                   "scaling, centred)")
      ->type_name("MODE");
  build
      ->add_option("--max-size", t.max_size,
                   "Shrink pictures whose longer side is above N pixels to N (saves memory and "
                   "time with camera photographs)")
      ->type_name("N");
  build
      ->add_option("--max-megapixels", t.max_megapixels,
                   "The largest picture read, in megapixels (2^20 pixels), at most 256. Default "
                   "128; a picture that declares more is refused before it is decoded")
      ->type_name("N");
  build
      ->add_option("--palette", t.palette,
                   "The colours of the frames: a standard palette by name or number, e.g. "
                   "\"256 gray levels\" (the TransitionPalette setting), or \"planned\": one "
                   "palette planned from what is shown and for how long (PlannedPalette)")
      ->type_name("NAME|N");
  build
      ->add_option("--colors", t.colours,
                   "The custom palette's size: 256 (255 with supercompression), the only size "
                   "it has; for fewer colours choose a --palette")
      ->type_name("N");
  build->add_flag("--dither", t.dither,
                  "Remap with error diffusion (the TransitionDither setting)");
  build->add_flag("--no-dither", t.no_dither, "Remap to the nearest colour, without dithering");
  build
      ->add_option("--matt", t.matt,
                   "The matt colour (TransitionMattcolour): behind transparent pixels and "
                   "around contained pictures; #RGB, #RRGGBB, 0xRRGGBB or a name like black")
      ->type_name("COLOUR");
  build
      ->add_option("-j,--threads", t.threads,
                   "The threads the build uses, 1.." + std::to_string(kMaxWorkerThreads) +
                       ". Default: SEGORA_THREADS, else one a processor")
      ->type_name("N");
  build->add_flag("--lossy", t.lossy, "WebP: lossy coding (smaller files); default lossless");
  build
      ->add_option("--quality", t.quality,
                   "WebP: quality 0..100 with --lossy, effort without it. Default 75")
      ->type_name("N");
  build
      ->add_option("--loop", t.loop,
                   "GIF and WebP: how many times the animation plays; 0 (default) for ever")
      ->type_name("N");
  build->add_flag("--no-clobber", t.no_clobber, "Refuse to replace an existing output");
  AddSettingOptions(build, &t.settings, &t.ini);
  build
      ->add_option("--files", t.files,
                   "Add the pictures FILE lists, one path a line in the order written (- reads "
                   "standard input), before the IMAGEs")
      ->type_name("FILE");
  build
      ->add_option("--list", t.list,
                   "Add the entries of an image list file, the plug-in's own format (- reads "
                   "standard input), before the --files and IMAGEs. Its last line is the first "
                   "entry (for plain lists of paths use --files). Relative paths are taken from "
                   "the list file's folder; lines naming no file are skipped and reported")
      ->type_name("FILE");
  build->add_flag("--test", t.test, "A quick test build, without supercompression");
  // An empty group name keeps an option out of the help while it is still accepted, as for the two
  // after it.
  build->add_flag("--refuse-create", t.refuse_create, "")->group("");
  build->add_option("--refuse-add", t.refuse_add, "")->group("");
  build->add_option("--trace-copy", t.trace_copy, "")->group("");
  build->add_flag("-q,--quiet", t.quiet, "No progress display and no summary line");
  build->add_flag("-v,--verbose", t.verbose,
                  "Print the time each stage took when done (with --max-bytes: each trial and "
                  "each frame's byte cost)");
  build->footer(kFooter);

  CLI::App* transitions =
      app.add_subcommand("transitions", "List the transition effects: number and name");
  transitions->footer(kListingFooter);
  SettingsTexts settings_texts;
  CLI::App* settings =
      app.add_subcommand("settings",
                         "Print the 67 settings with the values a build would use, as KEY = VALUE "
                         "lines that --ini reads back");
  AddSettingOptions(settings, &settings_texts.settings, &settings_texts.ini);
  settings->footer(kSettingsFooter);

  // Our own words for every slip in the options, before CLI11 meets them.
  {
    // Null when the first word is an option of the program itself; the check then runs against app
    // and not a command.
    CLI::App* command = CommandOf(app, argc, argv);
    std::vector<std::string> words;
    // With a command the words start after its name, at argv[2]; without one only argv[1] is
    // checked.
    for (int i = command != nullptr ? 2 : 1; i < argc; ++i) {
      words.push_back(argv[i]);
      if (command == nullptr) break;  // the program's own option, before any command
    }
    std::string error;
    if (!CheckOptionWords(command != nullptr ? *command : app,
                          command != nullptr ? command->get_name() : "", words, &error)) {
      return UsageError(error, command != nullptr ? argv[1] : "");
    }
  }

  try {
    // CLI11 reports help and version requests by throwing as well. Their types derive from
    // ParseError, so they must be caught before it, or --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // exit prints the text and gives 0 for a help request. FinishListing then makes sure that the
    // text really went out, so "--help" into a full disk fails like any listing.
    return app.exit(e) == 0 ? FinishListing() : kExitFailed;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? FinishListing() : kExitFailed;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e) == 0 ? FinishListing() : kExitFailed;
  } catch (const CLI::ParseError& e) {
    // Picks whose --help the message points to. A slip that belongs to neither of the two is sent
    // to the program's own help.
    const char* command = build->parsed() ? "build" : (settings->parsed() ? "settings" : "");
    return UsageError(ParseErrorText(e), command);
  }

  // Has to be asked of CLI11 after parsing, because t.output alone looks the same for an empty
  // name and for no -o at all.
  t.output_given = build->get_option("--output")->count() > 0;
  if (build->parsed()) return RunBuildCommand(t);
  if (transitions->parsed()) return RunTransitionsCommand();
  if (settings->parsed()) return RunSettingsCommand(settings_texts);
  return UsageError("no command given", "");
}
