// SPDX-License-Identifier: MIT
// The ordered job queue: plain threads started for one queue, taking job numbers from a shared
// counter under one mutex, with the handing thread taking finished jobs back in order (and
// working on jobs itself while the oldest is not ready). No queue on Windows.
#include "ordered_jobs.h"

#include <cassert>
#include <new>

#include "platform/mutex_guard.h"
#include "platform/thread_pool.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace segora::host {

#if defined(_WIN32)

struct JobQueue {};

JobQueue* StartJobQueue(const JobWork&, int) {
  return nullptr;
}
void StopJobQueue(JobQueue*) {}
int32_t JobsInFlight(const JobQueue*) {
  return 0;
}
int32_t NextJobSlot(const JobQueue*) {
  return 0;
}
void SubmitJob(JobQueue*) {}
int32_t TakeJob(JobQueue*, bool) {
  return -1;
}

#else

namespace {}  // namespace

// Every field but work, slots, done's storage and the threads is guarded by mutex. Job numbers
// only grow: taken <= started <= submitted, and submitted - taken <= slots.
struct JobQueue {
  JobWork work{};
  std::unique_ptr<uint8_t[]> done;  // per place: the job there has been worked on
  int64_t submitted = 0;
  int64_t started = 0;
  int64_t taken = 0;
  bool stopping = false;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t handed_in = PTHREAD_COND_INITIALIZER;  // a job was submitted, or the stop
  pthread_cond_t worked = PTHREAD_COND_INITIALIZER;     // a job's work is done
  pthread_t workers[kMaxWorkerThreads] = {};
  int worker_count = 0;

  JobQueue() = default;
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;
  ~JobQueue() {
    pthread_cond_destroy(&worked);
    pthread_cond_destroy(&handed_in);
    pthread_mutex_destroy(&mutex);
  }
};

namespace {

int32_t SlotOf(const JobQueue* queue, int64_t job) {
  return static_cast<int32_t>(job % queue->work.slots);
}

// Works on job, which the caller has just started; the caller holds the mutex, which is
// released for the work itself.
void WorkOn(JobQueue* queue, int64_t job) {
  const int32_t slot = SlotOf(queue, job);
  pthread_mutex_unlock(&queue->mutex);
  queue->work.run(queue->work.user, slot);
  pthread_mutex_lock(&queue->mutex);
  queue->done[slot] = 1;
}

void* RunWorker(void* argument) {
  auto* queue = static_cast<JobQueue*>(argument);
  MutexGuard guard(&queue->mutex);
  for (;;) {
    while (!queue->stopping && queue->started == queue->submitted)
      pthread_cond_wait(&queue->handed_in, &queue->mutex);
    if (queue->stopping) return nullptr;
    WorkOn(queue, queue->started++);
    // Only the handing thread waits for finished work.
    pthread_cond_signal(&queue->worked);
  }
}

}  // namespace

JobQueue* StartJobQueue(const JobWork& work, int threads) {
  if (threads < 2 || work.slots < 1) return nullptr;
  std::unique_ptr<JobQueue> queue(new (std::nothrow) JobQueue());
  if (!queue) return nullptr;
  queue->work = work;
  queue->done.reset(new (std::nothrow) uint8_t[static_cast<size_t>(work.slots)]());
  if (!queue->done) return nullptr;
  const int wanted = (threads > kMaxWorkerThreads ? kMaxWorkerThreads : threads) - 1;
  for (int k = 0; k < wanted; ++k) {
    if (pthread_create(&queue->workers[queue->worker_count], nullptr, RunWorker, queue.get()) == 0)
      ++queue->worker_count;
  }
  if (queue->worker_count == 0) return nullptr;
  return queue.release();
}

void StopJobQueue(JobQueue* queue) {
  if (queue == nullptr) return;
  {
    MutexGuard guard(&queue->mutex);
    queue->stopping = true;
    pthread_cond_broadcast(&queue->handed_in);
  }
  for (int k = 0; k < queue->worker_count; ++k) pthread_join(queue->workers[k], nullptr);
  delete queue;
}

int32_t JobsInFlight(const JobQueue* queue) {
  // Only the handing thread changes either count.
  return static_cast<int32_t>(queue->submitted - queue->taken);
}

int32_t NextJobSlot(const JobQueue* queue) {
  return SlotOf(queue, queue->submitted);
}

void SubmitJob(JobQueue* queue) {
  assert(JobsInFlight(queue) < queue->work.slots);
  MutexGuard guard(&queue->mutex);
  queue->done[SlotOf(queue, queue->submitted)] = 0;
  ++queue->submitted;
  pthread_cond_signal(&queue->handed_in);
}

int32_t TakeJob(JobQueue* queue, bool wait) {
  MutexGuard guard(&queue->mutex);
  if (queue->taken == queue->submitted) return -1;
  const int32_t slot = SlotOf(queue, queue->taken);
  while (!queue->done[slot]) {
    if (!wait) return -1;
    if (queue->started < queue->submitted) {
      WorkOn(queue, queue->started++);
    } else {
      pthread_cond_wait(&queue->worked, &queue->mutex);
    }
  }
  ++queue->taken;
  return slot;
}

#endif

}  // namespace segora::host
