// SPDX-License-Identifier: MIT
/* A host in plain C that knows the plug-in only through its C headers: it loads the built
 * library with dlopen, checks its identity and its refusal of an old interface, and runs whole
 * builds, answering every request through the shared block library and writing the task as a
 * frame folder (frame_NNNN.bmp, task.txt, trace.txt) in the reference host's format.
 *
 *   chost identity PLUGIN        the entry points, the identity record, the interface check
 *   chost build PLUGIN FOLDER    one run of PLUGIN16DoBuild; the user is the headless view's
 *                                script (SEGORA_VIEW=headless, SEGORA_SCRIPT=FILE), whose
 *                                answer-files lines this host's file chooser plays
 *
 * For a build with the plug-in's Qt view (no SEGORA_VIEW, a display or QT_QPA_PLATFORM set),
 * which plays the same script at its windows:
 *   CHOST_EXPECT_QT=1            the build must run inside a Qt application, which must be gone
 *                                again when PLUGIN16DoBuild returns (this host makes none)
 * Either way the process's locale must be the same after the run as before it.
 *
 * Exit status: 0 when every check held (for build: a task was handed over in full and every
 * block was released), 1 otherwise, 2 for a usage error. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <errno.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "segora3/blocks.h"
#include "segora3/segora3.h"

/* ---- small helpers ------------------------------------------------------------------------ */

static int Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("chost: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  return 0;
}

static uint32_t Le16(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t Le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

/* A growing text; on allocation failure it keeps what it had and remembers the failure. */
typedef struct Text {
  char* bytes;
  size_t length;
  size_t capacity;
  int failed;
} Text;

static void AppendBytes(Text* text, const char* bytes, size_t n) {
  if (text->length + n + 1 > text->capacity) {
    size_t capacity = text->capacity ? text->capacity : 256;
    while (text->length + n + 1 > capacity) capacity *= 2;
    char* grown = realloc(text->bytes, capacity);
    if (grown == NULL) {
      text->failed = 1;
      return;
    }
    text->bytes = grown;
    text->capacity = capacity;
  }
  memcpy(text->bytes + text->length, bytes, n);
  text->length += n;
  text->bytes[text->length] = '\0';
}

static void AppendText(Text* text, const char* s) {
  AppendBytes(text, s, strlen(s));
}

static void AppendFormat(Text* text, const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  AppendText(text, line);
}

/* CR, LF and TAB as \r, \n and \t, so that a text stays on its trace line. */
static void AppendEscaped(Text* text, const char* s) {
  for (; s != NULL && *s != '\0'; ++s) {
    if (*s == '\r') {
      AppendText(text, "\\r");
    } else if (*s == '\n') {
      AppendText(text, "\\n");
    } else if (*s == '\t') {
      AppendText(text, "\\t");
    } else {
      AppendBytes(text, s, 1);
    }
  }
}

static int WriteFile(const char* path, const void* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return Fail("cannot write %s", path);
  const int ok = fwrite(bytes, 1, size, file) == size;
  return (fclose(file) == 0 && ok) ? 1 : Fail("cannot write %s", path);
}

/* The whole file in a malloc'd buffer, or NULL. */
static uint8_t* ReadWholeFile(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  uint8_t* bytes = NULL;
  size_t length = 0, capacity = 0;
  for (;;) {
    if (length == capacity) {
      capacity = capacity ? 2 * capacity : 65536;
      uint8_t* grown = realloc(bytes, capacity);
      if (grown == NULL) break;
      bytes = grown;
    }
    const size_t n = fread(bytes + length, 1, capacity - length, file);
    length += n;
    if (n == 0) {
      fclose(file);
      *size = length;
      return bytes;
    }
  }
  fclose(file);
  free(bytes);
  return NULL;
}

/* ---- packed DIBs ------------------------------------------------------------------------ */

enum { kMaxSide = 16384 };

static size_t DibStride(uint32_t width, uint32_t bits) {
  return (((size_t)width * bits + 31) / 32) * 4;
}

static uint32_t DibTableEntries(uint32_t bits) {
  return bits <= 8 ? 1u << bits : 0;
}

/* The bytes of a packed DIB with this header: header, colour table, rows. */
static size_t DibSize(uint32_t width, uint32_t height, uint32_t bits) {
  return 40 + 4 * (size_t)DibTableEntries(bits) + DibStride(width, bits) * height;
}

/* A packed DIB the plug-in handed over: the header it must have and a block that holds it. */
static int CheckDib(const uint8_t* dib, size_t block_size) {
  if (block_size < 40 || Le32(dib) != 40 || Le16(dib + 12) != 1) return 0;
  const int32_t width = (int32_t)Le32(dib + 4), height = (int32_t)Le32(dib + 8);
  const uint32_t bits = Le16(dib + 14);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
  return DibSize((uint32_t)width, (uint32_t)height, bits) <= block_size;
}

/* LoadImageFile: an uncompressed 8- or 24-bit BMP file (Windows information header, rows
 * bottom-up or top-down) as a new packed DIB block of the same depth, 8-bit images with a full
 * table of 256 entries (those the file leaves out black). 0 when the file is not one of those. */
static SegoraBlock LoadBmpFile(const char* path) {
  size_t size = 0;
  uint8_t* file = ReadWholeFile(path, &size);
  if (file == NULL) return 0;
  SegoraBlock block = 0;
  const uint32_t header_size = size >= 18 ? Le32(file + 14) : 0;
  if (size >= 54 && file[0] == 'B' && file[1] == 'M' &&
      (header_size == 40 || header_size == 108 || header_size == 124) &&
      size >= 14 + (size_t)header_size) {
    const uint8_t* info = file + 14;
    const int32_t width = (int32_t)Le32(info + 4);
    const int32_t stored_height = (int32_t)Le32(info + 8);
    const uint32_t bits = Le16(info + 14);
    const uint32_t used = Le32(info + 32);
    const uint32_t height =
        stored_height < 0 ? 0u - (uint32_t)stored_height : (uint32_t)stored_height;
    const uint32_t entries = bits == 8 ? ((used == 0 || used > 256) ? 256 : used) : 0;
    const size_t table = 14 + (size_t)header_size;
    const size_t pixels = Le32(file + 10);
    const size_t stride = DibStride((uint32_t)width, bits);
    const int shape_ok = Le16(info + 12) == 1 && (bits == 8 || bits == 24) &&
                         Le32(info + 16) == 0 && width > 0 && width <= kMaxSide && height > 0 &&
                         height <= kMaxSide;
    if (shape_ok && table + 4 * (size_t)entries <= size && pixels >= table + 4 * (size_t)entries &&
        pixels + stride * height <= size) {
      const size_t dib_size = DibSize((uint32_t)width, height, bits);
      block = SegoraAllocBlock(SEGORA_BLOCK_MOVABLE | SEGORA_BLOCK_ZEROINIT, dib_size);
      uint8_t* dib = block ? SegoraLockBlock(block) : NULL;
      if (dib != NULL) {
        const uint32_t table_entries = DibTableEntries(bits);
        PutLe32(dib, 40);
        PutLe32(dib + 4, (uint32_t)width);
        PutLe32(dib + 8, height);
        dib[12] = 1;
        dib[14] = (uint8_t)bits;
        PutLe32(dib + 20, (uint32_t)(stride * height));
        PutLe32(dib + 32, table_entries);
        PutLe32(dib + 36, table_entries);
        for (uint32_t i = 0; i < entries; ++i) {
          memcpy(dib + 40 + 4 * i, file + table + 4 * i, 3);
        }
        uint8_t* rows = dib + 40 + 4 * (size_t)table_entries;
        const size_t used_bytes = (size_t)width * (bits / 8);
        for (uint32_t row = 0; row < height; ++row) {
          /* A top-down file's first row is the image's top line, the block's last row. */
          const uint32_t to = stored_height < 0 ? height - 1 - row : row;
          memcpy(rows + (size_t)to * stride, file + pixels + (size_t)row * stride, used_bytes);
        }
        SegoraUnlockBlock(block);
      } else if (block != 0) {
        SegoraFreeBlock(block);
        block = 0;
      }
    }
  }
  free(file);
  return block;
}

/* ---- the user script's answers to the file chooser ------------------------------------- */

enum { kMaxAnswers = 64, kMaxAnswerTexts = 16 };

typedef struct FilesAnswer {
  int cancelled;
  int count;
  char* texts[kMaxAnswerTexts];
} FilesAnswer;

/* One quoted text at *p (the script format's escapes), malloc'd; NULL when there is none. */
static char* TakeQuoted(const char** p) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') ++s;
  if (*s != '"') return NULL;
  ++s;
  char* out = malloc(strlen(s) + 1);
  if (out == NULL) return NULL;
  size_t n = 0;
  for (; *s != '\0' && *s != '"'; ++s) {
    if (*s == '\\' && s[1] != '\0') {
      ++s;
      out[n++] = *s == 't' ? '\t' : *s == 'n' ? '\n' : *s == 'r' ? '\r' : *s;
    } else {
      out[n++] = *s;
    }
  }
  if (*s != '"') {
    free(out);
    return NULL;
  }
  out[n] = '\0';
  *p = s + 1;
  return out;
}

/* The answer-files lines of the script, in order; the view plays every other line. */
static int ReadFilesAnswers(const char* path, FilesAnswer* answers, int* count) {
  size_t size = 0;
  char* script = (char*)ReadWholeFile(path, &size);
  if (script == NULL) return Fail("cannot read the script %s", path);
  char* end = script + size;
  *count = 0;
  for (char* line = script; line < end;) {
    char* next = memchr(line, '\n', (size_t)(end - line));
    if (next == NULL) next = end;
    *next = '\0';
    const char* p = line;
    line = next + 1;
    while (*p == ' ' || *p == '\t') ++p;
    if (strncmp(p, "answer-files", 12) != 0 || (p[12] != ' ' && p[12] != '\t')) continue;
    if (*count == kMaxAnswers) return Fail("too many answer-files lines");
    FilesAnswer* answer = &answers[(*count)++];
    memset(answer, 0, sizeof *answer);
    p += 12;
    while (*p == ' ' || *p == '\t') ++p;
    if (strncmp(p, "cancel", 6) == 0) {
      answer->cancelled = 1;
      continue;
    }
    char* text;
    while (answer->count < kMaxAnswerTexts && (text = TakeQuoted(&p)) != NULL) {
      answer->texts[answer->count++] = text;
    }
    if (answer->count == 0) answer->cancelled = 1;
  }
  free(script);
  return 1;
}

/* ---- the host ---------------------------------------------------------------------------- */

/* The callback carries no user pointer, so the run it serves is kept here. */
static struct Run {
  const char* folder;
  Text trace;
  int requests;
  FilesAnswer answers[kMaxAnswers];
  int answer_count;
  int next_answer;
  const TaskRecord* task; /* the open task: its address names it */
  int frames_written;
  int tasks_completed;
  int failed;  /* a file could not be written */
  int qt_seen; /* a Qt application ran when the build started */
} g_run;

/* Whether a Qt application object exists in this process: Qt's core library, when something
 * loaded it, holds the application's address in a static member. */
static int QtApplicationExists(void) {
  void* core = dlopen("libQt6Core.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (core == NULL) return 0;
  void* const* self = (void* const*)dlsym(core, "_ZN16QCoreApplication4selfE");
  const int exists = self != NULL && *self != NULL;
  dlclose(core);
  return exists;
}

static const char* RequestName(int32_t code) {
  static const struct {
    int32_t code;
    const char* name;
  } kNames[] = {
      {SEGORA3_CREATE_TASK, "CreateTask"},
      {SEGORA3_ADD_IMAGE, "AddImage"},
      {SEGORA3_ADD_COMMENT, "AddComment"},
      {SEGORA3_FINISH_TASK, "FinishTask"},
      {SEGORA3_CREATE_TEST_TASK, "CreateTestTask"},
      {SEGORA3_CHOOSE_FILES, "ChooseFiles"},
      {SEGORA3_LOAD_IMAGE_FILE, "LoadImageFile"},
      {SEGORA3_OPEN_HELP, "OpenHelp"},
      {SEGORA3_STAGE_NAME, "StageName"},
      {SEGORA3_CHOOSE_COLOUR, "ChooseColour"},
      {SEGORA3_PROGRESS, "Progress"},
      {SEGORA3_PASTE_IMAGE, "PasteImage"},
      {SEGORA3_BUILD_STARTING, "BuildStarting"},
  };
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (kNames[i].code == code) return kNames[i].name;
  }
  return "Unknown";
}

/* One trace line: code, name, value and, where the request has one, the detail. */
static void TraceRequest(int32_t code, int32_t value, intptr_t data) {
  Text detail = {0};
  const char* text = (const char*)data;
  switch (code) {
    case SEGORA3_CREATE_TASK:
    case SEGORA3_CREATE_TEST_TASK:
      if (data != 0) {
        const TaskRecord* task = (const TaskRecord*)data;
        AppendFormat(&detail, "bits=%d width=%d height=%d frames=%d", (int)task->bits,
                     (int)task->width, (int)task->height, (int)task->frame_count);
      }
      break;
    case SEGORA3_ADD_IMAGE:
      if (data != 0) {
        const ImageRecord* record = (const ImageRecord*)data;
        AppendFormat(&detail, "index=%d delay=%d transparent=%d", (int)record->index,
                     (int)record->delay, (int)record->transparent);
      }
      break;
    case SEGORA3_PROGRESS:
      AppendFormat(&detail, "%d/%d", (int)value, (int)(int32_t)data);
      break;
    case SEGORA3_ADD_COMMENT:
    case SEGORA3_STAGE_NAME:
    case SEGORA3_LOAD_IMAGE_FILE:
    case SEGORA3_OPEN_HELP:
      AppendEscaped(&detail, text);
      break;
    default:
      break;
  }
  AppendFormat(&g_run.trace, "%d\t%s\t%d", (int)code, RequestName(code), (int)value);
  if (detail.length > 0) {
    AppendText(&g_run.trace, "\t");
    AppendText(&g_run.trace, detail.bytes);
  }
  AppendText(&g_run.trace, "\n");
  g_run.trace.failed |= detail.failed;
  free(detail.bytes);
}

static int32_t ChooseFiles(char* buffer) {
  if (buffer == NULL || g_run.next_answer == g_run.answer_count) return 0;
  const FilesAnswer* answer = &g_run.answers[g_run.next_answer++];
  if (answer->cancelled) return 0;
  size_t n = 0;
  for (int i = 0; i < answer->count; ++i) {
    const size_t length = strlen(answer->texts[i]) + 1;
    if (n + length + 1 > SEGORA3_FILE_LIST_BUFFER_SIZE) return 0;
    memcpy(buffer + n, answer->texts[i], length);
    n += length;
  }
  buffer[n] = '\0';
  return 1;
}

static int32_t CreateTask(const TaskRecord* task) {
  if (task == NULL || g_run.task != NULL) return 0;
  if (task->bits < 1 || task->bits > 8 || task->width <= 0 || task->height <= 0 ||
      task->width > kMaxSide || task->height > kMaxSide || task->frame_count < 0) {
    return 0;
  }
  if (mkdir(g_run.folder, 0777) != 0 && errno != EEXIST)
    return Fail("cannot make %s", g_run.folder);
  Text text = {0};
  AppendFormat(&text, "bits %d\nwidth %d\nheight %d\nframes %d\npalette ", (int)task->bits,
               (int)task->width, (int)task->height, (int)task->frame_count);
  for (int i = 0; i < 768; ++i) AppendFormat(&text, "%02x", task->palette[i]);
  AppendText(&text, "\n");
  char path[4096];
  snprintf(path, sizeof path, "%s/task.txt", g_run.folder);
  const int ok = !text.failed && WriteFile(path, text.bytes, text.length);
  free(text.bytes);
  if (!ok) return 0;
  g_run.task = task;
  g_run.frames_written = 0;
  return 1;
}

/* The frame as a BMP file: the 14-byte file header, then the packed DIB exactly as handed over. */
static int32_t AddImage(const TaskRecord* task, const ImageRecord* record) {
  if (task == NULL || task != g_run.task || record == NULL) return 0;
  const uint8_t* dib = SegoraLockBlock(record->image);
  if (dib == NULL) return 0;
  int32_t result = 0;
  if (CheckDib(dib, SegoraBlockSize(record->image)) && (int32_t)Le32(dib + 4) <= task->width &&
      (int32_t)Le32(dib + 8) <= task->height) {
    const uint32_t bits = Le16(dib + 14);
    const size_t dib_size = DibSize(Le32(dib + 4), Le32(dib + 8), bits);
    uint8_t header[14] = {'B', 'M'};
    PutLe32(header + 2, (uint32_t)(14 + dib_size));
    PutLe32(header + 10, 14 + 40 + 4 * DibTableEntries(bits));
    char path[4096];
    snprintf(path, sizeof path, "%s/frame_%04d.bmp", g_run.folder, g_run.frames_written);
    FILE* file = fopen(path, "wb");
    if (file != NULL) {
      const int ok = fwrite(header, 1, sizeof header, file) == sizeof header &&
                     fwrite(dib, 1, dib_size, file) == dib_size;
      if (fclose(file) == 0 && ok) {
        ++g_run.frames_written;
        result = 1;
      }
    }
    if (!result) {
      Fail("cannot write %s", path);
      g_run.failed = 1;
    }
  }
  SegoraUnlockBlock(record->image);
  return result;
}

static int32_t SEGORA3_CDECL Callback(TaskRecord* task, int32_t code, int32_t value,
                                      intptr_t data) {
  ++g_run.requests;
  /* The file chooser is the user's part, played from the script: it is no work of the host's
   * and stays out of the trace. */
  if (code == SEGORA3_CHOOSE_FILES) return ChooseFiles((char*)data);
  TraceRequest(code, value, data);
  switch (code) {
    case SEGORA3_CREATE_TASK:
    case SEGORA3_CREATE_TEST_TASK:
      return CreateTask((const TaskRecord*)data);
    case SEGORA3_ADD_IMAGE:
      return AddImage(task, (const ImageRecord*)data);
    case SEGORA3_ADD_COMMENT:
      return task != NULL && task == g_run.task;
    case SEGORA3_FINISH_TASK:
      if (task == NULL || task != g_run.task) return 0;
      g_run.task = NULL;
      if (value == 1) ++g_run.tasks_completed;
      return 1;
    case SEGORA3_LOAD_IMAGE_FILE:
      return data != 0 ? (int32_t)LoadBmpFile((const char*)data) : 0;
    case SEGORA3_BUILD_STARTING:
      g_run.qt_seen |= QtApplicationExists();
      return 1;
    case SEGORA3_STAGE_NAME:
    case SEGORA3_PROGRESS:
      return 1;
    default:
      return 0; /* help, colour chooser, clipboard: not offered, "cancelled" */
  }
}

static int32_t SEGORA3_CDECL CountingCallback(TaskRecord* task, int32_t code, int32_t value,
                                              intptr_t data) {
  (void)task;
  (void)code;
  (void)value;
  (void)data;
  ++g_run.requests;
  return 0;
}

/* ---- the plug-in ----------------------------------------------------------------------- */

typedef struct Plugin {
  void* library;
  PLUGIN16GetPluginParamsFunction get_params;
  PLUGIN16DoBuildFunction do_build;
} Plugin;

static int LoadPlugin(const char* path, Plugin* plugin) {
  plugin->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (plugin->library == NULL) return Fail("cannot load %s: %s", path, dlerror());
  /* dlsym hands out object pointers; ISO C converts them to functions only through bytes. */
  void* get_params = dlsym(plugin->library, "PLUGIN16GetPluginParams");
  void* do_build = dlsym(plugin->library, "PLUGIN16DoBuild");
  if (get_params == NULL || do_build == NULL) return Fail("%s lacks the entry points", path);
  memcpy(&plugin->get_params, &get_params, sizeof get_params);
  memcpy(&plugin->do_build, &do_build, sizeof do_build);
  return 1;
}

static HostContext MakeContext(uint16_t interface_version, HostCallback callback) {
  HostContext context;
  memset(&context, 0, sizeof context);
  context.interface_version = interface_version;
  context.callback = callback;
  context.capabilities = SEGORA3_CAP_SUPERCOMPRESS | SEGORA3_CAP_TRUE_COLOUR;
  return context;
}

/* The identity record filled over stale bytes, and the interface check. */
static int CheckIdentity(const Plugin* plugin) {
  enum { kRecordSize = 1024 };
  uint8_t record[kRecordSize];
  memset(record, 0xEE, sizeof record);
  PutLe32(record, kRecordSize);
  if (plugin->get_params((PluginInfo*)record, NULL) != 1) return Fail("GetPluginParams: not 1");
  /* A host that passes no record is refused, not written through. */
  if (plugin->get_params(NULL, NULL) != 0) return Fail("GetPluginParams(NULL): not 0");
  const PluginInfo* info = (const PluginInfo*)record;
  if (info->size != kRecordSize) return Fail("the record's size was not kept");
  if (info->version != SEGORA3_INTERFACE_VERSION) return Fail("version %u", info->version);
  if (strcmp(info->name, "Segora #3") != 0) return Fail("name \"%.20s\"", info->name);
  const size_t name = strlen(info->name);
  const size_t notice = strnlen((const char*)record + 269, kRecordSize - 269);
  if (notice == 0 || 269 + notice == kRecordSize) return Fail("no notice, or no end to it");
  for (size_t i = 8; i < kRecordSize; ++i) {
    const int in_text = (i < 8 + name) || (i >= 269 && i < 269 + notice);
    if (!in_text && record[i] != 0) return Fail("stale byte 0x%02x at %zu", record[i], i);
  }

  static const struct {
    uint16_t version;
    int32_t result;
  } kInterfaces[] = {{0x0FFF, 0}, {0x0000, 0}, {0x1000, 1}, {0x10FF, 1}, {0x2000, 1}};
  for (size_t i = 0; i < sizeof kInterfaces / sizeof kInterfaces[0]; ++i) {
    g_run.requests = 0;
    const HostContext context = MakeContext(kInterfaces[i].version, CountingCallback);
    const int32_t result = plugin->do_build(0, &context, NULL);
    if (result != kInterfaces[i].result) {
      return Fail("interface 0x%04x: DoBuild gave %d", kInterfaces[i].version, (int)result);
    }
    if (result == 0 && g_run.requests != 0) {
      return Fail("interface 0x%04x: refused, yet %d requests", kInterfaces[i].version,
                  g_run.requests);
    }
  }
  if (SegoraLiveBlockCount() != 0) return Fail("%zu blocks left", SegoraLiveBlockCount());
  printf("chost: identity \"%s\", interface %u, old interfaces refused\n", info->name,
         info->version);
  return 1;
}

static int RunBuild(const Plugin* plugin, const char* folder) {
  const char* script = getenv("SEGORA_SCRIPT");
  if (script == NULL || *script == '\0') return Fail("SEGORA_SCRIPT names no script");
  if (!ReadFilesAnswers(script, g_run.answers, &g_run.answer_count)) return 0;
  g_run.folder = folder;
  const char* expect_qt = getenv("CHOST_EXPECT_QT");
  char locale_before[256];
  snprintf(locale_before, sizeof locale_before, "%s", setlocale(LC_ALL, NULL));

  const HostContext context = MakeContext(SEGORA3_INTERFACE_VERSION, Callback);
  const int32_t result = plugin->do_build(0, &context, NULL);

  /* trace.txt holds every request the build made of the host, written when the run ends. */
  char path[4096];
  snprintf(path, sizeof path, "%s/trace.txt", folder);
  int ok = (mkdir(folder, 0777) == 0 || errno == EEXIST) && !g_run.trace.failed &&
           WriteFile(path, g_run.trace.bytes ? g_run.trace.bytes : "", g_run.trace.length);
  if (result != 1) ok = Fail("DoBuild gave %d", (int)result);
  if (g_run.task != NULL) ok = Fail("a task was left open");
  if (g_run.tasks_completed != 1) ok = Fail("%d tasks completed, not 1", g_run.tasks_completed);
  if (g_run.failed) ok = 0;
  if (strcmp(setlocale(LC_ALL, NULL), locale_before) != 0)
    ok = Fail("the locale was \"%s\" and is \"%s\"", locale_before, setlocale(LC_ALL, NULL));
  if (expect_qt != NULL && strcmp(expect_qt, "1") == 0) {
    if (!g_run.qt_seen) ok = Fail("the build ran in no Qt application");
    if (QtApplicationExists()) ok = Fail("a Qt application is left in the process");
  }
  /* Images the host loaded became the plug-in's, and frames stay the plug-in's: all of them
   * are released by now, in the one block table both sides use. */
  if (SegoraLiveBlockCount() != 0) ok = Fail("%zu blocks left", SegoraLiveBlockCount());
  if (ok) printf("chost: %d frames in %s\n", g_run.frames_written, folder);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3 || (strcmp(argv[1], "identity") != 0 && strcmp(argv[1], "build") != 0) ||
      (strcmp(argv[1], "build") == 0) != (argc == 4)) {
    fputs("usage: chost identity PLUGIN | chost build PLUGIN FOLDER\n", stderr);
    return 2;
  }
  Plugin plugin;
  if (!LoadPlugin(argv[2], &plugin)) return 1;
  const int ok =
      strcmp(argv[1], "identity") == 0 ? CheckIdentity(&plugin) : RunBuild(&plugin, argv[3]);
  for (int i = 0; i < g_run.answer_count; ++i) {
    for (int j = 0; j < g_run.answers[i].count; ++j) free(g_run.answers[i].texts[j]);
  }
  free(g_run.trace.bytes);
  /* The library stays loaded to the end, as a host keeps its plug-ins: the plug-in's view keeps
   * a record for the library's lifetime, which unloading would leave unreachable. */
  return ok ? 0 : 1;
}
