// SPDX-License-Identifier: MIT
// Holds a POSIX mutex for a scope: the thread pool's and the host's job queues lock their
// shared state with it.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>

namespace segora {

class MutexGuard {
 public:
  explicit MutexGuard(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~MutexGuard() { pthread_mutex_unlock(mutex_); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

}  // namespace segora

#endif
