// Every record that crosses the boundary between the plug-in and its host, the request codes
// and the callback type.
//
// The host reads and writes these records by byte offset, so they are packed and every offset
// is checked at compile time. On 32-bit builds (the Windows DLL the host loads) the offsets are
// exactly the host's. On 64-bit builds the pointer-sized fields widen to 8 bytes:
//   - HostContext: the callback occupies 12..19 and the unread gap shrinks to 20..23, so the
//     capabilities byte stays at 24;
//   - ColourRequest: the palette pointer takes 8..15 and depth, reference colour, colour and
//     owner move by 4 (16, 20, 24, 28), for a size of 32.
// Handles (memory blocks) and window ids stay 32-bit on both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"
#include "platform/window.h"

namespace segora {

inline constexpr uint32_t kPluginInterfaceVersion = 4096;  // generation 16

#pragma pack(push, 1)

struct TaskRecord;

// int32 callback(task, code, value, data), C calling convention.
#if defined(_WIN32) && !defined(_WIN64)
using HostCallback = int32_t(__cdecl*)(TaskRecord* task, int32_t code, int32_t value,
                                       intptr_t data);
#else
using HostCallback = int32_t (*)(TaskRecord* task, int32_t code, int32_t value, intptr_t data);
#endif

// The host's description record, filled by PLUGIN16GetPluginParams. The host chooses the total
// size (at least enough for both texts); only the fixed start is declared here.
struct PluginInfo {
  uint32_t size;
  uint32_t version;
  char name[261];
  char notice[1];  // runs to the end of the record
};
static_assert(offsetof(PluginInfo, size) == 0);
static_assert(offsetof(PluginInfo, version) == 4);
static_assert(offsetof(PluginInfo, name) == 8);
static_assert(offsetof(PluginInfo, notice) == 269);

// Capability bits of HostContext::capabilities.
inline constexpr uint8_t kCapSupercompress = 0x01;
inline constexpr uint8_t kCapTrueColour = 0x02;

struct HostContext {
  uint32_t reserved0;
  uint16_t interface_version;  // high byte: interface generation, must be >= 16
  uint16_t reserved1;
  int32_t button_look;    // 0 standard buttons; 2, 3 those looks; other non-zero look 1
  HostCallback callback;  // must not be null
  uint8_t reserved2[sizeof(void*) == 4 ? 8 : 4];
  uint8_t capabilities;  // kCapSupercompress, kCapTrueColour
};
static_assert(offsetof(HostContext, interface_version) == 4);
static_assert(offsetof(HostContext, button_look) == 8);
static_assert(offsetof(HostContext, callback) == 12);
static_assert(offsetof(HostContext, capabilities) == 24);

struct TaskRecord {
  uint32_t size;     // 1069
  uint32_t version;  // 4096
  WindowId window;   // the main dialog
  uint32_t zero0;
  int32_t bits;  // 1..8
  int32_t width;
  int32_t height;
  uint8_t palette[768];  // red, green, blue
  uint32_t zero1;
  int32_t frame_count;
  uint8_t zero2[265];
};
static_assert(sizeof(TaskRecord) == 1069);
static_assert(offsetof(TaskRecord, window) == 8);
static_assert(offsetof(TaskRecord, bits) == 16);
static_assert(offsetof(TaskRecord, width) == 20);
static_assert(offsetof(TaskRecord, height) == 24);
static_assert(offsetof(TaskRecord, palette) == 28);
static_assert(offsetof(TaskRecord, zero1) == 796);
static_assert(offsetof(TaskRecord, frame_count) == 800);
static_assert(offsetof(TaskRecord, zero2) == 804);

struct ImageRecord {
  uint32_t size;      // 104
  uint32_t version;   // 4096
  BlockHandle image;  // a PackedDib
  int32_t zero0[4];
  int32_t delay;
  int32_t index;
  int32_t transparent;  // palette index, 0x00BBGGRR for 24-bit frames, -1 none
  uint8_t zero1[64];
};
static_assert(sizeof(ImageRecord) == 104);
static_assert(offsetof(ImageRecord, image) == 8);
static_assert(offsetof(ImageRecord, delay) == 28);
static_assert(offsetof(ImageRecord, index) == 32);
static_assert(offsetof(ImageRecord, transparent) == 36);

struct ColourRequest {
  int32_t size;  // sizeof(ColourRequest): 28 on 32-bit builds
  int32_t version;
  const uint8_t* palette;  // 768 bytes, the current standard palette
  int32_t depth;           // 24
  uint32_t reference;      // 0x00BBGGRR
  uint32_t colour;         // in: current; out: chosen
  WindowId owner;
};
static_assert(offsetof(ColourRequest, palette) == 8);
static_assert(offsetof(ColourRequest, depth) == 8 + sizeof(void*));
static_assert(offsetof(ColourRequest, reference) == 12 + sizeof(void*));
static_assert(offsetof(ColourRequest, colour) == 16 + sizeof(void*));
static_assert(offsetof(ColourRequest, owner) == 20 + sizeof(void*));
static_assert(sizeof(ColourRequest) == 24 + sizeof(void*));

#pragma pack(pop)

enum HostRequest : int32_t {
  kCreateTask = 1,
  kAddImage = 2,
  kAddComment = 3,
  kFinishTask = 4,
  kCreateTestTask = 5,
  kChooseFiles = 7,
  kLoadImageFile = 8,
  kOpenHelp = 9,
  kStageName = 10,
  kChooseColour = 11,
  kProgress = 13,
  kPasteImage = 14,
  kBuildStarting = 18,
};

inline constexpr size_t kFileListBufferSize = 8192;

}  // namespace segora
