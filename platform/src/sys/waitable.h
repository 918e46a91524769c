// The base of every kernel object a thread can wait for (events, mutexes, threads; later semaphores,
// processes, message queues). Its state changes only under kpl::clock::DispatcherLock(), so a wait can test
// and acquire several objects in one atomic step.
#pragma once
#include <condition_variable>
#include <memory>
#include <span>
#include <vector>

#include "base/handles.h"

namespace kpl::sync {

class ThreadObject;
class EventBase;

// One waiting thread; objects notify it when their state may satisfy it. The condition variable is held
// apart from the block so that a wake-up given after the dispatcher lock is let go (WakeAfterUnlock) reaches
// it even when the wait has ended and its block is gone meanwhile.
struct WaitBlock {
  std::shared_ptr<std::condition_variable> wake = std::make_shared<std::condition_variable>();
  std::condition_variable& cv = *wake;
};

// The wake-ups that the objects changed while it lives would give under the dispatcher lock, given instead
// when it ends: declared before the lock is taken, it wakes the waiters once the lock is let go, so that a
// waiter woken does not block at once on the lock its waker still holds (two more thread switches on a
// processor both share). Only with the real clock: the virtual clocks' auto-mode jumps tell a wait that was
// woken from one that timed out by the wake-up arriving under the lock.
class WakeAfterUnlock {
 public:
  WakeAfterUnlock();
  ~WakeAfterUnlock();
  WakeAfterUnlock(const WakeAfterUnlock&) = delete;
  WakeAfterUnlock& operator=(const WakeAfterUnlock&) = delete;
  // Under the dispatcher lock: whether the wake-up of `block` was kept for later.
  static bool Keep(const WaitBlock& block);

 private:
  WakeAfterUnlock* outer_;
  std::vector<std::shared_ptr<std::condition_variable>> kept_;
};

class Waitable : public KernelObject {
 public:
  Waitable* AsWaitable() final { return this; }
  // The object as an event, or null (setting and resetting an event resolve its handle to it).
  virtual EventBase* AsEvent() { return nullptr; }
  // Under the dispatcher lock: whether `thread` could acquire the object now.
  virtual bool IsSignalledFor(const ThreadObject& thread) const = 0;
  // Under the dispatcher lock, after IsSignalledFor said yes: consumes the signal (an auto-reset event
  // resets, a mutex becomes owned). True when the acquisition found the object abandoned.
  virtual bool Acquire(ThreadObject& thread) = 0;
  // Under the dispatcher lock, for a wait on any one of its objects: acquires the object when it is
  // signalled for `thread` (`abandoned` as Acquire answers). Objects that other processes change too
  // override it to test and take in one step.
  virtual bool TryAcquire(ThreadObject& thread, bool& abandoned) {
    if (!IsSignalledFor(thread)) return false;
    abandoned = Acquire(thread);
    return true;
  }
  // Whether other processes change the object's state: a wait for all cannot take it atomically with
  // the others.
  virtual bool SharedAcrossProcesses() const { return false; }

  // Under the dispatcher lock.
  void AddWaiter(WaitBlock* block) { waiters_.push_back(block); }
  void RemoveWaiter(WaitBlock* block);

 protected:
  // Under the dispatcher lock: tells every waiter to test its condition again.
  void WakeWaiters();

 private:
  std::vector<WaitBlock*> waiters_;
};

// The waitable object behind a handle (the pseudo handle of the current thread included), or null.
std::shared_ptr<Waitable> ResolveWaitable(HANDLE handle);

// Waits as WaitForMultipleObjects does, for objects already resolved (1 to MAXIMUM_WAIT_OBJECTS).
DWORD WaitForObjects(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll, DWORD milliseconds);

}  // namespace kpl::sync
