// SPDX-License-Identifier: MIT
// The frames' temporary file: zlib at its fastest level (frames of a transition share most of
// their pixels, so even that shrinks them several times), positioned reads and writes.
#include "frame_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <limits>

namespace studio {
namespace {

// Stores byte blocks compressed, end to end, in one temporary file that already has no name when
// it is first written. Append packs a block, writes it at end_ and records its offset and stored
// size in pieces_; Read uses that record to fetch and unpack it. The descriptor is opened by the
// first Append and closed by the destructor.
int MakeUnlinkedFile() {
  QByteArray name =
      QDir::toNativeSeparators(QDir::tempPath()).toLocal8Bit() + "/segora-studio-frames.XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.constData());
  return fd;
}

// pwrite may take fewer bytes than asked, so the rest is retried from the new offset; an error or
// no progress gives 0.
int WriteAll(int fd, const char* bytes, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return 0;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return 1;
}

}  // namespace

FrameSpool::~FrameSpool() {
  if (fd_ >= 0) close(fd_);
}

int FrameSpool::Append(const void* bytes, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return -1;
  if (fd_ < 0) fd_ = MakeUnlinkedFile();
  if (fd_ < 0) return -1;
  const QByteArray packed =
      qCompress(static_cast<const uchar*>(bytes), static_cast<qsizetype>(size), 1);
  if (packed.isEmpty() ||
      !WriteAll(fd_, packed.constData(), static_cast<size_t>(packed.size()), end_))
    return -1;
  // Recorded only after a complete write. After a failed one end_ has not moved, so the next piece
  // overwrites the partial bytes.
  pieces_.push_back({end_, static_cast<uint32_t>(packed.size())});
  end_ += static_cast<uint64_t>(packed.size());
  return static_cast<int>(pieces_.size()) - 1;
}

QByteArray FrameSpool::Read(int n) const {
  if (n < 0 || n >= count()) return {};
  const Piece& piece = pieces_[static_cast<size_t>(n)];
  QByteArray packed(static_cast<qsizetype>(piece.stored), Qt::Uninitialized);
  size_t got = 0;
  while (got < piece.stored) {
    const ssize_t r =
        pread(fd_, packed.data() + got, piece.stored - got, static_cast<off_t>(piece.offset + got));
    if (r <= 0) return {};
    got += static_cast<size_t>(r);
  }
  return qUncompress(packed);
}

}  // namespace studio
