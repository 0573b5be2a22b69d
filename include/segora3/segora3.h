// SPDX-License-Identifier: MIT
/* The host interface of the Segora #3 plug-in: the records that cross between the plug-in and
 * its host, the request codes of the host callback, the constants, and the two exported entry
 * points. Plain C (C99 with _Static_assert, or C11 and later); C++ includes it too.
 *
 * The host reads and writes the records by byte offset, so they are packed and every offset is
 * checked at compile time. On 32-bit builds (the Windows DLL the host loads) the offsets are
 * exactly the host's. On 64-bit builds the pointer-sized fields widen to 8 bytes:
 *   - HostContext: the callback occupies 12..19 and the unread gap shrinks to 20..23, so the
 *     capabilities byte stays at 24;
 *   - ColourRequest: the palette pointer takes 8..15 and depth, reference colour, colour and
 *     owner move by 4 (16, 20, 24, 28), for a size of 32.
 * Handles (memory blocks, see segora3/blocks.h) and window ids stay 32-bit on both.
 *
 * All integers are little-endian; texts are 8-bit and zero-terminated. */
#ifndef SEGORA3_SEGORA3_H
#define SEGORA3_SEGORA3_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define SEGORA3_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define SEGORA3_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* The callback uses the C calling convention, the entry points the standard one (the callee
 * removes the arguments); the two differ only on 32-bit Windows. */
#if defined(_WIN32) && !defined(_WIN64)
#define SEGORA3_CDECL __cdecl
#define SEGORA3_STDCALL __stdcall
#else
#define SEGORA3_CDECL
#define SEGORA3_STDCALL
#endif

#if defined(_WIN32)
#define SEGORA3_API
#else
#define SEGORA3_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in interface the plug-in speaks: generation 16. PLUGIN16DoBuild refuses a host whose
 * HostContext.interface_version is below it. */
#define SEGORA3_INTERFACE_VERSION 4096

/* Bits of HostContext.capabilities. */
#define SEGORA3_CAP_SUPERCOMPRESS 0x01u
#define SEGORA3_CAP_TRUE_COLOUR 0x02u
/* CapCancel: the host may stop a build. With this bit set, a host that answers a Progress
 * request with 1 asks the build to stop there: the plug-in releases everything the build made,
 * sends no further request of that build (no stage, no progress, no task, no message) and goes
 * back to its main dialog with the image list as it was, whether the build was Build or Test.
 * Any other answer lets the build go on. Without the bit every answer to Progress is ignored,
 * as older hosts expect. */
#define SEGORA3_CAP_CANCEL 0x04u

/* The size of the file-list buffer the plug-in passes with ChooseFiles. It is filled with
 * zero-terminated texts ended by an empty text: one text is the full path of the one chosen
 * file; more are a folder followed by file names in it. */
#define SEGORA3_FILE_LIST_BUFFER_SIZE 8192

/* The size the plug-in gives TaskRecord and ImageRecord, and its version field of every record. */
#define SEGORA3_TASK_RECORD_SIZE 1069
#define SEGORA3_IMAGE_RECORD_SIZE 104
#define SEGORA3_RECORD_VERSION 4096

/* The requests of the host callback (its code argument). */
typedef enum HostRequest {
  SEGORA3_CREATE_TASK = 1,      /* data: TaskRecord; nonzero = created */
  SEGORA3_ADD_IMAGE = 2,        /* task; data: ImageRecord; nonzero = added */
  SEGORA3_ADD_COMMENT = 3,      /* task; data: text, lines separated by CR LF */
  SEGORA3_FINISH_TASK = 4,      /* task; value: 1 complete, 0 failed */
  SEGORA3_CREATE_TEST_TASK = 5, /* as SEGORA3_CREATE_TASK, for a test run */
  SEGORA3_CHOOSE_FILES = 7,     /* value: owner window; data: file-list buffer */
  SEGORA3_LOAD_IMAGE_FILE = 8,  /* data: path; result: a new image block, or 0 */
  SEGORA3_OPEN_HELP = 9,        /* data: help reference, "SGRWIPE3.HTML" [#TOPIC] */
  SEGORA3_STAGE_NAME = 10,      /* data: stage text */
  SEGORA3_CHOOSE_COLOUR = 11,   /* data: ColourRequest; nonzero = chosen */
  SEGORA3_PROGRESS = 13,        /* value: position; data: total; 1 = stop (CapCancel) */
  SEGORA3_PASTE_IMAGE = 14,     /* data: owner window; result: a new image block, or 0 */
  SEGORA3_BUILD_STARTING = 18   /* sent once right before every build */
} HostRequest;

#pragma pack(push, 1)

typedef struct TaskRecord TaskRecord;

/* int32 callback(task, code, value, data): task names the open task for requests 2 to 4 and is
 * NULL otherwise; data is a record, a text, a window or a count, by code. */
typedef int32_t(SEGORA3_CDECL* HostCallback)(TaskRecord* task, int32_t code, int32_t value,
                                             intptr_t data);

/* The host's description record, filled by PLUGIN16GetPluginParams. The host chooses the total
 * size (at least enough for both texts and the notice's terminating zero); only the fixed start
 * is declared here. */
typedef struct PluginInfo {
  uint32_t size;    /* set by the host, kept by the plug-in */
  uint32_t version; /* SEGORA3_INTERFACE_VERSION */
  char name[261];   /* "Segora #3" */
  char notice[1];   /* runs to the end of the record */
} PluginInfo;
SEGORA3_STATIC_ASSERT(offsetof(PluginInfo, size) == 0, "PluginInfo.size");
SEGORA3_STATIC_ASSERT(offsetof(PluginInfo, version) == 4, "PluginInfo.version");
SEGORA3_STATIC_ASSERT(offsetof(PluginInfo, name) == 8, "PluginInfo.name");
SEGORA3_STATIC_ASSERT(offsetof(PluginInfo, notice) == 269, "PluginInfo.notice");

/* The host's record passed to PLUGIN16DoBuild; the plug-in only reads it. Its total size is the
 * host's; the plug-in reads nothing past the capabilities byte. */
typedef struct HostContext {
  uint32_t reserved0;
  uint16_t interface_version; /* high byte: interface generation, must be >= 16 */
  uint16_t reserved1;
  int32_t button_look;   /* 0 standard buttons; 2, 3 those looks; other non-zero look 1 */
  HostCallback callback; /* must not be NULL */
  uint8_t reserved2[sizeof(void*) == 4 ? 8 : 4];
  uint8_t capabilities; /* SEGORA3_CAP_SUPERCOMPRESS, _TRUE_COLOUR, _CANCEL */
} HostContext;
SEGORA3_STATIC_ASSERT(offsetof(HostContext, reserved0) == 0, "HostContext.reserved0");
SEGORA3_STATIC_ASSERT(offsetof(HostContext, interface_version) == 4,
                      "HostContext.interface_version");
SEGORA3_STATIC_ASSERT(offsetof(HostContext, reserved1) == 6, "HostContext.reserved1");
SEGORA3_STATIC_ASSERT(offsetof(HostContext, button_look) == 8, "HostContext.button_look");
SEGORA3_STATIC_ASSERT(offsetof(HostContext, callback) == 12, "HostContext.callback");
SEGORA3_STATIC_ASSERT(offsetof(HostContext, reserved2) == 12 + sizeof(void*),
                      "HostContext.reserved2");
SEGORA3_STATIC_ASSERT(offsetof(HostContext, capabilities) == 24, "HostContext.capabilities");
SEGORA3_STATIC_ASSERT(sizeof(HostContext) == 25, "HostContext size");

/* The animation to create, zero-filled before the fields are set. The plug-in keeps it in place
 * and unchanged from CreateTask to FinishTask: its address names the task. */
struct TaskRecord {
  uint32_t size;    /* SEGORA3_TASK_RECORD_SIZE */
  uint32_t version; /* SEGORA3_RECORD_VERSION */
  uint32_t window;  /* the main dialog window */
  uint32_t zero0;
  int32_t bits; /* 1..8, the output palette's depth */
  int32_t width;
  int32_t height;
  uint8_t palette[768]; /* 256 entries of red, green, blue */
  uint32_t zero1;
  int32_t frame_count; /* the AddImage requests that follow */
  uint8_t zero2[265];
};
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, size) == 0, "TaskRecord.size");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, version) == 4, "TaskRecord.version");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, window) == 8, "TaskRecord.window");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, zero0) == 12, "TaskRecord.zero0");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, bits) == 16, "TaskRecord.bits");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, width) == 20, "TaskRecord.width");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, height) == 24, "TaskRecord.height");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, palette) == 28, "TaskRecord.palette");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, zero1) == 796, "TaskRecord.zero1");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, frame_count) == 800, "TaskRecord.frame_count");
SEGORA3_STATIC_ASSERT(offsetof(TaskRecord, zero2) == 804, "TaskRecord.zero2");
SEGORA3_STATIC_ASSERT(sizeof(TaskRecord) == SEGORA3_TASK_RECORD_SIZE, "TaskRecord size");

/* One frame of the task, zero-filled before the fields are set. The image block stays the
 * plug-in's: the host takes what it needs during the AddImage call. */
typedef struct ImageRecord {
  uint32_t size;    /* SEGORA3_IMAGE_RECORD_SIZE */
  uint32_t version; /* SEGORA3_RECORD_VERSION */
  uint32_t image;   /* block handle of the frame's packed DIB */
  int32_t zero0[4];
  int32_t delay;       /* display time, in the units of the Delay and Pause fields */
  int32_t index;       /* position of the frame in the task, from 0 */
  int32_t transparent; /* palette index, 0x00BBGGRR for 24-bit frames, -1 none */
  uint8_t zero1[64];
} ImageRecord;
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, size) == 0, "ImageRecord.size");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, version) == 4, "ImageRecord.version");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, image) == 8, "ImageRecord.image");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, zero0) == 12, "ImageRecord.zero0");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, delay) == 28, "ImageRecord.delay");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, index) == 32, "ImageRecord.index");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, transparent) == 36, "ImageRecord.transparent");
SEGORA3_STATIC_ASSERT(offsetof(ImageRecord, zero1) == 40, "ImageRecord.zero1");
SEGORA3_STATIC_ASSERT(sizeof(ImageRecord) == SEGORA3_IMAGE_RECORD_SIZE, "ImageRecord size");

/* Passed with ChooseColour; on a nonzero answer the chosen colour is in colour. Colours are
 * 0x00BBGGRR (red in the low byte). */
typedef struct ColourRequest {
  int32_t size;           /* sizeof(ColourRequest): 28 on 32-bit builds */
  int32_t version;        /* SEGORA3_RECORD_VERSION */
  const uint8_t* palette; /* 768 bytes, the current standard palette */
  int32_t depth;          /* 24 */
  uint32_t reference;     /* the current colour (main dialog) or 0 (advanced dialog) */
  uint32_t colour;        /* in: current; out: chosen */
  uint32_t owner;         /* the asking dialog window */
} ColourRequest;
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, size) == 0, "ColourRequest.size");
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, version) == 4, "ColourRequest.version");
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, palette) == 8, "ColourRequest.palette");
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, depth) == 8 + sizeof(void*), "ColourRequest.depth");
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, reference) == 12 + sizeof(void*),
                      "ColourRequest.reference");
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, colour) == 16 + sizeof(void*),
                      "ColourRequest.colour");
SEGORA3_STATIC_ASSERT(offsetof(ColourRequest, owner) == 20 + sizeof(void*), "ColourRequest.owner");
SEGORA3_STATIC_ASSERT(sizeof(ColourRequest) == 24 + sizeof(void*), "ColourRequest size");

#pragma pack(pop)

/* The entry points, looked up by these names (dlsym, GetProcAddress). */

/* Fills the host's PluginInfo: clears info->size bytes, keeps the size, writes the version, the
 * name and the notice. Returns 1; the second argument is not used. */
SEGORA3_API int32_t SEGORA3_STDCALL PLUGIN16GetPluginParams(PluginInfo* info, void* reserved);
/* Runs the plug-in's main dialog for the host, owned by the parent window. Returns 0 when the
 * host's interface is older than SEGORA3_INTERFACE_VERSION, 1 otherwise; the third argument is
 * not used. */
SEGORA3_API int32_t SEGORA3_STDCALL PLUGIN16DoBuild(uint32_t parent, const HostContext* context,
                                                    void* reserved);

typedef int32_t(SEGORA3_STDCALL* PLUGIN16GetPluginParamsFunction)(PluginInfo* info, void* reserved);
typedef int32_t(SEGORA3_STDCALL* PLUGIN16DoBuildFunction)(uint32_t parent,
                                                          const HostContext* context,
                                                          void* reserved);

#ifdef __cplusplus
}
#endif

#endif /* SEGORA3_SEGORA3_H */
