// SPDX-License-Identifier: MIT
// The GIF task writer (giflib): the task palette as the global colour table sized by the
// task's bits, a local table for a frame whose own table differs where its pixels look, the
// transparent index and the delay in each frame's graphic control extension, disposal "do not
// dispose" so that transparent (unchanged) pixels keep showing the previous frame, the looping
// application extension (endless unless asked otherwise), and the comment as a comment extension.
//
// With more than one thread (WorkerThreads: SEGORA_THREADS, else the machine's), frames are
// encoded side by side: each frame handed over is copied into a job, a worker puts the frame's
// records through a giflib stream of its own into memory, and the file takes the finished
// records strictly in frame order. A frame's records depend on nothing but the frame and the
// global table, so the file holds the same bytes as when every frame goes straight into it.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "index_rows.h"
#include "ordered_jobs.h"
#include "platform/thread_pool.h"
#include "writer_internal.h"

namespace segora::host {
namespace {

struct GlobalTable {
  int entries = 0;
  GifColorType colours[256] = {};
};

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// Memory a worker's stream writes into, grown as needed and kept from frame to frame.
struct ByteBuffer {
  std::unique_ptr<uint8_t, FreeBytes> bytes;
  size_t size = 0, capacity = 0;
};

// One frame on its way through a worker: a copy of its block (header, colour table, rows) and
// of its record's fields, and the records the file is to take for it.
struct FrameJob {
  std::unique_ptr<uint8_t[]> frame;
  size_t frame_capacity = 0;
  int32_t transparent = -1, delay = 0;
  std::unique_ptr<GifPixelType[]> line;  // one frame row as indices
  ByteBuffer records;
  size_t records_size = 0;  // bytes of the frame's records; 0 when memory ran out
};

struct GifState {
  std::FILE* file = nullptr;
  GifFileType* gif = nullptr;  // the file's stream, writing through file
  int width = 0, height = 0, bits = 0;
  GlobalTable global;
  std::unique_ptr<GifPixelType[]> line;  // one frame row as indices
  bool broken = false;                   // a write failed part-way: the file can only be discarded
  int error_number = 0;                  // errno of the write that broke the stream
  bool out_of_memory = false;  // a queued frame could not be encoded: that broke the stream
  // The encoding side by side; no queue when the frames go straight into the file. The queue
  // is declared after the jobs so that its workers are joined before the jobs go.
  std::unique_ptr<FrameJob[]> jobs;
  int32_t slots = 0;
  OwnedJobQueue queue;
};

GifState* StateOf(TaskOutput* out) {
  return static_cast<GifState*>(out->state);
}

struct ColourMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using OwnedColourMap = std::unique_ptr<ColorMapObject, ColourMapFree>;

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
using OwnedGifStream = std::unique_ptr<GifFileType, GifClose>;

// giflib's stream of the file writes through stdio, as its own file streams do, so that
// records encoded elsewhere can join the file between the ones it puts itself.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  return static_cast<int>(
      std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

int WriteToMemory(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* buffer = static_cast<ByteBuffer*>(gif->UserData);
  const auto n = static_cast<size_t>(length);
  if (buffer->capacity - buffer->size < n) {
    size_t capacity = std::max<size_t>(buffer->capacity, 4096);
    while (capacity - buffer->size < n) capacity *= 2;
    void* grown = std::realloc(buffer->bytes.get(), capacity);
    if (grown == nullptr) return 0;
    static_cast<void>(buffer->bytes.release());
    buffer->bytes.reset(static_cast<uint8_t*>(grown));
    buffer->capacity = capacity;
  }
  std::memcpy(buffer->bytes.get() + buffer->size, bytes, n);
  buffer->size += n;
  return length;
}

// Closes the streams and the file (the workers first) and frees the state; returns 1 when
// everything was written, else 0 with *error_number the failed call's errno (0 when none).
int CloseGif(TaskOutput* out, int* error_number) {
  GifState* state = StateOf(out);
  out->state = nullptr;
  *error_number = 0;
  if (state == nullptr) return 0;
  state->queue.reset();
  int error = 0;
  // The trailer is written into stdio's buffer here; closing the file flushes it.
  int ok = state->gif == nullptr || EGifCloseFile(state->gif, &error) == GIF_OK;
  if (state->file != nullptr && std::fclose(state->file) != 0) {
    *error_number = errno;
    ok = 0;
  }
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
int Broken(TaskOutput* out, int error_number) {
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

enum class PutResult { kDone, kNoMemory, kWriteFailed };

PutResult WriteFailure(int* error_number) {
  *error_number = errno;
  return PutResult::kWriteFailed;
}

// Puts a frame's records into gif: its graphic control extension, its image descriptor with
// the local table when it needs one, and its pixels. index_row unpacks the frame's rows into
// line. After kWriteFailed, *error_number is the failed write's errno.
PutResult PutGifFrame(GifFileType* gif, const GlobalTable& global, const DibHeader* frame,
                      IndexRow index_row, int32_t transparent_index, int32_t delay,
                      GifPixelType* line, int* error_number) {
  const int width = frame->width, height = frame->height;
  // The table must reach every index the frame uses, and its transparent index.
  int used = 0;
  for (int y = 0; y < height; ++y) {
    index_row(ImageRow(frame, y), line, width);
    for (int x = 0; x < width; ++x) used = line[x] > used ? line[x] : used;
  }
  const int frame_entries = static_cast<int>(ColourTableEntries(frame->bits));
  const int transparent = (transparent_index >= 0 && transparent_index < frame_entries)
                              ? transparent_index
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
  bool local = table_entries > global.entries;
  for (int i = 0; i < table_entries && !local; ++i) {
    local = table[i].Red != global.colours[i].Red || table[i].Green != global.colours[i].Green ||
            table[i].Blue != global.colours[i].Blue;
  }
  // The local table is made before anything is put, so that running out of memory leaves no
  // extension without its image.
  OwnedColourMap map(local ? GifMakeMapObject(table_entries, table) : nullptr);
  if (local && !map) return PutResult::kNoMemory;

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = ClampedDelay(delay);
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t extension_size = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size), extension) !=
      GIF_OK) {
    return WriteFailure(error_number);
  }
  // giflib 5.2 drops the previous frame's local table without freeing it when the next frame
  // has none; free it here (this is also all it would have done).
  if (!map && gif->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  if (EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) != GIF_OK)
    return WriteFailure(error_number);
  for (int y = 0; y < height; ++y) {
    index_row(ImageRow(frame, y), line, width);
    if (EGifPutLine(gif, line, width) != GIF_OK) return WriteFailure(error_number);
  }
  return PutResult::kDone;
}

// A worker's part: the job's frame through a stream of its own that starts as the file does,
// keeping only what follows the screen descriptor and the global table.
void EncodeFrameJob(void* user, int32_t slot) {
  const auto* state = static_cast<const GifState*>(user);
  FrameJob& job = state->jobs[slot];
  job.records.size = 0;
  job.records_size = 0;
  int error = 0;
  OwnedGifStream gif(EGifOpen(&job.records, WriteToMemory, &error));
  if (!gif) return;
  const OwnedColourMap global(GifMakeMapObject(state->global.entries, state->global.colours));
  if (!global || EGifPutScreenDesc(gif.get(), state->width, state->height, state->bits, 0,
                                   global.get()) != GIF_OK) {
    return;
  }
  job.records.size = 0;
  const auto* frame = reinterpret_cast<const DibHeader*>(job.frame.get());
  int error_number = 0;
  // Only memory can fail here.
  if (PutGifFrame(gif.get(), state->global, frame, IndexRowFor(frame->bits), job.transparent,
                  job.delay, job.line.get(), &error_number) != PutResult::kDone) {
    return;
  }
  job.records_size = job.records.size;
}

// Frames in flight: two a thread keep every worker busy while the file takes the oldest, and
// the copies they hold (a frame and about as much again for its records) stay within 256 MB
// however large the frames are, and within what a resident limit leaves, with at least two in
// flight.
int32_t FramesInFlight(int threads, const TaskRecord& task) {
  constexpr size_t kBytesInFlight = size_t{256} << 20;
  const size_t per_frame = 2 * ImageBlockSize(task.width, task.height, 8);
  size_t fit = kBytesInFlight / per_frame;
  if (const int32_t bound = ItemsInFlight(per_frame); bound > 0)
    fit = std::min(fit, static_cast<size_t>(bound));
  const size_t wanted = 2 * static_cast<size_t>(threads);
  return static_cast<int32_t>(std::max<size_t>(2, std::min(wanted, fit)));
}

// Sets up the encoding side by side; without the memory or the threads for it, the frames
// go straight into the file.
void StartFrameJobs(GifState* state, int threads, const TaskRecord& task) {
  const int32_t slots = FramesInFlight(threads, task);
  std::unique_ptr<FrameJob[]> jobs(new (std::nothrow) FrameJob[static_cast<size_t>(slots)]);
  if (!jobs) return;
  for (int32_t i = 0; i < slots; ++i) {
    jobs[i].line.reset(new (std::nothrow) GifPixelType[static_cast<size_t>(task.width)]);
    if (!jobs[i].line) return;
  }
  state->jobs = std::move(jobs);
  state->slots = slots;
  state->queue.reset(StartJobQueue(JobWork{state, EncodeFrameJob, slots}, threads));
  if (!state->queue) state->jobs.reset();
}

// The task's own part file, with the mode every other output gets (0666 less the umask):
// giflib's own EGifOpenFileName creates it readable by its owner only.
int OpenGifFile(TaskOutput* out, GifState* state) {
  const int fd = CreatePartFile(out);
  if (fd < 0) return 0;
  state->file = fdopen(fd, "wb");
  if (state->file == nullptr) close(fd);
  int error = 0;
  state->gif = state->file != nullptr ? EGifOpen(state->file, WriteToFile, &error) : nullptr;
  if (state->gif == nullptr) {
    if (state->file != nullptr) std::fclose(state->file);
    state->file = nullptr;
    RemovePartFile(out);
    out->error = "the GIF file cannot be created";
    return 0;
  }
  return 1;
}

int BeginGif(TaskOutput* out) {
  auto* state = new (std::nothrow) GifState();
  if (state == nullptr) return Fail(out, "out of memory");
  out->state = state;
  int error_number = 0;
  state->line.reset(new (std::nothrow) GifPixelType[static_cast<size_t>(out->task.width)]);
  if (!state->line) {
    CloseGif(out, &error_number);
    return Fail(out, "out of memory");
  }
  state->width = out->task.width;
  state->height = out->task.height;
  state->bits = out->task.bits;
  state->global.entries = 1 << out->task.bits;
  for (int i = 0; i < state->global.entries; ++i) {
    state->global.colours[i].Red = out->task.palette[3 * i + 0];
    state->global.colours[i].Green = out->task.palette[3 * i + 1];
    state->global.colours[i].Blue = out->task.palette[3 * i + 2];
  }
  if (!OpenGifFile(out, state)) {
    CloseGif(out, &error_number);
    return 0;
  }
  EGifSetGifVersion(state->gif, true);
  const OwnedColourMap map(GifMakeMapObject(state->global.entries, state->global.colours));
  const int ok = map &&
                 EGifPutScreenDesc(state->gif, state->width, state->height, state->bits, 0,
                                   map.get()) == GIF_OK &&
                 PutApplicationLoop(state->gif, out->options.loop);
  if (!ok) {
    CloseGif(out, &error_number);
    RemovePartFile(out);
    return Fail(out, "the GIF file cannot be written");
  }
  const int threads = WorkerThreads();
  if (threads > 1) StartFrameJobs(state, threads, out->task);
  return 1;
}

// Writes the encoded frames at the head of the queue to the file: those already done, and the
// oldest whenever the ring is full; with all, every frame in flight. A write that fails, or a
// frame that could not be encoded, breaks the stream.
int WriteEncodedFrames(TaskOutput* out, bool all) {
  GifState* state = StateOf(out);
  JobQueue* queue = state->queue.get();
  for (;;) {
    const bool wait = all || JobsInFlight(queue) >= state->slots;
    const int32_t slot = TakeJob(queue, wait);
    if (slot < 0) return 1;
    const FrameJob& job = state->jobs[slot];
    if (job.records_size == 0) {
      state->broken = true;
      state->out_of_memory = true;
      return Fail(out, "out of memory");
    }
    if (std::fwrite(job.records.bytes.get(), 1, job.records_size, state->file) !=
        job.records_size) {
      return Broken(out, errno);
    }
  }
}

// Copies the frame into the next job and hands it to the workers, once what is done ahead of
// it is in the file and the ring has room.
int QueueGifFrame(TaskOutput* out, const DibHeader* frame, const ImageRecord& record) {
  GifState* state = StateOf(out);
  if (!WriteEncodedFrames(out, false)) return 0;
  FrameJob& job = state->jobs[NextJobSlot(state->queue.get())];
  const size_t size = ImageBlockSize(frame->width, frame->height, frame->bits);
  if (job.frame_capacity < size) {
    job.frame.reset(new (std::nothrow) uint8_t[size]);
    job.frame_capacity = job.frame ? size : 0;
    if (!job.frame) return Fail(out, "out of memory");
  }
  std::memcpy(job.frame.get(), frame, size);
  job.transparent = record.transparent;
  job.delay = record.delay;
  SubmitJob(state->queue.get());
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
  if (state->queue) return QueueGifFrame(out, frame, record);
  int error_number = 0;
  switch (PutGifFrame(state->gif, state->global, frame, index_row, record.transparent, record.delay,
                      state->line.get(), &error_number)) {
    case PutResult::kDone:
      return 1;
    case PutResult::kNoMemory:
      return Fail(out, "out of memory");
    case PutResult::kWriteFailed:
      break;
  }
  return Broken(out, error_number);
}

int AddGifComment(TaskOutput* out, const char* text) {
  GifState* state = StateOf(out);
  if (state->broken) return Fail(out, "the GIF file cannot be written");
  // The comment goes after every frame handed over before it.
  if (state->queue && !WriteEncodedFrames(out, true)) return 0;
  size_t length = std::strlen(text);
  if (length == 0) return 1;
  // Sub-blocks hold at most 255 bytes each.
  if (EGifPutExtensionLeader(state->gif, COMMENT_EXT_FUNC_CODE) != GIF_OK)
    return Broken(out, errno);
  while (length > 0) {
    const int block = length > 255 ? 255 : static_cast<int>(length);
    if (EGifPutExtensionBlock(state->gif, block, text) != GIF_OK) return Broken(out, errno);
    text += block;
    length -= static_cast<size_t>(block);
  }
  if (EGifPutExtensionTrailer(state->gif) != GIF_OK) return Broken(out, errno);
  return 1;
}

int FinishGif(TaskOutput* out) {
  GifState* state = StateOf(out);
  // A failure of the frames still in flight breaks the stream, and is told below.
  if (state->queue && !state->broken) static_cast<void>(WriteEncodedFrames(out, true));
  int error_number = 0;
  if (out->frames_written == 0 || state->broken) {
    const bool empty = out->frames_written == 0;
    const bool out_of_memory = state->out_of_memory;
    error_number = state->error_number;
    int ignored = 0;
    CloseGif(out, &ignored);
    RemovePartFile(out);
    if (empty) return Fail(out, "the task has no frames");
    return out_of_memory ? Fail(out, "out of memory") : WriteFailed(out, error_number);
  }
  if (!CloseGif(out, &error_number)) {
    RemovePartFile(out);
    return WriteFailed(out, error_number);
  }
  return CommitPartFile(out);
}

void DiscardGif(TaskOutput* out) {
  int ignored = 0;
  CloseGif(out, &ignored);
  RemovePartFile(out);
}

}  // namespace

const TaskWriter kGifWriter = {OutputKind::kGif, BeginGif,  AddGifFrame,
                               AddGifComment,    FinishGif, DiscardGif};

}  // namespace segora::host
