// SPDX-License-Identifier: MIT
// What the distortion, filter, push and flood effects share besides frame emission: the stack
// that replays a rising strength backwards, and the walk over pixels mirrored about a centre.
#pragma once

#include <algorithm>
#include <cstdint>

#include "transitions/transition.h"

namespace segora {

// Strengths of a transition's rising half, replayed in reverse order in its falling half so
// the transition is symmetric. Popping past the bottom keeps returning the oldest value.
struct StrengthStack {
  static constexpr int32_t kCapacity = 128;  // one value per weight up to 128, step 1
  float values[kCapacity] = {};
  int32_t top = 0;
};

inline void PushStrength(StrengthStack* stack, float value) {
  if (stack->top >= 0 && stack->top < StrengthStack::kCapacity) stack->values[stack->top] = value;
  ++stack->top;
}

inline float PopStrength(StrengthStack* stack) {
  --stack->top;
  return stack->values[stack->top < 0 ? 0 : std::min(stack->top, StrengthStack::kCapacity - 1)];
}

// Rows i and twice_centre - i lie at the same distance from a centre line, so anything that
// depends only on that distance serves both. Calls visit(row, partner) once per row pair, in
// ascending order of the first row; partner is -1 for a row whose mirror lies outside.
template <typename Visit>
void ForMirroredRows(int height, int64_t twice_centre, Visit visit) {
  for (int i = 0; i < height; ++i) {
    const int64_t mirror = twice_centre - i;
    const bool has_partner = mirror >= 0 && mirror < height && mirror != i;
    if (has_partner && mirror < i) continue;  // visited with its partner already
    visit(i, has_partner ? static_cast<int>(mirror) : -1);
  }
}

// values[j] = value(j) for j = 0 .. width - 1, calling value only once per pair of columns
// that mirror each other about twice_centre / 2.
template <typename T, typename Value>
void FillMirrored(T* values, int width, int64_t twice_centre, Value value) {
  for (int j = 0; j < width; ++j) {
    const int64_t mirror = twice_centre - j;
    values[j] = mirror >= 0 && mirror < j ? values[mirror] : value(j);
  }
}

}  // namespace segora
