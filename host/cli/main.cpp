// The `segora` command line: `segora build` runs a batch build, `segora transitions` lists the
// effect table, `segora settings` prints the 67 settings. Exit status 0 for a completed build
// (or listing), 1 for a failed build, 2 for a usage error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "batch_build.h"
#include "cli_options.h"
#include "transitions/transition.h"

namespace {

using namespace segora;
using namespace segora::cli;

int UsageError(const std::string& message, const char* command) {
  std::fprintf(stderr, "segora: %s\nRun 'segora %s%s--help' for the options.\n", message.c_str(),
               command, command[0] != '\0' ? " " : "");
  return kExitUsage;
}

// The raw texts of the options, turned into BuildOptions once CLI11 has split the line.
struct BuildTexts {
  std::vector<std::string> images;
  std::string output;
  std::string transition;
  std::string pause;
  std::string delay;
  std::vector<std::string> overrides;
  std::vector<std::string> settings;
  std::string ini;
  std::string list;
  bool test = false;
  bool refuse_create = false;
  std::string refuse_add;
  bool quiet = false;
};

struct SettingsTexts {
  std::vector<std::string> settings;
  std::string ini;
};

int ParseAssignments(const std::vector<std::string>& texts, std::vector<SettingAssignment>* out,
                     std::string* error) {
  for (const std::string& text : texts) {
    SettingAssignment a{};
    if (!ParseSettingAssignment(text, &a, error)) return 0;
    out->push_back(a);
  }
  return 1;
}

// 1 with *options filled, or 0 with *error set.
int ToBuildOptions(const BuildTexts& t, BuildOptions* options, std::string* error) {
  if (t.images.empty() && t.list.empty()) {
    *error = "no images given";
    return 0;
  }
  options->images = t.images;
  options->list = t.list;
  options->output = t.output;
  if (!t.transition.empty()) {
    if (!ParseTransition(t.transition, &options->transition, error)) return 0;
    options->has_transition = true;
  }
  if (!t.pause.empty()) {
    if (!ParseCount(t.pause, &options->pause, error)) {
      *error = "--pause: " + *error;
      return 0;
    }
    options->has_pause = true;
  }
  if (!t.delay.empty()) {
    if (!ParseCount(t.delay, &options->delay, error)) {
      *error = "--delay: " + *error;
      return 0;
    }
    options->has_delay = true;
  }
  for (const std::string& text : t.overrides) {
    OverrideSpec wanted{};
    if (!ParseOverride(text, &wanted, error)) return 0;
    options->overrides.push_back(wanted);
  }
  if (!ParseAssignments(t.settings, &options->settings, error)) return 0;
  options->ini = t.ini;
  options->test = t.test;
  options->refuse_create = t.refuse_create;
  if (!t.refuse_add.empty()) {
    uint32_t k = 0;
    if (!ParseCount(t.refuse_add, &k, error)) {
      *error = "--refuse-add: " + *error;
      return 0;
    }
    options->refuse_add = static_cast<int32_t>(k);
  }
  options->quiet = t.quiet;
  return 1;
}

int RunBuildCommand(const BuildTexts& texts) {
  BuildOptions options;
  std::string error;
  if (!ToBuildOptions(texts, &options, &error)) return UsageError(error, "build");
  if (!LoadRunSettings(options.ini, options.settings, &error)) return UsageError(error, "build");
  if (!options.list.empty() && !CheckListFile(options.list, &error))
    return UsageError(error, "build");
  return RunBuild(options);
}

int RunTransitionsCommand() {
  for (int i = 0; i < kTransitionCount; ++i) {
    std::printf("%2d  %s\n", i, kTransitionTable[i].name);
  }
  return 0;
}

int RunSettingsCommand(const SettingsTexts& texts) {
  std::vector<SettingAssignment> assignments;
  std::string error;
  if (!ParseAssignments(texts.settings, &assignments, &error)) return UsageError(error, "settings");
  if (!LoadRunSettings(texts.ini, assignments, &error)) return UsageError(error, "settings");
  for (int32_t r = 0; r < kSettingsCount; ++r)
    std::printf("%s\n", FormatSettingLine(kSettingsTable[r]).c_str());
  return 0;
}

constexpr const char* kFooter =
    "Exit status: 0 when the animation was written, 1 when the build failed (the plug-in's\n"
    "message is on standard error), 2 for a usage error.\n"
    "Environment: SEGORA_CONFIG_HOME replaces the per-user configuration folder\n"
    "($XDG_CONFIG_HOME or ~/.config); SEGORA_MEMORY_BUDGET (bytes, K, M or G) limits the\n"
    "memory a build may use, so that a build too large ends in \"Memory error\".";

void AddSettingOptions(CLI::App* command, std::vector<std::string>* settings, std::string* ini) {
  command
      ->add_option("--set", *settings,
                   "Set one of the 67 settings for this run (repeatable). KEY is a name as "
                   "'segora settings' prints it; colour settings also take #RRGGBB")
      ->type_name("KEY=VALUE")
      ->allow_extra_args(false);
  command
      ->add_option("--ini", *ini,
                   "Read the settings from FILE instead of the per-user configuration file "
                   "(Brightmoor Studio/SGRWIPE3.INI); neither is ever written")
      ->type_name("FILE");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"segora: turns still pictures into a looping transition animation.", "segora"};
  app.require_subcommand(1);
  app.footer(kFooter);

  BuildTexts build_texts;
  CLI::App* build = app.add_subcommand(
      "build",
      "Build an animation from the images, in the order given, through the plug-in's own main "
      "dialog: the defaults are typed in, each image is added with one Add, the overrides go "
      "through the override dialog, then Build (or Test) is pressed.");
  build->add_option("images", build_texts.images, "Image files (PNG, JPEG, GIF, BMP)")
      ->type_name("IMAGE");
  build
      ->add_option("-o,--output", build_texts.output,
                   "Where to write: a name ending in .gif is a GIF file, .webp an animated WebP "
                   "file; any other name is a folder that receives frame_NNNN.bmp, task.txt and "
                   "trace.txt")
      ->type_name("OUT")
      ->required();
  build
      ->add_option("--transition", build_texts.transition,
                   "Default transition, by name or index ('segora transitions' lists them)")
      ->type_name("NAME|INDEX");
  build
      ->add_option("--pause", build_texts.pause,
                   "Default pause: how long each image stands still, in hundredths of a second")
      ->type_name("N");
  build
      ->add_option("--delay", build_texts.delay,
                   "Default delay of each in-between frame, in hundredths of a second")
      ->type_name("N");
  build
      ->add_option("--override", build_texts.overrides,
                   "Give entry POS (0-based; the entries of --list first, then the images) "
                   "its own transition, pause and delay through the override dialog "
                   "(repeatable)")
      ->type_name("POS:TRANSITION:PAUSE:DELAY")
      ->allow_extra_args(false);
  AddSettingOptions(build, &build_texts.settings, &build_texts.ini);
  build
      ->add_option("--list", build_texts.list,
                   "Read the entries of an image list file, as the plug-in saves its list, "
                   "before the images given: one line per entry, PATH<TAB>TRANSITION<TAB>PAUSE"
                   "<TAB>DELAY, the bottom entry first (the last line becomes the first entry); "
                   "missing fields take the defaults, lines naming no existing file are skipped. "
                   "--override positions count the list's entries first")
      ->type_name("FILE");
  build->add_flag("--test", build_texts.test,
                  "Run a Test build (the host gets CreateTestTask; no supercompression)");
  build->add_flag("--refuse-create", build_texts.refuse_create,
                  "Make the host refuse to create the task (for tests)");
  build
      ->add_option("--refuse-add", build_texts.refuse_add,
                   "Make the host refuse the K-th AddImage, 0-based (for tests)")
      ->type_name("K");
  build->add_flag("-q,--quiet", build_texts.quiet,
                  "No progress bar and no summary line; the plug-in's messages still go to "
                  "standard error");
  build->footer(kFooter);

  CLI::App* transitions =
      app.add_subcommand("transitions",
                         "List the transition effects: index and name; effects not built yet are "
                         "marked");
  SettingsTexts settings_texts;
  CLI::App* settings =
      app.add_subcommand("settings",
                         "Print the 67 settings with the values a build would use, as KEY = VALUE "
                         "lines that --ini reads back");
  AddSettingOptions(settings, &settings_texts.settings, &settings_texts.ini);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const char* command = build->parsed() ? "build" : (settings->parsed() ? "settings" : "");
    return UsageError(e.what(), command);
  }

  if (build->parsed()) return RunBuildCommand(build_texts);
  if (transitions->parsed()) return RunTransitionsCommand();
  if (settings->parsed()) return RunSettingsCommand(settings_texts);
  return UsageError("no command given", "");
}
