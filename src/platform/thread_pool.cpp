// SPDX-License-Identifier: MIT
// The ordered parallel loop: a set of plain threads started for one loop (POSIX threads, or the
// system's own on Windows), taking item numbers from a shared counter, with the caller's thread
// committing finished items in order (and working on items itself while the next one to commit
// is not ready).
#include "platform/thread_pool.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/memory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>

#include <thread>
#endif

namespace segora {

namespace {

// The few thread primitives the loop needs, on each system. Windows: a critical section with
// condition variables and threads of the system's own (Windows 6.0 and later).
#if defined(_WIN32)
using PoolMutex = CRITICAL_SECTION;
using PoolCondition = CONDITION_VARIABLE;
using PoolThread = HANDLE;
void InitMutex(PoolMutex* m) {
  InitializeCriticalSection(m);
}
void DestroyMutex(PoolMutex* m) {
  DeleteCriticalSection(m);
}
void Lock(PoolMutex* m) {
  EnterCriticalSection(m);
}
void Unlock(PoolMutex* m) {
  LeaveCriticalSection(m);
}
void InitCondition(PoolCondition* c) {
  InitializeConditionVariable(c);
}
void DestroyCondition(PoolCondition*) {}
void Wait(PoolCondition* c, PoolMutex* m) {
  SleepConditionVariableCS(c, m, INFINITE);
}
void Signal(PoolCondition* c) {
  WakeConditionVariable(c);
}
void Broadcast(PoolCondition* c) {
  WakeAllConditionVariable(c);
}
#else
using PoolMutex = pthread_mutex_t;
using PoolCondition = pthread_cond_t;
using PoolThread = pthread_t;
void InitMutex(PoolMutex* m) {
  pthread_mutex_init(m, nullptr);
}
void DestroyMutex(PoolMutex* m) {
  pthread_mutex_destroy(m);
}
void Lock(PoolMutex* m) {
  pthread_mutex_lock(m);
}
void Unlock(PoolMutex* m) {
  pthread_mutex_unlock(m);
}
void InitCondition(PoolCondition* c) {
  pthread_cond_init(c, nullptr);
}
void DestroyCondition(PoolCondition* c) {
  pthread_cond_destroy(c);
}
void Wait(PoolCondition* c, PoolMutex* m) {
  pthread_cond_wait(c, m);
}
void Signal(PoolCondition* c) {
  pthread_cond_signal(c);
}
void Broadcast(PoolCondition* c) {
  pthread_cond_broadcast(c);
}
#endif

// The floating-point control of the thread that runs a loop, which its workers take over: Windows
// starts a new thread with x87 arithmetic at 53-bit precision, while the C runtime has set the
// caller's to 64 bits, and a worker would then round some doubles otherwise than the caller.
// (POSIX threads start with their creator's.)
struct FloatControl {
  uint16_t x87 = 0;
  uint32_t sse = 0;
};

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
FloatControl ReadFloatControl() {
  FloatControl c;
  __asm__ __volatile__("fnstcw %0" : "=m"(c.x87));
#if defined(__SSE__)
  __asm__ __volatile__("stmxcsr %0" : "=m"(c.sse));
#endif
  return c;
}
void ApplyFloatControl(const FloatControl& c) {
  __asm__ __volatile__("fldcw %0" : : "m"(c.x87));
#if defined(__SSE__)
  __asm__ __volatile__("ldmxcsr %0" : : "m"(c.sse));
#endif
}
#else
FloatControl ReadFloatControl() {
  return {};
}
void ApplyFloatControl(const FloatControl&) {}
#endif

// Holds a PoolMutex for a scope.
class PoolGuard {
 public:
  explicit PoolGuard(PoolMutex* mutex) : mutex_(mutex) { Lock(mutex_); }
  ~PoolGuard() { Unlock(mutex_); }
  PoolGuard(const PoolGuard&) = delete;
  PoolGuard& operator=(const PoolGuard&) = delete;

 private:
  PoolMutex* mutex_;
};

int32_t RunSerial(int32_t count, const OrderedLoop& loop) {
  for (int32_t i = 0; i < count; ++i) {
    loop.work(loop.user, i);
    if (!loop.commit(loop.user, i)) return i;
  }
  return count;
}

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

// The state one loop's threads share; every field but the loop itself and the workers (the
// caller's alone) is guarded by mutex.
struct LoopState {
  const OrderedLoop* loop = nullptr;
  int32_t window = 0;  // the loop's, narrowed by what its items hold
  int threads = 0;     // the pool's size
  int wanted = 0;      // workers the loop could use besides the caller
  PoolThread workers[kMaxWorkerThreads];
  int started = 0;
  int32_t count = 0;
  int32_t next = 0;            // the next item to start
  int32_t committed = 0;       // items committed so far
  bool stopped = false;        // a commit failed: start nothing more
  FloatControl float_control;  // the caller's
  uint8_t* done = nullptr;
  PoolMutex mutex;
  PoolCondition finished;    // an item's work is done
  PoolCondition progressed;  // a commit happened, or the stop
};

constexpr int32_t kNoItemLeft = -1;
constexpr int32_t kWindowFull = -2;  // the next item waits for a commit

// Takes the next item to work on; the caller holds the mutex.
int32_t TakeItem(LoopState* state) {
  if (state->stopped || state->next >= state->count) return kNoItemLeft;
  if (state->window > 0 && state->next - state->committed >= state->window) return kWindowFull;
  return state->next++;
}

void WorkOn(LoopState* state, int32_t index) {
  state->loop->work(state->loop->user, index);
  PoolGuard guard(&state->mutex);
  state->done[index] = 1;
  Signal(&state->finished);
}

void RunWorker(LoopState* state) {
  ApplyFloatControl(state->float_control);
  for (;;) {
    int32_t index;
    {
      PoolGuard guard(&state->mutex);
      index = TakeItem(state);
      while (index == kWindowFull) {
        Wait(&state->progressed, &state->mutex);
        index = TakeItem(state);
      }
    }
    if (index < 0) {
      // Its place in the pool is free for other loops from now on, not only once this loop ends.
      g_running_workers--;
      return;
    }
    WorkOn(state, index);
  }
}

#if defined(_WIN32)
DWORD WINAPI StartWorker(void* argument) {
  RunWorker(static_cast<LoopState*>(argument));
  return 0;
}
int StartThread(PoolThread* thread, LoopState* state) {
  *thread = CreateThread(nullptr, 0, StartWorker, state, 0, nullptr);
  return *thread != nullptr;
}
void JoinThread(PoolThread thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
void* StartWorker(void* argument) {
  RunWorker(static_cast<LoopState*>(argument));
  return nullptr;
}
int StartThread(PoolThread* thread, LoopState* state) {
  return pthread_create(thread, nullptr, StartWorker, state) == 0;
}
void JoinThread(PoolThread thread) {
  pthread_join(thread, nullptr);
}
#endif

// Starts up to n more workers for the loop, as far as the pool has room; called by the caller
// alone. A loop nested in another's work may have started when others held the whole pool:
// it takes the threads they leave as they finish.
void StartWorkers(LoopState* state, int n) {
  const int reserved = ReserveWorkers(n, state->threads);
  for (int k = 0; k < reserved; ++k) {
    if (StartThread(&state->workers[state->started], state)) {
      state->started++;
    } else {
      g_running_workers--;  // a worker that cannot be started leaves its share to the others
    }
  }
}

// Starts another worker when the pool has room and items are waiting to be started.
void RecruitWorkers(LoopState* state) {
  if (state->started >= state->wanted) return;
  if (g_running_workers.load(std::memory_order_relaxed) >= state->threads - 1) return;
  int waiting;
  {
    PoolGuard guard(&state->mutex);
    waiting = state->stopped ? 0 : state->count - state->next;
  }
  const int more = state->wanted - state->started;
  if (waiting > 1) StartWorkers(state, waiting - 1 < more ? waiting - 1 : more);
}

// The caller's part: commit the items in order, working on items itself while the next one to
// commit is still being worked on elsewhere.
int32_t CommitInOrder(LoopState* state) {
  int32_t committed = 0;
  while (committed < state->count) {
    RecruitWorkers(state);
    int32_t index = -1;
    {
      PoolGuard guard(&state->mutex);
      if (!state->done[committed]) {
        index = TakeItem(state);
        // Nothing to start (the window is full, or every item is under way): the next item to
        // commit has been started, so it is being worked on elsewhere.
        if (index < 0) {
          index = kNoItemLeft;
          while (!state->done[committed]) Wait(&state->finished, &state->mutex);
        }
      }
    }
    if (index >= 0) {
      WorkOn(state, index);
      continue;
    }
    const int ok = state->loop->commit(state->loop->user, committed);
    PoolGuard guard(&state->mutex);
    if (!ok) {
      state->stopped = true;
      Broadcast(&state->progressed);
      break;
    }
    state->committed = ++committed;
    Broadcast(&state->progressed);
  }
  return committed;
}

// The machine's hardware threads, at least 1.
int HardwareThreads() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
#else
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<int>(hardware);
#endif
}

}  // namespace

int WorkerThreads() {
  if (BlockFailureArmed()) return 1;
  int threads = ThreadsFromEnvironment();
  if (threads == 0) threads = HardwareThreads();
  return threads > kMaxWorkerThreads ? kMaxWorkerThreads : threads;
}

int32_t ItemsInFlight(size_t item_bytes) {
#if defined(_WIN32)
  (void)item_bytes;
  return 0;
#else
  const size_t limit = SegoraResidentLimit();
  if (limit == 0 || item_bytes == 0) return 0;
  const size_t fit = limit / 2 / item_bytes;
  if (fit >= static_cast<size_t>(WorkerThreads())) return 0;
  return fit > 0 ? static_cast<int32_t>(fit) : 1;
#endif
}

int32_t RunOrdered(int32_t count, const OrderedLoop& loop) {
  if (count <= 0) return 0;
  const int threads = WorkerThreads();
  const int wanted = (count < threads ? count : threads) - 1;
  if (wanted <= 0) return RunSerial(count, loop);
  // Without room for the bookkeeping the loop still runs, serially.
  std::unique_ptr<uint8_t[]> done(new (std::nothrow) uint8_t[count]());
  if (!done) return RunSerial(count, loop);
  LoopState state;
  state.loop = &loop;
  state.window = NarrowerWindow(loop.window, ItemsInFlight(loop.item_bytes));
  state.threads = threads;
  state.wanted = wanted;
  state.count = count;
  state.done = done.get();
  state.float_control = ReadFloatControl();
  InitMutex(&state.mutex);
  InitCondition(&state.finished);
  InitCondition(&state.progressed);
  // The caller is one of the threads; the workers the pool cannot spare now may join later.
  StartWorkers(&state, wanted);
  const int32_t committed = CommitInOrder(&state);
  for (int k = 0; k < state.started; ++k) JoinThread(state.workers[k]);
  DestroyCondition(&state.progressed);
  DestroyCondition(&state.finished);
  DestroyMutex(&state.mutex);
  return committed;
}

}  // namespace segora
