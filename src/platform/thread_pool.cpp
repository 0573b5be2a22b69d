// The ordered parallel loop: on POSIX a set of plain threads started for one loop, taking item
// numbers from a shared counter, with the caller's thread committing finished items in order
// (and working on items itself while the next one to commit is not ready); on Windows a serial
// loop.
#include "platform/thread_pool.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "platform/memory.h"

#if !defined(_WIN32)
#include <pthread.h>

#include <atomic>
#include <thread>
#endif

namespace segora {

namespace {

int32_t RunSerial(int32_t count, const OrderedLoop& loop) {
  for (int32_t i = 0; i < count; ++i) {
    loop.work(loop.user, i);
    if (!loop.commit(loop.user, i)) return i;
  }
  return count;
}

#if !defined(_WIN32)

// SEGORA_THREADS as a thread count, or 0 when it is unset or not a positive number.
int ThreadsFromEnvironment() {
  const char* text = std::getenv("SEGORA_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0) return 0;
  return value > kMaxWorkerThreads ? kMaxWorkerThreads : static_cast<int>(value);
}

// Threads started by loops and still running, across all loops: a loop started inside another
// one's work (an effect's frames inside the build's entries) only starts what is left of the
// pool, so nested loops never put more threads to work than the pool has.
std::atomic<int> g_running_workers{0};

// Takes up to wanted threads from what is left of a pool of size threads; returns how many.
int ReserveWorkers(int wanted, int threads) {
  int running = g_running_workers.load();
  for (;;) {
    const int free = threads - 1 - running;
    const int take = wanted < free ? wanted : (free > 0 ? free : 0);
    if (take == 0) return 0;
    if (g_running_workers.compare_exchange_weak(running, running + take)) return take;
  }
}

class MutexGuard {
 public:
  explicit MutexGuard(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~MutexGuard() { pthread_mutex_unlock(mutex_); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// The state one loop's threads share; every field but the loop itself is guarded by mutex.
struct LoopState {
  const OrderedLoop* loop = nullptr;
  int32_t count = 0;
  int32_t next = 0;      // the next item to start
  bool stopped = false;  // a commit failed: start nothing more
  uint8_t* done = nullptr;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t finished = PTHREAD_COND_INITIALIZER;  // an item's work is done
};

// Takes the next item to work on, or -1 when there is none; the caller holds the mutex.
int32_t TakeItem(LoopState* state) {
  if (state->stopped || state->next >= state->count) return -1;
  return state->next++;
}

void WorkOn(LoopState* state, int32_t index) {
  state->loop->work(state->loop->user, index);
  MutexGuard guard(&state->mutex);
  state->done[index] = 1;
  pthread_cond_signal(&state->finished);
}

void* RunWorker(void* argument) {
  auto* state = static_cast<LoopState*>(argument);
  for (;;) {
    int32_t index;
    {
      MutexGuard guard(&state->mutex);
      index = TakeItem(state);
    }
    if (index < 0) return nullptr;
    WorkOn(state, index);
  }
}

// The caller's part: commit the items in order, working on items itself while the next one to
// commit is still being worked on elsewhere.
int32_t CommitInOrder(LoopState* state) {
  int32_t committed = 0;
  while (committed < state->count) {
    int32_t index = -1;
    {
      MutexGuard guard(&state->mutex);
      if (!state->done[committed]) {
        index = TakeItem(state);
        // Nothing left to start: the next item is under way on another thread.
        while (index < 0 && !state->done[committed])
          pthread_cond_wait(&state->finished, &state->mutex);
      }
    }
    if (index >= 0) {
      WorkOn(state, index);
      continue;
    }
    if (!state->loop->commit(state->loop->user, committed)) {
      MutexGuard guard(&state->mutex);
      state->stopped = true;
      break;
    }
    ++committed;
  }
  return committed;
}

#endif

}  // namespace

int WorkerThreads() {
#if defined(_WIN32)
  return 1;
#else
  if (BlockFailureArmed()) return 1;
  int threads = ThreadsFromEnvironment();
  if (threads == 0) {
    const unsigned hardware = std::thread::hardware_concurrency();
    threads = hardware == 0 ? 1 : static_cast<int>(hardware);
  }
  return threads > kMaxWorkerThreads ? kMaxWorkerThreads : threads;
#endif
}

int32_t RunOrdered(int32_t count, const OrderedLoop& loop) {
  if (count <= 0) return 0;
#if defined(_WIN32)
  return RunSerial(count, loop);
#else
  const int threads = WorkerThreads();
  const int wanted = (count < threads ? count : threads) - 1;
  if (wanted <= 0) return RunSerial(count, loop);
  // Without room for the bookkeeping the loop still runs, serially.
  std::unique_ptr<uint8_t[]> done(new (std::nothrow) uint8_t[count]());
  if (!done) return RunSerial(count, loop);
  LoopState state;
  state.loop = &loop;
  state.count = count;
  state.done = done.get();
  const int reserved = ReserveWorkers(wanted, threads);
  if (reserved == 0) return RunSerial(count, loop);
  pthread_t workers[kMaxWorkerThreads];
  int started = 0;
  // The caller is one of the threads; a worker that cannot be started leaves its share to the
  // others.
  for (int k = 0; k < reserved; ++k) {
    if (pthread_create(&workers[started], nullptr, RunWorker, &state) == 0) ++started;
  }
  const int32_t committed = CommitInOrder(&state);
  for (int k = 0; k < started; ++k) pthread_join(workers[k], nullptr);
  g_running_workers -= reserved;
  pthread_cond_destroy(&state.finished);
  pthread_mutex_destroy(&state.mutex);
  return committed;
#endif
}

}  // namespace segora
