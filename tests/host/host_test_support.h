// SPDX-License-Identifier: MIT
// Helpers for the reference host's tests: files in a scratch folder, picture files made with
// the image libraries themselves (PNG, JPEG, GIF) or by hand (BMP), and animations read back
// with the decoding libraries and composited as a viewer shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/dib.h"
#include "records/host_records.h"

namespace segora::testing {

using Bytes = std::vector<uint8_t>;

// A fresh, empty folder for one test under the build tree.
std::string ScratchFolder(const std::string& name);
Bytes ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);
// The names of the writers' part files (and working folders) beside path: "NAME.XXXXXX.part".
std::vector<std::string> PartFilesBeside(const std::string& path);

// ---- Making picture files -------------------------------------------------------------------

// A PNG of the given libpng colour type and bit depth. samples holds the rows top first,
// channels interleaved, one value per sample (16-bit samples as values 0..65535); palette is
// red, green, blue triples for colour type 3.
Bytes MakePng(int width, int height, int colour_type, int bit_depth,
              const std::vector<uint32_t>& samples, const std::vector<uint8_t>& palette = {},
              bool interlaced = false);

enum class JpegKind { kColour, kGrey, kCmyk, kProgressive };
// A JPEG at quality 100 without chroma subsampling. samples: 3 (colour, progressive), 1 (grey)
// or 4 (CMYK, stored as Adobe does: 255 = no ink) bytes per pixel, rows top first.
Bytes MakeJpeg(int width, int height, JpegKind kind, const std::vector<uint8_t>& samples);
// The JPEG with an APP1 EXIF segment naming orientation 1..8 (II or MM byte order) after SOI.
Bytes WithOrientation(const Bytes& jpeg, int orientation, bool little);

struct GifFrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> local_palette;  // red, green, blue triples (power of two count) or empty
  std::vector<uint8_t> indices;        // width x height, top row first
  int transparent = -1;                // index named by a graphic control extension, or none
};
// A GIF with the given screen, global table (may be empty) and frames.
Bytes MakeGif(int screen_width, int screen_height, int background,
              const std::vector<uint8_t>& global_palette, const std::vector<GifFrameSpec>& frames);

struct BmpSpec {
  int width = 0, height = 0;  // height < 0: rows stored top-down
  int bits = 24;
  int header_size = 40;  // 12 (core) or 40
  int colours_used = 0;  // 0 = 2^bits
  uint32_t compression = 0;
  std::vector<uint8_t> palette;  // red, green, blue triples
  // One value per pixel, top row first: an index, 0x00BBGGRR for 24 and 32 bits, the packed
  // 16-bit value for 16 bits.
  std::vector<uint32_t> pixels;
  uint8_t alpha = 0;            // the fourth byte of 32-bit pixels
  std::vector<uint32_t> masks;  // with compression 3: the masks written (default 8-8-8)
  std::vector<uint8_t> coded;   // when not empty: the pixel data as written (run-length)
};
Bytes MakeBmp(const BmpSpec& wanted);

// ---- Reading animations back ----------------------------------------------------------------

// A viewer's canvas after one frame: 0xFFBBGGRR for shown pixels, 0 where nothing was drawn
// yet (or a pixel is fully transparent); top row first.
using Canvas = std::vector<uint32_t>;

struct DecodedAnimation {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<Canvas> frames;
  std::vector<int> delays;  // GIF: hundredths of a second; WebP: milliseconds
  // GIF only.
  std::vector<int> disposals;
  std::vector<int> transparent;
  std::vector<bool> local_table;
  int global_entries = 0;
  std::vector<uint8_t> global_palette;  // red, green, blue
  bool loops_forever = false;
  std::vector<std::string> comments;
  // WebP only.
  int loop_count = -1;
};

// giflib's DGifSlurp, composited with the disposal the file names.
DecodedAnimation ReadGifBack(const std::string& path);
// libwebp's WebPAnimDecoder, which composites itself.
DecodedAnimation ReadWebpBack(const std::string& path);

// What a viewer shows after each of the handed-over frames: pixels of the frame's transparent
// value keep the previous frame's; palette frames go through their own table. Per-pixel, on
// ReadPixel, as the reference for the writers' row loops.
std::vector<Canvas> ViewerCanvases(int width, int height, const std::vector<ImageHandle>& frames,
                                   const std::vector<int32_t>& transparent);

// An AddImage record as the plug-in fills it.
inline ImageRecord MakeImageRecord(ImageHandle image, int delay, int index, int32_t transparent) {
  ImageRecord record{};
  record.size = sizeof(ImageRecord);
  record.version = kPluginInterfaceVersion;
  record.image = image;
  record.delay = delay;
  record.index = index;
  record.transparent = transparent;
  return record;
}

}  // namespace segora::testing
