// The pause of the Reset display. The device needs the wait delay to come back after a reset, and the log
// keeps the exchanges in that order; but sleeping under the log file lock would stall every logging thread,
// so the pause is kept per thread and run once the thread holds the lock no more.
#include <algorithm>

#include "cip/CipConstants.h"
#include "cip/ConfigBlock.h"
#include "cip/Locks.h"
#include "cip/Output.h"
#include "cip/ProcessHelpers.h"
#include "cip/ReplyDisplay.h"
#include "cip/ReplyDisplayPrepare.h"
#include "kpl/base/ids.h"

namespace {

constexpr DWORD kHundredthsPerSecond = 100;

thread_local DWORD t_pendingPause = 0;

bool ThisThreadHoldsLogLock() {
  const AsLockState state = as_GetLfCsState();
  return state.level != 0 && state.ownerThread == GetCurrentThreadId();
}

}  // namespace

void ShowResetReply(WORD classId, BYTE generalStatus) {
  if (classId != cip::class_id::kIdentity || generalStatus != 0) return;
  const DWORD delay = as_GetWaitDelay(nullptr);
  as_OutputLineF("Device Cleared; Connections Lost; Waiting %d seconds...",
                 static_cast<int>(delay / kHundredthsPerSecond));
  as_OutputLine("");
  if (delay > kLongestResetPause)
    as_OutputLineF("Reset pause of %u hundredths cut to %u", static_cast<unsigned>(delay),
                   static_cast<unsigned>(kLongestResetPause));
  t_pendingPause = std::max(t_pendingPause, std::min(delay, kLongestResetPause));
}

void cm_RunPendingDisplayPause() {
  if (t_pendingPause == 0 || ThisThreadHoldsLogLock()) return;
  const DWORD pause = t_pendingPause;
  t_pendingPause = 0;
  as_SleepHundredths(pause);
}
