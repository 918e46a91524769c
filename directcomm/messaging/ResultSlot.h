// The result slot of one request, shared by the waiting caller and the reply callback. A caller that gave up
// (a time-out) marks it abandoned under its lock; a late reply then writes nothing of the caller's, and a
// callback that works on the caller's data does so while holding the lock.
#pragma once
#include <memory>
#include <mutex>

#include "kpl/base/errors.h"
#include "messaging/ResultCodes.h"

struct RequestSlot {
  std::mutex lock;
  HRESULT result = TzE_NOTDETERMINED;
  bool abandoned = false;
};

inline void StoreSlotResult(const std::shared_ptr<RequestSlot>& slot, HRESULT result) {
  if (!slot) return;
  std::lock_guard<std::mutex> guard(slot->lock);
  if (!slot->abandoned) slot->result = result;
}

inline bool IsSlotAbandoned(const std::shared_ptr<RequestSlot>& slot) {
  if (!slot) return false;
  std::lock_guard<std::mutex> guard(slot->lock);
  return slot->abandoned;
}
