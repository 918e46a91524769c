// The one waiting mechanism of every waitable kernel object.
#include <algorithm>
#include <new>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/thread.h"
#include "sys/clock.h"
#include "sys/thread_object.h"
#include "sys/waitable.h"

namespace kpl::sync {

void Waitable::RemoveWaiter(WaitBlock* block) {
  auto it = std::find(waiters_.begin(), waiters_.end(), block);
  if (it != waiters_.end()) waiters_.erase(it);
}

void Waitable::WakeWaiters() {
  for (WaitBlock* block : waiters_)
    if (!WakeAfterUnlock::Keep(*block)) block->cv.notify_all();
}

namespace {
thread_local WakeAfterUnlock* t_wakeAfterUnlock = nullptr;
}  // namespace

WakeAfterUnlock::WakeAfterUnlock() : outer_(t_wakeAfterUnlock) { t_wakeAfterUnlock = this; }

WakeAfterUnlock::~WakeAfterUnlock() {
  t_wakeAfterUnlock = outer_;
  for (const auto& wake : kept_) wake->notify_all();
}

bool WakeAfterUnlock::Keep(const WaitBlock& block) {
  WakeAfterUnlock* keeper = t_wakeAfterUnlock;
  if (keeper == nullptr || clock::CurrentMode() != clock::Mode::Real) return false;
  try {
    keeper->kept_.push_back(block.wake);
  } catch (const std::bad_alloc&) {
    return false;  // woken at once, under the lock
  }
  return true;
}

std::shared_ptr<Waitable> ResolveWaitable(HANDLE handle) {
  if (handle == GetCurrentThread()) return CurrentThreadShared();
  std::shared_ptr<KernelObject> object = handles::Lookup(handle);
  Waitable* waitable = object != nullptr ? object->AsWaitable() : nullptr;
  if (waitable == nullptr) return nullptr;
  return std::shared_ptr<Waitable>(std::move(object), waitable);
}

namespace {
// Under the dispatcher lock: the wait's answer when it can be satisfied now, else WAIT_TIMEOUT. Nothing is
// acquired unless the whole wait is satisfied.
DWORD TrySatisfy(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll, ThreadObject& self) {
  if (!waitAll) {
    for (size_t i = 0; i < objects.size(); ++i) {
      bool abandoned = false;
      if (objects[i]->TryAcquire(self, abandoned))
        return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  }
  for (const auto& object : objects)
    if (!object->IsSignalledFor(self)) return WAIT_TIMEOUT;
  DWORD result = WAIT_OBJECT_0;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i]->Acquire(self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
  return result;
}
}  // namespace

DWORD WaitForObjects(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll, DWORD milliseconds) {
  ThreadObject& self = CurrentThread();
  // Most waits are satisfied at once (a lock taken, an event already set): they take nothing else of the
  // wait machinery, which a wait that blocks needs (its wake-up, its place among the clock's waiters).
  {
    std::lock_guard<std::mutex> lock(clock::DispatcherLock());
    const DWORD now = TrySatisfy(objects, waitAll, self);
    if (now != WAIT_TIMEOUT) return now;
    // A wait without time has its answer: a second test would only look again (a change notification reads
    // its queue at each test, a system call). The virtual clocks' waits take their one step as before.
    if (milliseconds == 0 && clock::CurrentMode() == clock::Mode::Real) return WAIT_TIMEOUT;
  }
  const int64_t deadline = clock::DeadlineAfter(milliseconds);
  WaitBlock block;
  std::unique_lock<std::mutex> lock(clock::DispatcherLock());
  for (const auto& object : objects) object->AddWaiter(&block);
  DWORD result = WAIT_TIMEOUT;
  clock::WaitUntil(lock, block.cv, deadline, [&] {
    result = TrySatisfy(objects, waitAll, self);
    return result != WAIT_TIMEOUT;
  });
  for (const auto& object : objects) object->RemoveWaiter(&block);
  return result;
}

}  // namespace kpl::sync

using namespace kpl::sync;

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<Waitable> object = ResolveWaitable(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitForObjects({&object, 1}, false, milliseconds);
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<Waitable> object = ResolveWaitable(handles[i]);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all of one object twice could never be satisfied atomically.
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    // Nor can a wait for all take an object that other processes change together with the others.
    if (waitAll && object->SharedAcrossProcesses()) {
      kpl::Journal("sync", "WaitForMultipleObjects", u"wait for all refused: it includes an object shared across processes");
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return WaitForObjects(objects, waitAll != FALSE, milliseconds);
}
