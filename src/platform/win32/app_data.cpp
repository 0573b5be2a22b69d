// SPDX-License-Identifier: MIT
// The user's application-data folder on Windows, and folder creation.
#include "platform/app_data.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace segora {

int ApplicationDataFolder(char* path, size_t capacity) {
  if (capacity > 0) path[0] = '\0';
  char folder[MAX_PATH];
  // SEGORA_CONFIG_HOME stands in for the user's folder here too, so that test hosts and batch
  // runs never touch the user's own settings and list files.
  const char* forced = std::getenv("SEGORA_CONFIG_HOME");
  if (forced != nullptr && forced[0] != '\0') {
    if (std::strlen(forced) >= sizeof folder) return 0;
    std::strcpy(folder, forced);
  } else if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) !=
             S_OK) {
    return 0;
  }
  const size_t n = std::strlen(folder);
  if (n + 1 > capacity) return 0;
  std::memcpy(path, folder, n + 1);
  return 1;
}

int CreateFoldersForFile(const char* path) {
  char folder[MAX_PATH];
  const char* last = std::strrchr(path, '\\');
  if (last == nullptr) return 1;
  const size_t n = static_cast<size_t>(last - path);
  if (n >= sizeof folder) return 0;
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  char app_data[kMaxPathChars + 1];
  const bool inside =
      ApplicationDataFolder(app_data, sizeof app_data) && IsPathInsideFolder(path, app_data);
  for (size_t i = 3; inside && i <= n; ++i) {  // past a drive such as "C:\"
    if (folder[i] != '\\' && folder[i] != '\0') continue;
    const char c = folder[i];
    folder[i] = '\0';
    CreateDirectoryA(folder, nullptr);
    folder[i] = c;
  }
  const DWORD attributes = GetFileAttributesA(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

}  // namespace segora
