// The reference count and apartment of the panel framework's host objects: each belongs to the thread that
// made it (the host's user-interface thread), and a call from any other thread is answered
// RPC_E_WRONG_THREAD.
#pragma once
#include "kpl/com.h"
#include "kpl/sys/interlocked.h"

namespace host::panels {

// Window handles travel in 32-bit values through the host's interfaces.
inline HWND WindowFromLong(LONG value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(value))); }
inline LONG LongFromWindow(HWND hwnd) { return static_cast<LONG>(static_cast<ULONG>(reinterpret_cast<uintptr_t>(hwnd))); }

class CHostObject {
 public:
  CHostObject(const CHostObject&) = delete;
  CHostObject& operator=(const CHostObject&) = delete;

 protected:
  CHostObject() : m_thread(GetCurrentThreadId()) {}
  virtual ~CHostObject() = default;

  ULONG AddRefObject() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
  // The last reference deletes the object.
  ULONG ReleaseObject() {
    const LONG count = InterlockedDecrement(&m_references);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  // Whether the caller is on the object's thread.
  bool OnOwnThread() const { return GetCurrentThreadId() == m_thread; }

 private:
  LONG m_references = 0;
  DWORD m_thread;
};

}  // namespace host::panels
