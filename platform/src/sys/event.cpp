// Events: manual-reset (stay signalled until reset) and auto-reset (one waiter consumes the signal).
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/sys/sync.h"
#include "sys/clock.h"
#include "sys/named.h"
#include "sys/waitable.h"

namespace kpl::sync {
namespace {

class EventObject : public Waitable {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
  const char* Kind() const override { return "event"; }
  bool IsSignalledFor(const ThreadObject&) const override { return signalled_; }
  bool Acquire(ThreadObject&) override {
    if (!manualReset_) signalled_ = false;
    return false;
  }
  // Under the dispatcher lock.
  void Set() {
    signalled_ = true;
    WakeWaiters();
  }
  void Reset() { signalled_ = false; }

 private:
  const bool manualReset_;
  bool signalled_;
};

HANDLE CreateEventNamed(const char* api, bool manualReset, bool initialState, const WCHAR* name) {
  if (TakeFault(api)) return nullptr;
  return CreateKernelObject<EventObject>(
      name, [&] { return std::make_shared<EventObject>(manualReset, initialState); });
}

// Applies `change` to the event under the dispatcher lock; FALSE with ERROR_INVALID_HANDLE for a handle
// that is not an event.
template <class Change>
BOOL ChangeEvent(HANDLE handle, Change change) {
  std::shared_ptr<EventObject> event = handles::Get<EventObject>(handle);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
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
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<kpl::KernelObject> object = FindNamed(name);
  if (object == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (std::dynamic_pointer_cast<EventObject>(object) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return kpl::handles::Insert(object);
}

extern "C" BOOL SetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& e) { e.Set(); });
}

extern "C" BOOL ResetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& e) { e.Reset(); });
}
