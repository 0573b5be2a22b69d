// PNG decoding with libpng: palette files keep their indices and table (8 bits), everything
// else becomes 24-bit blue-green-red rows; alpha and 16-bit precision are dropped.
//
// libpng reports errors by jumping back to a setjmp point. That point lives in ReadPng alone,
// which holds no C++ object with a destructor; every resource it touches is a plain field of
// the PngJob that DecodePng owns and cleans up after it returns.
#include <png.h>

#include <csetjmp>

#include "image_decode.h"

namespace segora::host {
namespace {

struct PngJob {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  ImageHandle image = 0;        // created by ReadPng, owned by DecodePng
  DibHeader* pixels = nullptr;  // non-null while the image is locked
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->size - job->position) png_error(png, "truncated");
  std::memcpy(out, job->bytes + job->position, count);
  job->position += count;
}

// Errors end the decode silently; warnings are not shown either.
void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// 1 with job->image holding the decoded picture, 0 on any failure (job->image may then hold a
// partly filled block that the caller frees).
int ReadPng(PngJob* job) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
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
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!ImageSizeAllowed(width, height)) png_error(png, "size");
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);

  uint8_t palette[768] = {};
  int out_bits = 24;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0 || count <= 0) png_error(png, "palette");
    for (int i = 0; i < count && i < 256; ++i) {
      palette[3 * i + 0] = entries[i].red;
      palette[3 * i + 1] = entries[i].green;
      palette[3 * i + 2] = entries[i].blue;
    }
    if (depth < 8) png_set_packing(png);
    out_bits = 8;
  } else {
    if (depth == 16) png_set_strip_16(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (colour_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    png_set_bgr(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(out_bits / 8);
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "layout");

  job->image = CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height),
                           out_bits == 8 ? palette : nullptr, out_bits);
  if (job->image == 0) png_error(png, "memory");
  job->pixels = static_cast<DibHeader*>(LockBlock(job->image));
  if (job->pixels == nullptr) png_error(png, "lock");
  // Interlaced files are read pass by pass into the final rows, which libpng fills in place.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, ImageRow(job->pixels, static_cast<int>(y)), nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return 1;
}

}  // namespace

ImageHandle DecodePng(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return 0;
  PngJob job;
  job.bytes = bytes;
  job.size = size;
  const int ok = ReadPng(&job);
  if (job.pixels != nullptr) UnlockBlock(job.image);
  OwnedBlock image(job.image);
  return ok ? image.release() : 0;
}

}  // namespace segora::host
