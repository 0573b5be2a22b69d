// SPDX-License-Identifier: MIT
// Composing frames on demand from the spooled packed DIBs.
#include "frame_composer.h"

#include <algorithm>
#include <cstring>

namespace studio {
namespace {

// The fields of the 40-byte header the drawing needs.
struct DibFacts {
  int32_t width = 0, height = 0;
  int bits = 0;
  const uint8_t* table = nullptr;  // (blue, green, red, 0) quads for palette depths
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
};

// Checks the header and the total size before any pixel pointer is set, so DrawFrameOver can index
// rows without further bounds tests. Fields are copied with memcpy because the byte array promises
// no alignment for wider types. Returns 0 for a zero or negative height, so rows stored top-down
// are refused. On 0, f may be partly filled and must not be used.
int ReadDibFacts(const QByteArray& dib, DibFacts* f) {
  if (dib.size() < 40) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(dib.constData());
  uint32_t header_size = 0;
  uint16_t bits = 0;
  std::memcpy(&header_size, bytes, 4);
  std::memcpy(&f->width, bytes + 4, 4);
  std::memcpy(&f->height, bytes + 8, 4);
  std::memcpy(&bits, bytes + 14, 2);
  f->bits = bits;
  if (header_size != 40 || f->width <= 0 || f->height <= 0) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
  // The colour table has 2^bits entries, whatever the colours-used field says.
  const size_t table = bits <= 8 ? size_t{4} << bits : 0;
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 *
  // 4 gives 16 bytes for 15 bytes of colour.
  f->stride = (static_cast<size_t>(f->width) * bits + 31) / 32 * 4;
  if (static_cast<size_t>(dib.size()) < 40 + table + f->stride * static_cast<size_t>(f->height))
    return 0;
  f->table = bytes + 40;
  f->pixels = bytes + 40 + table;
  return 1;
}

QRgb TableColour(const uint8_t* table, uint32_t index) {
  const uint8_t* quad = table + 4 * index;
  return qRgb(quad[2], quad[1], quad[0]);
}

}  // namespace

// The canvas must have 32 bits per pixel, since its rows are written as QRgb. A frame larger than
// the canvas is clipped at the right and bottom. The dib is checked before anything is drawn, so a
// return of 0 leaves the canvas as it was.
int DrawFrameOver(QImage* canvas, const QByteArray& dib, int32_t transparent) {
  DibFacts f;
  if (!ReadDibFacts(dib, &f)) return 0;
  const int width = std::min(f.width, canvas->width());
  const int height = std::min(f.height, canvas->height());
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const uint8_t* row = f.pixels + static_cast<size_t>(f.height - 1 - y) * f.stride;
    auto* out = reinterpret_cast<QRgb*>(canvas->scanLine(y));
    if (f.bits == 8) {
      for (int x = 0; x < width; ++x) {
        if (row[x] != transparent) out[x] = TableColour(f.table, row[x]);
      }
    } else if (f.bits <= 4) {
      const int per_byte = 8 / f.bits;
      const uint32_t mask = (1u << f.bits) - 1;
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel sits in the highest bits. With 4 bits, x = 4 reads byte 2 shifted by
        // 4, and x = 5 reads the same byte shifted by 0.
        const int shift = (per_byte - 1 - x % per_byte) * f.bits;
        const uint32_t index = (row[x / per_byte] >> shift) & mask;
        if (static_cast<int32_t>(index) != transparent) out[x] = TableColour(f.table, index);
      }
    } else {
      const int step = f.bits / 8;
      for (int x = 0; x < width; ++x, row += step) {
        const auto colour = static_cast<int32_t>(row[0] << 16 | row[1] << 8 | row[2]);
        if (colour != transparent) out[x] = qRgb(row[2], row[1], row[0]);
      }
    }
  }
  return 1;
}

FrameComposer::FrameComposer(const Animation* animation) : animation_(animation) {}

// At least 1 x 1, because a QImage with a zero side is null and Advance takes a null canvas as one
// not yet started.
QImage FrameComposer::Blank() const {
  QImage canvas(std::max(animation_->task.width, 1), std::max(animation_->task.height, 1),
                QImage::Format_RGB32);
  canvas.fill(Qt::black);
  return canvas;
}

int FrameComposer::Advance() {
  const int next = canvas_index_ + 1;
  const Frame& frame = animation_->frames[static_cast<size_t>(next)];
  if (canvas_.isNull()) canvas_ = Blank();
  if (!DrawFrameOver(&canvas_, animation_->FrameBytes(static_cast<size_t>(next)),
                     frame.record.transparent)) {
    return 0;
  }
  // Moved on only after a successful draw, so canvas and index stay in step and a later Compose
  // tries the failed frame again.
  canvas_index_ = next;
  if (next % kCheckpointEvery == 0 && checkpoint_pieces_.count(next) == 0) {
    const int piece =
        checkpoints_.Append(canvas_.constBits(), static_cast<size_t>(canvas_.sizeInBytes()));
    // A checkpoint that could not be stored is left out of the map; stepping back then just
    // redraws from an earlier one.
    if (piece >= 0) checkpoint_pieces_[next] = piece;
  }
  return 1;
}

QImage FrameComposer::Compose(int index) {
  if (index < 0 || index >= static_cast<int>(animation_->frames.size())) return {};
  for (const auto& [at, image] : cache_) {
    if (at == index) return image;
  }
  if (index <= canvas_index_) {
    // Back to the latest checkpoint at or before index, else to the start.
    canvas_ = QImage();
    canvas_index_ = -1;
    // With checkpoints at 0, 64 and 128, index 100 finds 128 and steps back to 64; the loop below
    // then draws frames 65 to 100.
    auto it = checkpoint_pieces_.upper_bound(index);
    if (it != checkpoint_pieces_.begin()) {
      --it;
      const QByteArray bits = checkpoints_.Read(it->second);
      QImage restored = Blank();
      // An unreadable checkpoint comes back empty and fails this test, which leaves the canvas
      // null and redraws from frame 0.
      if (bits.size() == restored.sizeInBytes()) {
        std::memcpy(restored.bits(), bits.constData(), static_cast<size_t>(bits.size()));
        canvas_ = restored;
        canvas_index_ = it->first;
      }
    }
  }
  while (canvas_index_ < index) {
    if (!Advance()) return {};
  }
  // The cache holds copies: the canvas goes on changing.
  cache_.emplace_back(index, canvas_.copy());
  // The oldest entry goes first, whether or not it was shown again since; the one just added
  // stays, so back() is valid.
  if (cache_.size() > kCachedFrames) cache_.pop_front();
  return cache_.back().second;
}

}  // namespace studio
