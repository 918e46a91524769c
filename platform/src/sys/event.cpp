// Events: manual-reset (stay signalled until reset) and auto-reset (one waiter consumes the signal).
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/sys/sync.h"
#include "sys/clock.h"
#include "sys/event_object.h"
#include "sys/named.h"
#include "sys/waitable.h"

namespace kpl::sync {
namespace {

class EventObject final : public EventBase {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
  bool IsSignalledFor(const ThreadObject&) const override { return signalled_; }
  bool Acquire(ThreadObject&) override {
    if (!manualReset_) signalled_ = false;
    return false;
  }
  void Set() override {
    signalled_ = true;
    WakeWaiters();
  }
  void Reset() override { signalled_ = false; }

 private:
  const bool manualReset_;
  bool signalled_;
};

// A new handle to a named event this process already holds, or null when it holds none by that name.
// ERROR_ALREADY_EXISTS, or ERROR_INVALID_HANDLE when the name belongs to an object of another kind.
HANDLE HandleToHeldEvent(const WCHAR* name, bool& held) {
  std::shared_ptr<KernelObject> object = FindNamed(name);
  held = object != nullptr;
  if (!held) return nullptr;
  if (std::dynamic_pointer_cast<EventBase>(object) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return handles::Insert(object);
}

// Named events are shared with the user's other processes; this process enters each one in its own
// namespace once, so that all its handles of a name reach one object.
HANDLE SharedEventHandle(const WCHAR* name, bool create, bool manualReset, bool initialState) {
  bool held = false;
  HANDLE h = HandleToHeldEvent(name, held);
  if (held) return h;
  bool existed = false;
  std::shared_ptr<EventBase> made = OpenSharedEvent(name, create, manualReset, initialState, existed);
  if (made == nullptr) return nullptr;
  NamedLookup found = FindOrCreateNamed(name, [&]() -> std::shared_ptr<KernelObject> { return made; });
  if (std::dynamic_pointer_cast<EventBase>(found.object) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  h = handles::Insert(found.object);
  SetLastError(existed || found.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE CreateEventNamed(const char* api, bool manualReset, bool initialState, const WCHAR* name) {
  if (TakeFault(api)) return nullptr;
  if (name != nullptr && name[0] != 0) return SharedEventHandle(name, true, manualReset, initialState);
  HANDLE h = handles::Insert(std::make_shared<EventObject>(manualReset, initialState));
  SetLastError(ERROR_SUCCESS);
  return h;
}

// Applies `change` to the event under the dispatcher lock, and wakes its waiters once the lock is let go;
// FALSE with ERROR_INVALID_HANDLE for a handle that is not an event.
template <class Change>
BOOL ChangeEvent(HANDLE handle, Change change) {
  const std::shared_ptr<Waitable> waitable = ResolveWaitable(handle);
  EventBase* event = waitable != nullptr ? waitable->AsEvent() : nullptr;
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  WakeAfterUnlock wakes;
  std::lock_guard<std::mutex> guard(clock::DispatcherLock());
  change(*event);
  return TRUE;
}

}  // namespace
}  // namespace kpl::sync

using namespace kpl::sync;

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateEventNamed("CreateEventW", manualReset != FALSE, initialState != FALSE, name);
}

extern "C" HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::u16string wide = name != nullptr ? kpl::Utf16FromUtf8(name) : std::u16string();
  return CreateEventNamed("CreateEventA", manualReset != FALSE, initialState != FALSE,
                          name != nullptr ? wide.c_str() : nullptr);
}

extern "C" HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (kpl::TakeFault("OpenEventW")) return nullptr;
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE h = SharedEventHandle(name, false, false, false);
  if (h != nullptr) SetLastError(ERROR_SUCCESS);
  return h;
}

extern "C" BOOL SetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventBase& e) { e.Set(); });
}

extern "C" BOOL ResetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventBase& e) { e.Reset(); });
}
