// SPDX-License-Identifier: MIT
// The signal guard of a build: fixed path storage, and a handler that only unlinks, removes
// folders and exits, all of which are async-signal-safe.
#include "interrupt.h"

#include <unistd.h>

#include <cstring>

#include "task_writer.h"

namespace segora::cli {
namespace {

constexpr int kMaxPaths = 16;
constexpr size_t kMaxPathBytes = 4096;

struct CleanupPaths {
  char files[kMaxPaths][kMaxPathBytes];
  int file_count;
  char folders[kMaxPaths][kMaxPathBytes];
  int folder_count;
};

// Written only while the signals are blocked; read by the handler.
CleanupPaths g_paths;

// The signals the guard catches, in the order of InterruptCleanup::previous_; the last is
// ignored rather than caught.
constexpr int kCaught[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                           SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
constexpr int kCaughtCount = sizeof kCaught / sizeof kCaught[0];

void AddCaught(sigset_t* set) {
  sigemptyset(set);
  for (const int s : kCaught) sigaddset(set, s);
}

void Store(char (*slots)[kMaxPathBytes], int* count, const std::string& path) {
  if (*count >= kMaxPaths || path.size() >= kMaxPathBytes) return;
  sigset_t block, old;
  AddCaught(&block);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::memcpy(slots[*count], path.c_str(), path.size() + 1);
  ++*count;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

extern "C" void OnInterrupt(int signal_number) {
  // The writer's part file or working folder, whatever its name came out as.
  host::RemoveLiveOutputFromSignal();
  for (int i = 0; i < g_paths.file_count; ++i) unlink(g_paths.files[i]);
  for (int i = 0; i < g_paths.folder_count; ++i) rmdir(g_paths.folders[i]);
  // The progress line, if any, ends on a line of its own.
  static const char kNewline[] = "\n";
  if (isatty(STDERR_FILENO)) (void)!write(STDERR_FILENO, kNewline, 1);
  _exit(128 + signal_number);
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  static_assert(kCaughtCount == kSignals);
  g_paths.file_count = 0;
  g_paths.folder_count = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  AddCaught(&action.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < kCaughtCount; ++i)
    sigaction(kCaught[i], kCaught[i] == SIGXFSZ ? &ignore : &action, &previous_[i]);
}

InterruptCleanup::~InterruptCleanup() {
  for (int i = 0; i < kCaughtCount; ++i) sigaction(kCaught[i], &previous_[i], nullptr);
}

void InterruptCleanup::AddFile(const std::string& path) {
  Store(g_paths.files, &g_paths.file_count, path);
}

void InterruptCleanup::AddFolder(const std::string& path) {
  Store(g_paths.folders, &g_paths.folder_count, path);
}

HeldSignals::HeldSignals() {
  sigset_t block;
  AddCaught(&block);
  held_ = sigprocmask(SIG_BLOCK, &block, &previous_) == 0;
}

void HeldSignals::Release() {
  if (!held_) return;
  held_ = false;
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace segora::cli
