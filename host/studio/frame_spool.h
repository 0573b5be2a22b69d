// SPDX-License-Identifier: MIT
// Where a finished animation's frames wait to be shown and saved: a temporary file of the
// process's own, each frame's packed DIB compressed into it, so that an animation of any length
// costs the player a few frames of memory rather than all of them.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace studio {

class FrameSpool {
 public:
  FrameSpool() = default;
  FrameSpool(const FrameSpool&) = delete;
  FrameSpool& operator=(const FrameSpool&) = delete;
  ~FrameSpool();

  // Appends bytes; returns the piece's number (0, 1, ...), or -1 when the file cannot be made
  // or written. The file is made in the temporary folder on first use and unlinked at once, so
  // it never outlives the process.
  [[nodiscard]] int Append(const void* bytes, size_t size);
  // The bytes of piece n as they were appended; empty when n is no piece or cannot be read.
  [[nodiscard]] QByteArray Read(int n) const;
  [[nodiscard]] int count() const { return static_cast<int>(pieces_.size()); }
  // Bytes the file holds (compressed).
  [[nodiscard]] uint64_t file_bytes() const { return end_; }

 private:
  struct Piece {
    uint64_t offset;
    uint32_t stored;  // bytes in the file
  };
  int fd_ = -1;
  uint64_t end_ = 0;
  std::vector<Piece> pieces_;
};

}  // namespace studio
