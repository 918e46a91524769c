// The sink through which a module definition dialog (and the safety diagnostics panel) hears the host's
// module events: an automation object connected to the module's user-interface event point, forwarding each
// event to the handler it was advised with.
//
// The creator holds the initial reference and gives it back with ExternalRelease; while advised the connection
// holds one more, so the owner unadvises before it lets go.
#pragma once
#include "host/HostEvents.h"
#include "host/PanelInterfaces.h"
#include "kpl/afx.h"

class CPSEventSink : public CCmdTarget {
  DECLARE_DYNCREATE(CPSEventSink)
  DECLARE_DISPATCH_MAP()
  DECLARE_INTERFACE_MAP()

 public:
  CPSEventSink();
  ~CPSEventSink() override;
  CPSEventSink(const CPSEventSink&) = delete;
  CPSEventSink& operator=(const CPSEventSink&) = delete;

  // Connects to `source`'s module events and forwards them to `handler`; an advised sink is unadvised first.
  // S_OK, E_FAIL when the source refuses the connection, or the failure of that first unadvise.
  HRESULT Advise(IUnknown* source, IPVEventHandler2* handler);
  // S_OK, S_FALSE when not advised, E_FAIL when the source refuses. A refused disconnection still drops the
  // handler (later events reach nobody) and keeps the connection, so that Unadvise can be tried again.
  HRESULT Unadvise();

 protected:
  // The dispatch methods the host calls, each forwarded to the handler's operation of the same name.
  void TessarStateChanged(LONG mode);
  void ModuleStatusChanged();
  void Flush();
  void DataChanged();
  void ModuleDefinitionChanged();
  void Reverted();
  void ModuleDeleted();

 private:
  // Runs `operation` on the handler, when one is stored; its result is not used.
  template <class Operation>
  void Forward(Operation operation);

  CComPtr<IPVEventHandler2> m_pEventHandler;
  DWORD m_dwCookie = 0;  // 0: not advised
  CComPtr<IUnknown> m_pEventSource;
};
