// SPDX-License-Identifier: MIT
// Composited frames written as PNG files, for the frame folder's --frames png, and the concat
// list beside them that turns the folder into a video.
//
// A frame is compositing (serial: each frame lies over what the ones before it left) and then
// PNG coding, which is most of the time. With more than one thread (WorkerThreads: -j or
// SEGORA_THREADS, else the machine's) the canvas is copied into a job as each frame arrives,
// workers code the jobs side by side into memory, and the files are written by the handing
// thread strictly in frame order. A frame's bytes depend on its pixels alone, so the files are
// the same whatever the number of threads.
//
// A frame whose every pixel is opaque (all of them once a whole frame has been shown) is
// written as 8-bit RGB, a quarter smaller than RGBA and quicker to code; one with transparent
// pixels left (nothing shown there yet) as RGBA.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ordered_jobs.h"
#include "platform/thread_pool.h"
#include "writer_internal.h"

namespace segora::host {
namespace {

// A frame's PNG bytes, in memory large enough for the worst case, kept from frame to frame.
struct PngBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t size = 0;  // 0 when coding failed
};

bool IsOpaque(const uint32_t* pixels, size_t count) {
  uint32_t all = 0xFF000000u;
  for (size_t i = 0; i < count; ++i) all &= pixels[i];
  return (all & 0xFF000000u) == 0xFF000000u;
}

// Codes a width x height canvas of 0xAARRGGBB words into out; rgb is scratch for the packed
// rows of an opaque frame. 1, or 0 when memory runs out.
int EncodePng(const uint32_t* pixels, int width, int height, std::unique_ptr<uint8_t[]>* rgb,
              PngBytes* out) {
  out->size = 0;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  const void* rows = pixels;
  png_int_32 stride = 4 * width;
  if (IsOpaque(pixels, count)) {
    if (!*rgb) rgb->reset(new (std::nothrow) uint8_t[3 * count]);
    if (!*rgb) return 0;
    uint8_t* to = rgb->get();
    for (size_t i = 0; i < count; ++i, to += 3) {
      const uint32_t p = pixels[i];
      to[0] = static_cast<uint8_t>(p);  // blue
      to[1] = static_cast<uint8_t>(p >> 8);
      to[2] = static_cast<uint8_t>(p >> 16);
    }
    png.format = PNG_FORMAT_BGR;
    rows = rgb->get();
    stride = 3 * width;
  } else {
    // 0xAARRGGBB words lie in memory as blue, green, red, alpha.
    png.format = PNG_FORMAT_BGRA;
  }
  const size_t most = PNG_IMAGE_PNG_SIZE_MAX(png);
  if (out->capacity < most) {
    out->bytes.reset(new (std::nothrow) uint8_t[most]);
    out->capacity = out->bytes ? most : 0;
    if (!out->bytes) return 0;
  }
  png_alloc_size_t size = out->capacity;
  png.flags = PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_memory(&png, out->bytes.get(), &size, 0, rows, stride, nullptr)) return 0;
  out->size = size;
  return 1;
}

struct PngJob {
  std::unique_ptr<uint32_t[]> pixels;  // the canvas as the frame left it
  std::unique_ptr<uint8_t[]> rgb;
  PngBytes png;
  std::string path;
};

struct ListedFrame {
  std::string name;
  int32_t delay;
};

}  // namespace

struct PngFrames {
  int width = 0, height = 0;
  std::vector<ListedFrame> listed;  // every frame queued, for the concat list
  // The serial path's own buffers.
  std::unique_ptr<uint8_t[]> rgb;
  PngBytes png;
  // The coding side by side; no queue when the frames are coded as they come. The queue is
  // declared after the jobs so that its workers are joined before the jobs go.
  std::unique_ptr<PngJob[]> jobs;
  int32_t slots = 0;
  OwnedJobQueue queue;
};

namespace {

void EncodeJob(void* user, int32_t slot) {
  const auto* frames = static_cast<const PngFrames*>(user);
  PngJob& job = frames->jobs[slot];
  (void)EncodePng(job.pixels.get(), frames->width, frames->height, &job.rgb, &job.png);
}

// Frames in flight: two a thread, within 256 MB of canvases and codes (and what a resident
// limit leaves), at least two.
int32_t PngFramesInFlight(int threads, int width, int height) {
  constexpr size_t kBytesInFlight = size_t{256} << 20;
  const size_t per_frame = size_t{12} * static_cast<size_t>(width) * static_cast<size_t>(height);
  size_t fit = kBytesInFlight / std::max<size_t>(per_frame, 1);
  if (const int32_t bound = ItemsInFlight(per_frame); bound > 0)
    fit = std::min(fit, static_cast<size_t>(bound));
  return static_cast<int32_t>(std::max<size_t>(2, std::min(2 * static_cast<size_t>(threads), fit)));
}

void StartPngJobs(PngFrames* frames, int threads) {
  const int32_t slots = PngFramesInFlight(threads, frames->width, frames->height);
  const size_t pixels = static_cast<size_t>(frames->width) * static_cast<size_t>(frames->height);
  std::unique_ptr<PngJob[]> jobs(new (std::nothrow) PngJob[static_cast<size_t>(slots)]);
  if (!jobs) return;
  for (int32_t i = 0; i < slots; ++i) {
    jobs[i].pixels.reset(new (std::nothrow) uint32_t[pixels]);
    if (!jobs[i].pixels) return;
  }
  frames->jobs = std::move(jobs);
  frames->slots = slots;
  frames->queue.reset(StartJobQueue(JobWork{frames, EncodeJob, slots}, threads));
  if (!frames->queue) frames->jobs.reset();
}

int Failed(PngFailure* failure, const std::string& path, int error_number) {
  failure->path = path;
  failure->error_number = error_number;
  return 0;
}

// Writes the coded frames at the head of the queue: those done, and the oldest whenever the
// ring is full; with all, every frame in flight.
int WriteCodedFrames(PngFrames* frames, bool all, PngFailure* failure) {
  for (;;) {
    const bool wait = all || JobsInFlight(frames->queue.get()) >= frames->slots;
    const int32_t slot = TakeJob(frames->queue.get(), wait);
    if (slot < 0) return 1;
    const PngJob& job = frames->jobs[slot];
    if (job.png.size == 0) return Failed(failure, job.path, ENOMEM);
    if (!WriteNewFile(job.path, job.png.bytes.get(), job.png.size))
      return Failed(failure, job.path, errno);
  }
}

// The frames as ffmpeg's concat demuxer reads them: each file with its duration in seconds,
// the last one named once more, since the demuxer takes a duration only from an entry that has
// a next one.
std::string FormatConcatList(const std::vector<ListedFrame>& listed) {
  std::string text = "ffconcat version 1.0\n";
  char line[96];
  for (const ListedFrame& frame : listed) {
    const int delay = ClampedDelay(frame.delay);
    std::snprintf(line, sizeof line, "file '%s'\nduration %d.%02d\n", frame.name.c_str(),
                  delay / 100, delay % 100);
    text += line;
  }
  if (!listed.empty()) text += "file '" + listed.back().name + "'\n";
  return text;
}

}  // namespace

void PngFramesStopper::operator()(PngFrames* frames) const {
  delete frames;
}

PngFrames* StartPngFrames(int width, int height) {
  auto* frames = new (std::nothrow) PngFrames();
  if (frames == nullptr) return nullptr;
  frames->width = width;
  frames->height = height;
  const int threads = WorkerThreads();
  if (threads > 1) StartPngJobs(frames, threads);
  return frames;
}

int QueuePngFrame(PngFrames* frames, const FrameCanvas& canvas, const std::string& path,
                  int32_t delay, PngFailure* failure) {
  const size_t slash = path.rfind('/');
  frames->listed.push_back({path.substr(slash == std::string::npos ? 0 : slash + 1), delay});
  if (!frames->queue) {
    if (!EncodePng(canvas.pixels.get(), canvas.width, canvas.height, &frames->rgb, &frames->png))
      return Failed(failure, path, ENOMEM);
    if (!WriteNewFile(path, frames->png.bytes.get(), frames->png.size))
      return Failed(failure, path, errno);
    return 1;
  }
  if (!WriteCodedFrames(frames, false, failure)) return 0;
  PngJob& job = frames->jobs[NextJobSlot(frames->queue.get())];
  std::memcpy(job.pixels.get(), canvas.pixels.get(),
              sizeof(uint32_t) * static_cast<size_t>(canvas.width) * canvas.height);
  job.path = path;
  SubmitJob(frames->queue.get());
  return 1;
}

int FinishPngFrames(PngFrames* frames, const std::string& folder, PngFailure* failure) {
  if (frames->queue && !WriteCodedFrames(frames, true, failure)) return 0;
  const std::string list = FormatConcatList(frames->listed);
  const std::string path = folder + "/frames.txt";
  if (!WriteNewFile(path, list.data(), list.size())) return Failed(failure, path, errno);
  return 1;
}

int WritePngFrame(const FrameCanvas& canvas, const std::string& path) {
  std::unique_ptr<uint8_t[]> rgb;
  PngBytes png;
  if (!EncodePng(canvas.pixels.get(), canvas.width, canvas.height, &rgb, &png)) return 0;
  // A new file only: a name planted in the working folder is never written through.
  return WriteNewFile(path, png.bytes.get(), png.size);
}

}  // namespace segora::host
