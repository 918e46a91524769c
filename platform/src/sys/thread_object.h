// The record of a thread: the waitable object behind a thread handle, and the identity that mutex
// ownership and abandonment refer to. Threads the platform did not start get one on first use.
#pragma once
#include <condition_variable>
#include <memory>
#include <vector>

#include "kpl/sys/thread.h"
#include "sys/waitable.h"

namespace kpl::sync {

class MutexObject;

class ThreadObject : public Waitable {
 public:
  const char* Kind() const override { return "thread"; }
  bool IsSignalledFor(const ThreadObject&) const override { return ended; }
  bool Acquire(ThreadObject&) override { return false; }

  // Marks the thread ended: abandons the mutexes it still owns, records the exit code and wakes the
  // threads waiting for it. Takes the dispatcher lock; later calls do nothing.
  void End(DWORD code);

  // Under the dispatcher lock.
  DWORD id = 0;  // set before CreateThread returns, constant afterwards
  DWORD exitCode = STILL_ACTIVE;
  bool ended = false;
  int suspendCount = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  std::condition_variable stateChanged;  // id known, resumed
  std::vector<std::shared_ptr<MutexObject>> ownedMutexes;
};

// The calling thread's record.
ThreadObject& CurrentThread();
std::shared_ptr<ThreadObject> CurrentThreadShared();

}  // namespace kpl::sync
