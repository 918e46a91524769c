#include "SafetyModuleDiagnosticsPanel.h"

#include "PVComponents/TextUtilities.h"
#include "SafetyInfoIds.h"
#include "kpl/kpllog.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

using namespace safetyinfo;

namespace {


}  // namespace

CPVSafetyModuleDiagnosticsPanel::CPVSafetyModuleDiagnosticsPanel()
    : CPVSafetyModuleDiagnosticsPanelBase(kPanelTemplate) {}

CPVSafetyModuleDiagnosticsPanel::~CPVSafetyModuleDiagnosticsPanel() = default;

void CPVSafetyModuleDiagnosticsPanel::DoDataExchange(CDataExchange* dx) {
  CPVSafetyModuleDiagnosticsPanelBase::DoDataExchange(dx);
  DDX_Control(dx, kInfoEdit, m_editInfo);
  DDX_Control(dx, kVendorText, m_staticVendor);
  DDX_Control(dx, kProductTypeText, m_staticProductType);
  DDX_Control(dx, kProductCodeText, m_staticProductCode);
  DDX_Control(dx, kRefreshButton, m_buttonRefresh);
  DDX_Control(dx, kResetModuleButton, m_buttonResetModule);
}

HRESULT CPVSafetyModuleDiagnosticsPanel::Init(IPVDlgManager* dialogManager, IModule* module,
                                              IPVPropPageEnum* pageEnum, BSTR text) {
  HRESULT hr = CPVSafetyModuleDiagnosticsPanelBase::Init(dialogManager, module, pageEnum, text);
  if (FAILED(hr)) {
    KplLog(0, u"Failed to init diagnostics panel base\n", u"SafetyModuleDiagnosticsPanel",
           u"CPVSafetyModuleDiagnosticsPanel::Init", __LINE__);
    return hr;
  }
  m_pModule = module;
  m_pIDriveModule.Release();
  hr = module != nullptr ? module->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&m_pIDriveModule))
                         : E_POINTER;
  int configId = 0;
  if (m_pIDriveModule != nullptr)
    m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdGetConfigId, -1, -1, &configId);
  int port = -1;
  if (m_pIDriveModule != nullptr &&
      (configId == device_codes::kFormatLinksAndCard || configId == device_codes::kFormatCardOnly)) {
    const int command = configId == device_codes::kFormatLinksAndCard ? drive_module::kCmdFindSafetyCardPort
                                                                      : drive_module::kCmdGetSafetyCardPort;
    // A failed command leaves the port unknown (-1), whatever it wrote.
    if (FAILED(m_pIDriveModule->DoCommand(drive_module::kModuleWorking, command, -1, -1, &port))) port = -1;
  }
  m_strInfo.Format(u"Config Id : %d, S3 Port : %d", configId, port);
  return hr;
}

BOOL CPVSafetyModuleDiagnosticsPanel::OnInitDialog() {
  if (!CPVSafetyModuleDiagnosticsPanelBase::OnInitDialog()) {
    KplLog(0, u"Failed to init base diagnostics panel\n", u"SafetyModuleDiagnosticsPanel",
           u"CPVSafetyModuleDiagnosticsPanel::OnInitDialog", __LINE__);
    return FALSE;
  }
  SetWindowText(LoadResourceText(kPanelTitleText));
  m_editInfo.SetWindowText(m_strInfo);
  // The safety module's identity is not read from anywhere yet.
  for (CStatic* field : {&m_staticVendor, &m_staticProductType, &m_staticProductCode}) field->SetWindowText(u"n/a");
  // Neither button has an action: a device reset or a new reading would need a design of its own.
  m_buttonRefresh.EnableWindow(FALSE);
  m_buttonResetModule.EnableWindow(FALSE);
  // The control the dialog would focus is one of them: the focus goes to the first control a user can reach, if
  // any, rather than to a disabled button.
  if (CWnd* first = GetNextDlgTabItem(nullptr)) first->SetFocus();
  return FALSE;
}
