// SPDX-License-Identifier: MIT
// Image decoding: a table of good files made with the libraries (and BMP by hand) decoded to
// the pixels they were made from, the sample photographs, and malformed files refused cleanly.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>

#include "host/host_test_support.h"
#include "image_decode.h"
#include "support/fixtures.h"
#include "task_writer.h"

namespace segora {
namespace {

using host::DecodeImage;
using testing::Bytes;

// A colour that differs in every channel from pixel to pixel: 0x00BBGGRR.
uint32_t ColourAt(int x, int y) {
  // Red follows the column alone and green the row alone, while blue mixes both, so a swapped axis
  // or channel shows up. Pixel (2, 1) has r = 90, g = 80 and b = 74 + 91 + 5 = 170, which packs to
  // 0xAA505A. The mask wraps larger values: at x = 7 red is 290 & 255 = 34.
  const uint32_t r = static_cast<uint32_t>(40 * x + 10) & 255,
                 g = static_cast<uint32_t>(60 * y + 20) & 255;
  const uint32_t b = static_cast<uint32_t>(x * 37 + y * 91 + 5) & 255;
  return r | g << 8 | b << 16;
}
// Red sits in the low byte, so the cast alone drops the other channels: 0xAA505A gives 0x5A.
uint8_t Red(uint32_t c) {
  return static_cast<uint8_t>(c);
}
uint8_t Green(uint32_t c) {
  return static_cast<uint8_t>(c >> 8);
}
uint8_t Blue(uint32_t c) {
  return static_cast<uint8_t>(c >> 16);
}
// v must be at most 255, or its upper bits would spill into the next channel. 206 (0xCE) gives
// 0xCECECE.
uint32_t Grey(uint32_t v) {
  return v | v << 8 | v << 16;
}
// A colour of coverage alpha over the decoders' default matt colour, channel by channel.
constexpr uint32_t kMatt = 0xCCCCCC;
// The + 127 rounds the division by 255 to the nearest value. Channel 10 at alpha 50 over 204 gives
// (500 + 41820 + 127) / 255 = 166. Alpha 0 yields the matt colour exactly and alpha 255 yields c
// exactly, so both ends can be compared without a tolerance.
uint32_t OverMatt(uint32_t c, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = (c >> shift) & 255, m = (kMatt >> shift) & 255;
    out |= ((v * alpha + m * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

// Seven colours as R, G, B triples. The count is not a power of two, so the table fills no bit
// depth completely and the entries after it must come out as zero.
const std::vector<uint8_t> kPalette7 = {0,   0,   0,   255, 0,  0,  0,  255, 0,   0, 0,
                                        255, 255, 255, 0,   12, 34, 56, 200, 100, 50};
// Four R, G, B triples, exactly what two bits per pixel can address. No two of the twelve bytes
// are equal, so a wrong entry or a wrong channel order is noticed.
const std::vector<uint8_t> kPalette4 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 250, 240, 230};

// One file with the image it must decode to. ExpectDecodes compares every field except the name,
// which labels the failures.
struct GoodCase {
  std::string name;
  Bytes file;
  // bits is the depth of the decoded image, 24 or 8, not that of the file: a 1-bit grey PNG is
  // expected as 24 and a 4-bit BMP as 8.
  int width, height, bits;
  // For 24-bit results these are 0x00BBGGRR colours, for 8-bit results they are palette indices.
  std::vector<uint32_t> pixels;  // ReadPixel values, top row first
  std::vector<uint8_t> palette;  // expected leading table entries (8-bit results)
  // Zero asks for exact equality. The JPEG cases need more because the coding is lossy.
  int tolerance = 0;             // per channel (JPEG)
};

// Calls at(x, y) row by row from the top, the order in which ExpectDecodes indexes the result: y *
// width + x. The same function often supplies both the samples for the encoder and the expected
// pixels, so the two cannot drift apart.
std::vector<uint32_t> Pixels(int w, int h, const std::function<uint32_t(int, int)>& at) {
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(at(x, y));
  return out;
}

// PNG samples of the colour pattern, with extra channels from extra(x, y).
std::vector<uint32_t> ColourSamples(int w, int h, int channels, int scale16 = 0) {
  std::vector<uint32_t> s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = ColourAt(x, y);
      // The fourth value is the coverage: 0, 50, 100, 150 and 200 across five columns. The
      // expected pixels of the RGBA case repeat this formula, so the two must change together.
      const uint32_t v[4] = {Red(c), Green(c), Blue(c), static_cast<uint32_t>(x * 50) & 255};
      // With scale16 set the value moves to the high byte above a fixed 0x7F: 10 becomes 0x0A7F.
      // Keeping the high byte gives 10 back, whereas taking the low byte would give 127
      // everywhere.
      for (int i = 0; i < channels; ++i) s.push_back(scale16 ? (v[i] << 8 | 0x7F) : v[i]);
    }
  }
  return s;
}

// Element 0, the plain RGB file, also serves the malformed-file and failure tests as their sample
// PNG, so it has to stay first.
std::vector<GoodCase> PngCases() {
  std::vector<GoodCase> cases;
  const auto colour = [](int x, int y) { return ColourAt(x, y); };
  cases.push_back({"png rgb 8",
                   testing::MakePng(5, 3, PNG_COLOR_TYPE_RGB, 8, ColourSamples(5, 3, 3)),
                   5,
                   3,
                   24,
                   Pixels(5, 3, colour),
                   {}});
  // The decoded image has no alpha channel, so coverage must already be blended in. Column 0 has
  // alpha 0 and shows the bare matt colour.
  cases.push_back(
      {"png rgba 8 over the matt colour",
       testing::MakePng(5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, ColourSamples(5, 3, 4)),
       5,
       3,
       24,
       Pixels(5, 3, [](int x, int y) { return OverMatt(ColourAt(x, y), (x * 50) & 255); }),
       {}});
  cases.push_back({"png rgb 16, high bytes kept",
                   testing::MakePng(5, 3, PNG_COLOR_TYPE_RGB, 16, ColourSamples(5, 3, 3, 1)),
                   5,
                   3,
                   24,
                   Pixels(5, 3, colour),
                   {}});
  // At 9 x 9 the picture goes past one 8 x 8 interlacing tile, so each of the seven passes holds
  // pixels and the tiles at the right and bottom edges are incomplete.
  cases.push_back({"png rgb interlaced",
                   testing::MakePng(9, 9, PNG_COLOR_TYPE_RGB, 8, ColourSamples(9, 9, 3), {}, true),
                   9,
                   9,
                   24,
                   Pixels(9, 9, colour),
                   {}});
  {
    std::vector<uint32_t> grey, grey_alpha, bits;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // The largest value is 4 * 50 + 2 * 3 = 206, so no masking is needed here.
        grey.push_back(static_cast<uint32_t>(x * 50 + y * 3));
        grey_alpha.push_back(static_cast<uint32_t>(x * 50 + y * 3));
        // Coverage changes by row here, 0, 100 and 200, so the top row is pure matt. The expected
        // pixels below use the same y * 100.
        grey_alpha.push_back(static_cast<uint32_t>(y * 100));
        bits.push_back(static_cast<uint32_t>((x + y) & 1));
      }
    const auto grey_at = [](int x, int y) { return Grey(static_cast<uint32_t>(x * 50 + y * 3)); };
    cases.push_back({"png grey 8",
                     testing::MakePng(5, 3, PNG_COLOR_TYPE_GRAY, 8, grey),
                     5,
                     3,
                     24,
                     Pixels(5, 3, grey_at),
                     {}});
    cases.push_back({"png grey alpha 8",
                     testing::MakePng(5, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, grey_alpha),
                     5,
                     3,
                     24,
                     Pixels(5, 3,
                            [&](int x, int y) {
                              return OverMatt(grey_at(x, y), static_cast<uint32_t>(y * 100));
                            }),
                     {}});
    // A 1-bit sample has to be stretched to the full range: 1 becomes 0xFFFFFF, not 0x010101.
    cases.push_back({"png grey 1",
                     testing::MakePng(5, 3, PNG_COLOR_TYPE_GRAY, 1, bits),
                     5,
                     3,
                     24,
                     Pixels(5, 3, [](int x, int y) { return ((x + y) & 1) ? 0xFFFFFFu : 0u; }),
                     {}});
  }
  {
    // Over 5 x 3 pixels x + 2 * y runs from 0 to 8, so each of the seven indices occurs and no
    // index reaches past the table.
    const auto index7 = [](int x, int y) { return static_cast<uint32_t>((x + 2 * y) % 7); };
    const auto index4 = [](int x, int y) { return static_cast<uint32_t>((3 * x + y) % 4); };
    cases.push_back(
        {"png palette 8",
         testing::MakePng(5, 3, PNG_COLOR_TYPE_PALETTE, 8, Pixels(5, 3, index7), kPalette7), 5, 3,
         8, Pixels(5, 3, index7), kPalette7});
    // Two-bit indices are unpacked to one byte each. The expected values stay indices 0 to 3 with
    // the table beside them instead of turning into colours.
    cases.push_back(
        {"png palette 2",
         testing::MakePng(5, 3, PNG_COLOR_TYPE_PALETTE, 2, Pixels(5, 3, index4), kPalette4), 5, 3,
         8, Pixels(5, 3, index4), kPalette4});
  }
  return cases;
}

// 16 x 16 in four flat 8 x 8 blocks, which JPEG at quality 100 keeps within a step or two.
uint32_t BlockColour(int x, int y) {
  static const uint32_t kColours[4] = {0x00204080, 0x00F0E0D0, 0x0010C030, 0x00808080};
  // Valid for x and y below 16 only. Pixel (9, 3) falls in block 1 + 2 * 0 = 1, the top right one.
  return kColours[(x / 8) + 2 * (y / 8)];
}

std::vector<GoodCase> JpegCases() {
  std::vector<GoodCase> cases;
  std::vector<uint8_t> rgb, grey, cmyk;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t c = BlockColour(x, y);
      rgb.insert(rgb.end(), {Red(c), Green(c), Blue(c)});
      // The grey file takes the green channel as its samples, so its expected pixels are
      // Grey(Green(...)) and not a weighted mix of the three channels.
      grey.push_back(Green(c));
      // Adobe CMYK: 255 is no ink. Red = C * K / 255 and so on.
      cmyk.insert(cmyk.end(), {Red(c), Green(c), Blue(c), 255});
    }
  }
  const auto colour = [](int x, int y) { return BlockColour(x, y); };
  cases.push_back({"jpeg colour",
                   testing::MakeJpeg(16, 16, testing::JpegKind::kColour, rgb),
                   16,
                   16,
                   24,
                   Pixels(16, 16, colour),
                   {},
                   3});
  // The same samples stored in several refining scans. A decoder that stopped after the first scan
  // would show a coarser picture.
  cases.push_back({"jpeg progressive",
                   testing::MakeJpeg(16, 16, testing::JpegKind::kProgressive, rgb),
                   16,
                   16,
                   24,
                   Pixels(16, 16, colour),
                   {},
                   3});
  // One channel involves no colour conversion, hence the tighter tolerance. The result is still a
  // 24-bit image with equal channels.
  cases.push_back({"jpeg grey",
                   testing::MakeJpeg(16, 16, testing::JpegKind::kGrey, grey),
                   16,
                   16,
                   24,
                   Pixels(16, 16, [](int x, int y) { return Grey(Green(BlockColour(x, y))); }),
                   {},
                   2});
  cases.push_back({"jpeg adobe cmyk",
                   testing::MakeJpeg(16, 16, testing::JpegKind::kCmyk, cmyk),
                   16,
                   16,
                   24,
                   Pixels(16, 16, colour),
                   {},
                   3});
  return cases;
}

// Element 0 is reused by the malformed-file tests, which cut it at offsets that rely on its
// four-colour global table.
std::vector<GoodCase> GifCases() {
  std::vector<GoodCase> cases;
  const auto index4 = [](int x, int y) { return static_cast<uint32_t>((x + y) % 4); };
  testing::GifFrameSpec full{0, 0, 5, 3, false, {}, {}};
  for (uint32_t v : Pixels(5, 3, index4)) full.indices.push_back(static_cast<uint8_t>(v));
  cases.push_back({"gif global table", testing::MakeGif(5, 3, 0, kPalette4, {full}), 5, 3, 8,
                   Pixels(5, 3, index4), kPalette4});

  testing::GifFrameSpec local = full;
  // The local table shares no full entry with the global one, so the palette comparison tells
  // which of the two was used.
  local.local_palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  testing::GifFrameSpec second = full;
  // The second frame is index 3 throughout. Decoding the last frame, or drawing both, would
  // overwrite the pattern of the first.
  for (uint8_t& v : second.indices) v = 3;
  cases.push_back({"gif local table, first frame only",
                   testing::MakeGif(5, 3, 0, kPalette4, {local, second}), 5, 3, 8,
                   Pixels(5, 3, index4), local.local_palette});

  // A 3 x 2 frame at (1, 1) on a 5 x 3 screen whose background index is 2. The expected index uses
  // the position within the frame: screen pixel (1, 2) is frame position 0 + 1 * 3 = 3, whose
  // index is 1.
  testing::GifFrameSpec inner{1, 1, 3, 2, false, {}, {0, 1, 0, 1, 0, 1}};
  cases.push_back({"gif frame inside the screen, background elsewhere",
                   testing::MakeGif(5, 3, 2, kPalette4, {inner}), 5, 3, 8,
                   Pixels(5, 3,
                          [](int x, int y) {
                            return (x >= 1 && x <= 3 && y >= 1)
                                       ? static_cast<uint32_t>((x - 1 + (y - 1) * 3) & 1)
                                       : 2u;
                          }),
                   kPalette4});

  // The transparent index shows the matt colour; so does the screen the frame leaves open.
  testing::GifFrameSpec see_through{1, 0, 4, 3, false, {}, {}, 2};
  for (uint32_t v : Pixels(4, 3, index4)) see_through.indices.push_back(static_cast<uint8_t>(v));
  std::vector<uint8_t> matt_table = kPalette4;
  // Bytes 6 to 8 are entry 2. The pixels keep index 2 and the table entry itself turns into the
  // matt colour, so the image can stay at 8 bits.
  matt_table[6] = 0xCC, matt_table[7] = 0xCC, matt_table[8] = 0xCC;
  cases.push_back({"gif transparent index over the matt colour",
                   testing::MakeGif(5, 3, 0, kPalette4, {see_through}), 5, 3, 8,
                   Pixels(5, 3, [&](int x, int y) { return x == 0 ? 2u : index4(x - 1, y); }),
                   matt_table});

  // Eleven rows reach all four GIF passes: rows 0 and 8, then 4, then 2, 6 and 10, then the odd
  // ones. Row y is filled with y % 4, so rows left in stored order would show up as shuffled.
  testing::GifFrameSpec interlaced{0, 0, 3, 11, true, {}, {}};
  for (int i = 0; i < 33; ++i) interlaced.indices.push_back(static_cast<uint8_t>((i / 3) % 4));
  cases.push_back({"gif interlaced", testing::MakeGif(3, 11, 0, kPalette4, {interlaced}), 3, 11, 8,
                   Pixels(3, 11, [](int, int y) { return static_cast<uint32_t>(y % 4); }),
                   kPalette4});

  // The frame covers columns 3 to 6 of a screen 5 wide. Columns 3 and 4 stay, the rest is dropped,
  // and the image keeps the width of the screen.
  testing::GifFrameSpec beyond{3, 0, 4, 3, false, {}, std::vector<uint8_t>(12, 1)};
  cases.push_back({"gif frame reaching past the screen is clipped",
                   testing::MakeGif(5, 3, 0, kPalette4, {beyond}), 5, 3, 8,
                   Pixels(5, 3, [](int x, int) { return x >= 3 ? 1u : 0u; }), kPalette4});
  return cases;
}

// Defaults describe a plain uncompressed file with a 40-byte header. A negative height asks for
// rows stored top-down, and colours_used of 0 means the full table for the depth. Compression 1 is
// run-length at 8 bits, 2 run-length at 4 bits and 3 bit-field masks.
testing::BmpSpec Bmp(int width, int height, int bits, int header_size = 40, int colours_used = 0,
                     uint32_t compression = 0, std::vector<uint8_t> palette = {}) {
  testing::BmpSpec wanted;
  wanted.width = width;
  wanted.height = height;
  wanted.bits = bits;
  wanted.header_size = header_size;
  wanted.colours_used = colours_used;
  wanted.compression = compression;
  wanted.palette = std::move(palette);
  return wanted;
}

std::vector<GoodCase> BmpCases() {
  std::vector<GoodCase> cases;
  const auto colour = [](int x, int y) { return ColourAt(x, y); };
  const auto index7 = [](int x, int y) { return static_cast<uint32_t>((x + 2 * y) % 7); };
  const auto index2 = [](int x, int y) { return static_cast<uint32_t>((x * y + x) & 1); };
  // Builds a file from at and expects the same values back, top row first, whichever way the file
  // stores its rows. bits is the decoded depth and wanted.bits that of the file. The height is
  // made positive for counting rows while the file keeps its sign.
  const auto add = [&](const std::string& name, testing::BmpSpec wanted, int bits,
                       const std::function<uint32_t(int, int)>& at, std::vector<uint8_t> palette) {
    const int h = wanted.height < 0 ? -wanted.height : wanted.height;
    wanted.pixels = Pixels(wanted.width, h, at);
    cases.push_back({name, testing::MakeBmp(wanted), wanted.width, h, bits,
                     Pixels(wanted.width, h, at), palette});
  };
  add("bmp 24 bottom-up", Bmp(5, 3, 24), 24, colour, {});
  add("bmp 24 top-down", Bmp(5, -3, 24), 24, colour, {});
  // The fourth byte of a 32-bit BMP is often left at zero. Taken as coverage, it would turn the
  // whole picture into the matt colour.
  add("bmp 32, alpha all zero: opaque", Bmp(5, 3, 32), 24, colour, {});
  {
    testing::BmpSpec translucent = Bmp(5, 3, 32);
    // Non-zero alpha counts as coverage. At 0x80 a channel of 10 becomes (1280 + 25908 + 127) /
    // 255 = 107.
    translucent.alpha = 0x80;
    translucent.pixels = Pixels(5, 3, colour);
    cases.push_back({"bmp 32 with alpha over the matt colour",
                     testing::MakeBmp(translucent),
                     5,
                     3,
                     24,
                     Pixels(5, 3, [](int x, int y) { return OverMatt(ColourAt(x, y), 0x80); }),
                     {}});
  }
  // 16 bits: 5-5-5 by default, 5-6-5 through bit-field masks; fields widen to 8 bits.
  const auto packed555 = [](int x, int y) {
    // 0x0C63 holds 3 in each 5-bit field and 0x1084 holds 4, so each field is 3 * x + 4 * y. The
    // largest, 20 at pixel (4, 2), stays below 32, so no field carries into the next.
    return static_cast<uint32_t>(x * 0x0C63 + y * 0x1084);
  };
  const auto widened555 = [&](int x, int y) {
    const uint32_t v = packed555(x, y);
    // Scales a field from 0..top to 0..255 with rounding: 20 of 31 gives (5100 + 15) / 31 = 165,
    // and top itself gives 255.
    const auto widen = [](uint32_t f, uint32_t top) { return (f * 255 + top / 2) / top; };
    // The 16-bit word holds red in its top field, while a ReadPixel colour has red in the low
    // byte, so the order of the fields is reversed here.
    return widen(v >> 10 & 31, 31) | widen(v >> 5 & 31, 31) << 8 | widen(v & 31, 31) << 16;
  };
  {
    testing::BmpSpec b = Bmp(5, 3, 16);
    b.pixels = Pixels(5, 3, packed555);
    cases.push_back({"bmp 16 5-5-5", testing::MakeBmp(b), 5, 3, 24, Pixels(5, 3, widened555), {}});
    b.compression = 3;
    // The pixel words are unchanged and just their meaning differs. Pixel (4, 2) is 0x5294: read
    // as 5-5-5 it gives 165 in each channel, read through these masks it gives 82, 81 and 165.
    b.masks = {0xF800, 0x07E0, 0x001F};
    cases.push_back({"bmp 16 bitfields 5-6-5",
                     testing::MakeBmp(b),
                     5,
                     3,
                     24,
                     Pixels(5, 3,
                            [&](int x, int y) {
                              const uint32_t v = packed555(x, y);
                              const auto widen = [](uint32_t f, uint32_t top) {
                                return (f * 255 + top / 2) / top;
                              };
                              return widen(v >> 11 & 31, 31) | widen(v >> 5 & 63, 63) << 8 |
                                     widen(v & 31, 31) << 16;
                            }),
                     {}});
  }
  // Run-length coded, rows stored bottom-up: runs, absolute stretches, end of line, a move
  // (its skipped pixels keep index 0) and the end of the bitmap.
  {
    testing::BmpSpec b = Bmp(5, 3, 8, 40, 7, 1, kPalette7);
    b.coded = {3, 1, 2, 4, 0, 0,              // bottom row: 1 1 1 4 4
               0, 5, 0, 1, 2, 3, 4, 0, 0, 0,  // middle: absolute 0 1 2 3 4, padded
               0, 2, 2, 0, 3, 6, 0, 1};       // top: move right 2, then 6 6 6; end
    // Listed top row first, so the first coded row is the last five values. The two leading zeros
    // are the pixels the move skipped.
    const uint32_t rle8[15] = {0, 0, 6, 6, 6, 0, 1, 2, 3, 4, 1, 1, 1, 4, 4};
    cases.push_back({"bmp rle8", testing::MakeBmp(b), 5, 3, 8,
                     std::vector<uint32_t>(rle8, rle8 + 15), kPalette7});
    testing::BmpSpec b4 = Bmp(5, 2, 4, 40, 7, 2, kPalette7);
    // A 4-bit run alternates the two halves of its byte, so 5 pixels of 0x12 are 1 2 1 2 1. The
    // three absolute pixels take two bytes, the last half being filler, and as that is an even
    // count no padding byte follows.
    b4.coded = {5, 0x12, 0,    0,            // bottom row: 1 2 1 2 1
                0, 3,    0x34, 0x50, 0, 1};  // top: absolute 3 4 5 in two bytes; end
    // The top row ends after three pixels, so its last two keep index 0.
    const uint32_t rle4[10] = {3, 4, 5, 0, 0, 1, 2, 1, 2, 1};
    cases.push_back({"bmp rle4", testing::MakeBmp(b4), 5, 2, 8,
                     std::vector<uint32_t>(rle4, rle4 + 10), kPalette7});
  }
  add("bmp 32 bitfields top-down", Bmp(5, -3, 32, 40, 0, 3), 24, colour, {});
  add("bmp 8 with 7 colours", Bmp(5, 3, 8, 40, 7, 0, kPalette7), 8, index7, kPalette7);
  add("bmp 8 core header", Bmp(5, 3, 8, 12, 0, 0, kPalette7), 8, index7, kPalette7);
  add("bmp 4 top-down", Bmp(5, -3, 4, 40, 7, 0, kPalette7), 8, index7, kPalette7);
  // 13 pixels end in the middle of the second byte of a row, which is then padded to four bytes,
  // so both the bit order and the row length matter.
  add("bmp 1", Bmp(13, 3, 1, 40, 0, 0, {0, 0, 0, 255, 255, 255}), 8, index2,
      {0, 0, 0, 255, 255, 255});
  return cases;
}

// Decodes one case and checks size, depth, palette, pixels and leaks. A failed ASSERT leaves this
// function alone, so the loop in the calling test goes on with the next case, and the trace names
// the one that failed.
void ExpectDecodes(const GoodCase& c) {
  SCOPED_TRACE(c.name);
  ASSERT_FALSE(c.file.empty());
  testing::BlockLeakCheck leaks;
  {
    // The inner block matters: at its end the lock is released first and then the image, in
    // reverse order of declaration, so that the leak count below is taken after both are gone.
    OwnedBlock image(DecodeImage(c.file.data(), c.file.size()));
    ASSERT_TRUE(image);
    EXPECT_TRUE(ValidateHostImage(image.get()));
    BlockLock lock(image.get());
    const auto* h = lock.as<const DibHeader>();
    ASSERT_EQ(h->width, c.width);
    ASSERT_EQ(h->height, c.height);
    ASSERT_EQ(h->bits, c.bits);
    if (c.bits == 8) {
      uint8_t palette[768];
      ASSERT_EQ(GetImagePalette(h, palette), 256);
      std::vector<uint8_t> expected = c.palette;
      // The decoded table has 256 entries whatever the file held, and the ones the file did not
      // define must be zero. For seven colours that is 21 bytes followed by 747 zeros.
      expected.resize(768, 0);
      EXPECT_EQ(std::vector<uint8_t>(palette, palette + 768), expected);
    }
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t got = ReadPixel(h, x, y),
                       want = c.pixels[static_cast<size_t>(y) * c.width + x];
        bool same = got == want;
        if (c.tolerance > 0) {
          // The channel values are bytes that promote to int before the subtraction, so a negative
          // difference is possible and abs handles it. Unsigned 32-bit values would wrap instead.
          same = std::abs(Red(got) - Red(want)) <= c.tolerance &&
                 std::abs(Green(got) - Green(want)) <= c.tolerance &&
                 std::abs(Blue(got) - Blue(want)) <= c.tolerance;
        }
        // Each mismatch is counted, but the first three alone are printed, so a wholly wrong image
        // does not flood the log. The count is checked after the loops.
        if (!same && ++mismatches <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got << " want "
                        << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ImageDecode, PngFilesDecodeToTheirPixels) {
  for (const GoodCase& c : PngCases()) ExpectDecodes(c);
}

TEST(ImageDecode, JpegFilesDecodeToTheirPixels) {
  for (const GoodCase& c : JpegCases()) ExpectDecodes(c);
}

TEST(ImageDecode, GifFilesDecodeTheirFirstFrame) {
  for (const GoodCase& c : GifCases()) ExpectDecodes(c);
}

TEST(ImageDecode, BmpFilesDecodeToTheirPixels) {
  for (const GoodCase& c : BmpCases()) ExpectDecodes(c);
}

TEST(ImageDecode, JpegOrientationTurnsThePictureUpright) {
  // 32 x 16 in four flat quadrants A B / C D; each orientation puts them elsewhere.
  static const uint32_t kQuadrant[4] = {0x00204080, 0x00F0E0D0, 0x0010C030, 0x00808080};
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      // Each quadrant is 16 x 8 pixels, whole 8 x 8 JPEG blocks, so the flat colours do not bleed
      // into each other within a block.
      const uint32_t c = kQuadrant[(x / 16) + 2 * (y / 8)];
      rgb.insert(rgb.end(), {Red(c), Green(c), Blue(c)});
    }
  const Bytes jpeg = testing::MakeJpeg(32, 16, testing::JpegKind::kColour, rgb);
  // Which stored quadrant shows at top left, top right, bottom left, bottom right.
  const int kShown[9][4] = {{},           {0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                            {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // The orientation tag can be stored in either byte order, marked II for little-endian and MM
    // for big-endian, and both must be understood.
    for (bool little : {true, false}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + (little ? " II" : " MM"));
      const Bytes file = testing::WithOrientation(jpeg, orientation, little);
      OwnedBlock image(DecodeImage(file.data(), file.size()));
      ASSERT_TRUE(image);
      BlockLock lock(image.get());
      const auto* h = lock.as<const DibHeader>();
      // Orientations 5 to 8 exchange rows and columns, so width and height swap.
      const bool turned = orientation >= 5;
      ASSERT_EQ(h->width, turned ? 16 : 32);
      ASSERT_EQ(h->height, turned ? 32 : 16);
      for (int q = 0; q < 4; ++q) {
        // The centre of the quadrant, away from its edges: with a width of 32 the right half is
        // sampled at 16 + 8 = 24.
        const int x = (q % 2) * h->width / 2 + h->width / 4;
        const int y = (q / 2) * h->height / 2 + h->height / 4;
        const uint32_t got = ReadPixel(h, x, y), want = kQuadrant[kShown[orientation][q]];
        // Red and blue are enough to tell the quadrants apart: the closest pairs differ by 96 in
        // the two channels together, far more than the 6 allowed for JPEG loss.
        EXPECT_LE(std::abs(Red(got) - Red(want)) + std::abs(Blue(got) - Blue(want)), 6)
            << "quadrant " << q << std::hex << " got " << got << " want " << want;
      }
    }
  }
}

TEST(ImageDecode, JpegsAreDecodedSmallerOnlyAsFarAsTheFittingLeavesRoom) {
  // A single value throughout means that shrinking cannot change it, so the centre pixel can be
  // checked at each size.
  const std::vector<uint8_t> rgb(64 * 32 * 3, 90);
  const Bytes jpeg = testing::MakeJpeg(64, 32, testing::JpegKind::kColour, rgb);
  const struct {
    int32_t keep_longer, keep_shorter;
    int width, height;
  } cases[] = {{0, 0, 64, 32}, {16, 0, 16, 8},  {17, 0, 32, 16}, {0, 8, 16, 8},
               {0, 9, 32, 16}, {64, 0, 64, 32}, {1, 0, 8, 4},    {16, 16, 32, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.keep_longer) + " " + std::to_string(c.keep_shorter));
    host::DecodeOptions options;
    options.keep_longer = c.keep_longer;
    options.keep_shorter = c.keep_shorter;
    OwnedBlock image(DecodeImage(jpeg.data(), jpeg.size(), options, nullptr));
    ASSERT_TRUE(image);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ImageInfo(image.get(), &w, &h, nullptr, nullptr));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_NEAR(static_cast<int>(testing::PixelAt(image.get(), w / 2, h / 2) & 0xFF), 90, 2);
  }
}

TEST(ImageDecode, WebpFilesDecodeOverTheMattColour) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint32_t c = ColourAt(x, y);
      // Coverage runs 0, 60, 120, 180, 240 by column. Where it is 0 the stored colour drops out of
      // the blend, so column 0 tests the matt alone.
      rgba.insert(rgba.end(), {Red(c), Green(c), Blue(c), static_cast<uint8_t>(x * 60)});
    }
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 5, 3, 20, &encoded);
  ASSERT_GT(size, 0u);
  const Bytes file(encoded, encoded + size);
  // The buffer belongs to libwebp and must go back through WebPFree. The bytes were copied into
  // file just before.
  WebPFree(encoded);
  testing::BlockLeakCheck leaks;
  {
    host::DecodeOptions options;
    // Three different channel values, so a matt applied in the wrong byte order is caught, which
    // the default grey could not show. OverMatt is tied to that default, so the blend is written
    // out again below.
    options.matt = 0x336699;
    // Starts as a failure so that the check for kNone proves a successful decode resets it.
    host::LoadFailure why = host::LoadFailure::kCorrupt;
    OwnedBlock image(DecodeImage(file.data(), file.size(), options, &why));
    ASSERT_TRUE(image);
    EXPECT_EQ(why, host::LoadFailure::kNone);
    BlockLock lock(image.get());
    const auto* h = lock.as<const DibHeader>();
    ASSERT_EQ(h->bits, 24);
    ASSERT_EQ(h->width, 5);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        uint32_t want = 0;
        const uint32_t c = ColourAt(x, y), a = static_cast<uint32_t>(x * 60);
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t v = (c >> shift) & 255, m = (options.matt >> shift) & 255;
          want |= ((v * a + m * (255 - a) + 127) / 255) << shift;
        }
        EXPECT_EQ(ReadPixel(h, x, y), want) << x << "," << y;
      }
    // Half of the file still carries the WebP signature, so the reason must be corrupt data and
    // not an unknown format.
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size()) / 2);
    EXPECT_EQ(DecodeImage(cut.data(), cut.size(), options, &why), 0u);
    EXPECT_EQ(why, host::LoadFailure::kCorrupt);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ImageDecode, SamplePhotographsInBothFormatsMatchTheReference) {
  testing::BlockLeakCheck leaks;
  for (int i = 0; i < testing::kPhotoCount; ++i) {
    const std::string png = testing::PhotoPath(i);
    OwnedBlock reference(testing::LoadPhoto(i));
    ASSERT_TRUE(reference);
    // The BMP form is the reference written as a plain bottom-up 24-bit file.
    const std::string bmp =
        testing::ScratchFolder("ImageDecode.Photos") + "/photo" + std::to_string(i) + ".bmp";
    // The file is written before the loop reads it back, so the BMP pass checks the writer and the
    // decoder together.
    ASSERT_TRUE(host::WriteBmpFile(reference.get(), bmp));
    for (const std::string& path : {bmp, png}) {
      SCOPED_TRACE(path);
      OwnedBlock image(host::ReadImageFile(path.c_str()));
      ASSERT_TRUE(image);
      EXPECT_TRUE(testing::SameImage(image.get(), reference.get()));
    }
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// ---- Malformed files --------------------------------------------------------------------------

Bytes Truncated(Bytes bytes, double fraction) {
  // The fraction is rounded down: half of 11 bytes keeps 5. bytes is a copy, so the caller's file
  // stays whole for the next case.
  bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
  return bytes;
}

void Put32BigEndian(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A valid 1 x 1 PNG whose header then claims width x height (with a correct checksum).
Bytes PngClaiming(uint32_t width, uint32_t height) {
  // The layout is an 8-byte signature, a 4-byte length, the type at 12, the width at 16, the
  // height at 20, five more bytes and the checksum at 29.
  Bytes png = testing::MakePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
  Put32BigEndian(&png[16], width);
  Put32BigEndian(&png[20], height);
  // The checksum covers the type and the 13 data bytes, 17 from offset 12, so it has to be
  // computed after both sizes are patched. With a stale one the file would fail as corrupt before
  // its size mattered.
  Put32BigEndian(&png[29], static_cast<uint32_t>(crc32(0, &png[12], 17)));
  return png;
}

// A valid JPEG whose frame header then claims width x height.
Bytes JpegClaiming(uint32_t width, uint32_t height) {
  Bytes jpeg = JpegCases()[0].file;
  // Looks for the first baseline (0xC0) or progressive (0xC2) frame header. After the marker come
  // a 2-byte length and a 1-byte precision, then the height at + 5 and the width at + 7,
  // big-endian. The fields have 16 bits, so larger arguments lose their upper part.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// Starts from a valid 5 x 3 file of one colour, lets change alter the description, and then drops
// cut bytes from the end. cut must not exceed the size of the file, since the subtraction is
// unsigned.
Bytes BmpWith(const std::function<void(testing::BmpSpec*)>& change, size_t cut = 0) {
  testing::BmpSpec wanted = Bmp(5, 3, 24);
  wanted.pixels.assign(15, 0x123456);
  change(&wanted);
  Bytes bmp = testing::MakeBmp(wanted);
  if (cut != 0) bmp.resize(bmp.size() - cut);
  return bmp;
}

void Patch32(Bytes* bytes, size_t at, uint32_t v) {
  // Lowest byte first, the order of BMP header fields. The four bytes from at must lie inside the
  // file.
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

using host::LoadFailure;

struct BadCase {
  std::string name;
  Bytes file;
  LoadFailure why = LoadFailure::kCorrupt;  // the reason the decoder gives
};

// A JPEG of noise whose entropy-coded data stops a third of the way and is followed at once
// by the end-of-image marker.
Bytes JpegCutBeforeItsEndMarker() {
  std::vector<uint8_t> rgb(64 * 64 * 3);
  // Noise compresses badly, which leaves enough coded data for a third of it to end well before
  // the picture does.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  Bytes jpeg = testing::MakeJpeg(64, 64, testing::JpegKind::kColour, rgb);
  size_t sos = 2;
  while (sos + 4 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
    sos += 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  // The coded data begins right after the start-of-scan header, whose length is read in the same
  // way.
  const size_t data = sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  jpeg.resize(data + (jpeg.size() - data) / 3);
  // With the end marker in place the file looks complete from outside, so the decoder has to
  // notice the shortage within the coded data.
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

// The signature and header of a 1 x 1 PNG followed by a chunk of the given type that claims
// 2 GB and holds a few bytes.
Bytes PngWithAHugeChunk(const char* type) {
  const Bytes png = testing::MakePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
  // 8 bytes of signature and 25 of header chunk: length 4, type 4, data 13 and checksum 4.
  Bytes bytes(png.begin(), png.begin() + 8 + 25);
  // The big-endian length 0x7FFFFFF0 lies just under the PNG limit of 2^31 - 1, so the length is
  // legal and merely untrue.
  bytes.insert(bytes.end(), {0x7F, 0xFF, 0xFF, 0xF0});
  bytes.insert(bytes.end(), type, type + 4);
  bytes.insert(bytes.end(), {'k', 0, 'v'});
  return bytes;
}

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  const Bytes png = PngCases()[0].file, jpeg = JpegCases()[0].file, gif = GifCases()[0].file;
  const Bytes bmp = BmpCases()[0].file;
  cases.push_back({"empty", {}, LoadFailure::kEmpty});
  cases.push_back({"garbage",
                   {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
                   LoadFailure::kNotAPicture});
  // The marks of a little-endian TIFF. A known format without a decoder has a reason of its own,
  // distinct from bytes that are no picture.
  cases.push_back({"tiff", {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0}, LoadFailure::kUnsupported});
  // PNG.
  cases.push_back({"png signature only", Bytes(png.begin(), png.begin() + 8)});
  cases.push_back({"png truncated", Truncated(png, 0.6)});
  {
    Bytes bad_crc = png;
    // The end chunk takes the last 12 bytes and the data's checksum the 4 before it, so this is
    // the fourth byte from the end of the compressed data. The exclusive or guarantees that it
    // changes.
    bad_crc[bad_crc.size() - 20] ^= 0x55;  // inside the image data
    cases.push_back({"png corrupt data", bad_crc});
  }
  cases.push_back({"png zero size", PngClaiming(0, 0)});
  cases.push_back({"png side beyond the bound", PngClaiming(16385, 1), LoadFailure::kTooLarge});
  cases.push_back({"png too many pixels", PngClaiming(16384, 16385), LoadFailure::kTooLarge});
  cases.push_back({"png absurd size", PngClaiming(0x7FFFFFFF, 0x7FFFFFFF), LoadFailure::kTooLarge});
  // A real, tiny file that is simply too wide: refused by the bound, not by a failed allocation.
  cases.push_back(
      {"png 16385 x 1",
       testing::MakePng(16385, 1, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint32_t>(16385, 0)),
       LoadFailure::kTooLarge});
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"})
    cases.push_back({std::string("png ") + type + " chunk claiming 2 GB", PngWithAHugeChunk(type)});
  // JPEG.
  cases.push_back({"jpeg start only", Bytes(jpeg.begin(), jpeg.begin() + 20)});
  cases.push_back({"jpeg data cut before its end marker", JpegCutBeforeItsEndMarker()});
  cases.push_back({"jpeg truncated", Truncated(jpeg, 0.7)});
  cases.push_back({"jpeg zero size", JpegClaiming(0, 0)});
  cases.push_back({"jpeg side beyond the bound", JpegClaiming(20000, 8), LoadFailure::kTooLarge});
  cases.push_back({"jpeg too many pixels", JpegClaiming(16384, 16385), LoadFailure::kTooLarge});
  // GIF.
  cases.push_back({"gif header only", Bytes(gif.begin(), gif.begin() + 6)});
  cases.push_back({"gif truncated", Truncated(gif, 0.85)});
  {
    // 6 bytes of signature, 7 of screen descriptor and 4 * 3 of colour table. The ';' then ends
    // the file properly, so the lack of a frame is its one defect.
    Bytes no_frame(gif.begin(), gif.begin() + 13 + 12);  // screen and global table
    no_frame.push_back(';');
    cases.push_back({"gif without a frame", no_frame});
  }
  {
    testing::GifFrameSpec tiny{0, 0, 1, 1, false, {}, {0}};
    // The image takes the size of the screen, not of the frame, so a single pixel in a 65535 x
    // 65535 screen must still be refused for size.
    cases.push_back({"gif huge screen", testing::MakeGif(65535, 65535, 0, kPalette4, {tiny}),
                     LoadFailure::kTooLarge});
    cases.push_back({"gif without colour table", testing::MakeGif(1, 1, 0, {}, {tiny})});
  }
  // BMP.
  cases.push_back({"bmp header only", Bytes(bmp.begin(), bmp.begin() + 30)});
  // A row of 15 bytes is padded to 16, so cutting 8 removes half of the last stored row.
  cases.push_back({"bmp rows missing", BmpWith([](testing::BmpSpec*) {}, 8)});
  cases.push_back({"bmp width 0", BmpWith([](testing::BmpSpec* s) {
                     s->width = 0;
                     s->pixels.clear();
                   })});
  cases.push_back({"bmp embedded JPEG", BmpWith([](testing::BmpSpec* s) { s->compression = 4; }),
                   LoadFailure::kUnsupported});
  cases.push_back({"bmp 2 bits", BmpWith([](testing::BmpSpec* s) {
                     s->bits = 2;
                     s->pixels.assign(15, 1);
                   }),
                   LoadFailure::kUnsupported});
  // A run of three, an end of line, then a count of 2 whose value byte is absent. The decoder must
  // check the remaining length before reading the second byte of a pair.
  cases.push_back({"bmp run-length that runs out", BmpWith([](testing::BmpSpec* s) {
                     s->bits = 8;
                     s->compression = 1;
                     s->coded = {3, 1, 0, 0, 2};
                   })});
  cases.push_back({"bmp run-length on 24 bits", BmpWith([](testing::BmpSpec* s) {
                     s->compression = 1;
                     s->coded = {3, 1, 0, 1};
                   }),
                   LoadFailure::kUnsupported});
  cases.push_back({"bmp bitfields on 24 bits",
                   BmpWith([](testing::BmpSpec* s) { s->compression = 3; }),
                   LoadFailure::kUnsupported});
  {
    Bytes b = bmp;
    // Offsets count from the start of the file: pixel data offset at 10, header size at 14, width
    // at 18, height at 22. b is set back to the good file before each patch, so each case has one
    // defect.
    Patch32(&b, 18, 20000);
    cases.push_back({"bmp width beyond the bound", b, LoadFailure::kTooLarge});
    b = bmp;
    // Negative heights mean top-down rows, but this value has no positive counterpart in 32 bits,
    // so negating it would overflow. It has to be refused by size first.
    Patch32(&b, 22, 0x80000000u);
    cases.push_back({"bmp height INT_MIN", b, LoadFailure::kTooLarge});
    b = bmp;
    Patch32(&b, 14, 20);
    cases.push_back({"bmp unknown header size", b, LoadFailure::kUnsupported});
    b = bmp;
    Patch32(&b, 10, 0x7FFFFFF0u);
    cases.push_back({"bmp pixels beyond the file", b});
    b = BmpCases()[4].file;  // 8 bits with 7 colours: cut inside the colour table
    b.resize(14 + 40 + 10);
    cases.push_back({"bmp colour table cut", b});
  }
  return cases;
}

TEST(ImageDecode, MalformedFilesGiveNoImageAndLeaveNothingBehind) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    testing::BlockLeakCheck leaks;
    // Starts as kNone, which no case expects, so a decoder that fails without giving a reason is
    // caught.
    LoadFailure why = LoadFailure::kNone;
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), host::DecodeOptions{}, &why), 0u);
    EXPECT_EQ(why, c.why) << host::DescribeLoadFailure(why);
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
  // A null pointer must be refused even when the size says there are ten bytes.
  EXPECT_EQ(DecodeImage(nullptr, 10), 0u);
}

TEST(ImageDecode, EachDecoderRefusesTheOtherFormats) {
  const Bytes files[] = {PngCases()[0].file, JpegCases()[0].file, GifCases()[0].file,
                         BmpCases()[0].file};
  ImageHandle (*const decoders[])(const uint8_t*, size_t) = {host::DecodePng, host::DecodeJpeg,
                                                             host::DecodeGif, host::DecodeBmp};
  // Tries all sixteen pairs. The files and the decoders are listed in the same order, so a decode
  // must succeed exactly when the two indices match.
  for (int d = 0; d < 4; ++d) {
    for (int f = 0; f < 4; ++f) {
      OwnedBlock image(decoders[d](files[f].data(), files[f].size()));
      EXPECT_EQ(static_cast<bool>(image), d == f) << "decoder " << d << " file " << f;
    }
  }
}

TEST(ImageDecode, AllocationAndLockFailuresGiveNoImage) {
  const Bytes files[] = {PngCases()[0].file, JpegCases()[0].file, GifCases()[0].file,
                         BmpCases()[0].file};
  for (const Bytes& file : files) {
    testing::BlockLeakCheck leaks;
    FailNthAllocation(1);
    EXPECT_EQ(DecodeImage(file.data(), file.size()), 0u);
    // The setting is global, so it is cleared with 0 before the lock test. Otherwise it could
    // disturb a later allocation.
    FailNthAllocation(0);
    FailNthLock(1);
    // Here the block has been allocated before locking fails, so the decoder must free it on the
    // way out, which the leak count confirms.
    EXPECT_EQ(DecodeImage(file.data(), file.size()), 0u);
    FailNthLock(0);
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST(ImageDecode, FilesThatCannotBeReadGiveNoImage) {
  const std::string folder = testing::ScratchFolder("ImageDecode.Files");
  ASSERT_TRUE(testing::WriteBytes(folder + "/empty.png", {}));
  // A file that is absent, one whose folder is absent and an empty path all count as missing. An
  // existing file of no bytes and a folder have reasons of their own.
  const struct {
    std::string path;
    LoadFailure why;
  } cases[] = {{folder + "/missing.png", LoadFailure::kMissing},
               {folder + "/missing/inside.png", LoadFailure::kMissing},
               {folder + "/empty.png", LoadFailure::kEmpty},
               {folder, LoadFailure::kFolder},
               {"", LoadFailure::kMissing}};
  for (const auto& c : cases) {
    LoadFailure why = LoadFailure::kNone;
    EXPECT_EQ(host::ReadImageFile(c.path.c_str(), host::DecodeOptions{}, &why), 0u) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  EXPECT_EQ(host::ReadImageFile(nullptr), 0u);
}

// The chunks that claim 2 GB are refused without libpng allocating what they claim: the
// process's peak memory stays where it was.
TEST(ImageDecode, PngChunksClaimingGigabytesAreNotAllocated) {
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"}) {
    SCOPED_TRACE(type);
    const Bytes png = PngWithAHugeChunk(type);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    OwnedBlock image(host::DecodePng(png.data(), png.size()));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_FALSE(image);
    // ru_maxrss is a high-water mark in kilobytes on Linux, so the difference is the growth of the
    // peak during the decode. The limit of 64 MB leaves room for ordinary work and is far below
    // the 2 GB claimed.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
  }
}

TEST(ImageDecode, SizeBound) {
  // By default the area is held to 128 megapixels; raised, the sides' bound is what is left.
  // Without a budget, so that only the bounds speak.
  const size_t budget = BlockBudget();
  SetBlockBudget(0);
  // 16384 * 8192 is 2^27, exactly 128 megapixels counted in powers of two, so the limit itself is
  // allowed and one more row is refused.
  EXPECT_TRUE(host::ImageSizeAllowed(16384, 8192));
  EXPECT_FALSE(host::ImageSizeAllowed(16384, 8193));
  EXPECT_FALSE(host::ImageSizeAllowed(16384, 16384));
  host::SetMaxImagePixels(host::kMaxImagePixels);
  EXPECT_TRUE(host::ImageSizeAllowed(16384, 16384));
  host::SetMaxImagePixels(host::kDefaultMaxImagePixels);
  // With a budget, a picture whose pixels alone do not fit in it is refused too.
  SetBlockBudget(size_t{1} << 20);
  // At three bytes a pixel 1024 x 1024 needs 3 MB against a budget of 1 MB, while 256 x 256 needs
  // 192 KB.
  EXPECT_FALSE(host::ImageSizeAllowed(1024, 1024));
  EXPECT_TRUE(host::ImageSizeAllowed(256, 256));
  SetBlockBudget(budget);
  EXPECT_TRUE(host::ImageSizeAllowed(1, 1));
  EXPECT_FALSE(host::ImageSizeAllowed(16385, 1));
  EXPECT_FALSE(host::ImageSizeAllowed(1, 16385));
  // Zero and negative sides are refused as well, so code that relies on this check can count on
  // sides from 1 to 16384.
  EXPECT_FALSE(host::ImageSizeAllowed(0, 5));
  EXPECT_FALSE(host::ImageSizeAllowed(5, -1));
}

}  // namespace
}  // namespace segora
