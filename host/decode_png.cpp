// SPDX-License-Identifier: MIT
// PNG decoding with libpng: palette files keep their indices and table (8 bits), with entries
// the tRNS chunk makes transparent mixed with the matt colour; everything else becomes 24-bit
// blue-green-red rows, with alpha (its own channel, or tRNS) composited onto the matt colour;
// 16-bit precision is dropped.
//
// libpng reports errors by jumping back to a setjmp point. That point lives in ReadPng alone,
// which holds no C++ object with a destructor; every resource it touches is a plain field of
// the PngJob that DecodePng owns and cleans up after it returns.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "image_decode.h"

namespace segora::host {
namespace {

struct PngJob {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  uint32_t matt = 0;
  LoadFailure failure = LoadFailure::kCorrupt;  // what a jump back means
  ImageHandle image = 0;                        // created by ReadPng, owned by DecodePng
  DibHeader* pixels = nullptr;                  // non-null while the image is locked
  ImageHandle rgba = 0;  // 32-bit rows before compositing, owned by DecodePng
  DibHeader* rgba_pixels = nullptr;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->size - job->position) png_error(png, "truncated");
  std::memcpy(out, job->bytes + job->position, count);
  job->position += count;
}

constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t{8} << 20;

// Errors end the decode silently; warnings are not shown either. The size limits are the one
// failure whose reason the user is told apart from corrupt data.
void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job != nullptr && message != nullptr && std::strstr(message, "user limit") != nullptr)
    job->failure = LoadFailure::kTooLarge;
  if (message != nullptr && std::strcmp(message, "failed") != 0)
    NoteDecoderReason("libpng", message);
  png_longjmp(png, 1);
}

void Fail(png_structp png, PngJob* job, LoadFailure why) {
  job->failure = why;
  png_error(png, "failed");
}

// BGRA rows to BGR rows over the matt colour.
void CompositeRows(const DibHeader* rgba, DibHeader* out, uint32_t matt) {
  const uint32_t mb = (matt >> 16) & 0xFF, mg = (matt >> 8) & 0xFF, mr = matt & 0xFF;
  for (int y = 0; y < out->height; ++y) {
    const uint8_t* s = ImageRow(rgba, y);
    uint8_t* d = ImageRow(out, y);
    for (int x = 0; x < out->width; ++x, s += 4, d += 3) {
      d[0] = OverMatt(s[0], s[3], mb);
      d[1] = OverMatt(s[1], s[3], mg);
      d[2] = OverMatt(s[2], s[3], mr);
    }
  }
}
// libpng warns about a size past the user limits before it fails the header, and about a
// chunk too large for the chunk limits before it would skip its whole claimed length: that
// one is made fatal.
void OnPngWarning(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job == nullptr || message == nullptr) return;
  if (std::strstr(message, "user limit") != nullptr) job->failure = LoadFailure::kTooLarge;
  if (std::strstr(message, "too large") != nullptr || std::strstr(message, "exceeded") != nullptr ||
      std::strstr(message, "out of memory") != nullptr) {
    job->failure = LoadFailure::kCorrupt;
    NoteDecoderReason("libpng", message);
    png_longjmp(png, 1);
  }
}

// 1 with job->image holding the decoded picture, 0 on any failure (job->image may then hold a
// partly filled block that the caller frees).
int ReadPng(PngJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  if (png == nullptr) return 0;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_read_fn(png, job, ReadFromMemory);
  // The header is refused before anything is allocated for the rows.
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxImageSide),
                      static_cast<png_uint_32>(kMaxImageSide));
  // A chunk's declared length is believed by libpng's allocator, so a few bytes claiming a 2 GB
  // text or palette-suggestion chunk would have it allocate and clear 2 GB before the data
  // runs out: no ancillary chunk may take more than 8 MB, nor may there be more than 1000 of
  // them (what libpng itself suggests), and a chunk past the limit fails the picture instead
  // of being skipped over the whole length it claims.
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!ImageSizeAllowed(width, height)) Fail(png, job, LoadFailure::kTooLarge);
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);

  uint8_t palette[768] = {};
  int out_bits = 24;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0 || count <= 0) png_error(png, "palette");
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (png_get_tRNS(png, info, &alphas, &alpha_count, nullptr) == 0) alpha_count = 0;
    for (int i = 0; i < count && i < 256; ++i) {
      const uint32_t a = i < alpha_count ? alphas[i] : 255;
      palette[3 * i + 0] = OverMatt(entries[i].red, a, job->matt & 0xFF);
      palette[3 * i + 1] = OverMatt(entries[i].green, a, (job->matt >> 8) & 0xFF);
      palette[3 * i + 2] = OverMatt(entries[i].blue, a, (job->matt >> 16) & 0xFF);
    }
    if (depth < 8) png_set_packing(png);
    out_bits = 8;
  } else {
    if (depth == 16) png_set_strip_16(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    // A single transparent colour (tRNS on grey or RGB) becomes an alpha channel too.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_bgr(png);
  }
  const bool alpha = out_bits == 24 && ((colour_type & PNG_COLOR_MASK_ALPHA) != 0 ||
                                        png_get_valid(png, info, PNG_INFO_tRNS) != 0);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int read_bits = alpha ? 32 : out_bits;
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(read_bits / 8);
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "layout");

  job->image = CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height),
                           out_bits == 8 ? palette : nullptr, out_bits);
  if (job->image == 0) Fail(png, job, LoadFailure::kNoMemory);
  job->pixels = static_cast<DibHeader*>(LockBlock(job->image));
  if (job->pixels == nullptr) Fail(png, job, LoadFailure::kNoMemory);
  DibHeader* target = job->pixels;
  if (alpha) {
    job->rgba = CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr, 32);
    if (job->rgba == 0) Fail(png, job, LoadFailure::kNoMemory);
    job->rgba_pixels = static_cast<DibHeader*>(LockBlock(job->rgba));
    if (job->rgba_pixels == nullptr) Fail(png, job, LoadFailure::kNoMemory);
    target = job->rgba_pixels;
  }
  // Interlaced files are read pass by pass into the final rows, which libpng fills in place.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, ImageRow(target, static_cast<int>(y)), nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (alpha) CompositeRows(job->rgba_pixels, job->pixels, job->matt);
  return 1;
}

}  // namespace

ImageHandle DecodePng(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                      LoadFailure* failure) {
  if (bytes == nullptr || size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
    return FailDecode(failure, LoadFailure::kNotAPicture);
  PngJob job;
  job.bytes = bytes;
  job.size = size;
  job.matt = options.matt;
  const int ok = ReadPng(&job);
  if (job.pixels != nullptr) UnlockBlock(job.image);
  if (job.rgba_pixels != nullptr) UnlockBlock(job.rgba);
  OwnedBlock image(job.image);
  OwnedBlock rgba(job.rgba);
  return ok ? image.release() : FailDecode(failure, job.failure);
}

}  // namespace segora::host
