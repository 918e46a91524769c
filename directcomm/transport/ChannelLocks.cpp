#include "transport/ChannelLocks.h"

#include <atomic>

#include "cip/DebugStop.h"
#include "kpl/sys/sync.h"
#include "messaging/MessageEvent.h"

namespace {

struct ChannelLocks {
  CRITICAL_SECTION browseTable{};
  CRITICAL_SECTION sendContext{};
  std::atomic<bool> ready{false};
  std::atomic<DWORD> entries{0};
  std::atomic<DWORD> leaves{0};
};

ChannelLocks g_locks;

}  // namespace

void InitChannelLocks() {
  if (g_locks.ready) return;
  InitializeCriticalSection(&g_locks.browseTable);
  InitializeCriticalSection(&g_locks.sendContext);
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
  DeleteCriticalSection(&g_locks.sendContext);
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

void EnterSendContextLock() {
  if (g_locks.ready) EnterCriticalSection(&g_locks.sendContext);
}

void LeaveSendContextLock() {
  if (g_locks.ready) LeaveCriticalSection(&g_locks.sendContext);
}
