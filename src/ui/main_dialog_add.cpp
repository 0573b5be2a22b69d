// SPDX-License-Identifier: MIT
// The main dialog's list commands: Add (the host's file list, one entry per chosen file), Paste
// and Remove.
#include <algorithm>
#include <cstring>

#include "platform/app_data.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "ui/edit_number.h"
#include "ui/image_entries.h"
#include "ui/main_dialog_internal.h"
#include "ui/messages.h"
#include "ui/view.h"

namespace segora {
namespace {

constexpr char kSeparator[] = {kPathSeparator, '\0'};

// A new entry's record with the defaults of the dialog's controls.
void MakeDefaultItem(ListItem* item, WindowId dialog, const char* name) {
  MakeListItem(item, name, std::max(ComboSelection(dialog, kMainDefaultTransition), 0),
               static_cast<int32_t>(ReadEditNumber(dialog, kMainPauseEdit)),
               static_cast<int32_t>(ReadEditNumber(dialog, kMainDelayEdit)));
}

// Where new entries go: directly after the selected entry, or at the top when none is selected.
int32_t InsertionIndex(WindowId dialog) {
  const int32_t selected = ListSelection(dialog, kMainImageList);
  return selected >= 0 ? selected + 1 : 0;
}

// Add's steps for one file: the record, the host's image, the entry. 0 when the Add must end
// (the message has been shown). The record keeps the path cut to its 260 characters, but the
// host loads the whole path: a cut path would name another file, or none.
int AddOneFile(MainDialogState* s, const char* path, int32_t index) {
  ListItem item;
  MakeDefaultItem(&item, s->window, path);
  item.added_image = LoadHostImageFile(s->host, path);
  if (item.added_image == 0) {
    ShowMessage(s->window, StringTableText(kStringErrorReadingFile));
    return 0;
  }
  if (!InsertImageEntry(s->window, kMainImageList, index, item)) {
    ShowMessage(s->window, StringTableText(kStringMemoryError));
    return 0;
  }
  return 1;
}

// Room for any path made of the strings of one file list: they all come from its buffer, so a
// folder, a separator and a name together never need more than the buffer and two more bytes.
constexpr size_t kJoinedPathChars = kFileListBufferSize + 2;

// folder, separator and name, whole.
void JoinPath(char (&path)[kJoinedPathChars + 1], const char* folder, const char* separator,
              const char* name) {
  size_t n = 0;
  for (const char* part : {folder, separator, name})
    for (const char* c = part; *c != '\0' && n < kJoinedPathChars; ++c) path[n++] = *c;
  path[n] = '\0';
}

void SelectLastEntry(WindowId dialog) {
  const int32_t count = ListCount(dialog, kMainImageList);
  if (count > 0) ListSetSelection(dialog, kMainImageList, count - 1);
}

}  // namespace

void ParseFileList(const char* buffer, size_t size, FileListChoice* choice) {
  choice->count = 0;
  choice->folder = nullptr;
  choice->name_count = 0;
  size_t at = 0;
  while (at < size && buffer[at] != '\0') {
    const char* text = buffer + at;
    if (choice->count == 0) {
      choice->folder = text;
    } else if (choice->name_count < kMaxAddedNames) {
      choice->names[choice->name_count++] = text;
    }
    choice->count++;
    while (at < size && buffer[at] != '\0') ++at;
    ++at;  // past the zero
  }
}

void SortFileNames(FileListChoice* choice) {
  std::sort(choice->names, choice->names + choice->name_count,
            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

void AddChosenFiles(MainDialogState* s) {
  const WindowId dialog = s->window;
  // Two zero bytes beyond what the host may fill end every string and the list, whatever the
  // host wrote.
  char buffer[kFileListBufferSize + 2] = {};
  if (SendHostRequest(s->host, kChooseFiles, static_cast<int32_t>(dialog),
                      reinterpret_cast<intptr_t>(buffer)) == 0)
    return;
  FileListChoice choice;
  ParseFileList(buffer, sizeof buffer, &choice);
  if (choice.count == 0) return;
  // The selection does not move while the files are added, so every new entry goes to the same
  // place and the sorted names end up in descending order below the selected entry.
  const int32_t index = InsertionIndex(dialog);
  if (choice.count == 1) {
    if (!AddOneFile(s, choice.folder, index)) {
      ApplyButtonRule(dialog);
      return;
    }
  } else {
    const size_t n = std::strlen(choice.folder);
    const char* separator = n > 0 && choice.folder[n - 1] != kPathSeparator ? kSeparator : "";
    SortFileNames(&choice);
    for (int32_t i = 0; i < choice.name_count; ++i) {
      char path[kJoinedPathChars + 1];
      JoinPath(path, choice.folder, separator, choice.names[i]);
      if (!AddOneFile(s, path, index)) {
        ApplyButtonRule(dialog);
        return;
      }
    }
  }
  SelectLastEntry(dialog);
  ApplyButtonRule(dialog);
}

void PasteClipboardImage(MainDialogState* s) {
  const WindowId dialog = s->window;
  const ImageHandle image = PasteHostImage(s->host, dialog);
  if (image == 0) {
    ShowMessage(dialog, "Clipboard error");
  } else {
    ListItem item;
    MakeDefaultItem(&item, dialog, kClipboardImageName);
    item.added_image = image;
    if (!InsertImageEntry(dialog, kMainImageList, InsertionIndex(dialog), item))
      ShowMessage(dialog, StringTableText(kStringMemoryError));
  }
  SelectLastEntry(dialog);
  ApplyButtonRule(dialog);
}

void RemoveCaretEntry(MainDialogState* s) {
  const WindowId dialog = s->window;
  const int32_t caret = ListCaret(dialog, kMainImageList);
  if (caret >= 0 && RemoveImageEntry(dialog, kMainImageList, caret)) {
    const int32_t count = ListCount(dialog, kMainImageList);
    if (count > 0) ListSetSelection(dialog, kMainImageList, std::min(caret, count - 1));
  }
  ApplyButtonRule(dialog);
}

}  // namespace segora
