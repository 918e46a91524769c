/*
 * Carries the port configuration page from creation to closing and holds the helpers that move
 * text and addresses in and out of its controls. Init takes the drive model and product type from
 * the parent's module, then reads two state flags from the model. Activation starts the optional
 * communication poll and fills the page; deactivation or window destruction ends the poll. The
 * drive model pointer can stay null when Init fails, so whatever uses it must cope with that.
 */
#include "PVBaseDrivePortConfigPage.h"

#include "PVComponents/ErrorTexts.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "PortConfigIds.h"
#include "host/Module.h"
#include "kpl/kpllog.h"
#include "services/DriveModuleCodes.h"

using namespace portconfig;

IMPLEMENT_DYNCREATE(CPVBaseDrivePortConfigPage, CPVPanelEnum)

BEGIN_MESSAGE_MAP(CPVBaseDrivePortConfigPage, CPVPanelEnum)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPVBaseDrivePortConfigPage::CPVBaseDrivePortConfigPage() : CPVPanelEnum(0) {}

CPVBaseDrivePortConfigPage::CPVBaseDrivePortConfigPage(UINT templateId) : CPVPanelEnum(templateId) {
  CWinApp* app = AfxGetApp();
  // Off unless the profile says otherwise: the default of 0 means no timer is ever started and the
  // indicator stays hidden.
  m_bCheckCommLoss = static_cast<int>(app->GetProfileInt(u"Settings", u"CheckCommLoss", 0));
  // Written straight back, so that the entry is there to be found after the first run.
  app->WriteProfileInt(u"Settings", u"CheckCommLoss", m_bCheckCommLoss);
  EnableProvideHelp(1);
}

CPVBaseDrivePortConfigPage::~CPVBaseDrivePortConfigPage() {
  if (m_commLossIndicator.m_hWnd != nullptr) m_commLossIndicator.DestroyWindow();
}

void CPVBaseDrivePortConfigPage::DoDataExchange(CDataExchange* dx) {
  CPVPanelEnum::DoDataExchange(dx);
  DDX_Control(dx, kCommLossText, m_commLossIndicator);
}

BOOL CPVBaseDrivePortConfigPage::OnInitDialog() {
  CPVPanelEnum::OnInitDialog();
  // Hidden until the poll in OnTimer reads the comm-loss status.
  m_commLossIndicator.ShowWindow(SW_HIDE);
  return TRUE;
}

STDMETHODIMP CPVBaseDrivePortConfigPage::Init(IPVParent* parent) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CPVPanelEnum::Init(parent);
  IUnknown* module = nullptr;
  // A null parent takes the same path as a failed call: it is traced and S_OK is returned, with
  // the drive model left unset on a new page.
  const HRESULT hr = parent != nullptr ? parent->GetIModule(&module) : E_INVALIDARG;
  if (FAILED(hr) || module == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePortConfigPage::Init 01", u"ERROR: Call to pIPVParent->GetIModule(%08X) failed : %08X",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(&module)), static_cast<unsigned>(hr));
    return S_OK;
  }
  SetIModule(module);
  // Cleared before the read, so that a flag that cannot be read counts as data not loaded.
  m_bDefaultDataLoaded = 0;
  LONG loaded = 0;
  if (FAILED(ReadFlag(drive_module::kFlagDatabaseObjectsCreated, loaded, u"  --CPVBaseDrivePortConfigPage::Init 02")))
    return S_OK;
  m_bDefaultDataLoaded = loaded != 0 ? 1 : 0;
  // The BOOL becomes the HRESULT: TRUE is 1, which is S_FALSE, and FALSE is 0, which is S_OK. Both
  // count as success to a caller that uses SUCCEEDED.
  return CheckDoDBErrorsExist();
}

HRESULT CPVBaseDrivePortConfigPage::SetIModule(IUnknown* module) {
  // Released first because the query below writes through the address of the smart pointer, which
  // must be empty for that or the old reference is lost. It also means that a failed query leaves
  // no model of an earlier module behind.
  m_pIDriveModule.Release();
  if (module == nullptr || FAILED(module->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&m_pIDriveModule))))
    KplLog(0, u"Failed to obtain IDriveModule interface.", u"PVBaseDrivePortConfigPage",
           u"CPVBaseDrivePortConfigPage::SetIModule", __LINE__);
  // A module without a drive model still goes on from here, since its product type comes from
  // another interface.
  if (module == nullptr) return S_OK;
  CComPtr<IModule> hostModule;
  HRESULT hr = module->QueryInterface(IID_IModule, reinterpret_cast<void**>(&hostModule));
  LONG productType = 0;
  if (SUCCEEDED(hr)) hr = hostModule->get_ProductType(&productType);
  // When the type cannot be read the earlier one stays, 0 on a new page, and UsesAddressSelection
  // then picks the BOOTP switch.
  if (SUCCEEDED(hr)) m_nProductType = static_cast<int>(productType);
  return SUCCEEDED(hr) ? hr : S_OK;
}

// FALSE means the flag could not be read, and m_bDBErrorsExist is then 0 as well, so the member
// alone does not tell "no errors" from "not known".
BOOL CPVBaseDrivePortConfigPage::CheckDoDBErrorsExist() {
  m_bDBErrorsExist = 0;
  LONG errors = 0;
  if (FAILED(ReadFlag(drive_module::kFlagDatabaseErrors, errors,
                      u"  --CPVBaseDrivePortConfigPage::CheckDoDBErrorsExist 01")))
    return FALSE;
  m_bDBErrorsExist = errors != 0 ? 1 : 0;
  return TRUE;
}

// The return value says whether the mode could be had, and *online carries the answer, 0 when it
// could not. A null pointer is accepted and only the return value is then of use.
BOOL CPVBaseDrivePortConfigPage::IsControllerOnline(BOOL* online) {
  if (online != nullptr) *online = 0;
  LONG mode = 0;
  const HRESULT hr = GetTessarMode(&mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePortConfigPage::IsControllerOnline 01", u"ERROR: Call to GetTessarMode(): %08X",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  if (online != nullptr && IsControllerModeOnline(static_cast<int>(mode))) *online = 1;
  return TRUE;
}

STDMETHODIMP CPVBaseDrivePortConfigPage::OnActivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Read again at each activation, since the flag may have changed while another page was in
  // front.
  CheckDoDBErrorsExist();
  TRACE_DUMP(2, u"  --CPVBaseDrivePortConfigPage::OnActivate 01", u"m_pIDriveModule: %08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(static_cast<IDriveModule*>(m_pIDriveModule))));
  // Setting a timer with an id already running on this window replaces it, so a repeated
  // activation does not add a second poll.
  if (m_bCheckCommLoss && m_hWnd != nullptr) m_nCommLossTimer = SetTimer(kCommLossTimer, kCommLossPeriodMs, nullptr);
  UpdatePageView();
  return CPVPanelEnum::OnActivate();
}

STDMETHODIMP CPVBaseDrivePortConfigPage::OnDeactivate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CPVBaseDrivePortConfigPage::OnDeactivate 01 - Port Config page", u"%s", u"");
  if (m_bCheckCommLoss) {
    if (m_hWnd != nullptr) KillTimer(kCommLossTimer);
    // Zero also makes OnTimer ignore a tick that was already queued when the timer was killed.
    m_nCommLossTimer = 0;
  }
  return CPVPanelEnum::OnDeactivate();
}

STDMETHODIMP CPVBaseDrivePortConfigPage::TessarStateChanged(LONG mode) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  UpdatePageView();
  return CPVPanelEnum::TessarStateChanged(mode);
}

void CPVBaseDrivePortConfigPage::OnTimer(UINT_PTR id) {
  if (id == m_nCommLossTimer && m_nCommLossTimer != 0 && m_bCheckCommLoss && m_pIDriveModule != nullptr) {
    int status = 0;
    // The result can be ignored: a failed read leaves status at 0, which differs from
    // kCommLossStatus, so the indicator is hidden.
    ReadAttribute(drive_module::kAttrOnlineDeviceStatus, status, u"  --CPVBaseDrivePortConfigPage::OnTimer 01");
    m_commLossIndicator.ShowWindow(status == kCommLossStatus ? SW_SHOW : SW_HIDE);
  }
  // Hands the current message on to the default handling, for ticks of other timers too.
  Default();
}

void CPVBaseDrivePortConfigPage::OnDestroy() {
  // A page closed while active still has its poll running: the timer must not outlive the window.
  if (m_nCommLossTimer != 0) {
    KillTimer(kCommLossTimer);
    m_nCommLossTimer = 0;
  }
  CPVPanelEnum::OnDestroy();
}

// ---- the page's controls -------------------------------------------------------------------------------------------

void CPVBaseDrivePortConfigPage::EnableInputs(BOOL enable) {
  for (int id : kInputs)
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
}

void CPVBaseDrivePortConfigPage::ShowMessage(const CString& text) {
  // The text goes in before the controls are shown, so an older message does not appear first.
  SetDlgItemText(kMessageText, text);
  for (int id : {kMessageText, kMessageIcon})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_SHOW);
}

void CPVBaseDrivePortConfigPage::HideMessage() {
  for (int id : {kMessageText, kMessageIcon})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
}

void CPVBaseDrivePortConfigPage::ShowAddress(int controlId, const Octets& octets) {
  CString text;
  text.Format(u"%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
  SetDlgItemText(controlId, text);
}

Octets CPVBaseDrivePortConfigPage::ReadAddressControl(int controlId) const {
  Octets octets{};
  const CWnd* control = GetDlgItem(controlId);
  if (control == nullptr) return octets;
  DWORD address = 0;  // blank fields read 0
  control->SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  for (size_t i = 0; i < 4; ++i) octets[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFF);
  return octets;
}

CString CPVBaseDrivePortConfigPage::RevisionNotRecognizedText(int major, int minor) const {
  CString text;
  // The format is a resource text, so the compiler cannot check it against the arguments: it must
  // take two ints, major before minor.
  text.Format(LoadResourceText(kRevisionNotRecognizedText), major, minor);
  return text;
}

CString CPVBaseDrivePortConfigPage::ModuleAddressText(const Octets& octets) const {
  CString text;
  text.Format(LoadResourceText(kModuleAddressFormat), static_cast<unsigned>(octets[0]), static_cast<unsigned>(octets[1]),
              static_cast<unsigned>(octets[2]), static_cast<unsigned>(octets[3]));
  return text;
}
