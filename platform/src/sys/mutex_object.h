// A mutex: owned by one thread at a time, re-entrant for its owner, abandoned when the owner ends.
#pragma once
#include <memory>

#include "sys/waitable.h"

namespace kpl::sync {

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  const char* Kind() const override { return "mutex"; }
  bool IsSignalledFor(const ThreadObject& thread) const override { return owner_ == nullptr || owner_ == &thread; }
  bool Acquire(ThreadObject& thread) override;

  // Under the dispatcher lock. False when `thread` is not the owner.
  bool Release(ThreadObject& thread);
  // Under the dispatcher lock, from the ending owner: frees the mutex and marks it abandoned.
  void Abandon();

 private:
  ThreadObject* owner_ = nullptr;  // the owner's record outlives its ownership (End abandons first)
  LONG recursion_ = 0;
  bool abandoned_ = false;
};

}  // namespace kpl::sync
