// The GIF task writer (giflib): the task palette as the global colour table sized by the
// task's bits, a local table for a frame whose own table differs where its pixels look, the
// transparent index and the delay in each frame's graphic control extension, disposal "do not
// dispose" so that transparent (unchanged) pixels keep showing the previous frame, the looping
// application extension (endless unless asked otherwise), and the comment as a comment extension.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "index_rows.h"
#include "writer_internal.h"

namespace segora::host {
namespace {

struct GifState {
  GifFileType* gif = nullptr;
  int global_entries = 0;
  GifColorType global[256] = {};
  std::unique_ptr<GifPixelType[]> line;  // one frame row as indices
  bool broken = false;                   // a write failed part-way: the file can only be discarded
  int error_number = 0;                  // errno of the write that broke the stream
};

GifState* StateOf(TaskOutput* out) {
  return static_cast<GifState*>(out->state);
}

// Closes the file and frees the state; returns 1 when giflib wrote everything.
int CloseGif(TaskOutput* out) {
  GifState* state = StateOf(out);
  out->state = nullptr;
  if (state == nullptr) return 0;
  int error = 0;
  const int ok = state->gif == nullptr || EGifCloseFile(state->gif, &error) == GIF_OK;
  delete state;
  return ok ? 1 : 0;
}

int Fail(TaskOutput* out, const char* why) {
  out->error = why;
  return 0;
}

// "the GIF file cannot be written", with the system's reason when the failed call left one.
int WriteFailed(TaskOutput* out, int error_number) {
  out->error = error_number != 0 ? SystemReason("the GIF file cannot be written", error_number)
                                 : "the GIF file cannot be written";
  return 0;
}

// A failed write leaves the stream mid-record, so nothing more may be added to it.
int Broken(TaskOutput* out) {
  const int error_number = errno;
  StateOf(out)->broken = true;
  StateOf(out)->error_number = error_number;
  return WriteFailed(out, error_number);
}

// Bits of the smallest GIF colour table (2..256 entries) holding entries 0..count-1.
int TableBits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

// The looping extension counts the repeats after the first showing (0: endless); an animation
// that plays once has none.
int PutApplicationLoop(GifFileType* gif, int plays) {
  if (plays == 1) return 1;
  const int repeats = plays <= 0 ? 0 : std::min(plays - 1, 65535);
  const uint8_t count[3] = {1, static_cast<uint8_t>(repeats), static_cast<uint8_t>(repeats >> 8)};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, count) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// The task's own part file, with the mode every other output gets (0666 less the umask):
// giflib's own EGifOpenFileName creates it readable by its owner only. giflib takes over the
// descriptor and closes it with the file; when it refuses the descriptor, it is closed here.
GifFileType* OpenGifFile(TaskOutput* out) {
  const int fd = CreatePartFile(out);
  if (fd < 0) return nullptr;
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (gif == nullptr) {
    close(fd);
    RemovePartFile(out);
    out->error = "the GIF file cannot be created";
  }
  return gif;
}

int BeginGif(TaskOutput* out) {
  auto* state = new (std::nothrow) GifState();
  if (state == nullptr) return Fail(out, "out of memory");
  out->state = state;
  state->line.reset(new (std::nothrow) GifPixelType[static_cast<size_t>(out->task.width)]);
  if (!state->line) {
    CloseGif(out);
    return Fail(out, "out of memory");
  }
  state->global_entries = 1 << out->task.bits;
  for (int i = 0; i < state->global_entries; ++i) {
    state->global[i].Red = out->task.palette[3 * i + 0];
    state->global[i].Green = out->task.palette[3 * i + 1];
    state->global[i].Blue = out->task.palette[3 * i + 2];
  }
  state->gif = OpenGifFile(out);
  if (state->gif == nullptr) {
    CloseGif(out);
    return 0;
  }
  EGifSetGifVersion(state->gif, true);
  ColorMapObject* map = GifMakeMapObject(state->global_entries, state->global);
  const int ok = map != nullptr &&
                 EGifPutScreenDesc(state->gif, out->task.width, out->task.height, out->task.bits, 0,
                                   map) == GIF_OK &&
                 PutApplicationLoop(state->gif, out->options.loop);
  GifFreeMapObject(map);
  if (!ok) {
    CloseGif(out);
    RemovePartFile(out);
    return Fail(out, "the GIF file cannot be written");
  }
  return 1;
}

int AddGifFrame(TaskOutput* out, const DibHeader* frame, const ImageRecord& record) {
  GifState* state = StateOf(out);
  if (state->broken) return Fail(out, "the GIF file cannot be written");
  const IndexRow index_row = IndexRowFor(frame->bits);
  if (index_row == nullptr) {
    return Fail(out,
                "GIF output takes palette frames; write true-colour tasks as .webp or a folder");
  }
  const int width = frame->width, height = frame->height;
  GifPixelType* line = state->line.get();
  // The table must reach every index the frame uses, and its transparent index.
  int used = 0;
  for (int y = 0; y < height; ++y) {
    index_row(ImageRow(frame, y), line, width);
    for (int x = 0; x < width; ++x) used = line[x] > used ? line[x] : used;
  }
  const int frame_entries = static_cast<int>(ColourTableEntries(frame->bits));
  const int transparent = (record.transparent >= 0 && record.transparent < frame_entries)
                              ? record.transparent
                              : NO_TRANSPARENT_COLOR;
  const int needed = (transparent > used ? transparent : used) + 1;
  const int table_entries = 1 << TableBits(needed);
  GifColorType table[256];
  const uint8_t* quads = ImageColourTable(frame);
  for (int i = 0; i < table_entries; ++i) {
    table[i].Red = quads[4 * i + 2];
    table[i].Green = quads[4 * i + 1];
    table[i].Blue = quads[4 * i + 0];
  }
  bool local = table_entries > state->global_entries;
  for (int i = 0; i < table_entries && !local; ++i) {
    local = table[i].Red != state->global[i].Red || table[i].Green != state->global[i].Green ||
            table[i].Blue != state->global[i].Blue;
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = ClampedDelay(record.delay);
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t extension_size = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(state->gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size),
                       extension) != GIF_OK) {
    return Broken(out);
  }
  ColorMapObject* map = local ? GifMakeMapObject(table_entries, table) : nullptr;
  if (local && map == nullptr) return Fail(out, "out of memory");
  // giflib 5.2 drops the previous frame's local table without freeing it when the next frame
  // has none; free it here (this is also all it would have done).
  if (map == nullptr && state->gif->Image.ColorMap != nullptr) {
    GifFreeMapObject(state->gif->Image.ColorMap);
    state->gif->Image.ColorMap = nullptr;
  }
  const int put = EGifPutImageDesc(state->gif, 0, 0, width, height, false, map);
  GifFreeMapObject(map);
  if (put != GIF_OK) return Broken(out);
  for (int y = 0; y < height; ++y) {
    index_row(ImageRow(frame, y), line, width);
    if (EGifPutLine(state->gif, line, width) != GIF_OK) return Broken(out);
  }
  return 1;
}

int AddGifComment(TaskOutput* out, const char* text) {
  GifState* state = StateOf(out);
  if (state->broken) return Fail(out, "the GIF file cannot be written");
  size_t length = std::strlen(text);
  if (length == 0) return 1;
  // Sub-blocks hold at most 255 bytes each.
  if (EGifPutExtensionLeader(state->gif, COMMENT_EXT_FUNC_CODE) != GIF_OK) return Broken(out);
  while (length > 0) {
    const int block = length > 255 ? 255 : static_cast<int>(length);
    if (EGifPutExtensionBlock(state->gif, block, text) != GIF_OK) return Broken(out);
    text += block;
    length -= static_cast<size_t>(block);
  }
  if (EGifPutExtensionTrailer(state->gif) != GIF_OK) return Broken(out);
  return 1;
}

int FinishGif(TaskOutput* out) {
  if (out->frames_written == 0 || StateOf(out)->broken) {
    const bool empty = out->frames_written == 0;
    const int error_number = StateOf(out)->error_number;
    CloseGif(out);
    RemovePartFile(out);
    return empty ? Fail(out, "the task has no frames") : WriteFailed(out, error_number);
  }
  errno = 0;
  if (!CloseGif(out)) {
    const int error_number = errno;
    RemovePartFile(out);
    return WriteFailed(out, error_number);
  }
  return CommitPartFile(out);
}

void DiscardGif(TaskOutput* out) {
  CloseGif(out);
  RemovePartFile(out);
}

}  // namespace

const TaskWriter kGifWriter = {OutputKind::kGif, BeginGif,  AddGifFrame,
                               AddGifComment,    FinishGif, DiscardGif};

}  // namespace segora::host
