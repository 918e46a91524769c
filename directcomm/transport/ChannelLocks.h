// The channel locks of the layer, made at each start of the layer and deleted at its stop: the browse
// channel table lock, which a packet server holds for a whole signed exchange on an open connection and which
// its holder may take again (entries and leaves are counted), the send-context lock over the send contexts of
// the connected channels and the callbacks that update them, and the message wait object pool's lock.
#pragma once
#include "kpl/base/types.h"

void InitChannelLocks();
void DeleteChannelLocks();
// Whether the locks exist (between InitChannelLocks and DeleteChannelLocks).
bool AreChannelLocksReady();

// Re-entrant on the holding thread; nothing while the locks do not exist.
void LockScoutlistChannelTable();
void UnlockScoutlistChannelTable();
struct ScoutlistTableLockCounts {
  DWORD entries;
  DWORD leaves;
};
ScoutlistTableLockCounts GetScoutlistTableLockCounts();

void EnterSendContextLock();
void LeaveSendContextLock();
