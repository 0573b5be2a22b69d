// SPDX-License-Identifier: MIT
// Sets SEGORA_THREADS for a scope (or only keeps it), putting back what was there.
#pragma once

#include <cstdlib>
#include <string>

namespace segora::testing {

class ScopedThreads {
 public:
  explicit ScopedThreads(const char* threads = nullptr) {
    const char* old = std::getenv("SEGORA_THREADS");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (threads != nullptr) setenv("SEGORA_THREADS", threads, 1);
  }
  ~ScopedThreads() {
    if (had_) {
      setenv("SEGORA_THREADS", old_.c_str(), 1);
    } else {
      unsetenv("SEGORA_THREADS");
    }
  }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace segora::testing
