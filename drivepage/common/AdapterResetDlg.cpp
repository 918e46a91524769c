/*
 * Runs the reset and the wait for the drive as a small state machine on one window timer.
 * OnInitDialog starts the ticks; the first orders the reset through the peer object, and each adds
 * up the time measured. Past the settling time they read the watched instance's status word
 * through the server object. Once ticking, the dialog ends through Finish, which stops the timer
 * before it shows a message. A zero m_nTimer makes OnTimer do nothing, which keeps ticks out while
 * a read or a message box pumps messages.
 */
#include "common/AdapterResetDlg.h"

#include <algorithm>
#include <climits>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"

namespace {

constexpr const WCHAR* kProfileSection = u"AdapterResetDlg";
constexpr const WCHAR* kProfileEntry = u"MaximumWaitResetMS";
constexpr UINT kMsgDriveNotBack = 8036;
constexpr UINT kMsgCaption = 8062;
constexpr UINT kMsgResetOrderFailed = 8290;
constexpr LONG kAdapterResetData = 2002;
constexpr LONG kAttrStatusWord = 107;
constexpr LONG kStatusCommunicationDown = 0x10000;

}  // namespace

BEGIN_MESSAGE_MAP(CAdapterResetDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CAdapterResetDlg::CAdapterResetDlg(CWnd* parent, IQXDriveSchemaManager* server, IQXDrivePeerCommunication01* peer,
                                   LONG watchedSchemaInstance, LONG resetSchemaInstance)
    : CDialog(kAdapterResetTemplate, parent),
      m_pServer(server),
      m_pPeer(peer),
      m_nWatchedSchemaInstance(watchedSchemaInstance),
      m_nResetSchemaInstance(resetSchemaInstance) {
  // Set first so that the wait is defined even without an application object.
  m_nMaximumWaitMs = kAdapterResetDefaultWaitMs;
  if (CWinApp* app = AfxGetApp()) {
    m_nMaximumWaitMs = static_cast<int>(app->GetProfileInt(kProfileSection, kProfileEntry, kAdapterResetDefaultWaitMs));
    // Written straight back, so that the entry is there to be found after the first run.
    app->WriteProfileInt(kProfileSection, kProfileEntry, m_nMaximumWaitMs);
  } else {
    TRACE_DUMP(1, u"  --CAdapterResetDlg::CAdapterResetDlg 01", "ERROR: no application profile: %d ms",
               m_nMaximumWaitMs);
  }
}

int CAdapterResetDlg::EffectiveMaximumWaitMs() const {
  // The floor is 15000 + 500 = 15500 ms: a stored 5000 or a negative value becomes 15500, and
  // 60000 stays.
  return std::max(m_nMaximumWaitMs, kAdapterResetSettleMs + static_cast<int>(kAdapterResetTickMs));
}

void CAdapterResetDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlAdapterResetProgress, m_Progress);
}

BOOL CAdapterResetDlg::OnInitDialog() {
  // Has to come first: it runs the data exchange that attaches m_Progress to its control, which
  // SetRange32 below needs.
  CDialog::OnInitDialog();
  if (m_pParentWnd == nullptr || m_pParentWnd->GetSafeHwnd() == nullptr) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  StartTimer();
  m_Progress.SetRange32(0, EffectiveMaximumWaitMs());
  return TRUE;
}

void CAdapterResetDlg::StartTimer() { m_nTimer = SetTimer(kAdapterResetTimer, kAdapterResetTickMs, nullptr); }

void CAdapterResetDlg::StopTimer() {
  // KillTimer does not remove a WM_TIMER already posted, so clearing the id afterwards is what
  // makes OnTimer drop a late one.
  if (m_nTimer != 0) KillTimer(m_nTimer);
  m_nTimer = 0;
}

void CAdapterResetDlg::OnTimer(UINT_PTR id) {
  CDialog::OnTimer(id);
  if (m_nTimer == 0 || m_bTimedOut) return;
  if (!m_bResetOrdered) {
    // Set before the order goes out, so that a tick arriving during the call cannot order a second
    // reset.
    m_bResetOrdered = TRUE;
    // Taken before the order, so the time the call itself takes counts towards the wait.
    m_dPreviousMs = GetCurrentTimeMs();
    if (!ResetCommModule()) m_bResetFailed = TRUE;
  }
  m_dCurrentMs = GetCurrentTimeMs();
  // A clock that went back adds nothing; the sum stays within its range.
  const double interval =
      m_dPreviousMs != 0.0 ? std::clamp(m_dCurrentMs - m_dPreviousMs, 0.0, static_cast<double>(INT_MAX)) : 0.0;
  // Added in 64 bits and capped at INT_MAX, so the sum cannot wrap to a negative time.
  m_nElapsedMs = static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{m_nElapsedMs} + static_cast<int64_t>(interval)));
  m_Progress.SetPos(m_nElapsedMs);
  m_dPreviousMs = m_dCurrentMs;

  // The time is tested first, so the drive is not read while settling. With ticks exactly 500 ms
  // apart the first read comes at 15500, and a 60000 limit gives up at 60500. Testing for the
  // drive before the limit lets one that is back on the last tick still count.
  if (m_nElapsedMs > kAdapterResetSettleMs && IsActiveCommOK()) {
    // A failed order does not end the wait; if communication is up the result is still IDOK, with
    // a warning.
    Finish(IDOK, m_bResetFailed ? kMsgResetOrderFailed : 0);
  } else if (m_nElapsedMs > EffectiveMaximumWaitMs()) {
    m_bTimedOut = TRUE;
    Finish(IDCANCEL, kMsgDriveNotBack);
  }
}

void CAdapterResetDlg::Finish(int result, UINT message) {
  StopTimer();
  if (message != 0) MessageBox(LoadResourceText(message), LoadResourceText(kMsgCaption), MB_OK | MB_ICONWARNING);
  EndDialog(result);
}

BOOL CAdapterResetDlg::ResetCommModule() {
  if (m_nResetSchemaInstance < 1) {
    TRACE_DUMP(1, u"  --CAdapterResetDlg::ResetCommModule 00.5", "ERROR: calling SetGenericData: SI is lessthan 1: %d",
               static_cast<int>(m_nResetSchemaInstance));
    return FALSE;
  }
  LONG status = 0;
  const HRESULT hr = m_pPeer->SetGenericData(m_nResetSchemaInstance, kAdapterResetData, nullptr, 0, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CAdapterResetDlg::ResetCommModule 01", "ERROR: calling SetGenericData: %08X SI: %d",
               static_cast<unsigned>(hr), static_cast<int>(m_nResetSchemaInstance));
    return FALSE;
  }
  return TRUE;
}

BOOL CAdapterResetDlg::IsActiveCommOK() {
  // FALSE only means "not yet", for a failed read as well, so an instance below 1 always waits
  // until the limit.
  if (m_nWatchedSchemaInstance < 1) return FALSE;
  // The read may pump messages while it waits: no tick may run meanwhile.
  StopTimer();
  LONG status = 0;
  const HRESULT hr = m_pServer->GetDeviceAttribute(m_nWatchedSchemaInstance, kAttrStatusWord, &status);
  // Restarted whatever the read gave; Finish stops it again when the wait is over.
  StartTimer();
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CAdapterResetDlg::IsActiveCommOK 01", "ERROR: Call to GetDeviceAttribute(%d) Failed: %08X SI: %d",
               static_cast<int>(kAttrStatusWord), static_cast<unsigned>(hr), static_cast<int>(m_nWatchedSchemaInstance));
    return FALSE;
  }
  // One bit decides: 0x10003 means still down, 0x0003 means back.
  return (status & kStatusCommunicationDown) == 0 ? TRUE : FALSE;
}

BOOL CAdapterResetDlg::OnSetCursor(CWnd*, UINT, UINT) {
  HCURSOR replaced = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Only the first cursor replaced is kept; later calls would get the wait cursor itself.
  if (m_hSavedCursor == nullptr) m_hSavedCursor = replaced;
  return FALSE;
}

BOOL CAdapterResetDlg::DestroyWindow() {
  // Stopped while the window still exists, since KillTimer needs its handle.
  StopTimer();
  if (m_hSavedCursor != nullptr) SetCursor(m_hSavedCursor);
  return CDialog::DestroyWindow();
}
