// SPDX-License-Identifier: MIT
// What the memory control groups leave the process, read from a made-up /sys/fs/cgroup: a
// version 1 memory group and a version 2 group, limits set on the process's own group or on
// one above it, both hierarchies side by side, a group the mount does not show, and no limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory_budget.h"

namespace segora {
namespace {

struct GroupFile {
  const char* path;  // under the root
  const char* text;
};

struct CgroupCase {
  const char* name;
  std::vector<GroupFile> files;
  const char* self;  // /proc/self/cgroup
  uint64_t left;
};

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kNone = UINT64_MAX;

const CgroupCase kCases[] = {
    {"version 1, the limit on the process's own group",
     {{"memory/job/memory.limit_in_bytes", "1073741824\n"},
      {"memory/job/memory.usage_in_bytes", "104857600\n"},
      {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
     "4:memory:/job\n0::/\n",
     1024 * kMiB - 100 * kMiB},
    {"version 1, the limit on a group above, none below",
     {{"memory/slice/memory.limit_in_bytes", "536870912\n"},
      {"memory/slice/memory.usage_in_bytes", "0\n"},
      {"memory/slice/job/memory.limit_in_bytes", "9223372036854771712\n"},
      {"memory/slice/job/memory.usage_in_bytes", "0\n"}},
     "7:cpu,cpuacct:/slice/job\n4:memory:/slice/job\n",
     512 * kMiB},
    {"version 2, nested: the tighter level counts",
     {{"memory.max", "max\n"},
      {"a/memory.max", "268435456\n"},
      {"a/memory.current", "67108864\n"},
      {"a/b/memory.max", "1073741824\n"},
      {"a/b/memory.current", "67108864\n"}},
     "0::/a/b\n",
     256 * kMiB - 64 * kMiB},
    {"both hierarchies: the least of the two",
     {{"unified/x/memory.max", "2147483648\n"},
      {"unified/x/memory.current", "0\n"},
      {"memory/y/memory.limit_in_bytes", "1073741824\n"},
      {"memory/y/memory.usage_in_bytes", "0\n"}},
     "9:memory:/y\n0::/x\n",
     1024 * kMiB},
    {"a group the mount does not show (its own namespace): its root counts",
     {{"memory.max", "134217728\n"}, {"memory.current", "0\n"}},
     "0::/outer/inner\n",
     128 * kMiB},
    {"no limit anywhere", {{"memory.max", "max\n"}, {"a/memory.max", "max\n"}}, "0::/a\n", kNone},
    {"usage past the limit leaves nothing",
     {{"memory/j/memory.limit_in_bytes", "1048576\n"},
      {"memory/j/memory.usage_in_bytes", "2097152\n"}},
     "3:memory:/j\n",
     0},
};

TEST(CgroupMemory, EveryLevelOfBothHierarchiesCounts) {
  for (const CgroupCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string root = std::string(SEGORA_BINARY_DIR) + "/test-output/CgroupMemory";
    std::filesystem::remove_all(root);
    for (const GroupFile& f : c.files) {
      const std::filesystem::path path = std::filesystem::path(root) / f.path;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << f.text;
    }
    EXPECT_EQ(CgroupMemoryLeft(c.self, root.c_str()), c.left);
  }
}

}  // namespace
}  // namespace segora
