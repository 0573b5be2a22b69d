// JPEG decoding with libjpeg-turbo into 24-bit blue-green-red rows; greyscale is expanded,
// CMYK and YCCK files are converted (Adobe files store the inks inverted).
//
// libjpeg reports fatal errors through error_exit, which must not return: ours jumps back to
// the setjmp point in ReadJpeg, a function that holds no C++ object with a destructor. A file
// that ends early only raises a warning in libjpeg (it pads the picture with grey); we treat
// that warning as a failure so truncated files are refused.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>

#include "image_decode.h"

namespace segora::host {
namespace {

constexpr long kMaxJpegWorkBytes = 1L << 30;

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer is also ours
  std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level) {
  // Level -1 is a warning about corrupt data; running out of data is the one we refuse.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) OnJpegError(info);
}

void SilenceJpeg(j_common_ptr) {}

struct JpegJob {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  ImageHandle image = 0;        // created by ReadJpeg, owned by DecodeJpeg
  DibHeader* pixels = nullptr;  // non-null while the image is locked
  jpeg_decompress_struct info;
  JpegErrors errors;
};

uint8_t Ink(uint32_t a, uint32_t b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// One CMYK row to blue, green, red. Adobe files store 255 for "no ink", others 0.
void ConvertCmykRow(const uint8_t* source, uint8_t* dest, int width, bool inverted) {
  for (int x = 0; x < width; ++x) {
    uint32_t c = source[4 * x + 0], m = source[4 * x + 1], y = source[4 * x + 2];
    uint32_t k = source[4 * x + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    dest[3 * x + 0] = Ink(y, k);
    dest[3 * x + 1] = Ink(m, k);
    dest[3 * x + 2] = Ink(c, k);
  }
}

int ReadJpeg(JpegJob* job) {
  j_decompress_ptr info = &job->info;
  info->err = jpeg_std_error(&job->errors.manager);
  job->errors.manager.error_exit = OnJpegError;
  job->errors.manager.emit_message = OnJpegMessage;
  job->errors.manager.output_message = SilenceJpeg;
  jpeg_create_decompress(info);
  // Progressive files keep every coefficient of the picture in memory; a tiny file can claim
  // a picture at the size bound and make the library ask for gigabytes before the data runs
  // out. Past this the library fails (it has no backing store) instead of allocating.
  info->mem->max_memory_to_use = kMaxJpegWorkBytes;
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_decompress(info);
    return 0;
  }
  jpeg_mem_src(info, job->bytes, static_cast<unsigned long>(job->size));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) ERREXIT(info, JERR_NO_IMAGE);
  if (!ImageSizeAllowed(info->image_width, info->image_height)) ERREXIT(info, JERR_IMAGE_TOO_BIG);
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(info);
  const int width = static_cast<int>(info->output_width);
  const int height = static_cast<int>(info->output_height);
  if (info->output_components != (cmyk ? 4 : 3)) ERREXIT(info, JERR_BAD_IN_COLORSPACE);

  job->image = CreateImage(width, height, nullptr, 24);
  if (job->image == 0) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  job->pixels = static_cast<DibHeader*>(LockBlock(job->image));
  if (job->pixels == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
  JSAMPARRAY cmyk_row = nullptr;
  if (cmyk) {
    cmyk_row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                          4 * static_cast<JDIMENSION>(width), 1);
  }
  while (info->output_scanline < info->output_height) {
    const int y = static_cast<int>(info->output_scanline);
    if (cmyk) {
      if (jpeg_read_scanlines(info, cmyk_row, 1) != 1) ERREXIT(info, JERR_INPUT_EOF);
      ConvertCmykRow(cmyk_row[0], ImageRow(job->pixels, y), width, info->saw_Adobe_marker != 0);
    } else {
      JSAMPROW row = ImageRow(job->pixels, y);
      if (jpeg_read_scanlines(info, &row, 1) != 1) ERREXIT(info, JERR_INPUT_EOF);
    }
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return 1;
}

}  // namespace

ImageHandle DecodeJpeg(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 0;
  JpegJob job{};
  job.bytes = bytes;
  job.size = size;
  const int ok = ReadJpeg(&job);
  if (job.pixels != nullptr) UnlockBlock(job.image);
  OwnedBlock image(job.image);
  return ok ? image.release() : 0;
}

}  // namespace segora::host
