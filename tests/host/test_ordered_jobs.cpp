// SPDX-License-Identifier: MIT
// The ordered job queue: jobs come back in the order they were handed in, each worked on once
// and before it comes back, never more in flight than the ring holds; stopping finishes the
// job under way and works on nothing after; one thread is no queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ordered_jobs.h"

namespace segora {
namespace {

using host::JobQueue;
using host::JobWork;
using host::OwnedJobQueue;

struct Slot {
  int job = -1;      // the job number the caller put here
  uint64_t out = 0;  // what the work made of it
  int ran_job = -1;  // the job number the work saw
};

struct Ring {
  std::vector<Slot> slots;
  std::vector<std::atomic<int>> runs;  // per job number
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<bool> gate_open{true};
  std::atomic<bool> first_started{false};
  std::atomic<bool> first_finished{false};
  Ring(int slot_count, int jobs) : slots(slot_count), runs(jobs) {}
};

// Uneven work, so that later jobs often finish before earlier ones.
void RunSlot(void* user, int32_t slot) {
  auto* ring = static_cast<Ring*>(user);
  Slot& s = ring->slots[slot];
  const int now = ++ring->running;
  for (int seen = ring->most_running.load(); now > seen;) {
    if (ring->most_running.compare_exchange_weak(seen, now)) break;
  }
  if (s.job == 0) {
    ring->first_started = true;
    while (!ring->gate_open) std::this_thread::yield();
  }
  ring->runs[s.job]++;
  uint64_t value = static_cast<uint64_t>(s.job);
  for (int k = 0; k < (s.job * 7919) % 5000; ++k) value = value * 31 + static_cast<uint64_t>(k);
  s.out = value;
  s.ran_job = s.job;
  if (s.job == 0) ring->first_finished = true;
  --ring->running;
}

uint64_t Expected(int job) {
  uint64_t value = static_cast<uint64_t>(job);
  for (int k = 0; k < (job * 7919) % 5000; ++k) value = value * 31 + static_cast<uint64_t>(k);
  return value;
}

TEST(OrderedJobs, JobsComeBackInTheOrderHandedInEachWorkedOnOnce) {
  struct Case {
    int threads;
    int slots;
  };
  const Case cases[] = {{2, 1}, {2, 4}, {3, 2}, {8, 5}, {8, 16}};
  constexpr int kJobs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.slots << " slots");
    Ring ring(c.slots, kJobs);
    OwnedJobQueue queue(host::StartJobQueue(JobWork{&ring, RunSlot, c.slots}, c.threads));
    ASSERT_TRUE(queue);
    EXPECT_EQ(host::TakeJob(queue.get(), true), -1);  // none in flight
    int next_back = 0;
    const auto take_back = [&](bool wait) {
      const int32_t slot = host::TakeJob(queue.get(), wait);
      if (slot < 0) return false;
      const Slot& s = ring.slots[slot];
      EXPECT_EQ(s.job, next_back);
      EXPECT_EQ(s.ran_job, s.job);
      EXPECT_EQ(s.out, Expected(s.job));
      ++next_back;
      return true;
    };
    for (int job = 0; job < kJobs; ++job) {
      // Now and then take back what is done, as a writer does between frames.
      if (job % 3 == 0) {
        while (take_back(false)) {
        }
      }
      if (host::JobsInFlight(queue.get()) == c.slots) {
        ASSERT_TRUE(take_back(true));
      }
      ring.slots[host::NextJobSlot(queue.get())].job = job;
      host::SubmitJob(queue.get());
      EXPECT_LE(host::JobsInFlight(queue.get()), c.slots);
    }
    while (take_back(true)) {
    }
    EXPECT_EQ(next_back, kJobs);
    EXPECT_EQ(host::JobsInFlight(queue.get()), 0);
    for (int job = 0; job < kJobs; ++job) EXPECT_EQ(ring.runs[job].load(), 1) << "job " << job;
    EXPECT_LE(ring.most_running.load(), c.slots);
  }
}

TEST(OrderedJobs, StoppingFinishesTheJobUnderWayAndDropsTheRest) {
  Ring ring(4, 4);
  JobQueue* queue = host::StartJobQueue(JobWork{&ring, RunSlot, 4}, 2);
  ASSERT_NE(queue, nullptr);
  ring.gate_open = false;
  for (int job = 0; job < 4; ++job) {
    ring.slots[host::NextJobSlot(queue)].job = job;
    host::SubmitJob(queue);
  }
  // The one worker holds job 0 until the gate opens; the stop comes right after.
  while (!ring.first_started) std::this_thread::yield();
  ring.gate_open = true;
  host::StopJobQueue(queue);
  EXPECT_TRUE(ring.first_finished);
  EXPECT_EQ(ring.running.load(), 0);
  for (int job = 0; job < 4; ++job) EXPECT_LE(ring.runs[job].load(), 1) << "job " << job;
}

TEST(OrderedJobs, OneThreadIsNoQueue) {
  Ring ring(2, 1);
  for (int threads : {-1, 0, 1}) {
    EXPECT_EQ(host::StartJobQueue(JobWork{&ring, RunSlot, 2}, threads), nullptr) << threads;
  }
  EXPECT_EQ(host::StartJobQueue(JobWork{&ring, RunSlot, 0}, 4), nullptr);
}

}  // namespace
}  // namespace segora
