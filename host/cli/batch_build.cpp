// The batch build of `segora build`: a headless main dialog driven the way a user drives the
// real one, the reference host's session around it, and the checks made before anything loads.
#include "batch_build.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "build/pipeline.h"
#include "build/records.h"
#include "host_session.h"
#include "image/palette.h"
#include "platform/memory.h"
#include "progress_bar.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "settings/settings_file.h"
#include "transitions/transition.h"
#include "ui/edit_number.h"
#include "ui/headless/headless_view.h"
#include "ui/messages.h"

namespace segora::cli {
namespace {

// The main dialog's check boxes, which hold the colour options between the settings and a build,
// and the up-downs whose range texts bound the Delay and Pause settings.
constexpr int32_t kCheckTrueColour = 103;
constexpr int32_t kCheckCustomPalette = 110;
constexpr int32_t kCheckDither = 111;
constexpr int32_t kCheckSupercompress = 117;
constexpr int32_t kDelayUpDown = 10105;
constexpr int32_t kPauseUpDown = 10104;

// The reference host offers both capabilities, so the Pause and Delay fields take 1..1000.
constexpr uint8_t kCapabilities = kCapSupercompress | kCapTrueColour;
constexpr const char* kFieldRange =
    (kCapabilities & kCapSupercompress) != 0 ? "1,1000,10" : "1,10000,100";

// The longest name a list entry keeps.
constexpr size_t kEntryNameChars = 260;

struct BatchRun {
  HeadlessView view;
  WindowId dialog = 0;
  host::HostSession session;
  HostContext context{};
  ProgressBar bar;
};

void PrintMessage(const HeadlessMessage& message, void* user) {
  ClearProgress(static_cast<ProgressBar*>(user));
  std::fprintf(stderr, "%s\n", message.text.c_str());
}

void PrintLine(BatchRun& run, const std::string& text) {
  ClearProgress(&run.bar);
  std::fprintf(stderr, "segora: %s\n", text.c_str());
}

int32_t Request(BatchRun& run, int32_t code, int32_t value, intptr_t data) {
  return run.context.callback(nullptr, code, value, data);
}

// The main dialog from its template, its up-downs' range texts written as its start does.
int CreateMainDialog(BatchRun& run) {
  run.dialog = HeadlessCreateWindow(&run.view, 0, &kMainDialogTemplate);
  return run.dialog != 0 && SetControlText(run.dialog, kDelayUpDown, kFieldRange) &&
         SetControlText(run.dialog, kPauseUpDown, kFieldRange);
}

void SetEditNumber(WindowId dialog, int32_t control, uint32_t value) {
  SetControlText(dialog, control, std::to_string(value).c_str());
}

// The dialog's start: the host's capabilities, then the settings into the controls.
void SettingsToDialog(BatchRun& run) {
  if ((kCapabilities & kCapTrueColour) == 0) g_settings.TransitionTruecolour = 0;
  if ((kCapabilities & kCapSupercompress) == 0) g_settings.Supercompress = 0;
  const WindowId d = run.dialog;
  for (int k = 0; k < kNamedPaletteCount; ++k)
    ComboAdd(d, kMainPalette, StringTableText(kStringFirstPaletteName + k));
  ComboSelect(d, kMainPalette, g_settings.TransitionPalette);
  for (int i = 0; i < kTransitionCount; ++i)
    ComboAdd(d, kMainDefaultTransition, kTransitionTable[i].name);
  ComboSelect(d, kMainDefaultTransition, g_settings.TransitionType);
  SetEditNumber(d, kMainDelayEdit, static_cast<uint32_t>(g_settings.TransitionDelay));
  SetEditNumber(d, kMainPauseEdit, static_cast<uint32_t>(g_settings.TransitionPause));
  SetCheck(d, kCheckSupercompress, g_settings.Supercompress);
  SetCheck(d, kCheckDither, g_settings.TransitionDither);
  SetCheck(d, kCheckCustomPalette, g_settings.TransitionCustompalette);
  SetCheck(d, kCheckTrueColour, g_settings.TransitionTruecolour);
}

// A field's number kept to its up-down's range text "minimum,maximum,position" (unread parts
// -1), compared unsigned: raised to the minimum first, then lowered to the maximum.
uint32_t ClampField(WindowId dialog, int32_t up_down, uint32_t value) {
  char text[64];
  GetControlText(dialog, up_down, text, sizeof text);
  int minimum = -1, maximum = -1, position = -1;
  (void)std::sscanf(text, "%d,%d,%d", &minimum, &maximum, &position);
  if (value < static_cast<uint32_t>(minimum)) value = static_cast<uint32_t>(minimum);
  if (value > static_cast<uint32_t>(maximum)) value = static_cast<uint32_t>(maximum);
  return value;
}

// What Build and Test store from the controls before the pipeline runs.
void DialogToSettings(BatchRun& run) {
  const WindowId d = run.dialog;
  g_settings.TransitionDelay =
      static_cast<int32_t>(ClampField(d, kDelayUpDown, ReadEditNumber(d, kMainDelayEdit)));
  g_settings.TransitionPause =
      static_cast<int32_t>(ClampField(d, kPauseUpDown, ReadEditNumber(d, kMainPauseEdit)));
  g_settings.Supercompress = GetCheck(d, kCheckSupercompress);
  g_settings.TransitionDither = GetCheck(d, kCheckDither);
  g_settings.TransitionCustompalette = GetCheck(d, kCheckCustomPalette);
  g_settings.TransitionTruecolour = GetCheck(d, kCheckTrueColour);
  const int32_t palette = ComboSelection(d, kMainPalette);
  const int32_t transition = ComboSelection(d, kMainDefaultTransition);
  g_settings.TransitionPalette = palette < 0 ? 0 : palette;
  g_settings.TransitionType = transition < 0 ? 0 : transition;
}

int32_t DefaultTransition(const BatchRun& run) {
  const int32_t selection = ComboSelection(run.dialog, kMainDefaultTransition);
  return selection < 0 ? 0 : selection;
}

// Every effect the build will call: each entry's own (override or default), and the default
// for the blank entry that pairs with a single image.
int CheckTransitions(const BatchRun& run, const BuildOptions& options, std::string* error) {
  const int32_t count = static_cast<int32_t>(options.images.size());
  for (int32_t i = -1; i < count; ++i) {
    if (i < 0 && count != 1) continue;
    int32_t transition = DefaultTransition(run);
    const char* source = options.has_transition ? "--transition" : "the TransitionType setting";
    for (const OverrideSpec& o : options.overrides) {
      if (o.position == i) {
        transition = o.transition;
        source = "--override";
      }
    }
    if (!TransitionAvailable(transition)) {
      *error = std::string("the transition \"") + kTransitionTable[transition].name + "\" (" +
               std::to_string(transition) + ", from " + source +
               ") is not available yet; choose one that is, for example --transition None "
               "('segora transitions' lists them)";
      return 0;
    }
  }
  return 1;
}

int CheckOptions(const BatchRun& run, const BuildOptions& options, std::string* error) {
  for (const OverrideSpec& o : options.overrides) {
    if (o.position >= static_cast<int32_t>(options.images.size())) {
      *error = "--override names entry " + std::to_string(o.position) + ", but " +
               std::to_string(options.images.size()) + " image" +
               (options.images.size() == 1 ? " was" : "s were") + " given (positions count from 0)";
      return 0;
    }
  }
  if (!CheckTransitions(run, options, error)) return 0;
  if (host::OutputKindForPath(options.output) == host::OutputKind::kGif &&
      GetCheck(run.dialog, kCheckTrueColour)) {
    *error =
        "a GIF holds palette frames only; write true colour (TransitionTruecolour=1) to a "
        ".webp file or a folder";
    return 0;
  }
  return 1;
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// The main dialog's Add for one file: a new entry after the selected one with the defaults of
// the controls, the image loaded by the host, then the last entry selected. 1 on success; 0 after
// the dialog's message.
int AddImage(BatchRun& run, const std::string& path) {
  const WindowId d = run.dialog;
  ListItem item;
  std::memset(&item, 0, sizeof item);
  std::snprintf(item.name, sizeof item.name, "%.*s", static_cast<int>(kEntryNameChars),
                path.c_str());
  item.transition = DefaultTransition(run);
  item.pause = static_cast<int32_t>(ReadEditNumber(d, kMainPauseEdit));
  item.delay = static_cast<int32_t>(ReadEditNumber(d, kMainDelayEdit));

  OwnedBlock image(static_cast<ImageHandle>(
      Request(run, kLoadImageFile, 0, reinterpret_cast<intptr_t>(path.c_str()))));
  if (!image) {
    ShowMessage(d, StringTableText(kStringErrorReadingFile));
    PrintLine(run, path + ": " + run.session.error);
    return 0;
  }
  item.added_image = image.get();
  OwnedBlock record(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof item));
  if (!record) {
    ShowMessage(d, StringTableText(kStringMemoryError));
    return 0;
  }
  {
    BlockLock lock(record.get());
    if (!lock.ok()) {
      ShowMessage(d, StringTableText(kStringMemoryError));
      return 0;
    }
    std::memcpy(lock.get(), &item, sizeof item);
  }
  const int32_t at = ListInsert(d, kMainImageList, ListSelection(d, kMainImageList) + 1, " ");
  if (at < 0 || !ListSetItemData(d, kMainImageList, at, record.get())) {
    if (at >= 0) ListDelete(d, kMainImageList, at);
    ShowMessage(d, StringTableText(kStringMemoryError));
    return 0;
  }
  (void)image.release();
  (void)record.release();
  ListSetSelection(d, kMainImageList, ListCount(d, kMainImageList) - 1);
  return 1;
}

// The override dialog's OK on entry spec.position.
int OverrideEntry(BatchRun& run, const OverrideSpec& spec) {
  ListItem item;
  if (!LoadListItem(&item, run.dialog, kMainImageList, spec.position)) {
    ShowMessage(run.dialog, StringTableText(kStringMemoryError));
    return 0;
  }
  item.delay = static_cast<int32_t>(spec.delay);
  item.pause = static_cast<int32_t>(spec.pause);
  item.transition = spec.transition;
  item.flags |= kItemOverridden;
  if (!StoreListItem(item, run.dialog, kMainImageList, spec.position)) {
    ShowMessage(run.dialog, StringTableText(kStringMemoryError));
    return 0;
  }
  return 1;
}

// The dialog's close: every entry's images and record block.
void ReleaseEntries(BatchRun& run) {
  while (ListCount(run.dialog, kMainImageList) > 0) {
    uint32_t block = 0;
    (void)ListGetItemData(run.dialog, kMainImageList, 0, &block);
    ReleaseListItem(run.dialog, kMainImageList, 0);
    FreeBlock(block);
    ListDelete(run.dialog, kMainImageList, 0);
  }
}

// The dialog's start and the user's changes of the defaults, then every check that needs no
// image. kExitBuilt when the build may go ahead, else kExitUsage after the reason.
int PrepareDialog(BatchRun& run, const BuildOptions& options) {
  const WindowId d = run.dialog;
  SettingsToDialog(run);
  if (options.has_transition) ComboSelect(d, kMainDefaultTransition, options.transition);
  if (options.has_pause) SetEditNumber(d, kMainPauseEdit, options.pause);
  if (options.has_delay) SetEditNumber(d, kMainDelayEdit, options.delay);
  std::string error;
  if (!CheckOptions(run, options, &error)) {
    PrintLine(run, error + "\nRun 'segora build --help' for the options.");
    return kExitUsage;
  }
  return kExitBuilt;
}

// One Add per image, the overrides, then Build or Test.
int AddAndBuild(BatchRun& run, const BuildOptions& options) {
  for (const std::string& image : options.images)
    if (!AddImage(run, FullPath(image))) return kExitFailed;
  for (const OverrideSpec& spec : options.overrides)
    if (!OverrideEntry(run, spec)) return kExitFailed;

  Request(run, kBuildStarting, 0, 0);
  DialogToSettings(run);
  const int built = BuildPipeline(run.dialog, &run.context, options.test ? 1 : 0);
  ClearProgress(&run.bar);
  if (!built) {
    if (!run.session.error.empty()) PrintLine(run, "the host says: " + run.session.error);
    return kExitFailed;
  }
  if (run.session.tasks_completed != 1) {
    PrintLine(run, options.output + ": " + run.session.error);
    return kExitFailed;
  }
  return kExitBuilt;
}

}  // namespace

int LoadRunSettings(const std::string& ini, const std::vector<SettingAssignment>& assignments,
                    std::string* error) {
  ResetSettings();
  if (!ini.empty()) {
    if (!ReadSettingsFile(ini.c_str(), kSettingsTable, kSettingsCount)) {
      *error = "cannot read the settings file " + ini;
      return 0;
    }
  } else {
    // The per-user file, when there is one; a batch build never writes it.
    ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  }
  for (const SettingAssignment& a : assignments) *a.row->value = a.value;
  return 1;
}

int RunBuild(const BuildOptions& options) {
  int status = kExitFailed;
  {
    BatchRun run;
    run.view.on_message = PrintMessage;
    run.view.on_message_user = &run.bar;
    ScopedCurrentView scoped(HeadlessViewOf(&run.view));
    if (!CreateMainDialog(run)) {
      PrintLine(run, "the dialog cannot be made");
    } else {
      status = PrepareDialog(run, options);
    }
    // The host comes in only for a build that goes ahead, so a usage error writes nothing.
    if (status == kExitBuilt) {
      run.session.output_kind = host::OutputKindForPath(options.output);
      run.session.output_path = options.output;
      run.session.refuse_create = options.refuse_create;
      run.session.refuse_add_image = options.refuse_add;
      if (!options.quiet && isatty(STDERR_FILENO)) {
        run.session.progress_observer = DrawProgress;
        run.session.observer_user = &run.bar;
      }
      run.context = host::MakeHostContext(kCapabilities);
      host::BeginHostSession(&run.session);
      status = AddAndBuild(run, options);
      ReleaseEntries(run);
      if (!host::EndHostSession() && status == kExitBuilt) {
        PrintLine(run, "cannot write " + options.output + "/trace.txt");
        status = kExitFailed;
      }
      if (status == kExitBuilt && !options.quiet) {
        const host::TaskOutput& out = run.session.output;
        PrintLine(run, "wrote " + options.output + " (" + std::to_string(out.frames_written) +
                           " frames, " + std::to_string(out.task.width) + " x " +
                           std::to_string(out.task.height) + ")");
      }
    }
    HeadlessDestroyWindow(&run.view, run.dialog);
  }
  // Everything the run made is released by now; a block left over is a fault of ours.
  if (LiveBlockCount() != 0) {
    std::fprintf(stderr, "segora: internal error: %zu memory blocks were not released\n",
                 LiveBlockCount());
    return kExitFailed;
  }
  return status;
}

}  // namespace segora::cli
