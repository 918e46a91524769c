// The reference count of the panel framework's host objects, the head of their methods and the host's calls
// into pages. Every method a page can call on a host object goes through the host's call helper (HostCall):
// it is logged in the host's call log, nested in whatever the host was doing, answers the fault table's
// injected failures and scripted answers, and refuses calls from any thread but the host's user-interface
// thread (Runtime().uiThread, once the host has set it).
#pragma once
#include <string>
#include <vector>

#include "CallLog.h"
#include "ComBase.h"
#include "kpl/com.h"
#include "kpl/sys/interlocked.h"

namespace host::panels {

// Window handles travel in 32-bit values through the host's interfaces.
inline HWND WindowFromLong(LONG value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(value))); }
inline LONG LongFromWindow(HWND hwnd) { return static_cast<LONG>(static_cast<ULONG>(reinterpret_cast<uintptr_t>(hwnd))); }

// The head of a host method: its log record; an injected failure or a wrong thread answers at once.
#define PANEL_CALL(iface, method, args)                     \
  HostCall call(Describe(), HOST_METHOD(iface, method), args);\
  if (call.Failed()) return call.Result()

// The same for a method whose out values (in the order of its out parameters) a scripted answer may give.
#define PANEL_CALL_OUT(iface, method, args, ...)            \
  HostCall call(Describe(), HOST_METHOD(iface, method), args);\
  if (call.Scripted()) return call.Answer({__VA_ARGS__});   \
  if (call.Failed()) return call.Result()

class CHostObject {
 public:
  CHostObject(const CHostObject&) = delete;
  CHostObject& operator=(const CHostObject&) = delete;

 protected:
  CHostObject() = default;
  virtual ~CHostObject() = default;

  ULONG AddRefObject() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
  // The last reference deletes the object.
  ULONG ReleaseObject() {
    const LONG count = InterlockedDecrement(&m_references);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

 private:
  LONG m_references = 0;
};

// The host calling a page (`page` describes it in the log): an "entry" record, inside which the calls the page
// makes back on the host nest.
template <class Call>
HRESULT CallPage(const std::string& page, const char* iface, const char* method, std::string args, Call&& call) {
  LoggedScope scope("entry", page, iface, method, std::move(args));
  const HRESULT hr = call();
  scope.End(hr);
  return hr;
}

// The host asking a page for one of its interfaces (logged as a call into the page): it with a reference, or null.
template <class Interface>
Interface* QueryPage(const std::string& page, IUnknown* object) {
  Interface* found = nullptr;
  const IID& iid = KPL_UUIDOF(Interface);
  const HRESULT hr = CallPage(page, "IUnknown", "QueryInterface", IidName(iid),
                              [&] { return object->QueryInterface(iid, reinterpret_cast<void**>(&found)); });
  if (FAILED(hr)) return nullptr;
  return found;
}

// The host's call log records of `kind` ("call", "entry") on `object`, in order, as
// "IPVChild.SetLocale(1033) -> S_OK"; with `withQueries` false, QueryInterface records are left out.
std::vector<std::string> LoggedSteps(const std::string& kind, const std::string& object, bool withQueries = true);

}  // namespace host::panels
