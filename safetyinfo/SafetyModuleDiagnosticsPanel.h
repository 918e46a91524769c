// The safety module diagnostics panel: the module's configuration id and the port of its safety card, read
// from the drive model when the panel is initialised. The safety module's identity is not read (shown as
// "n/a"), and the panel offers no device actions: "Refresh" and "Reset Module" stay disabled.
#pragma once
#include "SafetyModuleDiagnosticsPanelBase.h"
#include "services/IDriveModule.h"

class CPVSafetyModuleDiagnosticsPanel : public CPVSafetyModuleDiagnosticsPanelBase {
 public:
  CPVSafetyModuleDiagnosticsPanel();
  ~CPVSafetyModuleDiagnosticsPanel() override;

  // The base's Init, then the drive model and the information text; answers the drive model query's result.
  HRESULT Init(IPVDlgManager* dialogManager, IModule* module, IPVPropPageEnum* pageEnum, BSTR text) override;
  BOOL OnInitDialog() override;
  const CString& InfoText() const { return m_strInfo; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  CEdit m_editInfo;
  CString m_strInfo;
  CStatic m_staticVendor;
  CStatic m_staticProductType;
  CStatic m_staticProductCode;
  CButton m_buttonRefresh;
  CButton m_buttonResetModule;
  CComPtr<IModule> m_pModule;
  CComPtr<IDriveModule> m_pIDriveModule;
};
