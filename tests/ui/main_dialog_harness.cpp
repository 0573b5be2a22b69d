// SPDX-License-Identifier: MIT
// The main dialog's test harness: private configuration home, recording host, headless runner.
#include "ui/main_dialog_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/list_items.h"
#include "ui/main_dialog.h"

namespace segora::testing {
namespace {

namespace fs = std::filesystem;

// Lets a test drive the main dialog without a screen, against files in a temporary folder. A
// DialogRun makes its view current and hands the view its own address, so Run enters RunMainDialog
// and the modal dialogs opened there come back through PlayUser to the test's lambda. The folder
// is found through an environment variable and the settings are global, so both have to be in
// place before Run.
void PlayUser(HeadlessView* view, WindowId dialog, void* user) {
  auto* run = static_cast<DialogRun*>(user);
  run->driver_calls++;
  if (run->driver) run->driver(view, dialog);
}

}  // namespace

ScopedConfigHome::ScopedConfigHome(bool with_list_folder) {
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
  char pattern[] = "/tmp/segora-dialog-XXXXXX";
  const char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr);
  home_ = made != nullptr ? made : "/tmp";
  fs::create_directories(fs::path(home_) / "Brightmoor Studio");
  if (with_list_folder) fs::create_directories(fs::path(home_) / "Brightmoor Studio" / "Segora 3");
  // Copied into a string before setenv, which may invalidate the pointer getenv returned.
  if (const char* old = std::getenv("SEGORA_CONFIG_HOME")) old_ = old;
  setenv("SEGORA_CONFIG_HOME", home_.c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  // An empty old_ means the variable was not set before, which differs from being set to an empty
  // text.
  if (old_) {
    setenv("SEGORA_CONFIG_HOME", old_->c_str(), 1);
  } else {
    unsetenv("SEGORA_CONFIG_HOME");
  }
  std::error_code ignored;
  fs::remove_all(home_, ignored);
}

std::string ScopedConfigHome::IniPath() const {
  return (fs::path(home_) / "Brightmoor Studio" / "SGRWIPE3.INI").string();
}

std::string ScopedConfigHome::ListPath() const {
  return (fs::path(home_) / "Brightmoor Studio" / "Segora 3" / "SGRWIPE3_LIST.TXT").string();
}

std::string ScopedConfigHome::MakeFile(const std::string& name) const {
  const std::string path = (fs::path(home_) / name).string();
  std::ofstream(path, std::ios::binary) << "";
  return path;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// {"a", "b"} becomes the five bytes a, 0, b, 0, 0; an empty vector gives a single zero byte.
std::string FileList(const std::vector<std::string>& strings) {
  std::string out;
  for (const std::string& s : strings) {
    out += s;
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

DialogRun::DialogRun() {
  scope_ = std::make_unique<ScopedCurrentView>(HeadlessViewOf(&view));
  view.driver = PlayUser;
  view.driver_user = this;
}

// scope_ is declared last and so destroyed first, while the view it was made from still exists.
DialogRun::~DialogRun() = default;

int32_t DialogRun::Run(const HostContext& context) {
  return RunMainDialog(0, &context);
}

std::vector<std::string> DialogRun::Messages() const {
  std::vector<std::string> texts;
  for (const HeadlessMessage& m : view.messages) texts.push_back(m.text);
  return texts;
}

int32_t TemplateOf(HeadlessView* view, WindowId window) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr || w->dialog_class == nullptr || w->dialog_class->dialog_template == nullptr)
    return 0;
  return w->dialog_class->dialog_template->id;
}

void ResetDialogGlobals(int clipboard_has_image) {
  g_settings = Settings{};
  // Has to follow the assignment above, which overwrites the whole structure.
  g_settings.TransitionType = kTransitionNone;
  SetShiftKeyDown(0);
  SetClipboardHasImage(clipboard_has_image);
  FailNthAllocation(0);
}

std::vector<ListItem> Entries(WindowId dialog) {
  std::vector<ListItem> items;
  const int32_t count = ListCount(dialog, kMainImageList);
  for (int32_t i = 0; i < count; ++i) {
    ListItem item{};
    // A failed load is reported with its row but does not stop the loop, so the result keeps one
    // element per row.
    EXPECT_TRUE(LoadListItem(&item, dialog, kMainImageList, i)) << i;
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> EntryNames(WindowId dialog) {
  std::vector<std::string> names;
  for (const ListItem& item : Entries(dialog)) names.push_back(BaseName(item.name));
  return names;
}

std::string BaseName(const std::string& path) {
  // "/a/b.png" has its last slash at 2 and gives "b.png"; a path ending in a slash gives an empty
  // name.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace segora::testing
