// SPDX-License-Identifier: MIT
// The plug-in's entry points: the host interface check with its message, and the description
// record cleared and filled within the size the host gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/plugin_build.h"
#include "plugin/plugin_info.h"
#include "ui/headless/headless_view.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

// These tests call the two entry points directly, with contexts and records made by hand. The
// RunPluginBuild tests check its result together with the messages left in a headless view. The
// FillPluginInfo tests start from a buffer of stale bytes whose first four hold the record's size,
// then compare bytes, so that both a missed clear and a write past the size show up.
TEST(PluginBuild, RefusesHostsBeforeInterfaceGenerationSixteenWithTheMessage) {
  struct Case {
    uint16_t version;
    int32_t result;
  };
  // The boundary lies between 0x0FFF, which is refused, and 0x1000, which is accepted; the highest
  // version, 0xFFFF, is accepted too.
  const Case cases[] = {{0x0000, 0}, {0x0FFF, 0}, {0x1000, 1},
                        {0x10FF, 1}, {0x2000, 1}, {0xFFFF, 1}};
  const testing::ScopedConfigHome home;  // an accepted host runs the main dialog, which saves
  for (const Case& c : cases) {
    // A fresh view for each case, so that the message of a refused version is not counted against
    // the next one.
    HeadlessView headless;
    ScopedCurrentView use(HeadlessViewOf(&headless));
    const WindowId parent = HeadlessCreateWindow(&headless, 0, nullptr);
    testing::RecordingHost host;
    HostContext context = testing::MakeContext(&host, 0);
    context.interface_version = c.version;
    EXPECT_EQ(RunPluginBuild(parent, &context), c.result) << std::hex << c.version;
    if (c.result == 0) {
      ASSERT_EQ(headless.messages.size(), 1u);
      EXPECT_EQ(headless.messages[0].owner, parent);
      EXPECT_EQ(headless.messages[0].text,
                "You need a newer version of Framewright Professional or Motionwright to support "
                "this plugin.\n\nPlease visit the Brightmoor Studio web page to update your "
                "software.");
    } else {
      EXPECT_TRUE(headless.messages.empty());
    }
  }
}

TEST(PluginBuild, ANullContextIsRefusedWithoutTouchingIt) {
  HeadlessView headless;
  ScopedCurrentView use(HeadlessViewOf(&headless));
  EXPECT_EQ(RunPluginBuild(0, nullptr), 0);
  // Unlike a host that is too old, a null context brings up no message.
  EXPECT_TRUE(headless.messages.empty());
}

// A record of `size` bytes inside a larger buffer, every byte stale.
std::vector<uint8_t> StaleRecord(uint32_t size, size_t buffer) {
  std::vector<uint8_t> bytes(buffer, 0xEE);
  // The size has to be in place before the call, as it is the only thing that tells FillPluginInfo
  // where the record ends.
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}

TEST(PluginInfo, ClearsStaleBytesUpToTheSizeAndWritesOnlyTheFields) {
  const uint32_t size = 1024;
  std::vector<uint8_t> bytes = StaleRecord(size, 1100);
  EXPECT_EQ(FillPluginInfo(reinterpret_cast<PluginInfo*>(bytes.data())), 1);
  // The whole buffer is compared: 1024 cleared bytes with the fields laid over them, then 76 bytes
  // that must still be 0xEE. The texts are copied without their closing zeros, which the cleared
  // bytes supply.
  std::vector<uint8_t> expected(1100, 0xEE);
  std::fill(expected.begin(), expected.begin() + size, 0);
  std::memcpy(expected.data(), &size, 4);
  const uint32_t version = 4096;
  std::memcpy(expected.data() + 4, &version, 4);
  std::memcpy(expected.data() + 8, "Segora #3", 9);
  std::memcpy(expected.data() + 269, kPluginNotice, std::strlen(kPluginNotice));
  EXPECT_EQ(bytes, expected);
}

TEST(PluginInfo, NeverWritesPastASizeTooSmallForTheTexts) {
  struct Case {
    uint32_t size;
    const char* name;    // what fits at offset 8
    size_t notice_room;  // bytes of the notice written (with its zero), 0 = none
  };
  // The name starts at offset 8, so a size of 12 leaves four bytes: "Seg" and its zero. The notice
  // starts at offset 269, so a size of 269 leaves it nothing and 275 leaves six bytes, five
  // characters and a zero.
  const Case cases[] = {{4, nullptr, 0},
                        {12, "Seg", 0},
                        {100, "Segora #3", 0},
                        {269, "Segora #3", 0},
                        {275, "Segora #3", 6}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = StaleRecord(c.size, 600);
    FillPluginInfo(reinterpret_cast<PluginInfo*>(bytes.data()));
    // Checked before the strings are read, from the first byte past the size to the end of the
    // 600.
    for (size_t i = c.size; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xEE) << c.size << " " << i;
    if (c.name != nullptr) {
      EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 8), c.name);
    }
    if (c.notice_room > 0) {
      EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(bytes.data() + 269)), c.notice_room - 1);
      EXPECT_EQ(std::memcmp(bytes.data() + 269, kPluginNotice, c.notice_room - 1), 0);
    }
  }
}

}  // namespace
}  // namespace segora
