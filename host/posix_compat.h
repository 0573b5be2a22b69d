// SPDX-License-Identifier: MIT
// The few POSIX file calls the reference host's file handling uses, for the cross-built Windows
// test host, whose C runtime has most of them under its own names and lacks the flags that
// matter only on POSIX systems (no links to follow, no descriptors inherited across exec).
#pragma once

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <sys/stat.h>

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef S_ISREG
#define S_ISREG(mode) (((mode)&_S_IFMT) == _S_IFREG)
#endif
#ifndef S_ISDIR
#define S_ISDIR(mode) (((mode)&_S_IFMT) == _S_IFDIR)
#endif

namespace segora::host::compat {
// Binary mode always: the host writes pictures and records, never text to translate.
inline int OpenFile(const char* path, int flags, int mode = 0) {
  return _open(path, flags | _O_BINARY, mode);
}
inline int MakeFolder(const char* path) {
  return _mkdir(path);
}
inline int MakePrivateFolder(const char* path) {
  return _mkdir(path);
}
inline int ProcessId() {
  return _getpid();
}
inline FILE* StreamOf(int fd, const char* mode) {
  return _fdopen(fd, mode);
}
}  // namespace segora::host::compat
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace segora::host::compat {
inline int OpenFile(const char* path, int flags, int mode = 0) {
  return open(path, flags, mode);
}
inline int MakeFolder(const char* path) {
  return mkdir(path, 0777);
}
// Only its owner may enter it, so no other user can plant a name in it while it is filled.
inline int MakePrivateFolder(const char* path) {
  return mkdir(path, 0700);
}
inline int ProcessId() {
  return static_cast<int>(getpid());
}
inline FILE* StreamOf(int fd, const char* mode) {
  return fdopen(fd, mode);
}
}  // namespace segora::host::compat
#endif
