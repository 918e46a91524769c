/*
 * Hands out zeroed malloc blocks and keeps process-wide counters of what is outstanding. as_Alloc
 * and as_Free move the counters along with the memory, while the count and uncount functions move
 * them alone. No size is kept with a block, so a free must repeat the size of its allocation or
 * the amount drifts.
 */
#include "cip/CountedMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "cip/DebugStop.h"
#include "cip/Output.h"

namespace {

// Atomic, so that every thread may allocate without the library data lock and the counters stay exact.
std::atomic<DWORD> g_allocations{0};
std::atomic<DWORD> g_frees{0};
std::atomic<DWORD> g_amount{0};
std::atomic<DWORD> g_maximum{0};
std::atomic<DWORD> g_regCloseErrors{0};

void RaiseMaximum(DWORD amount) {
  DWORD maximum = g_maximum.load();
  // A failed exchange reloads the maximum, so the loop ends once another thread has raised it far
  // enough.
  while (maximum < amount && !g_maximum.compare_exchange_weak(maximum, amount)) {
  }
}

}  // namespace

void* ZeroedBlock(size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void* as_Alloc(DWORD size) {
  if (size == 0) {
    as_OutputLine("WARNING: Allocating 0 bytes!");
    return nullptr;
  }
  void* block = ZeroedBlock(size);
  if (block == nullptr) {
    as_DebugStop(kStepShowCalls);
    return nullptr;
  }
  g_allocations.fetch_add(1);
  // fetch_add answers the old amount: with 100 bytes outstanding, 20 more offer 120 as the
  // maximum.
  RaiseMaximum(g_amount.fetch_add(size) + size);
  return block;
}

int as_Free(void* block, DWORD size) {
  if (size == 0) {
    as_OutputLine("WARNING: Freeing 0 bytes!");
    return 0;
  }
  if (block == nullptr) return 0;
  std::free(block);
  g_amount.fetch_sub(size);
  g_frees.fetch_add(1);
  return 0;
}

void as_UncountBlock(DWORD size) { as_UncountBlocks(1, size); }

void as_CountBlock(DWORD size) { as_CountBlocks(1, size); }

void as_UncountBlocks(DWORD blocks, DWORD bytes) {
  g_amount.fetch_sub(bytes);
  g_frees.fetch_add(blocks);
}

// The amount only grows on the way, so its highest point is where it ends.
void as_CountBlocks(DWORD blocks, DWORD bytes) {
  g_allocations.fetch_add(blocks);
  RaiseMaximum(g_amount.fetch_add(bytes) + bytes);
}

void as_FreeUncounted(void* block) { std::free(block); }

AsMemoryCounters as_GetMemoryCounters() {
  // Five separate loads: with other threads allocating, the values may belong to slightly
  // different moments.
  return {g_allocations.load(), g_frees.load(), g_amount.load(), g_maximum.load(), g_regCloseErrors.load()};
}

void as_CountRegCloseKeyError() { g_regCloseErrors.fetch_add(1); }
