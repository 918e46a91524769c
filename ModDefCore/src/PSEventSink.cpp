/*
 * Receives a module's user interface events over a COM connection point and passes them to an
 * IPVEventHandler2. Advise connects the sink's dispatch interface to the source, the dispatch map
 * leads each event id to a method, and Forward calls the handler. A nonzero cookie marks a
 * connection that has not been ended; the source is kept beside it because Unadvise needs both.
 */
#include "ModDefCore/PSEventSink.h"

#include "kpl/kpllog.h"

IMPLEMENT_DYNCREATE(CPSEventSink, CCmdTarget)

BEGIN_DISPATCH_MAP(CPSEventSink, CCmdTarget)
  DISP_FUNCTION_ID(CPSEventSink, "TessarStateChanged", host::events::kUITessarStateChanged, TessarStateChanged,
                   VT_EMPTY, VTS_I4)
  DISP_FUNCTION_ID(CPSEventSink, "ModuleStatusChanged", host::events::kUIModuleStatusChanged, ModuleStatusChanged,
                   VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CPSEventSink, "Flush", host::events::kUIFlush, Flush, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CPSEventSink, "DataChanged", host::events::kUIDataChanged, DataChanged, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CPSEventSink, "ModuleDefinitionChanged", host::events::kUIModuleDefinitionChanged,
                   ModuleDefinitionChanged, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CPSEventSink, "Reverted", host::events::kUIReverted, Reverted, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CPSEventSink, "ModuleDeleted", host::events::kUIModuleDeleted, ModuleDeleted, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CPSEventSink, CCmdTarget)
  INTERFACE_PART(CPSEventSink, DIID_DPSModuleUIEvents, Dispatch)
END_INTERFACE_MAP()

namespace {
constexpr int kErrorLevel = 0;
constexpr int kProgressLevel = 2;

void Log(int level, const WCHAR* message, const WCHAR* function, int line) {
  KplLog(level, message, u"PSEventSink", function, line);
}
}  // namespace

// GetIDispatch can supply the interface that Advise connects only after automation has been
// enabled.
CPSEventSink::CPSEventSink() { EnableAutomation(); }

CPSEventSink::~CPSEventSink() {
  // The connection gives its reference back during the unadvise; held one higher meanwhile, the count cannot
  // reach 0 and finish this object a second time.
  InterlockedIncrement(&m_dwRef);
  Unadvise();
  InterlockedDecrement(&m_dwRef);
  // A sink released through ExternalRelease arrives here with a count of 0. Anything else means
  // that a reference is still out, or that the object was deleted directly.
  if (m_dwRef != 0)
    Log(kErrorLevel, u"Nonzero reference count during event sink destruction.", u"CPSEventSink::~CPSEventSink",
        __LINE__);
}

HRESULT CPSEventSink::Advise(IUnknown* source, IPVEventHandler2* handler) {
  constexpr const WCHAR* kFunction = u"CPSEventSink::Advise";
  if (m_dwCookie != 0) {
    Log(kProgressLevel, u"Advising for events when the sink is already advised.", kFunction, __LINE__);
    Log(kProgressLevel, u"Attempting to unadvise...", kFunction, __LINE__);
    // The old connection has to end before its cookie is replaced, since it could not be ended
    // without it.
    const HRESULT hr = Unadvise();
    if (FAILED(hr)) {
      Log(kProgressLevel, u"failed", kFunction, __LINE__);
      Log(kErrorLevel, u"Failed to unadvised for events.", kFunction, __LINE__);
      return hr;
    }
    Log(kProgressLevel, u"succeeded.", kFunction, __LINE__);
  }
  // Kept in a local until the connection stands, so a failed advise leaves m_dwCookie at 0 and
  // stores neither source nor handler.
  DWORD cookie = 0;
  // GetIDispatch(FALSE) lends the interface without adding a reference, and the TRUE lets the
  // connection count its own. Unadvise has to pass the same TRUE, or the sink's reference count no
  // longer balances.
  if (!AfxConnectionAdvise(source, DIID_DPSModuleUIEvents, GetIDispatch(FALSE), TRUE, &cookie)) {
    Log(kErrorLevel, u"Event sink failed to advise for notifications.", kFunction, __LINE__);
    return E_FAIL;
  }
  m_dwCookie = cookie;
  m_pEventSource = source;
  m_pEventHandler = handler;
  Log(kProgressLevel, u"Event sink successfully advised for notifications.", kFunction, __LINE__);
  return S_OK;
}

HRESULT CPSEventSink::Unadvise() {
  constexpr const WCHAR* kFunction = u"CPSEventSink::Unadvise";
  // S_FALSE is a success code, so calling this without a connection, or twice in a row, does no
  // harm.
  if (m_dwCookie == 0) return S_FALSE;
  // The handler goes whatever the source answers: the dialog or panel behind it may be about to go.
  m_pEventHandler.Release();
  // On failure the cookie and source are kept, so a later call can try again. Events that still
  // arrive until then find no handler and are dropped by Forward.
  if (!AfxConnectionUnadvise(m_pEventSource, DIID_DPSModuleUIEvents, GetIDispatch(FALSE), TRUE, m_dwCookie)) {
    Log(kErrorLevel, u"Event sink failed to unadvise.", kFunction, __LINE__);
    return E_FAIL;
  }
  Log(kProgressLevel, u"Event sink successfully unadvised for notifications.", kFunction, __LINE__);
  m_dwCookie = 0;
  m_pEventSource.Release();
  return S_OK;
}

template <class Operation>
void CPSEventSink::Forward(Operation operation) {
  // A handler may unadvise the sink from inside its operation; the copy keeps it alive until it returns.
  CComPtr<IPVEventHandler2> handler = m_pEventHandler;
  if (handler != nullptr) operation(*handler);
}

void CPSEventSink::TessarStateChanged(LONG mode) {
  // The handler's result goes no further, as the dispatch map declares these events without a
  // return value.
  Forward([mode](IPVEventHandler2& handler) { handler.TessarStateChanged(mode); });
}
void CPSEventSink::ModuleStatusChanged() {
  Forward([](IPVEventHandler2& handler) { handler.ModuleStatusChanged(); });
}
void CPSEventSink::Flush() {
  Forward([](IPVEventHandler2& handler) { handler.Flush(); });
}
void CPSEventSink::DataChanged() {
  Forward([](IPVEventHandler2& handler) { handler.DataChanged(); });
}
void CPSEventSink::ModuleDefinitionChanged() {
  Forward([](IPVEventHandler2& handler) { handler.ModuleDefinitionChanged(); });
}
void CPSEventSink::Reverted() {
  Forward([](IPVEventHandler2& handler) { handler.Reverted(); });
}
void CPSEventSink::ModuleDeleted() {
  Forward([](IPVEventHandler2& handler) { handler.ModuleDeleted(); });
}
