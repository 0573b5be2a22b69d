// What the main dialog's tests share: a private configuration home, a host that records every
// request and answers from tables, and a runner that plays the user through the headless view.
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

// The host side of the protocol.
struct FakeHost {
  std::vector<int32_t> codes;        // every request, in order
  std::vector<std::string> loaded;   // paths of LoadImageFile requests, in order
  std::vector<std::string> choices;  // ChooseFiles answers, used in turn; none left: returns 0
  std::set<std::string> unloadable;  // LoadImageFile returns 0 for these
  std::set<std::string> corrupt;     // LoadImageFile returns a block that is no image
  int32_t choose_files_value = 0;    // value argument of the last ChooseFiles
  bool paste_fails = false;
  // ChooseColour: the request as it arrived (with its palette copied) and the answer.
  std::optional<ColourRequest> colour_request;
  std::vector<uint8_t> colour_palette;
  std::optional<uint32_t> colour_answer;  // none: the user cancels (result 0)
  // Fails the allocation after the next host image is made, or after the image of one of these
  // paths (so the entry's record block fails).
  bool fail_next_record = false;
  std::set<std::string> fail_record_for;
  int tasks = 0;   // CreateTask and CreateTestTask
  int frames = 0;  // AddImage
  std::function<void()> on_build_starting;
  std::function<void(int32_t code)> on_request;  // called for every request, before answering
  std::vector<std::string> help;                 // OpenHelp references
  int32_t help_result = 1;

  [[nodiscard]] int Count(int32_t code) const;
};

// The HostContext of a host generation 16 with the given capability bits.
HostContext MakeContext(FakeHost* host, uint8_t capabilities);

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
