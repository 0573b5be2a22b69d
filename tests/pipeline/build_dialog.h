// SPDX-License-Identifier: MIT
// A headless stand-in for the main dialog as the build sees it: the image list, the default
// transition combo and the Pause and Delay edits, with the context of a recording host.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "records/host_records.h"
#include "resources/dialog_templates.h"
#include "support/recording_host.h"
#include "transitions/transition.h"
#include "ui/headless/headless_view.h"
#include "ui/image_entries.h"

namespace segora::testing {

class BuildDialog {
 public:
  // Opens the window with the dialog's defaults ("None", Pause 100, Delay 5) and makes host
  // current, offering supercompression and true colour.
  void Open(RecordingHost* host) {
    scoped_.emplace(HeadlessViewOf(&view));
    dialog = HeadlessCreateWindow(&view, 0, nullptr);
    ASSERT_TRUE(HeadlessAddControl(&view, dialog, kMainImageList, ControlKind::kListBox));
    ASSERT_TRUE(HeadlessAddControl(&view, dialog, kMainDefaultTransition, ControlKind::kComboBox));
    ASSERT_TRUE(HeadlessAddControl(&view, dialog, kMainPauseEdit, ControlKind::kEdit));
    ASSERT_TRUE(HeadlessAddControl(&view, dialog, kMainDelayEdit, ControlKind::kEdit));
    for (int i = 0; i < kTransitionCount; ++i)
      ComboAdd(dialog, kMainDefaultTransition, kTransitionTable[i].name);
    ComboSelect(dialog, kMainDefaultTransition, kTransitionNone);
    SetControlText(dialog, kMainPauseEdit, "100");
    SetControlText(dialog, kMainDelayEdit, "5");
    context = MakeContext(host, kCapSupercompress | kCapTrueColour);
  }

  // Releases every entry with its images and closes the window.
  void Close() {
    RemoveAllImageEntries(dialog, kMainImageList);
    HeadlessDestroyWindow(&view, dialog);
    scoped_.reset();
  }

  // Appends a user entry that takes over image.
  void AddEntry(ImageHandle image, int32_t pause = 100, int32_t delay = 5,
                int32_t transition = kTransitionNone) {
    ASSERT_NE(image, 0u);
    ListItem item;
    MakeListItem(&item, "entry", transition, pause, delay);
    item.added_image = image;
    ASSERT_TRUE(InsertImageEntry(dialog, kMainImageList, -1, item));
  }

  HeadlessView view;
  WindowId dialog = 0;
  HostContext context{};

 private:
  std::optional<ScopedCurrentView> scoped_;
};

}  // namespace segora::testing
