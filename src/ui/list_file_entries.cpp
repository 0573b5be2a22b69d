// SPDX-License-Identifier: MIT
// The main dialog's list and the image list file: writing the list bottom entry first, reading
// it back entry by entry through the host.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/app_data.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "settings/list_file.h"
#include "settings/settings.h"
#include "transitions/transition.h"
#include "ui/edit_number.h"
#include "ui/image_entries.h"
#include "ui/list_items.h"
#include "ui/messages.h"
#include "ui/view.h"

namespace segora {
namespace {

// A folder does not count: only something the host could load as an image file.
bool FileExists(const char* name) {
  struct stat info;
  return name[0] != '\0' && stat(name, &info) == 0 && !S_ISDIR(info.st_mode);
}

struct ListDefaults {
  int32_t transition;
  int32_t pause;
  int32_t delay;
};

ListDefaults DialogDefaults(WindowId dialog) {
  return {std::max(ComboSelection(dialog, kMainDefaultTransition), 0),
          static_cast<int32_t>(ReadEditNumber(dialog, kMainPauseEdit)),
          static_cast<int32_t>(ReadEditNumber(dialog, kMainDelayEdit))};
}

// Closes the file on every path out of the readers and writers.
class FileCloser {
 public:
  explicit FileCloser(std::FILE* file) : file_(file) {}
  ~FileCloser() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  // Closes now; 1 when the close flushed everything.
  int Close() {
    const int ok = std::fclose(file_) == 0 ? 1 : 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

}  // namespace

int WriteImageList(const char* path, WindowId dialog) {
  if (path == nullptr || path[0] == '\0') return 0;
  // Binary mode with explicit CR LF: the same bytes on every platform.
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 0;
  FileCloser file(f);
  const int32_t count = ListCount(dialog, kMainImageList);
  if (g_settings.PreserveListContents == 0 || count <= 0) return file.Close();
  int ok = 1;
  for (int32_t k = 0; k < count; ++k) {
    ListItem item;
    if (!LoadListItem(&item, dialog, kMainImageList, count - 1 - k)) continue;
    item.name[kListItemNameChars] = '\0';
    if (std::strcmp(item.name, kClipboardImageName) == 0 || !FileExists(item.name)) continue;
    char line[kListItemNameChars + 64];
    const size_t n = FormatListFileLine(line, sizeof line, item);
    if (std::fwrite(line, 1, n, f) != n) ok = 0;
  }
  return file.Close() && ok ? 1 : 0;
}

int ReadImageList(const char* path, WindowId dialog, const HostContext* host) {
  if (path == nullptr || path[0] == '\0') return 0;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  FileCloser file(f);
  const ListDefaults defaults = DialogDefaults(dialog);
  int added = 0;
  char piece[kListPieceChars + 1];
  while (std::fgets(piece, sizeof piece, f) != nullptr) {
    const ListFileLine line = ParseListFileLine(std::string_view(piece, std::strlen(piece)));
    if (line.name.empty()) continue;
    // The name ends where the tab was; the whole name, not the record's cut copy, goes to the
    // host.
    piece[line.name.size()] = '\0';
    if (!FileExists(piece)) continue;
    const bool known = line.transition >= 0 && line.transition < kTransitionCount;
    ListItem item;
    MakeListItem(&item, piece, known ? line.transition : defaults.transition,
                 line.pause != kListFieldMissing ? line.pause : defaults.pause,
                 line.delay != kListFieldMissing ? line.delay : defaults.delay);
    item.added_image = LoadHostImageFile(host, piece);
    if (item.added_image == 0) {
      ShowMessage(dialog, StringTableText(kStringErrorReadingFile));
      break;
    }
    // Nothing is selected while reading, so every entry goes to the top.
    if (!InsertImageEntry(dialog, kMainImageList, 0, item)) {
      ShowMessage(dialog, StringTableText(kStringMemoryError));
      break;
    }
    ++added;
  }
  return added;
}

void WriteImageListFile(WindowId dialog) {
  char path[kMaxPathChars + 1];
  if (!ImageListFilePath(path, sizeof path)) return;
  // As with the configuration file, a missing "Segora 3" folder is made, so that the list of a
  // fresh installation survives to the next run instead of being dropped without a word.
  if (!CreateFoldersForFile(path)) return;
  (void)WriteImageList(path, dialog);
}

void ReadImageListFile(WindowId dialog, const HostContext* host) {
  char path[kMaxPathChars + 1];
  if (ImageListFilePath(path, sizeof path)) (void)ReadImageList(path, dialog, host);
}

}  // namespace segora
