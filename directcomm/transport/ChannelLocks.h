// The channel locks of the layer, made at each start of the layer and deleted at its stop: the browse
// channel table lock, which a packet server holds for a whole signed exchange on an open connection and which
// its holder may take again (entries and leaves are counted), and the message wait object pool's lock. The
// send-context lock over the send contexts of the channels and the callbacks that update them is made at the
// first start and kept while the library is loaded: the client library's completions may still arrive after
// a stop.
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

// Always taken (re-entrant on the holding thread), whether or not the layer runs.
void EnterSendContextLock();
void LeaveSendContextLock();
