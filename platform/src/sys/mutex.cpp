/*
 * Implements the mutex's changes of ownership and the Win32 calls that create and release one.
 * Acquire records the owner and enters the mutex in that thread's ownedMutexes; Release undoes
 * both and wakes the waiters, while Abandon frees the mutex but leaves the thread's list alone.
 * These methods do no locking, so the exported functions hold the dispatcher lock around them.
 */
#include <algorithm>
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/sys/sync.h"
#include "sys/clock.h"
#include "sys/mutex_object.h"
#include "sys/named.h"
#include "sys/thread_object.h"

namespace kpl::sync {

// True tells the new owner that the last one abandoned the mutex; taking it clears the mark.
// Another thread's ownership would be overwritten unchecked, so IsSignalledFor must hold first.
bool MutexObject::Acquire(ThreadObject& thread) {
  if (owner_ == &thread) {
    ++recursion_;
    return false;
  }
  owner_ = &thread;
  recursion_ = 1;
  thread.ownedMutexes.push_back(shared_from_this());
  const bool wasAbandoned = abandoned_;
  abandoned_ = false;
  return wasAbandoned;
}

bool MutexObject::Release(ThreadObject& thread) {
  if (owner_ != &thread) return false;
  // Acquired twice, the count falls from 2 to 1 here and the thread stays owner; the second
  // release reaches 0 and frees the mutex.
  if (--recursion_ > 0) return true;
  owner_ = nullptr;
  auto& owned = thread.ownedMutexes;
  // Found by address: the caller holds another reference, and no reference need be made to compare.
  owned.erase(std::find_if(owned.begin(), owned.end(), [this](const auto& held) { return held.get() == this; }));
  WakeWaiters();
  return true;
}

void MutexObject::Abandon() {
  owner_ = nullptr;
  recursion_ = 0;
  abandoned_ = true;
  WakeWaiters();
}

}  // namespace kpl::sync

using namespace kpl::sync;

extern "C" HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (kpl::TakeFault("CreateMutexW")) return nullptr;
  ThreadObject& self = CurrentThread();
  return CreateKernelObject<MutexObject>(name, [&] {
    auto mutex = std::make_shared<MutexObject>();
    // When the name already exists this maker does not run, so initialOwner then gives no
    // ownership.
    if (initialOwner) {
      std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
      mutex->Acquire(self);
    }
    return mutex;
  });
}

extern "C" BOOL ReleaseMutex(HANDLE handle) {
  std::shared_ptr<MutexObject> mutex = kpl::handles::Get<MutexObject>(handle);
  if (mutex == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ThreadObject& self = CurrentThread();
  std::lock_guard<std::mutex> guard(kpl::clock::DispatcherLock());
  if (!mutex->Release(self)) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
