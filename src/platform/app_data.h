// SPDX-License-Identifier: MIT
// The per-user application-data folder the settings and list files live under, and creating
// folders on the way to a file.
#pragma once

#include <cstddef>

namespace segora {

// Separator between folder names in paths this platform builds.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Longest path the plug-in builds, in characters (without the terminating zero).
inline constexpr size_t kMaxPathChars = 260;

// Writes the application-data folder (no trailing separator added) into path. POSIX rule, first
// that applies: SEGORA_CONFIG_HOME when set and not empty; XDG_CONFIG_HOME when it is an
// absolute path (the XDG rule ignores relative ones); HOME followed by "/.config". Returns 1, or
// 0 with path empty when none applies or the folder name does not fit in capacity - 1 characters.
[[nodiscard]] int ApplicationDataFolder(char* path, size_t capacity);

// Creates every missing folder on the way to the file at path (not the file itself), but only
// when path lies inside the application-data folder: a path outside it (the relative fallback
// used when no such folder is known) would plant the maker's folders in whatever folder the host
// runs in, so there nothing is created. Returns 1 when the folder that holds the file exists
// afterwards, else 0.
[[nodiscard]] int CreateFoldersForFile(const char* path);

// 1 when path names something inside folder: folder's text, a separator (unless folder ends
// with one), and at least one more character.
[[nodiscard]] inline int IsPathInsideFolder(const char* path, const char* folder) {
  size_t n = 0;
  while (folder[n] != '\0') {
    if (path[n] != folder[n]) return 0;
    ++n;
  }
  if (n == 0) return 0;
  if (folder[n - 1] != kPathSeparator) {
    if (path[n] != kPathSeparator) return 0;
    ++n;
  }
  return path[n] != '\0' ? 1 : 0;
}

}  // namespace segora
