// SPDX-License-Identifier: MIT
// Remapping frames onto a palette: the plain nearest-colour remapper, the error-diffusion
// remapper (Floyd-Steinberg shares 7, 3, 5, 1 sixteenths; a two-level variant for 1-bit output),
// the exact-match lookup, the 15-bit colour cube and the tone curve of the two-level dither.
//
// Index choice for a colour wherever the remappers map one: with the FastRemap setting on, the
// first palette entry equal to the colour, else the CubeTable entry of the colour's 5-5-5 cell;
// with it off, NearestColour. Lookup tables for a palette can be prepared once (RemapTables) and
// passed to every frame's remap; the results are the same bytes as with tables built per call.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "platform/memory.h"

namespace segora {

inline constexpr int kCubeTableSize = 32768;
inline constexpr int kToneTableSize = 256;

// Cell of the 15-bit colour cube that a colour falls in: (R >> 3) + 32 (G >> 3) + 1024 (B >> 3).
inline constexpr int CubeCell(int red, int green, int blue) {
  return (red >> 3) | (green >> 3) << 5 | (blue >> 3) << 10;
}

// Index of the first of the first n palette entries equal to (red, green, blue), or -1.
int ExactColour(int red, int green, int blue, const uint8_t* palette, int n);

// The tone curve of the two-level dither: with step = 256 / (256 - 2 contrast) and v starting at
// brightness - contrast, entry m is 254 when v > 254, trunc(v) when v >= 1, else 1; then v grows
// by step. The remapper passes the brightness and contrast of its RemapOptions.
void BuildToneTable(uint8_t* tone, int brightness, int contrast);

// The choices a remapper takes from its caller (a build passes its FastRemap, DitherBrightness
// and DitherContrast settings). fast: a 24-bit colour takes the palette's exact match, else the
// CubeTable entry of its cell, instead of the nearest entry; brightness and contrast shape the
// ToneTable of two-level dithering.
struct RemapOptions {
  bool fast;
  int brightness;
  int contrast;
};

// Lookup tables for one palette, reused for every frame remapped to it. The record holds a copy
// of the palette and the count; the tables live in one movable block whose first kCubeTableSize
// bytes are the CubeTable (entry i = NearestColour of cell i's lowest corner (8 r5, 8 g5, 8 b5)).
// The rest serves the constant-time exact match and a nearest-colour search over short candidate
// lists; both return what ExactColour and NearestColour return. About 1 MB for 256 colours.
struct RemapTables {
  uint8_t palette[768];
  int32_t count;      // entries that may be chosen, 0..256
  BlockHandle block;  // the tables; 0 when not prepared
};

// Prepares the tables for the first n entries of palette (n clamped to 0..256); the palette is
// copied whole (all 256 entries go into the colour tables of remapped images). 1 on success; 0
// when a block cannot be allocated or locked, with nothing left allocated. A build prepares them
// once after its palette is final and releases them when it ends.
[[nodiscard]] int PrepareRemapTables(RemapTables* tables, const uint8_t* palette, int n);

// Releases the tables' block and zeroes the record. Safe on a zeroed record.
void ReleaseRemapTables(RemapTables* tables);

// Owns remap tables: whatever PrepareRemapTables gave them is released when the guard goes out
// of scope, on every path.
class OwnedRemapTables {
 public:
  OwnedRemapTables() = default;
  ~OwnedRemapTables() { ReleaseRemapTables(&tables_); }
  OwnedRemapTables(const OwnedRemapTables&) = delete;
  OwnedRemapTables& operator=(const OwnedRemapTables&) = delete;

  [[nodiscard]] RemapTables* get() { return &tables_; }
  [[nodiscard]] const RemapTables* get() const { return &tables_; }
  const RemapTables* operator->() const { return &tables_; }

 private:
  RemapTables tables_{};
};

// New image of the source's size and depth SupportedDepth(depth) (1, 4 or 8 bits) with the
// palette as its colour table, each pixel mapped without diffusion:
// - 24-bit source: 1-bit output takes bit 1 when the luminance is above 128 (palette unused);
//   4- and 8-bit output take the index choice of options.fast;
// - 8- and 4-bit source: each colour-table entry maps to NearestColour over the first n entries
//   (1-bit output: the luminance rule on the entry), pixels take their entry's index;
// - 1-bit source: set bits take the white index, clear bits the black index (with options.fast the
//   exact match of white or black, else cube entry 32767 or 0; without, the nearest entries);
//   1-bit output copies the bits.
// depth is the palette depth 1..8 and n the count of entries that may be chosen. The source is
// left untouched. Returns the new image, or 0 when the source is not a 1-, 4-, 8- or 24-bit image,
// depth is outside 1..8, or a block cannot be allocated or locked (nothing is left allocated).
[[nodiscard]] ImageHandle RemapPlain(ImageHandle image, const uint8_t* palette, int depth, int n,
                                     const RemapOptions& options);

// As RemapPlain, with the prepared tables' palette and count; the tables must stay prepared for
// the call.
[[nodiscard]] ImageHandle RemapPlainWithTables(ImageHandle image, int depth,
                                               const RemapTables* tables,
                                               const RemapOptions& options);

// New image as RemapPlain makes, with the error diffused, rows in storage order (bottom image
// line first), each row from the left:
// - depth 1 (1-bit output): the luminance (through the colour table for 4- and 8-bit sources)
//   through the ToneTable of options.brightness and options.contrast is compared with
//   the middle of the image's luminance range; the error against the range's end is shifted
//   right by 4 and passed on as 7, 3, 5 and 1 shares, each sum clamped to 0..255;
// - depth 2..8 (4- or 8-bit output): two rows of 16-bit accumulators per channel carry the shares
//   (7 d) >> 4, (3 d) >> 4, (5 d) >> 4 and d >> 4 of the difference between the clamped colour
//   and its chosen entry (index choice of options.fast).
// Returns 0 for a 1-bit source and on the failures of RemapPlain, with nothing left allocated.
[[nodiscard]] ImageHandle RemapDither(ImageHandle image, const uint8_t* palette, int depth, int n,
                                      const RemapOptions& options);

// As RemapDither, with the prepared tables' palette and count.
[[nodiscard]] ImageHandle RemapDitherWithTables(ImageHandle image, int depth,
                                                const RemapTables* tables,
                                                const RemapOptions& options);

// What the viewer shows at each pixel after the frames so far, one entry per pixel in storage
// order: the palette index, and the 24-bit colour (blue, green, red) it was dithered for. The
// owner keeps both arrays; valid is 0 until a first frame has filled them.
struct ShownPixels {
  uint8_t* indices;
  uint8_t* colours;
  int32_t width, height;
  int valid;
};

// How RemapDitherKeepingShown treats a frame.
struct KeptDither {
  ShownPixels* shown;  // what is shown so far, updated; nullptr: a frame on its own
  int tolerance;       // how far (3 dr^2 + 4 dg^2 + 2 db^2) a pixel may move and keep its index
  int transparent;     // 0..255: written for pixels whose index is the one shown; -1 none
  int diffusion;       // sixteenths of each pixel's error that are passed on, 0..16
};

// Dithering only what changes, for one frame of a sequence (24-bit image, 8-bit output, the
// index choice of options.fast, the Floyd-Steinberg shares of how.diffusion sixteenths of each
// difference). With a shown sequence that has had a first frame, a pixel whose colour is within
// how.tolerance of the colour its shown index was dithered for keeps that index (with 0: only
// pixels that did not change), as does one whose shown entry is as near as the fresh choice;
// kept choices diffuse their error like any. With how.transparent, a pixel whose index is the
// one already shown is written as that index instead (what supercompression leaves out). The
// first frame (how.shown->valid 0), or any with how.shown nullptr, is dithered whole. Returns
// the new image, or 0 for another source or output depth, a size other than the shown one's, a
// diffusion outside 0..16, missing tables or a block that cannot be allocated or locked.
[[nodiscard]] ImageHandle RemapDitherKeepingShown(ImageHandle image, int depth,
                                                  const RemapTables* tables,
                                                  const RemapOptions& options,
                                                  const KeptDither& how);

}  // namespace segora
