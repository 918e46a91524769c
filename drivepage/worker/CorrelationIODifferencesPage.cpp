// Kind 2 of the question pages: the I/O configuration differences (datalinks, embedded-EtherNet datalinks,
// multi-drive I/O data or the static assembly) in a read-only grid of three columns. The page asks nothing;
// Continue lets the worker write what its button names, the container's Cancel stops the run unwritten.
#include <algorithm>

#include "PVComponents/TextUtilities.h"
#include "common/Utilities.h"
#include "worker/CorrelationContainer.h"
#include "worker/CorrelationPages.h"

namespace {

constexpr int kIOListDatalinks = 101;
constexpr int kIOListEmbeddedDatalinks = 102;
constexpr int kIOListMultiDrive = 103;
constexpr int kIOListStaticAssembly = 104;

// The system's button-face colour in the grid kit's colour encoding.
constexpr COLORREF kIOGridButtonFace = 15 | 0xEF000000;
constexpr WORD kIOGridTrackColWidth = 0x18;
constexpr int kIOGridVerticalScrollMode = 9;

UINT IOContinueText(int listCode) {
  switch (listCode) {
    case kIOListDatalinks:
    case kIOListEmbeddedDatalinks: return kMsgIOContinueDatalinks;
    case kIOListMultiDrive: return kMsgIOContinueValues;
    case kIOListStaticAssembly: return kMsgIOContinueAssembly;
    default: return 0;
  }
}

void MakeEditReadOnly(CWnd* page, int id) {
  if (CWnd* edit = page->GetDlgItem(id)) edit->SendMessage(EM_SETREADONLY, TRUE, 0);
}

void HideIOControl(CWnd* page, int id) {
  if (CWnd* control = page->GetDlgItem(id)) control->ShowWindow(SW_HIDE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CCorrelationIODifferencesPage, CDialog)
  ON_BN_CLICKED(kCtrlIOContinue, &CCorrelationIODifferencesPage::OnContinue)
END_MESSAGE_MAP()

CCorrelationIODifferencesPage::CCorrelationIODifferencesPage(CCorrelationStatus* status,
                                                             std::shared_ptr<CorrelationRequest> request,
                                                             CorrelationContainer* container)
    : CCorrelationQuestionPage(kTemplateIODifferences, container, status, std::move(request)),
      m_pIOContainer(container) {
  // A record whose count falls short of its rows still shows every row.
  const auto& asked = Request<IODifferencesRequest>();
  const int rows = std::max(asked.nRowCount, static_cast<int>(asked.rows.size()));
  m_nRowCount = rows > kIODifferencesMinRows ? rows : kIODifferencesMinRows;
}

void CCorrelationIODifferencesPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCtrlIOGrid, m_Grid);
}

BOOL CCorrelationIODifferencesPage::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& request = Request<IODifferencesRequest>();
  SetDlgItemText(kCtrlIOModuleName, request.strModuleName);
  SetDlgItemText(kCtrlIODrivePath, request.strDrivePath);
  for (int id : {kCtrlIOModuleName, kCtrlIODrivePath, kCtrlIOProjectAssembly, kCtrlIODriveAssembly})
    MakeEditReadOnly(this, id);
  if (const UINT text = IOContinueText(request.nListCode)) SetDlgItemText(kCtrlIOContinue, LoadResourceText(text));
  if (request.nListCode == kIOListStaticAssembly) {
    SetDlgItemText(kCtrlIOProjectAssembly, request.strOfflineAssembly);
    SetDlgItemText(kCtrlIODriveAssembly, request.strOnlineAssembly);
  } else {
    for (int id : {kCtrlIOProjectAssembly, kCtrlIODriveAssembly, kCtrlIOProjectAssemblyLabel,
                   kCtrlIODriveAssemblyLabel})
      HideIOControl(this, id);
    // The grid takes the room the assembly fields leave.
    if (m_Grid.GetSafeHwnd() != nullptr) {
      CRect client;
      m_Grid.GetClientRect(&client);
      CRect placed;
      m_Grid.GetWindowRect(&placed);
      ScreenToClient(&placed);
      m_Grid.MoveWindow(placed.left, placed.top, client.Width(), static_cast<int>(client.Height() * 1.2));
      m_Grid.ShowWindow(SW_SHOW);
    }
  }
  SetUpGrid();
  FillGrid();
  return TRUE;
}

void CCorrelationIODifferencesPage::SetUpGrid() {
  if (m_Grid.GetSafeHwnd() == nullptr) return;
  m_Grid.EnableIntelliMouse(TRUE);
  m_Grid.Initialize();
  CGXGridParam* param = m_Grid.GetParam();
  if (param == nullptr) return;
  param->SetLockReadOnly(FALSE);
  m_Grid.SetRowCount(static_cast<ROWCOL>(m_nRowCount));
  m_Grid.SetColCount(static_cast<ROWCOL>(m_nColCount));
  m_Grid.SetColWidth(1, 1, 124);
  m_Grid.SetColWidth(2, 3, 193);
  param->EnableSelection(0);
  param->GetProperties()->SetMarkColHeader(FALSE);
  param->EnableTrackColWidth(kIOGridTrackColWidth);
  CGXFont plain;
  plain.SetBold(FALSE);
  m_Grid.ChangeColHeaderStyle(CGXStyle().SetFont(plain).SetEnabled(FALSE));
  m_Grid.ChangeStandardStyle(CGXStyle()
                                 .SetReadOnly(TRUE)
                                 .SetEnabled(FALSE)
                                 .SetInterior(kIOGridButtonFace)
                                 .SetControl(GX_IDS_CTRL_STATIC));
  m_Grid.HideCols(0, 0);
  m_Grid.SetScrollBarMode(SB_VERT, kIOGridVerticalScrollMode, TRUE);
  m_Grid.EnableThumbTrack(TRUE);
  m_Grid.SetFrozenRows(0, 0);
}

void CCorrelationIODifferencesPage::FillGrid() {
  CGXGridParam* param = m_Grid.GetSafeHwnd() != nullptr ? m_Grid.GetParam() : nullptr;
  if (param == nullptr) return;
  const auto& request = Request<IODifferencesRequest>();
  m_Grid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nHeadingColumn1)),
                       LoadResourceText(request.nListCode == kIOListMultiDrive ? kMsgIOHeadingDrive
                                                                               : kMsgIOHeadingParameter));
  m_Grid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nHeadingColumn2)), LoadResourceText(kMsgIOHeadingProject));
  m_Grid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nHeadingColumn3)), LoadResourceText(kMsgIOHeadingOnline));
  // Each cell as the phase found it: a text may hold any character, commas and empty cells included.
  ROWCOL row = 1;
  for (const auto& cells : request.rows) {
    if (row > static_cast<ROWCOL>(m_nRowCount)) break;
    for (ROWCOL col = 1; col <= 3; ++col) {
      CString cell = cells[col - 1];
      cell.Trim();
      m_Grid.SetValueRange(CGXRange(row, col), cell);
    }
    ++row;
  }
  param->SetLockReadOnly(TRUE);
}

void CCorrelationIODifferencesPage::OnContinue() {
  // Values of a device holding its defaults are not written: the user hears which ports before the run goes on.
  const auto& request = Request<IODifferencesRequest>();
  if (!IsAnswered() && !request.portsLeft.empty()) {
    // The press comes through the host's thread loop: the texts are the plug-in's.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    MessageBox(CUtilities::PortsNotDownloadedText(request.portsLeft), LoadResourceText(kMsgPortsNotDownloadedCaption),
               MB_OK | MB_ICONEXCLAMATION);
  }
  if (m_pStatus != nullptr && m_pIOContainer != nullptr) m_pIOContainer->ShowProgressControls(SW_SHOW);
  Finish();
}
