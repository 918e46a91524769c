#include "transport/EditionMapLock.h"

#include "cip/Output.h"
#include "kpl/win32.h"

namespace {
// The lock is looked at every 100 ms, 100 times: 10 seconds of the platform clock.
constexpr DWORD kLockPollMs = 100;
constexpr int kLockPolls = 100;
}  // namespace

EditionMapLock::EditionMapLock(NetwickClassicEnterpriseManager& manager, bool inhibit, bool creating)
    : manager_(manager) {
  if (manager.view_ == nullptr) return;
  edition::MapView view(manager.view_);
  if (!manager.lockingInhibited_) {
    DWORD owner = 0;
    for (int poll = 0;; ++poll) {
      const edition::LockOutcome outcome = edition::TryTakeLock(view, owner);
      if (outcome == edition::LockOutcome::TakenOver)
        as_OutputLineF("EditionMapLock() - lock left by process %u, which has ended, taken over",
                       static_cast<unsigned>(owner));
      if (outcome != edition::LockOutcome::Busy) {
        // A map its creator is still setting up has a blank header: wait for it as for a held lock.
        if (creating || !view.HeaderIsBlank()) {
          tookLock_ = true;
          break;
        }
        edition::ReleaseLock(view);
      }
      if (poll + 1 >= kLockPolls) {
        as_OutputLineF("EditionMapLock() - edition map held by process %u for 10 seconds: going on without it",
                       static_cast<unsigned>(owner));
        return;
      }
      Sleep(kLockPollMs);
    }
  }
  if (!creating && !view.HeaderIsValid()) {
    if (tookLock_) edition::ReleaseLock(view);
    tookLock_ = false;
    manager.ForgetMap("its header is not an edition map's");
    return;
  }
  map_.emplace(view);
  if (inhibit && !manager.lockingInhibited_) {
    manager.lockingInhibited_ = true;
    setInhibit_ = true;
  }
}

EditionMapLock::~EditionMapLock() {
  if (setInhibit_) manager_.lockingInhibited_ = false;
  if (tookLock_ && map_) edition::ReleaseLock(*map_);
}
