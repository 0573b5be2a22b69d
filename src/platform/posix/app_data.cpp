// SPDX-License-Identifier: MIT
// The application-data folder on POSIX (XDG configuration home, overridable for tests) and
// folder creation.
#include "platform/app_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace segora {
namespace {

int CopyPath(char* path, size_t capacity, const char* first, const char* second) {
  const size_t a = std::strlen(first);
  const size_t b = second != nullptr ? std::strlen(second) : 0;
  if (a + b + 1 > capacity) {
    if (capacity > 0) path[0] = '\0';
    return 0;
  }
  std::memcpy(path, first, a);
  if (b > 0) std::memcpy(path + a, second, b);
  path[a + b] = '\0';
  return 1;
}

int IsFolder(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

}  // namespace

int ApplicationDataFolder(char* path, size_t capacity) {
  if (capacity > 0) path[0] = '\0';
  const char* own = std::getenv("SEGORA_CONFIG_HOME");
  if (own != nullptr && own[0] != '\0') return CopyPath(path, capacity, own, nullptr);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return CopyPath(path, capacity, xdg, nullptr);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    const size_t n = std::strlen(home);
    return CopyPath(path, capacity, home, home[n - 1] == '/' ? ".config" : "/.config");
  }
  return 0;
}

int CreateFoldersForFile(const char* path) {
  char app_data[kMaxPathChars + 1];
  if (!ApplicationDataFolder(app_data, sizeof app_data) || !IsPathInsideFolder(path, app_data)) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return 1;  // the current folder
    if (slash == path) return 1;     // the root
    const std::string_view parent(path, static_cast<size_t>(slash - path));
    char folder[kMaxPathChars + 1];
    if (parent.size() >= sizeof folder) return 0;
    std::memcpy(folder, parent.data(), parent.size());
    folder[parent.size()] = '\0';
    return IsFolder(folder);
  }
  const char* last = std::strrchr(path, '/');
  if (last == nullptr || last == path) return 1;  // the current folder or the root
  const size_t n = static_cast<size_t>(last - path);
  char* folder = static_cast<char*>(std::malloc(n + 1));
  if (folder == nullptr) return 0;
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  // Walk the folders from the outside in; each one that is missing is made. An existing name
  // (folder or not) is passed over here and judged by the final test.
  int ok = 1;
  for (size_t i = 1; i <= n && ok; ++i) {
    if (folder[i] != '/' && folder[i] != '\0') continue;
    const char c = folder[i];
    folder[i] = '\0';
    if (mkdir(folder, 0777) != 0 && errno != EEXIST) ok = 0;
    folder[i] = c;
  }
  if (ok) ok = IsFolder(folder);
  std::free(folder);
  return ok;
}

}  // namespace segora
