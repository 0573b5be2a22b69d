// SPDX-License-Identifier: MIT
// The permissions of written animation files: the mode every program's new files get (0666
// less the umask), for the GIF writer as for the WebP one, never owner-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_test_support.h"
#include "support/fixtures.h"
#include "task_writer.h"

namespace segora {
namespace {

// Restores the process's umask when the test ends.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// A two-frame 8-bit task of 3 x 2 pixels written to path; 1 when the writer finished.
int WriteSmallTask(host::OutputKind kind, const std::string& path) {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) palette[3 * i] = static_cast<uint8_t>(i);
  TaskRecord task{};
  task.size = sizeof(TaskRecord);
  task.version = kPluginInterfaceVersion;
  task.bits = 8;
  task.width = 3;
  task.height = 2;
  std::memcpy(task.palette, palette.data(), palette.size());
  task.frame_count = 2;
  host::TaskOutput out;
  if (!host::BeginTaskOutput(&out, kind, path, task, host::TaskOptions{})) return 0;
  for (int32_t i = 0; i < 2; ++i) {
    OwnedBlock frame(CreateImage(3, 2, palette.data(), 8));
    if (!frame) return 0;
    {
      BlockLock lock(frame.get());
      auto* h = lock.as<DibHeader>();
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) WritePixel(h, x, y, static_cast<uint32_t>(x + y + i));
    }
    ImageRecord record{};
    record.size = sizeof(ImageRecord);
    record.version = kPluginInterfaceVersion;
    record.image = frame.get();
    record.delay = 10;
    record.index = i;
    record.transparent = -1;
    if (!host::AddTaskFrame(&out, record)) return 0;
  }
  return host::FinishTaskOutput(&out);
}

TEST(OutputFileMode, WrittenFilesFollowTheUmask) {
  struct Case {
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
  const std::string dir = testing::ScratchFolder("OutputFileMode");
  for (const char* name : {"out.gif", "out.webp"}) {
    for (const Case& c : cases) {
      char trace[64];
      std::snprintf(trace, sizeof trace, "%s under umask %03o", name,
                    static_cast<unsigned>(c.umask));
      SCOPED_TRACE(trace);
      const std::string path = dir + "/" + name;
      std::remove(path.c_str());
      {
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(WriteSmallTask(host::OutputKindForPath(path), path));
      }
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, c.expected);
      EXPECT_TRUE(testing::PartFilesBeside(path).empty());
    }
  }
}

}  // namespace
}  // namespace segora
