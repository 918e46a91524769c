// A string server of the host: a COM object that gives the text of a numeric string id in the host's current
// language. The wrapper holds one server, creates it by class id in the right locale and hands its texts out as
// strings; CSingletonStringServerWrapper is the process-wide wrapper that directed controls fall back to.
#pragma once
#include <memory>

#include "host/StringServer.h"
#include "kpl/afx.h"
#include "kpl/atl.h"

class CStringServerWrapper {
 public:
  CStringServerWrapper() = default;
  // Shares the other wrapper's server.
  CStringServerWrapper(const CStringServerWrapper& other) = default;
  CStringServerWrapper& operator=(const CStringServerWrapper& other) = default;
  virtual ~CStringServerWrapper() = default;

  // Creates and runs the server of `clsid` and binds its string interface, after letting go of the server held.
  // The server is given the locale `*locale`, or the resource library manager's, or 1033. On failure the wrapper
  // is left without a server and the failure is returned.
  HRESULT CreateInstance(REFCLSID clsid, const LCID* locale);
  // Whether returned texts keep their accelerator marks; E_POINTER without a server.
  HRESULT SetShowAccelerators(BOOL show);
  // The text of `id`; empty without a server or when the server has none.
  CString GetString(LONG id) const;

  bool HasServer() const { return m_spStringServer != nullptr; }
  IStringServer* GetStringServer() const { return m_spStringServer; }
  // Holds `server` (with a reference of its own; null: none) in place of the one held.
  void SetStringServer(IStringServer* server) { m_spStringServer = server; }

 private:
  CComPtr<IStringServer> m_spStringServer;
};

class CSingletonStringServerWrapper : public CStringServerWrapper {
 public:
  // The process-wide wrapper, made (without a server) on the first call; null when it cannot be made.
  static std::shared_ptr<CSingletonStringServerWrapper> GetInstance();
};
