// What SetEvent and ResetEvent work on: the events of this process and the named events the user's
// processes share.
#pragma once
#include "kpl/base/types.h"
#include "sys/waitable.h"

namespace kpl::sync {

class EventBase : public Waitable {
 public:
  const char* Kind() const override { return "event"; }
  EventBase* AsEvent() final { return this; }
  // Under the dispatcher lock.
  virtual void Set() = 0;
  virtual void Reset() = 0;
};

// A named event shared by the user's processes (made when no process has it, else opened; `existed` tells
// which). Null with the last error set.
std::shared_ptr<EventBase> OpenSharedEvent(std::u16string_view name, bool create, bool manualReset, bool initialState,
                                           bool& existed);

}  // namespace kpl::sync
