// SPDX-License-Identifier: MIT
// The transition random generator: a 64-bit linear congruential state shared by every effect
// that draws random numbers. Each such effect reseeds it at its start, so builds repeat.
#include "transitions/transition.h"

namespace segora {
namespace {
// Every effect that draws reseeds the generator first, so one state per thread gives each
// effect the same sequence whether effects of other list entries run beside it or not.
thread_local uint64_t g_random_state = 0;
}  // namespace

void SeedRandom(uint32_t seed) {
  g_random_state = seed;
}

uint32_t NextRandom() {
  g_random_state = g_random_state * 0x000015A400004E35ull + 1;
  return static_cast<uint32_t>(g_random_state >> 32) & 0x7FFFFFFFu;
}

uint64_t RandomState() {
  return g_random_state;
}

void SetRandomState(uint64_t state) {
  g_random_state = state;
}

}  // namespace segora
