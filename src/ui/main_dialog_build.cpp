// SPDX-License-Identifier: MIT
// The main dialog's image list as the pipeline's entries, and its failures in words.
#include "ui/main_dialog_build.h"

#include <algorithm>

#include "pipeline/pipeline.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "settings/extra_settings.h"
#include "ui/edit_number.h"
#include "ui/list_items.h"
#include "ui/messages.h"
#include "ui/view.h"

namespace segora {
namespace {

// The owner the pipeline hands back to every call: the dialog's window, and whether the host
// stopped the build.
struct BuildOwner {
  WindowId dialog = 0;
  // Set by ShowFailure during the build, read by BuildFromMainDialog after it.
  int cancelled = 0;
};

// The cast is unchecked: owner must be the BuildOwner that BuildFromMainDialog puts into both the
// entries and the reporter.
WindowId DialogOf(void* owner) {
  return static_cast<const BuildOwner*>(owner)->dialog;
}

int32_t CountEntries(void* owner) {
  return ListCount(DialogOf(owner), kMainImageList);
}

int LoadEntry(void* owner, int32_t index, ListItem* record) {
  return LoadListItem(record, DialogOf(owner), kMainImageList, index);
}

int StoreEntry(void* owner, int32_t index, const ListItem& record) {
  return StoreListItem(record, DialogOf(owner), kMainImageList, index);
}

// Puts a row at index 0 and hangs the record's handle on it, so the entries already there stand
// one index higher until RemoveFrontEntry. A result of 0 leaves record unfreed, so it is still the
// caller's to release.
int InsertFrontEntry(void* owner, BlockHandle record) {
  const WindowId dialog = DialogOf(owner);
  if (ListInsert(dialog, kMainImageList, 0, " ") != 0) return 0;
  // A row without its record must not stay in the list, so it is deleted again when the handle
  // cannot be attached.
  if (!ListSetItemData(dialog, kMainImageList, 0, record)) {
    ListDelete(dialog, kMainImageList, 0);
    return 0;
  }
  return 1;
}

void RemoveFrontEntry(void* owner) {
  const WindowId dialog = DialogOf(owner);
  // The handle is fetched first because the row holds it: after ListDelete it could no longer be
  // read. The block is freed only after ReleaseListItem has worked on the row.
  uint32_t block = 0;
  (void)ListGetItemData(dialog, kMainImageList, 0, &block);
  ReleaseListItem(dialog, kMainImageList, 0);
  FreeBlock(block);
  ListDelete(dialog, kMainImageList, 0);
}

// Without a default label a compiler can warn about a new BuildFailure that has no case here. The
// text may lie in StringTableText's shared buffer, so it must be used before the next call, as
// ShowFailure does. The nullptr never reaches ShowMessage, since ShowFailure returns early on
// kCancelled.
const char* FailureText(BuildFailure failure) {
  switch (failure) {
    case BuildFailure::kInternal:
      return "Internal error";
    case BuildFailure::kMemory:
      return StringTableText(kStringMemoryError);
    case BuildFailure::kCreatingTask:
      return "Error creating new task.";
    case BuildFailure::kAddingImage:
      return "There has been an error adding an image to the current file object.";
    case BuildFailure::kCancelled:
      return nullptr;
  }
  return StringTableText(kStringMemoryError);
}

void ShowFailure(void* owner, BuildFailure failure) {
  // The user stopped the build: telling them so would only be one more box to close.
  if (failure == BuildFailure::kCancelled) {
    static_cast<BuildOwner*>(owner)->cancelled = 1;
    return;
  }
  ShowMessage(DialogOf(owner), FailureText(failure));
}

void SetBusy(void*, int busy) {
  SetWaitCursor(busy);
}

}  // namespace

int BuildFromMainDialog(WindowId dialog, const HostContext* host, int test, int* cancelled) {
  BuildOwner owner{dialog, 0};
  BuildRequest request;
  request.window = dialog;
  request.host = host;
  request.test = test;
  // A negative selection means none: -1 becomes transition 0, while 3 stays 3.
  request.defaults = {std::max(ComboSelection(dialog, kMainDefaultTransition), 0),
                      static_cast<int32_t>(ReadEditNumber(dialog, kMainPauseEdit)),
                      static_cast<int32_t>(ReadEditNumber(dialog, kMainDelayEdit))};
  request.extras = BuildExtrasFromSettings(g_extra_settings);
  request.entries = {&owner,     CountEntries,     LoadEntry,
                     StoreEntry, InsertFrontEntry, RemoveFrontEntry};
  request.reporter = {&owner, ShowFailure, SetBusy};
  const int built = BuildPipeline(request);
  if (cancelled != nullptr) *cancelled = owner.cancelled;
  return built;
}

}  // namespace segora
