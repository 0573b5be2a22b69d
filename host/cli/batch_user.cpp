// SPDX-License-Identifier: MIT
// The scripted user of `segora build`: the user script a person would play at the plug-in's
// main dialog to make the animation the options describe, and the checks the command line makes
// once the dialog is up and before any picture of the command line is loaded.
#include <filesystem>

#include "batch_run.h"
#include "resources/dialog_templates.h"

namespace segora::cli {
namespace {

// The picture's path as the file chooser answers it: absolute, unless that form is longer than
// the system takes (4096 bytes with its end) while the path as given still opens.
std::string FullPath(const std::string& path) {
  constexpr size_t kSystemPathBytes = 4096;
  std::error_code error;
  const std::string full = std::filesystem::absolute(path, error).lexically_normal().string();
  return error || full.size() >= kSystemPathBytes ? path : full;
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

// The checks made on the dialog as it opened.
int CheckOptions(WindowId dialog, const BuildOptions& options, std::string* error) {
  const int32_t listed = options.list.empty() ? 0 : ListCount(dialog, kMainImageList);
  if (!options.list.empty() && listed <= 0 && options.images.empty()) {
    *error = "no images given, and the image list file " + options.list +
             " names no picture that exists";
    return 0;
  }
  return CheckOverridePositions(options, listed + static_cast<int32_t>(options.images.size()),
                                error);
}

std::string Line(const std::string& verb, int32_t dialog, int32_t control,
                 const std::string& rest) {
  return verb + " " + std::to_string(dialog) + " " + std::to_string(control) +
         (rest.empty() ? "" : " " + rest) + "\n";
}

}  // namespace

std::string WriteUserScript(const BuildOptions& o) {
  const int32_t main = kMainDialogTemplate.id;
  const int32_t override_dialog = kOverrideDialogTemplate.id;
  std::string s = "# segora build: the user at the plug-in's dialogs\n";
  // The entries of the list file are in the list already; the pictures go below them.
  if (!o.list.empty()) s += Line("select", main, kMainImageList, "last");
  for (const std::string& image : o.images) {
    s += "answer-files " + QuoteScriptText(FullPath(image)) + "\n";
    s += Line("click", main, kMainAdd, "");
  }
  for (const OverrideSpec& wanted : o.overrides) {
    const std::string entry = std::to_string(wanted.position);
    s += Line("select", main, kMainImageList, entry);
    s += Line("double-click", main, kMainImageList, entry);
    s += "wait " + std::to_string(override_dialog) + "\n";
    s += Line("type", override_dialog, kOverrideDelayEdit,
              QuoteScriptText(std::to_string(wanted.delay)));
    s += Line("type", override_dialog, kOverridePauseEdit,
              QuoteScriptText(std::to_string(wanted.pause)));
    s += Line("choose", override_dialog, kOverrideTransition, std::to_string(wanted.transition));
    s += Line("click", override_dialog, kButtonOk, "");
  }
  s += Line("click", main, o.test ? kMainTest : kMainBuild, "");
  // Test keeps the dialog open; the user then closes it.
  if (o.test) s += Line("click", main, kButtonCancel, "");
  return s;
}

int CheckDialogReady(ScriptPlayer* /*player*/, WindowId dialog, void* user) {
  BatchRun& run = *static_cast<BatchRun*>(user);
  std::string error;
  if (CheckOptions(dialog, *run.options, &error)) return 1;
  DropOutput(run);
  run.usage_failed = true;
  PrintLine(run, error + "\nRun 'segora build --help' for the options.");
  return 0;
}

void ReportFailedLoad(BatchRun& run) {
  if (run.failed_load.empty()) return;
  // "-" is standard input's copy, a name the user never gave.
  const bool stdin_copy = run.failed_load == FullPath(run.options->stdin_picture) ||
                          run.failed_load == run.options->stdin_picture;
  PrintLine(run, (stdin_copy ? std::string("- (standard input)") : run.failed_load) + ": " +
                     run.session.error);
  run.failed_load.clear();
}

}  // namespace segora::cli
