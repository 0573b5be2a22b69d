// SPDX-License-Identifier: MIT
// JPEG decoding with libjpeg-turbo into 24-bit blue-green-red rows; greyscale is expanded,
// CMYK and YCCK files are converted (Adobe files store the inks inverted).
//
// libjpeg reports fatal errors through error_exit, which must not return: ours jumps back to
// the setjmp point in ReadJpeg, a function that holds no C++ object with a destructor. A file
// that ends early only raises a warning in libjpeg (it pads the picture with grey); we treat
// that warning as a failure so truncated files are refused. The EXIF orientation tag, when
// the file has one, turns the picture upright afterwards, as viewers and cameras show it.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "image_decode.h"
#include "platform/memory.h"

namespace segora::host {
namespace {

constexpr long kMaxJpegWorkBytes = 1L << 30;

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer is also ours
  std::jmp_buf jump;
  LoadFailure failure;
};

void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  const int code = info->err->msg_code;
  errors->failure = code == JERR_IMAGE_TOO_BIG   ? LoadFailure::kTooLarge
                    : code == JERR_OUT_OF_MEMORY ? LoadFailure::kNoMemory
                                                 : LoadFailure::kCorrupt;
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  NoteDecoderReason("libjpeg", text);
  std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level) {
  // Level -1 is a warning about corrupt data. Running out of data, and an end marker met
  // inside the image data (the rest would be painted grey), are refused; stray bytes between
  // segments, common in cameras' files, are not.
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    OnJpegError(info);
}

void SilenceJpeg(j_common_ptr) {}

struct JpegJob {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  ImageHandle image = 0;        // created by ReadJpeg, owned by DecodeJpeg
  DibHeader* pixels = nullptr;  // non-null while the image is locked
  jpeg_decompress_struct info;
  JpegErrors errors;
  int orientation = 1;  // EXIF 1..8; 1 is upright
  int32_t keep_longer = 0;
  int32_t keep_shorter = 0;
};

uint32_t Read16(const uint8_t* p, bool little) {
  return little ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
}
uint32_t Read32(const uint8_t* p, bool little) {
  return little ? (Read16(p, true) | Read16(p + 2, true) << 16)
                : (Read16(p, false) << 16 | Read16(p + 2, false));
}

// The orientation tag (0x0112) of the first IFD of an APP1 "Exif" segment; 1 when there is
// none or the segment is malformed. Every offset is checked against the segment's length.
int ExifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t length = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  if (Read16(tiff + 2, little) != 42) return 1;
  const uint32_t ifd = Read32(tiff + 4, little);
  if (ifd > length - 2) return 1;
  const uint32_t entries = Read16(tiff + ifd, little);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
    if (at + 12 > length) return 1;
    if (Read16(tiff + at, little) != 0x0112) continue;
    const uint32_t value = Read16(tiff + at + 8, little);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// Where output pixel (x, y) of the upright picture comes from in the stored one (w x h),
// by EXIF orientation; 5..8 swap the sides.
void SourceOf(int orientation, int x, int y, int w, int h, int* sx, int* sy) {
  switch (orientation) {
    case 2:
      *sx = w - 1 - x;
      *sy = y;
      break;
    case 3:
      *sx = w - 1 - x;
      *sy = h - 1 - y;
      break;
    case 4:
      *sx = x;
      *sy = h - 1 - y;
      break;
    case 5:
      *sx = y;
      *sy = x;
      break;
    case 6:
      *sx = y;
      *sy = h - 1 - x;
      break;
    case 7:
      *sx = w - 1 - y;
      *sy = h - 1 - x;
      break;
    case 8:
      *sx = w - 1 - y;
      *sy = x;
      break;
    default:
      *sx = x;
      *sy = y;
      break;
  }
}

// A new 24-bit image of the stored one turned upright; 0 when memory runs out.
ImageHandle Orient(ImageHandle stored, int orientation) {
  BlockLock source_lock(stored);
  if (!source_lock.ok()) return 0;
  const auto* src = source_lock.as<const DibHeader>();
  const int w = src->width, h = src->height;
  const bool swap = orientation >= 5;
  OwnedBlock upright(CreateImage(swap ? h : w, swap ? w : h, nullptr, 24));
  if (!upright) return 0;
  BlockLock lock(upright.get());
  if (!lock.ok()) return 0;
  auto* dest = lock.as<DibHeader>();
  for (int y = 0; y < dest->height; ++y) {
    uint8_t* row = ImageRow(dest, y);
    for (int x = 0; x < dest->width; ++x) {
      int sx = 0, sy = 0;
      SourceOf(orientation, x, y, w, h, &sx, &sy);
      std::memcpy(row + 3 * x, ImageRow(src, sy) + 3 * sx, 3);
    }
  }
  return upright.release();
}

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
  // libjpeg's working memory comes out of what is left of the memory budget too.
  long work = kMaxJpegWorkBytes;
  if (const size_t left = BlockBudgetLeft(); left < static_cast<size_t>(work))
    work = static_cast<long>(left);
  info->mem->max_memory_to_use = work;
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_decompress(info);
    return 0;
  }
  jpeg_mem_src(info, job->bytes, static_cast<unsigned long>(job->size));
  jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) ERREXIT(info, JERR_NO_IMAGE);
  for (jpeg_saved_marker_ptr m = info->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data != nullptr) {
      job->orientation = ExifOrientation(m->data, m->data_length);
      if (job->orientation != 1) break;
    }
  }
  if (!ImageSizeAllowed(info->image_width, info->image_height)) ERREXIT(info, JERR_IMAGE_TOO_BIG);
  // The largest reduction the picture's later scaling leaves room for: decoding a camera
  // photograph at a quarter of its size is much faster than decoding it whole.
  if (job->keep_longer > 0 || job->keep_shorter > 0) {
    const uint32_t longer = std::max(info->image_width, info->image_height);
    const uint32_t shorter = std::min(info->image_width, info->image_height);
    for (unsigned denom : {8u, 4u, 2u}) {
      if (longer / denom >= static_cast<uint32_t>(job->keep_longer) &&
          shorter / denom >= static_cast<uint32_t>(job->keep_shorter)) {
        info->scale_num = 1;
        info->scale_denom = denom;
        break;
      }
    }
  }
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

ImageHandle DecodeJpeg(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                       LoadFailure* failure) {
  if (bytes == nullptr || size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    return FailDecode(failure, LoadFailure::kNotAPicture);
  JpegJob job{};
  job.bytes = bytes;
  job.size = size;
  job.errors.failure = LoadFailure::kCorrupt;
  job.keep_longer = options.keep_longer;
  job.keep_shorter = options.keep_shorter;
  const int ok = ReadJpeg(&job);
  if (job.pixels != nullptr) UnlockBlock(job.image);
  OwnedBlock image(job.image);
  if (!ok) return FailDecode(failure, job.errors.failure);
  if (job.orientation == 1) return image.release();
  const ImageHandle upright = Orient(image.get(), job.orientation);
  return upright != 0 ? upright : FailDecode(failure, LoadFailure::kNoMemory);
}

}  // namespace segora::host
