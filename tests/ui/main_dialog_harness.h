// SPDX-License-Identifier: MIT
// What the main dialog's tests share: a private configuration home, the recording host, and a
// runner that plays the user through the headless view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/host_records.h"
#include "records/list_records.h"
#include "support/recording_host.h"
#include "ui/headless/headless_view.h"

namespace segora::testing {

// SEGORA_CONFIG_HOME points at a new folder for the scope (removed afterwards), holding
// "Brightmoor Studio/Segora 3" so that the list file can be written.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(bool with_list_folder = true);
  ~ScopedConfigHome();
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

  [[nodiscard]] const std::string& Home() const { return home_; }
  [[nodiscard]] std::string IniPath() const;
  [[nodiscard]] std::string ListPath() const;
  // Creates an (empty) file under the home and returns its full path.
  [[nodiscard]] std::string MakeFile(const std::string& name) const;

 private:
  std::string home_;
  std::optional<std::string> old_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// One ChooseFiles answer: the strings, each ended by a zero byte, then an empty one.
std::string FileList(const std::vector<std::string>& strings);

// A headless view made current, and the user who plays the main dialog.
struct DialogRun {
  HeadlessView view;
  std::function<void(HeadlessView*, WindowId)> driver;  // called for every modal dialog
  int driver_calls = 0;

  DialogRun();
  ~DialogRun();
  DialogRun(const DialogRun&) = delete;
  DialogRun& operator=(const DialogRun&) = delete;

  // Runs the main dialog over no owner; returns its result.
  int32_t Run(const HostContext& context);
  [[nodiscard]] std::vector<std::string> Messages() const;

 private:
  std::unique_ptr<ScopedCurrentView> scope_;
};

// Template id of a headless dialog window (1000, 1001, ...), 0 when it has none.
int32_t TemplateOf(HeadlessView* view, WindowId window);

// Puts back what a main-dialog test may change outside the dialog: the settings (with "None" as
// the default transition), the Shift key, the clipboard's image flag and the allocation hook.
void ResetDialogGlobals(int clipboard_has_image);

// The records of the main dialog's list, top first.
std::vector<ListItem> Entries(WindowId dialog);
std::vector<std::string> EntryNames(WindowId dialog);
// The entry's name without the folder.
std::string BaseName(const std::string& path);

}  // namespace segora::testing
