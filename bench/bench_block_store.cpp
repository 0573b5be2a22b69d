// SPDX-License-Identifier: MIT
// The blocks' temporary store: the two candidate compressors on frame-like data (the sample
// photographs and cross-fades between them, as 24-bit DIB bytes), and whole builds of many
// generated 640 x 480 pictures with the default effect into a GIF file, with and without a
// resident limit: time, peak resident memory, the store's most disk use, and a hash of the output
// so that the runs can be seen to write the same bytes.
//
// Each build runs in a child process of its own, so its peak resident memory is its own. The
// default run builds 50 pictures; --large adds 200 and 1,000; --twelve N builds N pictures of
// 4,000 x 3,000 (twelve megapixels) instead.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_session.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/scale.h"
#include "transitions/transition.h"
#include "ui/headless/headless_view.h"
#include "ui/list_items.h"
#include "ui/main_dialog_build.h"

namespace segora {
namespace {

using Clock = std::chrono::steady_clock;

// ---- Compressors ----------------------------------------------------------------------------

// The bytes of the six photographs and of the half-way cross-fade between each and the next.
std::vector<std::vector<char>> FrameSamples() {
  // Photographs and fades alternate in the result: photo 0, fade 0 to 1, photo 1, and so on, with
  // the last photograph fading into the first. A failed lock or two neighbours of different size
  // gives an empty vector, which BM_Compress reports as a load failure.
  std::vector<std::vector<char>> frames;
  std::vector<OwnedBlock> photos;
  for (int i = 0; i < testing::kPhotoCount; ++i) photos.emplace_back(testing::LoadPhoto(i));
  for (int i = 0; i < testing::kPhotoCount; ++i) {
    BlockLock a(photos[i].get());
    BlockLock b(photos[(i + 1) % testing::kPhotoCount].get());
    if (!a.ok() || !b.ok()) return {};
    const size_t size = BlockSize(photos[i].get());
    if (BlockSize(photos[(i + 1) % testing::kPhotoCount].get()) != size) return {};
    const char* pa = a.as<const char>();
    const char* pb = b.as<const char>();
    frames.emplace_back(pa, pa + size);
    std::vector<char> fade(pa, pa + size);
    // The fade starts as a copy of the first photograph, and blending begins after the header, so
    // that header stays intact. The casts to unsigned char keep a byte such as 200 from being read
    // as negative where char is signed. Halves round up: 10 and 13 give (10 + 13 + 1) / 2 = 12.
    for (size_t k = sizeof(DibHeader); k < size; ++k) {
      fade[k] = static_cast<char>(
          (static_cast<unsigned char>(pa[k]) + static_cast<unsigned char>(pb[k]) + 1) / 2);
    }
    frames.push_back(std::move(fade));
  }
  return frames;
}

// One shape for both libraries, so BM_Compress can time them with the same loop. pack and unpack
// return the bytes produced, or 0 on failure; the last argument of pack is the compression level,
// which Lz4Pack ignores.
struct Codec {
  size_t (*bound)(size_t);
  size_t (*pack)(const char*, size_t, char*, size_t, int);
  size_t (*unpack)(const char*, size_t, char*, size_t);
};

size_t Lz4Bound(size_t n) {
  return static_cast<size_t>(LZ4_compressBound(static_cast<int>(n)));
}
size_t Lz4Pack(const char* in, size_t n, char* out, size_t cap, int) {
  const int got = LZ4_compress_default(in, out, static_cast<int>(n), static_cast<int>(cap));
  return got > 0 ? static_cast<size_t>(got) : 0;
}
size_t Lz4Unpack(const char* in, size_t n, char* out, size_t cap) {
  // LZ4 reports malformed input as a negative number, which must become 0 before the cast, or it
  // would turn into a huge size.
  const int got = LZ4_decompress_safe(in, out, static_cast<int>(n), static_cast<int>(cap));
  return got > 0 ? static_cast<size_t>(got) : 0;
}
size_t ZstdBound(size_t n) {
  return ZSTD_compressBound(n);
}
size_t ZstdPack(const char* in, size_t n, char* out, size_t cap, int level) {
  // Zstandard returns its errors inside the size_t range, so the result has to pass ZSTD_isError
  // before it can count as a length.
  const size_t got = ZSTD_compress(out, cap, in, n, level);
  return ZSTD_isError(got) ? 0 : got;
}
size_t ZstdUnpack(const char* in, size_t n, char* out, size_t cap) {
  const size_t got = ZSTD_decompress(out, cap, in, n);
  return ZSTD_isError(got) ? 0 : got;
}

void BM_Compress(benchmark::State& state, Codec codec, int level) {
  const std::vector<std::vector<char>> frames = FrameSamples();
  if (frames.empty()) {
    state.SkipWithError("the sample photographs cannot be loaded");
    return;
  }
  size_t raw = 0, packed = 0;
  double pack_seconds = 0, unpack_seconds = 0;
  std::vector<char> out, back;
  for (auto _ : state) {
    for (const std::vector<char>& frame : frames) {
      // Both buffers are sized before the clock is read, so their allocation stays out of the pack
      // and unpack figures. The codec's worst-case bound leaves room even for a frame that does
      // not compress.
      out.resize(codec.bound(frame.size()));
      back.resize(frame.size());
      const Clock::time_point t0 = Clock::now();
      const size_t n = codec.pack(frame.data(), frame.size(), out.data(), out.size(), level);
      const Clock::time_point t1 = Clock::now();
      const size_t m = codec.unpack(out.data(), n, back.data(), back.size());
      const Clock::time_point t2 = Clock::now();
      // The tests run in this order for a reason: memcmp is reached once m equals the frame size,
      // so it compares the whole frame and stays inside both buffers.
      if (n == 0 || m != frame.size() || std::memcmp(back.data(), frame.data(), m) != 0) {
        state.SkipWithError("round trip failed");
        return;
      }
      raw += frame.size();
      packed += n;
      pack_seconds += std::chrono::duration<double>(t1 - t0).count();
      unpack_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
  }
  // The sums cover all frames of all iterations, so the iteration count cancels out; a ratio of 2
  // means half the size. Both speeds count uncompressed bytes, in units of 1,000,000.
  state.counters["ratio"] = static_cast<double>(raw) / static_cast<double>(packed);
  state.counters["pack_MB/s"] = raw / 1e6 / pack_seconds;
  state.counters["unpack_MB/s"] = raw / 1e6 / unpack_seconds;
}

BENCHMARK_CAPTURE(BM_Compress, Lz4, Codec{Lz4Bound, Lz4Pack, Lz4Unpack}, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compress, Zstd1, Codec{ZstdBound, ZstdPack, ZstdUnpack}, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compress, Zstd3, Codec{ZstdBound, ZstdPack, ZstdUnpack}, 3)
    ->Unit(benchmark::kMillisecond);

// ---- Whole builds ---------------------------------------------------------------------------

// Picture k: photograph k mod 6 rolled sideways and tinted by k, so no two pictures are alike.
ImageHandle GeneratedPicture(const ImageHandle photo, int k) {
  ImageHandle copy = DuplicateImage(photo);
  if (copy == 0) return 0;
  BlockLock lock(copy);
  auto* dib = lock.as<DibHeader>();
  const int width = dib->width, height = dib->height;
  // For k = 20 and a width of 640 the shift is 740 mod 640 = 100, so column 600 takes its pixel
  // from column 700 mod 640 = 60.
  const int shift = (k * 37) % width;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = ImageRow(dib, y);
    // The row is rewritten in place, so the roll reads from this copy; otherwise the wrapped
    // columns would pick up pixels already changed.
    std::memcpy(row.data(), p, row.size());
    for (int x = 0; x < width; ++x) {
      const uint8_t* from = &row[static_cast<size_t>((x + shift) % width) * 3];
      // The sum cannot overflow a byte: from[c] / 4 * 3 is at most 189 and the tint at most 63,
      // 252 together. The factor c + 3 gives each channel its own tint: k = 20 adds 60, 16 and 36.
      for (int c = 0; c < 3; ++c)
        p[x * 3 + c] = static_cast<uint8_t>(from[c] / 4 * 3 + ((k * (c + 3)) & 63));
    }
  }
  return copy;
}

// The child sends this struct through a pipe as raw bytes, so it may hold plain numbers but no
// pointers or strings. ok stays 0 until the build has finished, so each early return in
// BuildPictures reads as a failure.
struct BuildFigures {
  double seconds = 0;
  double store_peak = 0;
  double output_bytes = 0;
  double output_hash = 0;  // FNV-1a of the GIF, exact in a double
  int frames = 0;
  int ok = 0;
};

int g_twelve = 0;  // --twelve N: N twelve-megapixel pictures instead of 640 x 480 ones

// Runs in the child: fills the list with count pictures and builds them into a GIF.
BuildFigures BuildPictures(int count, size_t resident_limit, int set_limit) {
  BuildFigures figures;
  if (set_limit) SegoraSetResidentLimit(resident_limit);
  HeadlessView view;
  ScopedCurrentView scoped(HeadlessViewOf(&view));
  const WindowId dialog = HeadlessCreateWindow(&view, 0, &kMainDialogTemplate);
  if (dialog == 0) return figures;
  for (int i = 0; i < kTransitionCount; ++i)
    ComboAdd(dialog, kMainDefaultTransition, kTransitionTable[i].name);
  g_settings = Settings{};
  ComboSelect(dialog, kMainDefaultTransition, g_settings.TransitionType);
  SetControlText(dialog, kMainPauseEdit, "100");
  SetControlText(dialog, kMainDelayEdit, "5");
  std::vector<OwnedBlock> photos;
  for (int i = 0; i < testing::kPhotoCount; ++i) {
    photos.emplace_back(testing::LoadPhoto(i));
    if (!photos.back()) return figures;
    // Camera-sized pictures: the photographs scaled up to 4,000 x 3,000.
    if (g_twelve > 0) photos.back().reset(ScaleImageToSize(photos.back().get(), 4000, 3000));
    if (!photos.back()) return figures;
  }
  for (int k = 0; k < count; ++k) {
    ListItem item;
    std::memset(&item, 0, sizeof item);
    item.added_image = GeneratedPicture(photos[k % testing::kPhotoCount].get(), k);
    std::snprintf(item.name, sizeof item.name, "picture");
    item.transition = g_settings.TransitionType;
    item.pause = 100;
    item.delay = 5;
    const BlockHandle block = AllocBlock(kBlockMovable | kBlockZeroInit, sizeof item);
    if (item.added_image == 0 || block == 0) return figures;
    {
      BlockLock lock(block);
      std::memcpy(lock.get(), &item, sizeof item);
    }
    const int32_t at = ListInsert(dialog, kMainImageList, -1, " ");
    if (at < 0 || !ListSetItemData(dialog, kMainImageList, at, block)) return figures;
  }
  photos.clear();
  const std::string output =
      (std::filesystem::temp_directory_path() / ("segora-bench-store-" + std::to_string(getpid())))
          .string() +
      ".gif";
  host::HostSession session;
  session.output_kind = host::OutputKindForPath(output);
  session.output_path = output;
  const HostContext context = host::MakeHostContext(kCapSupercompress | kCapTrueColour);
  host::BeginHostSession(&session);
  const Clock::time_point start = Clock::now();
  const int built = BuildFromMainDialog(dialog, &context, 0);
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.frames = session.output.frames_written;
  (void)host::EndHostSession();
  figures.ok = built && session.tasks_completed == 1;
  figures.store_peak = static_cast<double>(SegoraStorePeakBytes());
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    uint32_t hash = 2166136261u;
    size_t bytes = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
      hash = (hash ^ static_cast<uint32_t>(c)) * 16777619u;
      bytes++;
    }
    std::fclose(f);
    figures.output_bytes = static_cast<double>(bytes);
    figures.output_hash = hash;
  }
  std::remove(output.c_str());
  return figures;
}

// limit_mb: -1 the default limit, 0 none, else megabytes.
void BM_BuildPictures(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const long long limit_mb = state.range(1);
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      // The limit becomes bytes plus a flag: 512 gives 536,870,912 and 1, 0 gives 0 and 1, and -1
      // gives 0 and 0, which keeps the default.
      const BuildFigures figures = BuildPictures(
          count, static_cast<size_t>(limit_mb > 0 ? limit_mb : 0) << 20, limit_mb >= 0);
      const ssize_t written = write(fds[1], &figures, sizeof figures);
      // _exit skips the exit handlers and stdio flushing, so output buffered in the parent before
      // the fork is not printed a second time.
      _exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
    }
    // The parent must drop its write end before reading. If the child died without writing, read
    // would otherwise wait forever instead of returning 0 at end of file.
    close(fds[1]);
    BuildFigures figures;
    const ssize_t got = read(fds[0], &figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    // A failed fork stops the test before wait4. Otherwise the child is reaped before its figures
    // are judged, and wait4 fills usage for this one child, not for earlier builds.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || got != sizeof figures ||
        !figures.ok) {
      state.SkipWithError("the build failed");
      return;
    }
    state.SetIterationTime(figures.seconds);
    state.counters["frames"] = figures.frames;
    // Linux gives ru_maxrss in kilobytes, so 2,097,152 shows as 2,048.
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["store_peak_MB"] = figures.store_peak / (1 << 20);
    state.counters["gif_MB"] = figures.output_bytes / (1 << 20);
    state.counters["gif_fnv"] = figures.output_hash;
  }
}

bool g_large = false;  // --large: the 200 and 1,000 picture builds

void BuildArguments(benchmark::internal::Benchmark* b) {
  const bool large = g_large;
  std::vector<int64_t> counts = {50};
  if (large) counts = {200, 1000};
  if (g_twelve > 0) counts = {g_twelve};
  for (int64_t count : counts) {
    for (int64_t limit : {int64_t{0}, int64_t{-1}, int64_t{512}}) {
      // Without a limit 1,000 pictures take about 29 GB: only with one.
      if (count >= 1000 && limit == 0) continue;
      // Twelve-megapixel frames are 36 MB each: without a limit only a few pictures fit.
      if (g_twelve > 0 && limit == 0 && count > 8) continue;
      b->Args({count, limit});
    }
  }
  b->ArgNames({"pictures", "limit_MB"})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

}  // namespace
}  // namespace segora

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0) {
      segora::g_large = true;
    } else if (std::strcmp(argv[i], "--twelve") == 0 && i + 1 < argc) {
      segora::g_twelve = std::atoi(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  benchmark::RegisterBenchmark("BM_BuildPictures", segora::BM_BuildPictures)
      ->Apply(segora::BuildArguments);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
