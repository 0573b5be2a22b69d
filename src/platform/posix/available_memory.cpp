// SPDX-License-Identifier: MIT
// The default block budget on Linux: a share of MemAvailable, held to what the process's memory
// control groups leave it (what a container, a systemd slice or a job's group allows), read
// from its own group and every group above it, in version 1 and version 2 hierarchies alike.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/memory_budget.h"

namespace segora {
namespace {

// The value of one "Key: N kB" line of /proc/meminfo in bytes, 0 when absent.
unsigned long long MeminfoBytes(const char* key) {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long bytes = 0;
  const size_t key_length = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    if (std::strncmp(line, key, key_length) == 0 && line[key_length] == ':' &&
        std::sscanf(line + key_length + 1, "%llu", &kib) == 1) {
      bytes = kib * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

// A number file of a group; false when absent or not a number ("max" is no limit).
bool ReadNumber(const std::string& path, unsigned long long* value) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  const bool read = std::fscanf(f, "%llu", value) == 1;
  std::fclose(f);
  return read;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Version 1 reports "no limit" as the largest page-aligned count, near 2^63.
constexpr unsigned long long kNoLimit = 1ull << 62;

// What the group at mount + path and every group above it up to mount leave: the least of
// limit - usage over the levels that have a limit. A path the mount does not show (a group
// namespace shows the process's own group as the root) is climbed until it does.
unsigned long long LeftInHierarchy(const std::string& mount, std::string path, const char* limit,
                                   const char* usage) {
  unsigned long long left = UINT64_MAX;
  while (!path.empty() && path != "/" && !IsFolder(mount + path))
    path = path.substr(0, path.rfind('/'));
  for (;;) {
    const std::string folder = mount + (path == "/" ? "" : path);
    unsigned long long cap = 0, used = 0;
    if (ReadNumber(folder + "/" + limit, &cap) && cap < kNoLimit) {
      if (!ReadNumber(folder + "/" + usage, &used)) used = 0;
      const unsigned long long here = cap > used ? cap - used : 0;
      if (here < left) left = here;
    }
    if (path.empty() || path == "/") break;
    path = path.substr(0, path.rfind('/'));
  }
  return left;
}

}  // namespace

uint64_t CgroupMemoryLeft(const char* cgroup_text, const char* root) {
  unsigned long long left = UINT64_MAX;
  const std::string base(root);
  const char* line = cgroup_text;
  while (line != nullptr && *line != '\0') {
    const char* end = std::strchr(line, '\n');
    const std::string entry(line,
                            end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line));
    line = end != nullptr ? end + 1 : nullptr;
    // "ID:CONTROLLERS:PATH"
    const size_t first = entry.find(':');
    const size_t second = first == std::string::npos ? first : entry.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = entry.substr(first + 1, second - first - 1);
    const std::string path = entry.substr(second + 1);
    unsigned long long here = UINT64_MAX;
    if (entry.compare(0, first, "0") == 0 && controllers.empty()) {
      // Version 2: mounted at the root, or beside version 1 groups as "unified".
      const std::string mount = IsFolder(base + "/unified") ? base + "/unified" : base;
      here = LeftInHierarchy(mount, path, "memory.max", "memory.current");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      here =
          LeftInHierarchy(base + "/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes");
    }
    if (here < left) left = here;
  }
  return left;
}

size_t DefaultBlockBudget() {
  unsigned long long available = MeminfoBytes("MemAvailable");
  std::string groups;
  if (std::FILE* f = std::fopen("/proc/self/cgroup", "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) groups.append(buffer, n);
    std::fclose(f);
  }
  const unsigned long long left = CgroupMemoryLeft(groups.c_str(), "/sys/fs/cgroup");
  if (left != UINT64_MAX && (available == 0 || left < available)) available = left;
  if (available == 0) return 0;
  return static_cast<size_t>(available / 4 * 3);
}

}  // namespace segora
