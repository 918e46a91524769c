// The page a comparison that ended shows (kinds 8 and 9): the reason, a module status text while the drive's
// modules are not ready, and the button that browses for the drive and starts a new comparison with its path.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationIntake.h"
#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDb.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationPages.h"

namespace {

constexpr const WCHAR* kTagConnect = u"  --CCorrelationConnectPage::OnConnect 01";

}  // namespace

BEGIN_MESSAGE_MAP(CCorrelationConnectPage, CDialog)
  ON_BN_CLICKED(kCtrlConnectButton, &CCorrelationConnectPage::OnConnect)
END_MESSAGE_MAP()

CCorrelationConnectPage::CCorrelationConnectPage(HWND pageWnd, CCorrelationStatus* status, const CString& reason,
                                                 CLongCOMOperation* longOperation, IDriveModule* driveModule,
                                                 CWnd* container)
    : CDialog(kTemplateConnect, container),
      m_pLongOperation(longOperation),
      m_pStatus(status),
      m_pContainer(container),
      m_pIDriveModule(driveModule),
      m_strReason(reason),
      m_hPageWnd(pageWnd) {}

// The page starts with its reason text alone. The status line and the icon stay hidden until
// SetStatusText gets a text that is not empty.
BOOL CCorrelationConnectPage::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CWnd* status = GetDlgItem(kCtrlConnectStatus)) status->ShowWindow(SW_HIDE);
  SetDlgItemText(kCtrlConnectReason, m_strReason);
  // The icon goes with a module status text only.
  if (CWnd* icon = GetDlgItem(kCtrlPageIcon)) icon->ShowWindow(SW_HIDE);
  return TRUE;
}

// The status line and the icon are shown or hidden together, and an empty text hides both, so a
// caller clears the status by passing an empty string.
void CCorrelationConnectPage::SetStatusText(const CString& text) {
  SetDlgItemText(kCtrlConnectStatus, text);
  const int show = text.IsEmpty() ? SW_HIDE : SW_SHOW;
  for (int id : {kCtrlConnectStatus, kCtrlPageIcon})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show);
}

void CCorrelationConnectPage::ShowConnectControls(BOOL show) {
  for (int id : {kCtrlConnectButton, kCtrlConnectHint})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Puts the detail text into the general browse message and keeps the result in m_strReason,
// replacing the reason the page was opened with.
void CCorrelationConnectPage::ShowReason(UINT detail) {
  m_strReason = FormatCorrelationMessage(kMsgBrowseFailed, LoadResourceText(detail));
  SetDlgItemText(kCtrlConnectReason, m_strReason);
}

// Browses for a drive and, if a path comes back, posts the start of a new comparison to the page
// window. Each way of failing puts a reason on the page and returns, leaving the button there for
// another try; m_strDrivePath changes only once a path has been chosen.
void CCorrelationConnectPage::OnConnect() {
  // The press comes through the host's thread loop: the reason's texts are the plug-in's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CComPtr<IQXDrivePathBrowser> browser;
  if (FAILED(browser.CoCreateInstance(CLSID_QXDrivePathBrowser, nullptr, CLSCTX_ALL)) || browser == nullptr) {
    TRACE_DUMP(1, kTagConnect, "ERROR: the drive path browser could not be created");
    ShowReason(kMsgBrowserNotCreated);
    return;
  }
  BSTR path = nullptr, second = nullptr;
  LONG detail = S_OK;
  const HRESULT hr = InLongCOMOperation(m_pLongOperation, [&] {
    const HWND owner = m_pContainer != nullptr ? m_pContainer->GetSafeHwnd() : GetSafeHwnd();
    const HRESULT browsed = browser->GetCompletePathToTargetHWND(static_cast<LONG>(reinterpret_cast<intptr_t>(owner)),
                                                                 &path, &second, &detail, 1, 1);
    // The browser is released while still inside the long operation, so the release of the COM
    // object is covered by it as well.
    browser.Release();
    return browsed;
  });
  // Both BSTRs are freed right after the copy, ahead of the tests below, so every return path
  // leaves them released.
  const CString chosen = SUCCEEDED(hr) && path != nullptr ? CString(path) : CString();
  SysFreeString(path);
  SysFreeString(second);
  if (FAILED(hr)) {
    // A cancel has no code of its own: it is recognised by E_FAIL together with a detail of
    // E_INVALIDARG or E_FAIL. E_FAIL with detail S_OK is reported as a failure of the browser.
    const bool cancelled = hr == E_FAIL && (detail == E_INVALIDARG || detail == E_FAIL);
    TRACE_DUMP(1, kTagConnect, "ERROR: calling GetCompletePathToTargetHWND: %08X", static_cast<unsigned>(hr));
    ShowReason(cancelled ? kMsgBrowserCancelled : kMsgBrowserFailed);
    return;
  }
  if (chosen.IsEmpty()) {
    ShowReason(kMsgNoDrivePath);
    return;
  }
  m_strDrivePath = chosen;
  if (m_pIDriveModule != nullptr) {
    BSTR text = m_strDrivePath.AllocSysString();
    // The module learns the new path before the start message is posted, so it already has it when
    // the comparison begins.
    m_pIDriveModule->SetModuleTextAttribute(drive_module::kModuleCache, drive_module::kTextModuleText, text);
    SysFreeString(text);
  }
  auto start = std::make_shared<CorrelationStartPath>();
  start->strPath = m_strDrivePath;
  // The message carries just a token for the deposited path, since a posted message is handled
  // after this method has returned. If the post fails, nobody will collect the deposit, so it is
  // cancelled here.
  const auto token = correlation_intake::Deposit(m_hPageWnd, start);
  const WPARAM statusToken = m_pStatus != nullptr ? static_cast<WPARAM>(m_pStatus->Token()) : 0;
  if (!::PostMessageW(m_hPageWnd, WM_CORRELATION_START, statusToken, static_cast<LPARAM>(token)))
    correlation_intake::Cancel(token);
}
