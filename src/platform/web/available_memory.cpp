// SPDX-License-Identifier: MIT
// The default block budget in the browser build: three quarters of the most the WebAssembly
// heap may grow to, so that a build too large for the tab ends in "Memory error" with
// everything released rather than in an aborted module.
#include <emscripten/heap.h>

#include "platform/memory_budget.h"

namespace segora {

size_t DefaultBlockBudget() {
  const size_t most = emscripten_get_heap_max();
  return most / 4 * 3;
}

}  // namespace segora
