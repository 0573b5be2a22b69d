// SPDX-License-Identifier: MIT
// Movable blocks on Windows: the process's global memory blocks behind the C block interface,
// with the hooks shared with the POSIX table (failure of the n-th allocation or lock, live
// counts, byte budget). The DLL links this statically and exports none of it: a Windows host
// locks the handles it receives with the system's own calls.
#include <windows.h>

#include <cstdint>

#include "platform/block_hooks.h"
#include "segora3/blocks.h"

namespace {

// Handles cross the host boundary as 32-bit values; the DLL is 32-bit, so they fit.
HGLOBAL ToGlobal(SegoraBlock block) {
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(block));
}
SegoraBlock ToHandle(HGLOBAL global) {
  return static_cast<SegoraBlock>(reinterpret_cast<uintptr_t>(global));
}

bool IsLiveBlock(SegoraBlock block) {
  return block != 0 && GlobalFlags(ToGlobal(block)) != GMEM_INVALID_HANDLE;
}

UINT GlobalFlagsFor(uint32_t flags) {
  return GMEM_MOVEABLE | ((flags & SEGORA_BLOCK_ZEROINIT) ? GMEM_ZEROINIT : 0);
}

}  // namespace

// A block of 0 bytes takes 1, and is counted so, since GlobalSize reports 1 when it is freed.
SegoraBlock SegoraAllocBlock(uint32_t flags, size_t size) {
  if (size == 0) size = 1;
  if (!segora::ReserveNewBlock(size)) return 0;
  HGLOBAL global = GlobalAlloc(GlobalFlagsFor(flags), size);
  if (global == nullptr) {
    segora::ReturnBlockBytes(size, 1);
    return 0;
  }
  return ToHandle(global);
}

SegoraBlock SegoraResizeBlock(SegoraBlock block, size_t size, uint32_t flags) {
  if (!IsLiveBlock(block)) return 0;
  if (size == 0) size = 1;
  HGLOBAL global = ToGlobal(block);
  if ((GlobalFlags(global) & GMEM_LOCKCOUNT) != 0) return 0;
  const size_t old_size = GlobalSize(global);
  if (size > old_size && !segora::ReserveBlockGrowth(size - old_size)) return 0;
  HGLOBAL grown = GlobalReAlloc(global, size, GlobalFlagsFor(flags));
  if (grown == nullptr) {
    if (size > old_size) segora::ReturnBlockBytes(size - old_size, 0);
    return 0;
  }
  if (size < old_size) segora::ReturnBlockBytes(old_size - size, 0);
  return ToHandle(grown);
}

void* SegoraLockBlock(SegoraBlock block) {
  if (!IsLiveBlock(block) || !segora::AllowBlockLock()) return nullptr;
  return GlobalLock(ToGlobal(block));
}

int SegoraUnlockBlock(SegoraBlock block) {
  if (block == 0) return 0;
  return GlobalUnlock(ToGlobal(block)) ? 1 : 0;
}

// No store here to keep a copy in: the same as a plain unlock.
int SegoraUnlockBlockUnchanged(SegoraBlock block) {
  return SegoraUnlockBlock(block);
}

int SegoraFreeBlock(SegoraBlock block) {
  if (!IsLiveBlock(block)) return 0;
  HGLOBAL global = ToGlobal(block);
  const size_t size = GlobalSize(global);
  if (GlobalFree(global) != nullptr) return 0;
  segora::ReturnBlockBytes(size, 1);
  return 1;
}

size_t SegoraBlockSize(SegoraBlock block) {
  return block ? GlobalSize(ToGlobal(block)) : 0;
}

int SegoraBlockLockCount(SegoraBlock block) {
  return block ? static_cast<int>(GlobalFlags(ToGlobal(block)) & GMEM_LOCKCOUNT) : 0;
}
