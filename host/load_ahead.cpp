// SPDX-License-Identifier: MIT
// The pictures decoded ahead of the plug-in's requests: a few threads taking the list in order,
// each picture's size reserved before it is decoded, and the hand-over that keeps a serial
// run's budget.
#include "load_ahead.h"

#include <algorithm>

#include "platform/memory.h"

#if !defined(_WIN32)
#include <stdlib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "platform/thread_pool.h"
#endif

namespace segora::host {

ImageHandle ReadHostPicture(const char* path, const DecodeOptions& options, const FitOptions& fit,
                            const char** refusal) {
  LoadFailure failure = LoadFailure::kNone;
  // What fitting will keep of the picture bounds how small it may be decoded.
  DecodeOptions decode = options;
  if (fit.width > 0 && fit.height > 0) {
    if (fit.mode != FitMode::kNone) decode.keep_shorter = std::max(fit.width, fit.height);
  } else if (fit.max_side > 0) {
    decode.keep_longer = fit.max_side;
  }
  OwnedBlock image(ReadImageFile(path, decode, &failure));
  if (!image) {
    *refusal = DescribeLoadFailure(failure);
    return 0;
  }
  if (fit.active()) {
    image.reset(FitImage(image.get(), fit));
    if (!image) {
      *refusal = DescribeLoadFailure(LoadFailure::kNoMemory);
      return 0;
    }
  }
  if (!ValidateHostImage(image.get())) {
    *refusal = "the file cannot be read";
    return 0;
  }
  return image.release();
}

#if defined(_WIN32)

// The Windows test host has no standard threads: it reads every picture at its turn.
struct AheadLoads {};
AheadLoads* StartAheadLoads(const std::vector<std::string>&, const DecodeOptions&,
                            const FitOptions&) {
  return nullptr;
}
int TakeAheadLoad(AheadLoads*, const char*, ImageHandle* image) {
  *image = 0;
  return 0;
}
void ResumeAheadLoads(AheadLoads*) {}
void StopAheadLoads(AheadLoads*) {}

#else

namespace {

enum class AheadState { kWaiting, kRunning, kDone, kTaken };

struct AheadPicture {
  std::string path;
  AheadState state = AheadState::kWaiting;
  ImageHandle image = 0;  // the decoded picture until it is handed over or released
  uint64_t reserved = 0;  // what it may take while it is decoded and kept
  uint64_t needed = 0;    // the most pixel bytes its decoder held to the budget
  bool read = false;      // decoded, fitted and validated
};

// A picture's decoding needs its pixels, a working copy (a turned JPEG, a converted palette)
// and the fitted result; a little more for headers, colour tables and row padding.
uint64_t PeakBytes(uint64_t pixel_bytes) {
  return 3 * pixel_bytes + pixel_bytes / 32 + 65536;
}

// What a picture file may take while it is decoded ahead: from its header's size; a file whose
// size does not read is reserved nothing, and fails at its turn as it would serially.
uint64_t ReserveFor(const std::string& path) {
  int32_t width = 0, height = 0;
  if (!ProbeImageFile(path.c_str(), &width, &height) || width <= 0 || height <= 0) return 0;
  return PeakBytes(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3);
}

// The bytes of a live block the budget counts now: every block for a budget that was set, the
// blocks in memory for the default one.
uint64_t CountedBytes(ImageHandle image) {
  if (image == 0) return 0;
  if (!BlockBudgetIsSet() && SegoraBlockIsStored(image)) return 0;
  return BlockSize(image);
}

bool SameFile(const std::string& a, const char* b) {
  if (a == b) return true;
  char* ra = realpath(a.c_str(), nullptr);
  char* rb = realpath(b, nullptr);
  const bool same = ra != nullptr && rb != nullptr && std::string(ra) == rb;
  free(ra);
  free(rb);
  return same;
}

}  // namespace

struct AheadLoads {
  std::vector<AheadPicture> pictures;
  DecodeOptions decode;
  FitOptions fit;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable changed;  // a picture was taken or decoded, or the loads stopped
  size_t next_start = 0;            // the first picture not started
  size_t next_take = 0;             // the picture the next request is for
  int running = 0;                  // pictures being decoded now
  bool paused = false;              // a hand-over is being weighed: nothing starts
  bool stopped = false;
  size_t most_ahead = 0;  // pictures started and not taken, at most

  // The sum of the reservations of the pictures started and not taken; the caller holds mutex.
  uint64_t Reserved() const {
    uint64_t sum = 0;
    for (size_t j = next_take; j < next_start; ++j) sum += pictures[j].reserved;
    return sum;
  }

  // The next picture to decode, reserved in list order; pictures.size() once stopped.
  size_t StartNext(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (stopped) return pictures.size();
      if (!paused && next_start < pictures.size() && next_start - next_take < most_ahead) {
        AheadPicture& p = pictures[next_start];
        if (p.reserved == 0) p.reserved = ReserveFor(p.path);
        const size_t left = BlockBudgetLeft();
        const uint64_t room = left == SIZE_MAX ? UINT64_MAX : left / 2;
        if (p.reserved != 0 && Reserved() + p.reserved <= room) {
          p.state = AheadState::kRunning;
          ++running;
          return next_start++;
        }
      }
      changed.wait(lock);
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      const size_t index = StartNext(lock);
      if (index >= pictures.size()) return;
      const std::string path = pictures[index].path;
      lock.unlock();
      DeferImageBudget(true);
      const char* refusal = nullptr;
      const ImageHandle image = ReadHostPicture(path.c_str(), decode, fit, &refusal);
      const uint64_t needed = DeferredBudgetNeeded();
      DeferImageBudget(false);
      lock.lock();
      AheadPicture& p = pictures[index];
      p.image = image;
      p.read = image != 0;
      p.needed = needed;
      p.state = AheadState::kDone;
      --running;
      changed.notify_all();
    }
  }

  // Releases the pictures decoded ahead from index on and makes them wait to be decoded again;
  // the caller holds mutex, with nothing running.
  void ReleaseFrom(size_t index) {
    for (size_t j = index; j < next_start; ++j) {
      FreeBlock(pictures[j].image);
      pictures[j].image = 0;
      pictures[j].read = false;
      pictures[j].state = AheadState::kWaiting;
    }
    if (next_start > index) next_start = index;
  }
};

AheadLoads* StartAheadLoads(const std::vector<std::string>& paths, const DecodeOptions& decode,
                            const FitOptions& fit) {
  const int threads = WorkerThreads();
  if (threads <= 1 || paths.size() < 2) return nullptr;
  auto* loads = new (std::nothrow) AheadLoads;
  if (loads == nullptr) return nullptr;
  loads->pictures.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) loads->pictures[i].path = paths[i];
  loads->decode = decode;
  loads->fit = fit;
  // As many as the pool: the plug-in's thread only waits for them while it loads.
  const size_t workers = std::min(static_cast<size_t>(threads), paths.size());
  loads->most_ahead = 2 * workers;
  for (size_t k = 0; k < workers; ++k) loads->threads.emplace_back([loads] { loads->Work(); });
  return loads;
}

int TakeAheadLoad(AheadLoads* loads, const char* path, ImageHandle* image) {
  *image = 0;
  if (loads == nullptr || path == nullptr) return 0;
  std::unique_lock<std::mutex> lock(loads->mutex);
  const size_t k = loads->next_take;
  if (loads->stopped || k >= loads->pictures.size()) return 0;
  AheadPicture& p = loads->pictures[k];
  // Pictures stop starting and the ones under way end, so that the blocks live are known.
  const auto settle = [loads, &lock] {
    loads->paused = true;
    loads->changed.wait(lock, [loads] { return loads->running == 0; });
  };
  if (!SameFile(p.path, path)) {
    // The plug-in asks in another order than the list: it is read serially from here on.
    settle();
    loads->ReleaseFrom(k);
    loads->stopped = true;
    loads->changed.notify_all();
    return 0;
  }
  loads->changed.wait(lock, [&p] { return p.state != AheadState::kRunning; });
  // What a serial run would have left at this turn, where none of the pictures ahead exist:
  // what is left now with theirs given back. While others are being decoded it is less (their
  // blocks count now), so it errs only towards reading the picture at its turn.
  const auto serial_left = [loads, k] {
    const size_t left_now = BlockBudgetLeft();
    if (left_now == SIZE_MAX) return UINT64_MAX;
    uint64_t left = left_now;
    for (size_t j = k; j < loads->next_start; ++j) left += CountedBytes(loads->pictures[j].image);
    return left;
  };
  int handed = 0;
  if (p.state == AheadState::kDone && p.read) {
    const uint64_t needed = PeakBytes(p.needed) + BlockSize(p.image);
    handed = serial_left() >= needed ? 1 : 0;
    if (!handed) {
      settle();
      handed = serial_left() >= needed ? 1 : 0;
    }
  }
  if (handed) {
    *image = p.image;
    p.image = 0;
  } else {
    // Nothing starts until the caller has read it (ResumeAheadLoads), as a serial run would.
    settle();
    loads->ReleaseFrom(k);
  }
  p.state = AheadState::kTaken;
  loads->next_take = k + 1;
  if (loads->next_start < k + 1) loads->next_start = k + 1;
  if (handed) {
    loads->paused = false;
    loads->changed.notify_all();
  }
  return handed;
}

void ResumeAheadLoads(AheadLoads* loads) {
  if (loads == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(loads->mutex);
    loads->paused = false;
  }
  loads->changed.notify_all();
}

void StopAheadLoads(AheadLoads* loads) {
  if (loads == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(loads->mutex);
    loads->stopped = true;
  }
  loads->changed.notify_all();
  for (std::thread& t : loads->threads) t.join();
  for (AheadPicture& p : loads->pictures) FreeBlock(p.image);
  delete loads;
}

#endif

}  // namespace segora::host
