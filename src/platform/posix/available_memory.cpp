// SPDX-License-Identifier: MIT
// The default block budget on Linux: a share of MemAvailable, held to the memory control group's
// limit (what a container or a systemd slice allows the process).
#include <cstdio>
#include <cstring>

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

// A number file of the control group (version 2), 0 when absent or "max".
unsigned long long CgroupNumber(const char* name) {
  char path[128];
  std::snprintf(path, sizeof path, "/sys/fs/cgroup/%s", name);
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  unsigned long long value = 0;
  if (std::fscanf(f, "%llu", &value) != 1) value = 0;
  std::fclose(f);
  return value;
}

}  // namespace

size_t DefaultBlockBudget() {
  unsigned long long available = MeminfoBytes("MemAvailable");
  const unsigned long long limit = CgroupNumber("memory.max");
  if (limit != 0) {
    const unsigned long long used = CgroupNumber("memory.current");
    const unsigned long long left = limit > used ? limit - used : 0;
    if (available == 0 || left < available) available = left;
  }
  if (available == 0) return 0;
  return static_cast<size_t>(available / 4 * 3);
}

}  // namespace segora
