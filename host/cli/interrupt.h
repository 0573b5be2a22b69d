// SPDX-License-Identifier: MIT
// Signals during a build: the files the run made that would otherwise stay behind (the
// writer's part file or working folder, the private configuration folder with the file of -o -
// in it) are removed, the previous output is kept, and the program ends at once with 128 + the
// signal's number (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP), as shells report it.
// Every signal whose default would end the program is caught so: SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2 and SIGXCPU. SIGXFSZ (a file past `ulimit -f`) is
// ignored instead, so that the write fails with its reason and the build fails as on a full
// disk. SIGKILL cannot be caught: the next run removes what it left (see RunBuild).
#pragma once

#include <csignal>
#include <string>

namespace segora::cli {

// While alive, the signals above remove the registered paths (files first, then folders, in the
// order given) and end the program; the previous handlers come back when it ends. One guard at
// a time. The paths are copied into fixed storage when registered, since a signal handler may
// use nothing that allocates.
class InterruptCleanup {
 public:
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // A file removed on a signal (if it exists by then).
  void AddFile(const std::string& path);
  // A folder removed on a signal when it is empty by then (after the files).
  void AddFolder(const std::string& path);

 private:
  static constexpr int kSignals = 10;
  struct sigaction previous_[kSignals] {};
};

// Holds the signals above back while alive (or until Release): one that arrives meanwhile is
// delivered afterwards. For the steps that make something a signal must remove and then
// register it (a folder made, then named to InterruptCleanup), so that no signal can fall
// between the two.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals() { Release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void Release();

 private:
  sigset_t previous_{};
  bool held_ = false;
};

}  // namespace segora::cli
