// Counted memory: the request library's variable-size buffers are allocated through one pair of functions that
// count what is outstanding, so that the library stop can report blocks that were never freed. The caller
// passes the size again when it frees; the counters follow those sizes.
#pragma once
#include <cstddef>

#include "kpl/base/types.h"

// That many zeroed bytes from malloc (freed with free), or null; size 0 gives a block of its own. Unlike calloc,
// a small block comes from the thread's cache of blocks freed just before: the buffers of every request are
// made and freed at that size, and calloc took each from the allocator's shared bins, a search that grew with
// what the process had freed.
void* ZeroedBlock(size_t size);

// That many zeroed bytes, or null (size 0: a warning and nothing counted; no memory: an internal error).
void* as_Alloc(DWORD size);
// Releases a block allocated with that size; answers 0. Size 0 only warns and keeps the block.
int as_Free(void* block, DWORD size);
// A block of that size the library keeps beyond its stop leaves the count (as if freed) and comes back into
// it (as if allocated); a block kept out of the count is freed without counting.
void as_UncountBlock(DWORD size);
void as_CountBlock(DWORD size);
// The same for `blocks` blocks of `bytes` bytes in all, counted as each of them would be.
void as_UncountBlocks(DWORD blocks, DWORD bytes);
void as_CountBlocks(DWORD blocks, DWORD bytes);
void as_FreeUncounted(void* block);

struct AsMemoryCounters {
  DWORD allocations;    // as_aloc_cnt
  DWORD frees;          // as_free_cnt
  DWORD amount;         // asamount: bytes allocated and not yet freed
  DWORD maximum;        // asmaximum: the highest amount reached
  DWORD regCloseErrors; // as_RegCloseKeyErrors: registry keys that failed to close
};
AsMemoryCounters as_GetMemoryCounters();
void as_CountRegCloseKeyError();
