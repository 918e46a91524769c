// The host's side of a diagnostics panel: it creates the panel object by class id, asks whether the panel is
// available, and has it shown modally with the session's dialog manager, module and a host IPVPropPageEnum,
// then releases it. Every call is an "entry" record of the host's call log on the panel's name; a dialog
// handle still registered with the dialog manager when the call returns is a leak.
#pragma once
#include <string>
#include <vector>

#include "panels/PropertiesSession.h"

namespace host::panels {

class CDiagnosticsPanelHost {
 public:
  // The session (kept with a reference) gives the module, the locale and the dialog manager.
  explicit CDiagnosticsPanelHost(CPropertiesSession* session);
  ~CDiagnosticsPanelHost();
  CDiagnosticsPanelHost(const CDiagnosticsPanelHost&) = delete;
  CDiagnosticsPanelHost& operator=(const CDiagnosticsPanelHost&) = delete;

  // The whole sequence; the first failure (creation, availability, showing) is answered. A panel that says it
  // is not available is not shown (S_FALSE).
  HRESULT Show(REFCLSID clsid);
  // The handles the dialog manager still had registered when ShowDiagnosticsPanel returned.
  const std::vector<LONG>& LeftRegistered() const { return m_leftRegistered; }
  // "diagnostics panel of session Drive1".
  const std::string& Describe() const { return m_name; }
  std::vector<std::string> Steps() const;

 private:
  CPropertiesSession* m_session;
  std::string m_name;
  std::vector<LONG> m_leftRegistered;
};

}  // namespace host::panels
