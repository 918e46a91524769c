/*
 * Holds the process-wide edition words as separate atomics, so each is read and written whole but
 * no two change together.
 */
#include "transport/EditionState.h"

#include <atomic>

#include "transport/DtlEntryPoints.h"

namespace {

constexpr DWORD kSourceBits = kSourceDefault | kSourceExplicit | kSourceInitRecord | kSourceEditionFile | kSourceRuntime;

std::atomic<DWORD> g_detected{kEditionNone};
std::atomic<DWORD> g_current{kEditionNone};
std::atomic<DWORD> g_flags{kSourceDefault};

}  // namespace

DWORD DetectedEdition() { return g_detected.load(); }
void SetDetectedEdition(DWORD edition) { g_detected.store(edition); }
DWORD CurrentEdition() { return g_current.load(); }
void SetCurrentEdition(DWORD edition) { g_current.store(edition); }

DWORD EditionFlags() { return g_flags.load(); }
void SetEditionFlags(DWORD flags) { g_flags.store(flags); }

void SetEditionSource(DWORD sourceBit) {
  DWORD flags = g_flags.load();
  // A failed exchange reloads `flags`, so a memory map bit added meanwhile by another thread is
  // kept. Setting 0x10 on 0x24 gives 0x30.
  while (!g_flags.compare_exchange_weak(flags, (flags & ~kSourceBits) | (sourceBit & kSourceBits))) {
  }
}

void AddViaMemoryMap() { g_flags.fetch_or(kSourceViaMemoryMap); }
