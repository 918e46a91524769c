// Critical sections: re-entrant locks of one process, without time-outs.
#include <atomic>
#include <mutex>

#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/sys/sync.h"

namespace {

// Lives on the heap behind the section's LockRecord pointer, from initialisation to deletion. An
// `owner` of 0 means that no thread holds the section.
struct LockRecord {
  std::recursive_mutex mutex;
  // Atomic because LeaveCriticalSection reads it before it knows whether the caller holds the
  // mutex.
  std::atomic<DWORD> owner{0};
  LONG recursion = 0;  // touched by the owner only
};

// The section's lock record; null (and journaled) for a section that was never initialised or is deleted.
LockRecord* RecordOf(LPCRITICAL_SECTION section, const char* api) {
  LockRecord* record = section != nullptr ? static_cast<LockRecord*>(section->LockRecord) : nullptr;
  if (record == nullptr) kpl::Journal("error", api, u"critical section not initialised");
  return record;
}

// Call only with the mutex just taken, since `recursion` has no other protection.
void TakeOwnership(LockRecord& record) {
  record.owner.store(GetCurrentThreadId());
  ++record.recursion;
}

}  // namespace

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->LockRecord = new LockRecord; }

// The spin count is ignored; entering always goes through the mutex.
extern "C" BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION section) {
  LockRecord* record = RecordOf(section, "EnterCriticalSection");
  if (record == nullptr) return;
  record->mutex.lock();
  TakeOwnership(*record);
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  LockRecord* record = RecordOf(section, "TryEnterCriticalSection");
  // The mutex is recursive, so this also succeeds for a thread already inside, and each success
  // needs its own leave.
  if (record == nullptr || !record->mutex.try_lock()) return FALSE;
  TakeOwnership(*record);
  return TRUE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  LockRecord* record = RecordOf(section, "LeaveCriticalSection");
  if (record == nullptr) return;
  // Unlocking a recursive mutex from a thread that does not own it is undefined behaviour, so such
  // a call ends here.
  if (record->owner.load() != GetCurrentThreadId()) {
    kpl::Journal("error", "LeaveCriticalSection", u"the calling thread does not hold the section");
    return;
  }
  // The owner is cleared while the mutex is still held; after the unlock, the store could wipe out
  // the id of the next owner. After two enters the first leave brings the count to 1 and keeps the
  // owner.
  if (--record->recursion == 0) record->owner.store(0);
  record->mutex.unlock();
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (section == nullptr) return;
  delete static_cast<LockRecord*>(section->LockRecord);
  // Later calls find null and are journaled instead of using the freed record, and a second delete
  // does nothing.
  section->LockRecord = nullptr;
}
