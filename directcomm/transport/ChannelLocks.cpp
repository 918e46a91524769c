#include "transport/ChannelLocks.h"

#include <atomic>

#include "cip/DebugStop.h"
#include "kpl/sys/sync.h"
#include "messaging/MessageEvent.h"

namespace {

struct ChannelLocks {
  CRITICAL_SECTION browseTable{};
  std::atomic<bool> ready{false};
  std::atomic<DWORD> entries{0};
  std::atomic<DWORD> leaves{0};
};

ChannelLocks g_locks;

// The client library completes a request on its own threads, whenever it likes: also while the layer stops
// and after it stopped (an explicitly initialised edition is uninitialised only after the channel locks go).
// A lock that could be deleted under such a completion would guard nothing, so this one lives as long as the
// library is loaded and is always taken.
struct SendContextSection {
  SendContextSection() { InitializeCriticalSection(&section); }
  ~SendContextSection() { DeleteCriticalSection(&section); }
  CRITICAL_SECTION section{};
};

CRITICAL_SECTION& SendContextLock() {
  static SendContextSection lock;
  return lock.section;
}

}  // namespace

void InitChannelLocks() {
  if (g_locks.ready) return;
  InitializeCriticalSection(&g_locks.browseTable);
  SendContextLock();
  g_locks.entries = 0;
  g_locks.leaves = 0;
  InitEventPoolLock();
  g_locks.ready = true;
}

void DeleteChannelLocks() {
  if (!g_locks.ready) return;
  g_locks.ready = false;
  // A lock still held at the stop means a channel outlived the layer.
  if (g_locks.entries != g_locks.leaves) as_DebugStop(kStepShowCalls);
  DeleteCriticalSection(&g_locks.browseTable);
  DeleteEventPoolLock();
}

bool AreChannelLocksReady() { return g_locks.ready; }

void LockScoutlistChannelTable() {
  if (!g_locks.ready) return;
  EnterCriticalSection(&g_locks.browseTable);
  ++g_locks.entries;
}

void UnlockScoutlistChannelTable() {
  if (!g_locks.ready) return;
  ++g_locks.leaves;
  LeaveCriticalSection(&g_locks.browseTable);
}

ScoutlistTableLockCounts GetScoutlistTableLockCounts() { return {g_locks.entries.load(), g_locks.leaves.load()}; }

void EnterSendContextLock() { EnterCriticalSection(&SendContextLock()); }

void LeaveSendContextLock() { LeaveCriticalSection(&SendContextLock()); }
