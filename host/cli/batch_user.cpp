// The scripted user of `segora build`: what a person would do at the plug-in's main dialog to
// make the animation the options describe — type the defaults, read the image list file, Add
// each picture, override entries through the override dialog, press Build or Test — together
// with the checks the command line makes before any picture is loaded.
#include <cstring>
#include <filesystem>

#include "batch_run.h"
#include "platform/key_state.h"
#include "resources/dialog_templates.h"
#include "transitions/transition.h"
#include "ui/image_entries.h"

namespace segora::cli {
namespace {

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// An override of an entry the list will not have. Without a list file the entries are the
// images given; with one, their count is known once the file has been read.
int CheckOverridePositions(const BuildOptions& options, int32_t entries, std::string* error) {
  for (const OverrideSpec& o : options.overrides) {
    if (o.position < entries) continue;
    if (options.list.empty()) {
      *error = "--override names entry " + std::to_string(o.position) + ", but " +
               std::to_string(entries) + " image" + (entries == 1 ? " was" : "s were") +
               " given (positions count from 0)";
    } else {
      *error = "--override names entry " + std::to_string(o.position) + ", but the list holds " +
               std::to_string(entries) + " entr" + (entries == 1 ? "y" : "ies") +
               " (positions count from 0, the image list file's entries first)";
    }
    return 0;
  }
  return 1;
}

// The checks that need no picture, made on the dialog as the user left it.
int CheckOptions(WindowId dialog, const BuildOptions& options, std::string* error) {
  if (options.list.empty() &&
      !CheckOverridePositions(options, static_cast<int32_t>(options.images.size()), error))
    return 0;
  if (host::OutputKindForPath(options.output) == host::OutputKind::kGif &&
      GetCheck(dialog, kMainTrueColour)) {
    *error =
        "a GIF holds palette frames only; write true colour (TransitionTruecolour=1) to a "
        ".webp file or a folder";
    return 0;
  }
  return 1;
}

int UsageFailure(BatchRun& run, const std::string& why) {
  PrintLine(run, why + "\nRun 'segora build --help' for the options.");
  return kExitUsage;
}

// The defaults of the dialog as the options give them, typed and chosen as a user does.
void TypeDefaults(BatchRun& run, WindowId dialog) {
  const BuildOptions& o = *run.options;
  if (o.has_pause)
    HeadlessTypeText(&run.view, dialog, kMainPauseEdit, std::to_string(o.pause).c_str());
  if (o.has_delay)
    HeadlessTypeText(&run.view, dialog, kMainDelayEdit, std::to_string(o.delay).c_str());
  if (o.has_transition)
    HeadlessChooseComboEntry(&run.view, dialog, kMainDefaultTransition, o.transition);
}

// A load the host refused: the plug-in has shown "Error reading file"; say which file and why.
void ReportFailedLoad(BatchRun& run) {
  if (!run.failed_load.empty()) PrintLine(run, run.failed_load + ": " + run.session.error);
}

// The image list file, read into the still empty list by the list file's rules; missing fields
// take the defaults just typed. Then the user clicks its bottom entry, so that the pictures added
// next follow it; the click's selection change is also what has the dialog enable Build for the
// entries read, which reading alone does not. 0 when the plug-in stopped reading with a message.
int ReadListFile(BatchRun& run, WindowId dialog) {
  const size_t shown = run.view.messages.size();
  (void)ReadImageList(run.options->list.c_str(), dialog, &run.context);
  if (run.view.messages.size() != shown) {
    ReportFailedLoad(run);
    return 0;
  }
  const int32_t count = ListCount(dialog, kMainImageList);
  if (count > 0) HeadlessClickListEntry(&run.view, dialog, kMainImageList, count - 1);
  return 1;
}

// One Add with the host's file chooser answering this one file. 1 when the entry was added.
int AddPicture(BatchRun& run, WindowId dialog, const std::string& path) {
  const int32_t before = ListCount(dialog, kMainImageList);
  run.chosen_file = path;
  HeadlessClick(&run.view, dialog, kMainAdd);
  run.chosen_file.clear();
  if (ListCount(dialog, kMainImageList) == before + 1) return 1;
  ReportFailedLoad(run);
  return 0;
}

// Entry wanted.position selected and double-clicked; the override dialog it opens is played by
// PlayOverrideDialog. 1 when that dialog ended with OK and the entry took its values.
int OverrideEntry(BatchRun& run, WindowId dialog, const OverrideSpec& wanted) {
  const size_t shown = run.view.messages.size();
  run.pending_override = &wanted;
  run.override_confirmed = false;
  HeadlessClickListEntry(&run.view, dialog, kMainImageList, wanted.position);
  HeadlessSendCommand(&run.view, dialog, kMainImageList, kNotifyDoubleClick);
  run.pending_override = nullptr;
  return run.override_confirmed && run.view.messages.size() == shown ? 1 : 0;
}

// What the build left: the plug-in's messages are out already; add the host's side of a
// failure.
int BuildOutcome(BatchRun& run) {
  ClearProgress(&run.bar);
  if (!run.handed_over) {
    if (!run.session.error.empty()) PrintLine(run, "the host says: " + run.session.error);
    return kExitFailed;
  }
  if (run.session.tasks_completed != 1) {
    PrintLine(run, run.options->output + ": " + run.session.error);
    return kExitFailed;
  }
  return kExitBuilt;
}

int UseMainDialog(BatchRun& run, WindowId dialog) {
  const BuildOptions& o = *run.options;
  TypeDefaults(run, dialog);
  std::string error;
  if (!CheckOptions(dialog, o, &error)) return UsageFailure(run, error);
  StartHost(run);
  if (!o.list.empty() && !ReadListFile(run, dialog)) return kExitFailed;
  for (const std::string& image : o.images)
    if (!AddPicture(run, dialog, FullPath(image))) return kExitFailed;
  const int32_t entries = ListCount(dialog, kMainImageList);
  if (!o.list.empty()) {
    if (entries <= 0) {
      DropOutput(run);
      return UsageFailure(run, "no images given, and the image list file " + o.list +
                                   " names no picture that exists");
    }
    if (!CheckOverridePositions(o, entries, &error)) {
      DropOutput(run);
      return UsageFailure(run, error);
    }
  }
  for (const OverrideSpec& wanted : o.overrides)
    if (!OverrideEntry(run, dialog, wanted)) return kExitFailed;
  HeadlessClick(&run.view, dialog, o.test ? kMainTest : kMainBuild);
  return BuildOutcome(run);
}

void PlayMainDialog(BatchRun& run, WindowId dialog) {
  // Shift was held while the plug-in opened, so that its start read no saved list; now the
  // user lets go.
  SetShiftKeyDown(0);
  run.dialog_opened = true;
  run.status = UseMainDialog(run, dialog);
  // Build has closed the dialog; after a Test, a failure or a usage error the user cancels.
  const HeadlessWindow* w = HeadlessFindWindow(&run.view, dialog);
  if (w != nullptr && !w->ended) HeadlessClick(&run.view, dialog, kButtonCancel);
}

void PlayOverrideDialog(BatchRun& run, WindowId dialog) {
  const OverrideSpec* wanted = run.pending_override;
  if (wanted == nullptr) {
    HeadlessClick(&run.view, dialog, kButtonCancel);
    return;
  }
  HeadlessTypeText(&run.view, dialog, kOverrideDelayEdit, std::to_string(wanted->delay).c_str());
  HeadlessTypeText(&run.view, dialog, kOverridePauseEdit, std::to_string(wanted->pause).c_str());
  HeadlessChooseComboEntry(&run.view, dialog, kOverrideTransition, wanted->transition);
  HeadlessClick(&run.view, dialog, kButtonOk);
  const HeadlessWindow* w = HeadlessFindWindow(&run.view, dialog);
  run.override_confirmed = w != nullptr && w->ended && w->result == 1;
}

int32_t TemplateId(HeadlessView* view, WindowId dialog) {
  const HeadlessWindow* w = HeadlessFindWindow(view, dialog);
  if (w == nullptr || w->dialog_class == nullptr || w->dialog_class->dialog_template == nullptr)
    return 0;
  return w->dialog_class->dialog_template->id;
}

}  // namespace

void PlayUser(HeadlessView* view, WindowId dialog, void* user) {
  BatchRun& run = *static_cast<BatchRun*>(user);
  const int32_t id = TemplateId(view, dialog);
  if (id == kMainDialogTemplate.id) {
    PlayMainDialog(run, dialog);
  } else if (id == kOverrideDialogTemplate.id) {
    PlayOverrideDialog(run, dialog);
  }
}

}  // namespace segora::cli
