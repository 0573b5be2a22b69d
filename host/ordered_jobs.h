// SPDX-License-Identifier: MIT
// Jobs handed in one at a time by one thread, worked on by a few threads of their own, and
// taken back by the handing thread in the order they were handed in: what a writer fed one
// frame per request does to encode its frames side by side and still write them in order.
//
// The jobs live in the caller's own storage, a ring of `slots` places: job n uses place
// n % slots, and at most `slots` jobs are in flight (handed in and not yet taken back), which
// bounds the memory they hold. Only the thread that started the queue calls these functions.
// The Windows test host has no standard threads: there the queue never starts, and its callers
// do their work serially.
#pragma once

#include <cstdint>
#include <memory>

namespace segora::host {

struct JobQueue;

struct JobWork {
  void* user;
  // Does the job in place slot; runs on any thread, several jobs at once, and touches only its
  // own place (and data every job only reads).
  void (*run)(void* user, int32_t slot);
  int32_t slots;  // places in the ring, at least 1
};

// Starts threads - 1 workers (the caller's thread works on jobs itself while it waits for
// one). nullptr when threads is below 2, when no worker can be started or memory runs out:
// the caller then does its work serially.
[[nodiscard]] JobQueue* StartJobQueue(const JobWork& work, int threads);

// Jobs not yet started are dropped and those under way are finished; the workers are joined
// and the queue freed. Every place is the caller's again.
void StopJobQueue(JobQueue* queue);

struct JobQueueStopper {
  void operator()(JobQueue* queue) const { StopJobQueue(queue); }
};
using OwnedJobQueue = std::unique_ptr<JobQueue, JobQueueStopper>;

// Jobs handed in and not yet taken back.
[[nodiscard]] int32_t JobsInFlight(const JobQueue* queue);

// The place of the next job, for the caller to fill before SubmitJob; free while JobsInFlight
// is below the ring's size.
[[nodiscard]] int32_t NextJobSlot(const JobQueue* queue);

// Hands in the job the caller has filled at NextJobSlot.
void SubmitJob(JobQueue* queue);

// Takes back the oldest job in flight once its work is done and returns its place, which stays
// the caller's until it submits a job there again. With wait, waits for it (working on jobs not
// yet started meanwhile); without, -1 while it is still to be done. -1 when none is in flight.
[[nodiscard]] int32_t TakeJob(JobQueue* queue, bool wait);

}  // namespace segora::host
