// SPDX-License-Identifier: MIT
// The default block budget on Windows: a share of the physical memory available now, within
// what the 32-bit process can address.
#include <windows.h>

#include "platform/memory_budget.h"

namespace segora {

size_t DefaultBlockBudget() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  unsigned long long available = status.ullAvailPhys;
  if (status.ullAvailVirtual < available) available = status.ullAvailVirtual;
  const unsigned long long share = available / 4 * 3;
  return share > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(share);
}

}  // namespace segora
