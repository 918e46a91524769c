// The I/O configuration differences dialog's base: its set-up, the grid, the colouring of differences, the
// buttons and their order of work, the drive database server objects and the adapter reset.
#include "comparison/IOConfigDifferencesDlg.h"

#include <set>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/AdapterResetDlg.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "drivedb/DriveDb.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;

namespace {

// Provides the shared frame of a dialog that compares two sets of I/O links and moves one over the
// other. A derived class gives the layout through SetLayout and fills the link tables in
// UpdateLinksFromDBMgr; UpdateControls turns the tables into cell texts, and HighlightDifferences
// then compares those texts. The transfer buttons go through UploadLinks or DownloadLinks to the
// virtual MoveLinks, after which the links are reloaded if they still differ. Position 0 of a pair
// belongs to the project and the cache instance, position 1 to the drive and the online instance.
constexpr const WCHAR* kTagIoInit02 = u"  --CIOConfigDifferencesDlg::UpdateLinksFromDBMgr 02";
constexpr const WCHAR* kTagIoInit03 = u"  --CIOConfigDifferencesDlg::UpdateLinksFromDBMgr 03";
constexpr const WCHAR* kTagIoCreate = u"  --CBaseDriveModDefDlg::CreateDriveDBInterfaces 03";
constexpr const WCHAR* kTagIoReset = u"  --CIOConfigDifferencesDlg::OnPbResetCommModule 01";
constexpr const WCHAR* kTagIoNames = u"  --CIOConfigDifferencesDlg::UpdateControls 01";
constexpr const WCHAR* kTagIoMove = u"  --CIOConfigDifferencesDlg::MoveLinks 03";
constexpr UINT kIoBaseUndefinedName = 137;
constexpr UINT kIoTitleInputs = 8047;
constexpr UINT kIoTitleOutputs = 8048;
constexpr UINT kIoTitleProject = 8166;
constexpr UINT kIoTitleDrive = 8167;
constexpr UINT kIoPartialMoveText = 8975;
constexpr UINT kIoPartialMoveCaption = 8252;
// The kit's encoding of system colours: the high byte 0xFE - i names system colour i.
constexpr COLORREF kIoButtonFace = 0xEF00000F;
// Worked through: colour 17 is 0x11, and 0xFE - 0x11 = 0xED, which gives 0xED000011. The high byte
// and the low byte have to change together.
constexpr COLORREF kIoGrayText = 0xED000011;
constexpr COLORREF kIoWindowText = 0xF6000008;
constexpr WORD kIoTrackColWidthFlags = 24;
// Has to fit in 16 bits, because ShowInstruction narrows it to a single WCHAR.
constexpr UINT kIoMessageIcon = 9026;
constexpr int kIoScrollBarMode = 9;

}  // namespace

// The entries name the inline click handlers, which forward to the virtual OnPb methods. A derived
// dialog changes what a button does by overriding the OnPb method and needs no map entry for it.
BEGIN_MESSAGE_MAP(CIOConfigDifferencesDlg, CDialog)
  ON_BN_CLICKED(kCtrlIoUpload, &CIOConfigDifferencesDlg::OnUploadClicked)
  ON_BN_CLICKED(kCtrlIoDownload, &CIOConfigDifferencesDlg::OnDownloadClicked)
  ON_BN_CLICKED(kCtrlIoResetCommModule, &CIOConfigDifferencesDlg::OnResetClicked)
  ON_BN_CLICKED(kCtrlIoClose, &CIOConfigDifferencesDlg::OnCloseClicked)
END_MESSAGE_MAP()

CIOConfigDifferencesDlg::CIOConfigDifferencesDlg(UINT templateId, CWnd* parent, IDriveModule* driveModule,
                                                 IQXDriveSchemaManager* schemaManager, BOOL onlineCorrelation,
                                                 const CString& moduleLocation, const CString& driveAddress,
                                                 int cacheSI, int onlineSI, int commModulePort, BOOL statusBit18,
                                                 BOOL statusBit1, CLongCOMOperation* longOperation,
                                                 BOOL listedProductCode)
    : CDialog(templateId, parent),
      m_pIDriveModule(driveModule),
      m_pIQXDriveSchemaManager(schemaManager),
      m_pLongCOMOperation(longOperation),
      m_bOnlineCorrelation(onlineCorrelation),
      m_nCacheSI(cacheSI),
      m_nOnlineSI(onlineSI),
      m_nCommModulePort(commModulePort),
      m_bStatusBit18(statusBit18),
      m_bStatusBit1(statusBit1),
      m_strModuleLocation(moduleLocation),
      m_strDriveAddress(driveAddress),
      m_bListedProductCode(listedProductCode) {}

// Releasing empties the smart pointers, so their own destructors find nothing left to release.
CIOConfigDifferencesDlg::~CIOConfigDifferencesDlg() { ReleaseDriveDBInterfaces(); }

// The constructor does not call this, so a derived class must do so before the grid is set up;
// until then the counts are 0 and the tables empty. With first row 2, 8 links, input column 1 and
// output column 3, the last row is 2 + 8 - 1 = 9 and the last column 3 + 1 = 4. The link count
// must not be negative, since it is cast to size_t. Calling it again discards the loaded links.
void CIOConfigDifferencesDlg::SetLayout(int firstLinkRow, int linkCount, int inputCol, int outputCol,
                                        int firstGroupCol) {
  m_nFirstLinkRow = firstLinkRow;
  m_nLinkCount = linkCount;
  m_nLastRow = firstLinkRow + linkCount - 1;
  m_nInputCol = inputCol;
  m_nOutputCol = outputCol;
  m_nFirstGroupCol = firstGroupCol;
  m_nLastCol = outputCol + m_nOnlineIndex;
  m_InputLinks.assign(static_cast<size_t>(linkCount), IoLinkPair{0, 0});
  m_OutputLinks.assign(static_cast<size_t>(linkCount), IoLinkPair{0, 0});
}

void CIOConfigDifferencesDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Attaches the template's grid control to m_wndLinkGrid. This happens inside
  // CDialog::OnInitDialog, so grid calls have to come after that.
  DDX_Control(dx, kCtrlIoLinkGrid, m_wndLinkGrid);
}

// ---- server objects

BOOL CIOConfigDifferencesDlg::CreateDriveDBInterfaces() {
  // Each object is created just where its pointer is null, so repeated calls are harmless:
  // OnInitDialog, AutoUpload and AutoDownload all make them. After a failure the objects already
  // created stay until they are released, and a later call goes on from there.
  HRESULT hr = S_OK;
  if (m_pIQXDrivePeerCommunication01 == nullptr) {
    hr = m_pIQXDrivePeerCommunication01.CoCreateInstance(CLSID_QXDrivePeerCommunication01, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagIoCreate, "ERROR: creating IQXDrivePeerCommunication01: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  if (m_pIQXDriveParameter == nullptr) {
    hr = m_pIQXDriveParameter.CoCreateInstance(CLSID_QXDriveParameter, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagIoCreate, "ERROR: creating IQXDriveParameter: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  if (m_pIQXDriveVirtualParameter == nullptr) {
    hr = m_pIQXDriveVirtualParameter.CoCreateInstance(CLSID_QXDriveVirtualParameter, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagIoCreate, "ERROR: creating IQXDriveVirtualParameter: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  return TRUE;
}

void CIOConfigDifferencesDlg::ReleaseDriveDBInterfaces() {
  m_pIQXDrivePeerCommunication01.Release();
  m_pIQXDriveParameter.Release();
  m_pIQXDriveVirtualParameter.Release();
}

// ---- set-up

BOOL CIOConfigDifferencesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The order matters: the link loading below may need the server objects, and the channel kind is
  // asked of the cache port instance that ReadCommPortInstances stores.
  if (!CreateDriveDBInterfaces() || !ReadCommPortInstances()) return FALSE;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrFamilyCode, 0, &m_nDriveFamilyCode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagIoInit03, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kAttrFamilyCode), static_cast<unsigned>(hr));
    return FALSE;
  }
  LONG channelKind = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCacheCommPortSI, drivedb_codes::kDevAttrChannelKind,
                                                          &channelKind)))
    return FALSE;
  m_bIsDualPort = channelKind == 3 ? TRUE : FALSE;
  InitDialogTexts();
  // The links are loaded before the grid is built. This method itself writes just the title rows 0
  // and 1; the link rows get their texts from UpdateControls.
  if (!UpdateLinksFromDBMgr()) return FALSE;

  m_wndLinkGrid.Initialize();
  {
    // The block ends the unlock before the help button is handled. From then on the grid is
    // locked, and later writes need a GridUnlock of their own.
    GridUnlock unlock(m_wndLinkGrid);
    SetUpLinkGrid(FALSE);
    const CGXPen rule = CGXPen().SetStyle(PS_SOLID).SetWidth(1).SetColor(0);
    // Each step covers one project and drive column pair. With a last column of 4, k is 1 and then
    // 3: row 0 is merged over columns 1-2 and 3-4, and a rule is drawn to the right of columns 2
    // and 4.
    for (int k = 1; k <= m_nLastCol; k += m_nOnlineIndex + 1) {
      const ROWCOL last = static_cast<ROWCOL>(k + m_nOnlineIndex);
      m_wndLinkGrid.SetStyleRange(CGXRange(0, last, static_cast<ROWCOL>(m_nLastRow), last),
                                  CGXStyle().SetBorders(gxBorderRight, rule));
      m_wndLinkGrid.SetCoveredCellsRowCol(0, static_cast<ROWCOL>(k), 0, last);
      m_wndLinkGrid.SetValueRange(CGXRange(1, static_cast<ROWCOL>(k + m_nOfflineIndex)),
                                  LoadResourceText(kIoTitleProject));
      m_wndLinkGrid.SetValueRange(CGXRange(1, last), LoadResourceText(kIoTitleDrive));
    }
    m_wndLinkGrid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nInputCol)), LoadResourceText(kIoTitleInputs));
    m_wndLinkGrid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nOutputCol)), LoadResourceText(kIoTitleOutputs));
  }
  ShowItem(kCtrlIoHelp, TRUE);
  EnableItem(kCtrlIoHelp, TRUE);
  return TRUE;
}

BOOL CIOConfigDifferencesDlg::AnyLinkDiffers() const {
  // Compares the numbers in the tables, not the grid's texts, and relies on both tables holding
  // m_nLinkCount rows, as SetLayout makes them.
  for (int i = 0; i < m_nLinkCount; ++i) {
    const size_t row = static_cast<size_t>(i);
    if (m_OutputLinks[row][0] != m_OutputLinks[row][1] || m_InputLinks[row][0] != m_InputLinks[row][1]) return TRUE;
  }
  return FALSE;
}

bool CIOConfigDifferencesDlg::CarriesEachParameterOnce(const std::vector<IoLinkPair>& table, size_t side) {
  // insert reports false for a value already seen. The values 5, 0, 0, 7 pass because zeros are
  // skipped, while 5, 7, 5 fail at the second 5. The side is not range-checked and must be 0 or 1.
  std::set<int> seen;
  for (const IoLinkPair& pair : table)
    if (pair[side] != 0 && !seen.insert(pair[side]).second) return false;
  return true;
}

void CIOConfigDifferencesDlg::HideTransfersIfInformationOnly() {
  // The buttons are just hidden, and nothing here shows them again, so SetInformationOnly has to
  // be called before this.
  if (!m_bInformationOnly) return;
  ShowItem(kCtrlIoUpload, FALSE);
  ShowItem(kCtrlIoDownload, FALSE);
}

void CIOConfigDifferencesDlg::SetUpLinkGrid(BOOL plainCellFont) {
  // The row and column counts leave out header row 0 and header column 0, so the last row and
  // column numbers serve as the counts.
  m_wndLinkGrid.SetRowCount(static_cast<ROWCOL>(m_nLastRow));
  m_wndLinkGrid.SetColCount(static_cast<ROWCOL>(m_nLastCol));
  m_wndLinkGrid.GetParam()->EnableSelection(0);
  m_wndLinkGrid.GetParam()->GetProperties()->SetMarkColHeader(FALSE);
  m_wndLinkGrid.GetParam()->EnableTrackColWidth(kIoTrackColWidthFlags);
  m_wndLinkGrid.ChangeColHeaderStyle(CGXStyle().SetFont(CGXFont().SetBold(FALSE)).SetEnabled(FALSE));
  CGXStyle cells;
  cells.SetReadOnly(TRUE).SetEnabled(FALSE).SetInterior(kIoButtonFace).SetControl(GX_IDS_CTRL_STATIC);
  if (plainCellFont) cells.SetFont(CGXFont().SetBold(FALSE));
  // The standard style is the base for all cells; the borders, fonts and colours set later on
  // ranges override just the attributes they name.
  m_wndLinkGrid.ChangeStandardStyle(cells);
  m_wndLinkGrid.HideCols(0, 0);
}

BOOL CIOConfigDifferencesDlg::ReadCommPortInstances() {
  // The same port number is looked up in both trees, the online one first. If the cache tree then
  // fails, m_nOnlineCommPortSI has already been set, so neither member should be used after FALSE.
  for (const int tree : {kModuleOnline, kModuleCache}) {
    int si = 0;
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(tree, kAttrPortSchemaInstance, m_nCommModulePort, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagIoInit02, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree,
                 static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
      return FALSE;
    }
    if (si < 1) {
      TRACE_DUMP(1, kTagIoInit03, "ERROR: Invalid comm module schema instance: %d", si);
      return FALSE;
    }
    (tree == kModuleOnline ? m_nOnlineCommPortSI : m_nCacheCommPortSI) = si;
  }
  return TRUE;
}

void CIOConfigDifferencesDlg::InitDialogTexts() {
  // In an online correlation the project is not a target, so upload is disabled from the start.
  if (m_bOnlineCorrelation) EnableItem(kCtrlIoUpload, FALSE);
  SetItemText(kCtrlIoModuleLocation, m_strModuleLocation);
  CString readable;
  // An address that cannot be decoded is shown as it was passed in.
  SetItemText(kCtrlIoDriveAddress,
              CUtilities::DecodeCIPPath(m_strDriveAddress, readable) ? readable : m_strDriveAddress);
  ShowItem(kCtrlIoHelp, TRUE);
  EnableItem(kCtrlIoHelp, TRUE);
}

// ---- the grid

void CIOConfigDifferencesDlg::LayOutScrollingGrid() {
  // Besides the missing grid, this keeps the division by m_nLastCol below from dividing by zero.
  if (m_wndLinkGrid.GetParam() == nullptr || m_nLastCol < 1) return;
  m_wndLinkGrid.SetScrollBarMode(SB_VERT, kIoScrollBarMode, TRUE);
  m_wndLinkGrid.EnableIntelliMouse(TRUE);
  m_wndLinkGrid.EnableThumbTrack(TRUE);
  m_wndLinkGrid.SetFrozenRows(1, 0);
  const int width = m_wndLinkGrid.GetGridRect().Width();
  const int column = width / m_nLastCol;
  m_wndLinkGrid.SetColWidth(1, static_cast<ROWCOL>(m_nLastCol), column);
  // Integer division leaves up to m_nLastCol - 1 pixels over. A width of 503 with 4 columns gives
  // 125 each and 125 + 3 = 128 for the last, so no gap stays at the right edge.
  if (width % m_nLastCol != 0)
    m_wndLinkGrid.SetColWidth(static_cast<ROWCOL>(m_nLastCol), static_cast<ROWCOL>(m_nLastCol),
                              column + width % m_nLastCol);
  m_wndLinkGrid.GetParam()->SetLockReadOnly(TRUE);
}

// The lock is a plain flag, not a count, and the destructor sets it whatever it was before. An
// inner GridUnlock would therefore lock the grid again while an outer one is still in scope, so
// they must not be nested.
CIOConfigDifferencesDlg::GridUnlock::GridUnlock(CGXGridWnd& grid) : m_grid(grid) {
  if (m_grid.GetParam() != nullptr) m_grid.GetParam()->SetLockReadOnly(FALSE);
}

CIOConfigDifferencesDlg::GridUnlock::~GridUnlock() {
  if (m_grid.GetParam() != nullptr) m_grid.GetParam()->SetLockReadOnly(TRUE);
}

// This method disables buttons but does not enable any; a derived dialog that wants a transfer
// offered must enable its button itself.
void CIOConfigDifferencesDlg::UpdateControls(BOOL disableButtons) {
  if (disableButtons) {
    EnableItem(kCtrlIoUpload, FALSE);
    EnableItem(kCtrlIoDownload, FALSE);
  }
  if (m_wndLinkGrid.GetParam() != nullptr) {
    GridUnlock unlock(m_wndLinkGrid);
    for (int i = 0; i < m_nLinkCount; ++i) {
      const ROWCOL row = static_cast<ROWCOL>(m_nFirstLinkRow + i);
      for (int j = m_nOfflineIndex; j <= m_nOnlineIndex; ++j) {
        // The column is the list's first column plus the side: with outputs starting at column 3,
        // the drive's value goes to 3 + 1 = 4.
        const int groups[2] = {m_nInputCol, m_nOutputCol};
        for (int list = 0; list < 2; ++list) {
          CString text;
          // The two calls count rows differently: PreDefinedLink takes the grid row,
          // GetDatalinkName the table row i. With a first link row of 2, the first link is grid
          // row 2 and table row 0.
          if (!PreDefinedLink(text, static_cast<int>(row), list)) text = GetDatalinkName(list, j, i);
          m_wndLinkGrid.SetValueRange(CGXRange(row, static_cast<ROWCOL>(groups[list] + j)), text);
        }
      }
    }
  }
  // Has to follow the writes, since it compares the texts in the cells, and has to stay outside
  // the block above, since it takes its own GridUnlock.
  HighlightDifferences();
  if (m_bStatusBit18 || m_bStatusBit1 || !m_bDownloadAllowed) EnableItem(kCtrlIoDownload, FALSE);
  if (!m_bUploadAllowed) EnableItem(kCtrlIoUpload, FALSE);
}

void CIOConfigDifferencesDlg::HighlightDifferences() {
  if (m_wndLinkGrid.GetParam() == nullptr) return;
  GridUnlock unlock(m_wndLinkGrid);
  // Rows 0 and 1 hold the titles, so the comparison starts at row 2.
  for (int r = 2; r <= m_nLastRow; ++r) {
    for (int c = m_nFirstGroupCol; c <= m_nLastCol; c += m_nOnlineIndex + 1) {
      const ROWCOL row = static_cast<ROWCOL>(r);
      const ROWCOL projectCol = static_cast<ROWCOL>(c + m_nOfflineIndex);
      const ROWCOL driveCol = static_cast<ROWCOL>(c + m_nOnlineIndex);
      const CString project = m_wndLinkGrid.GetValueRowCol(row, projectCol);
      const CString drive = m_wndLinkGrid.GetValueRowCol(row, driveCol);
      // A pair with nothing on either side stays plain; one side empty and the other not is a difference.
      if (project.IsEmpty() && drive.IsEmpty()) continue;
      // The displayed texts decide, so equal numbers whose names differ are marked too. Font and
      // colour are set in both cases, which clears an earlier marking when a pair has become
      // equal.
      const bool same = project == drive;
      CGXStyle style;
      style.SetFont(CGXFont().SetBold(same ? FALSE : TRUE)).SetTextColor(same ? kIoGrayText : kIoWindowText);
      m_wndLinkGrid.SetStyleRange(CGXRange(row, projectCol), style);
      m_wndLinkGrid.SetStyleRange(CGXRange(row, driveCol), style);
    }
  }
}

BOOL CIOConfigDifferencesDlg::GetUndefinedLinkName(CString& text, int row, int) {
  // Takes a grid row and shows a number counted from 0: with a first link row of 2, grid row 4
  // gives 2. An override that returns FALSE leaves the cell empty.
  text.Format(LoadResourceText(kIoBaseUndefinedName), row - m_nFirstLinkRow);
  return TRUE;
}

BOOL CIOConfigDifferencesDlg::PreDefinedLink(CString&, int, int) { return FALSE; }

CString CIOConfigDifferencesDlg::GetDatalinkName(int list, int index, int row) {
  const std::vector<IoLinkPair>& table = list == 0 ? m_InputLinks : m_OutputLinks;
  if (row < 0 || static_cast<size_t>(row) >= table.size()) return CString();
  const int value = table[static_cast<size_t>(row)][index == m_nOfflineIndex ? 0 : 1];
  CString text;
  if (value == 0) {
    if (!GetUndefinedLinkName(text, m_nFirstLinkRow + row, list)) text.Empty();
    return text;
  }
  // The number is looked up in the instance of its own side, because the same number can carry
  // different names in the two devices.
  const int si = index == m_nOfflineIndex ? m_nCacheSI : m_nOnlineSI;
  CString name;
  BSTR read = nullptr;
  // A missing parameter object is treated like a failed call. The failure is traced and the text
  // is still built, so the number stays visible without the name that was read. A name of Speed
  // and the value 37 would give "Speed - 37".
  const HRESULT hr = m_pIQXDriveParameter != nullptr ? m_pIQXDriveParameter->GetParameterName(si, value, &read)
                                                     : E_POINTER;
  if (FAILED(hr)) TRACE_DUMP(1, kTagIoNames, "ERROR: calling GetParameterName: %08X SI: %d", static_cast<unsigned>(hr), si);
  else if (read != nullptr) name = read;
  SysFreeString(read);
  MakeValidTagName(name, true);
  text.Format(u"%s - %d", name.GetString(), value);
  return text;
}

// ---- the buttons

BOOL CIOConfigDifferencesDlg::UploadLinks() {
  // Instance 0 means that a tree is missing, and a move needs both: one as its target, the other
  // as its source. The arguments to MoveLinks are the target's instance and the source's position
  // in a pair.
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  return MoveLinks(m_nCacheSI, m_nOnlineIndex);
}

BOOL CIOConfigDifferencesDlg::DownloadLinks() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  // Both refusals come before MoveLinks, so nothing has been written when either applies. The
  // drive is asked first, which spares the user the message about default links when the drive
  // would refuse anyway.
  if (DriveRefusesDownload()) return FALSE;
  if (ProjectHoldsDefaultLinks()) return FALSE;
  return MoveLinks(m_nOnlineSI, m_nOfflineIndex);
}

// The datalinks are the drive's and its enables the communication module's: where either device holds its defaults
// in place of what the project stores of it, a download would write links the user never set into the drive, so
// nothing is written and the user is told which ports were left.
BOOL CIOConfigDifferencesDlg::ProjectHoldsDefaultLinks() {
  // Binds the question to the cache tree, so that PortHoldsDefaultsOnly judges what the project
  // holds and not the drive.
  const auto readFlag = [this](int attribute, int port, LONG* flag) {
    return m_pIDriveModule->GetModuleAttributeFlag(kModuleCache, attribute, port, 0, flag);
  };
  std::vector<int> portsLeft;
  if (CUtilities::PortHoldsDefaultsOnly(readFlag, 0)) portsLeft.push_back(0);
  // The test for a port above 0 keeps port 0 from being asked and listed twice.
  if (m_nCommModulePort > 0 && CUtilities::PortHoldsDefaultsOnly(readFlag, m_nCommModulePort))
    portsLeft.push_back(m_nCommModulePort);
  if (portsLeft.empty()) return FALSE;
  // The download is refused even if no message box can be shown, since the box's result is not
  // used.
  OwnedMessageBox(CUtilities::PortsNotDownloadedText(portsLeft), LoadResourceText(kMsgPortsNotDownloadedCaption),
                  MB_OK | MB_ICONEXCLAMATION);
  return TRUE;
}

BOOL CIOConfigDifferencesDlg::DriveRefusesDownload() {
  if (!CUtilities::DownloadBlocked(m_pIQXDriveSchemaManager, m_nOnlineSI)) return FALSE;
  TRACE_DUMP(1, u"  --CIOConfigDifferencesDlg::DownloadLinks 01",
             "ERROR: the drive (SI: %d) refuses downloads now: nothing written", m_nOnlineSI);
  return TRUE;
}

void CIOConfigDifferencesDlg::OnPbUpload() {
  // The result of the move is not used. The flag is tested again because MoveLinks may change it:
  // where the links still differ afterwards, they are reloaded before the controls and the message
  // are refreshed.
  if (m_bLinksDiffer) UploadLinks();
  if (m_bLinksDiffer) UpdateLinksFromDBMgr();
  UpdateControls(TRUE);
  UpdateMessage();
  EnableItem(kCtrlIoClose, TRUE);
}

void CIOConfigDifferencesDlg::OnPbDownload() {
  // A refused download takes the same way as a finished one: the links are reloaded and
  // UpdateControls(TRUE) disables both transfer buttons.
  if (m_bLinksDiffer) DownloadLinks();
  if (m_bLinksDiffer) UpdateLinksFromDBMgr();
  UpdateControls(TRUE);
  UpdateMessage();
  EnableItem(kCtrlIoClose, TRUE);
}

void CIOConfigDifferencesDlg::OnPbOK() { EndDialog(IDOK); }

void CIOConfigDifferencesDlg::OnPbResetCommModule() {
  // The adapter's instance is read from the online module at each click instead of being taken
  // from m_nOnlineCommPortSI.
  int adapter = 0;
  const HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, m_nCommModulePort,
                                                         &adapter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagIoReset, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleOnline),
               static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return;
  }
  CAdapterResetDlg reset(this, m_pIQXDriveSchemaManager, m_pIQXDrivePeerCommunication01, m_nOnlineSI, adapter);
  // Cancelling the reset closes this dialog as well, with IDCANCEL for its caller; after another
  // result it stays open.
  if (reset.DoModal() == IDCANCEL) EndDialog(IDCANCEL);
}

// The base just creates the server objects and loads the links; moving them is left to the
// override. ReadCommPortInstances is not called on this path, so an override that needs the port
// instances must call it.
BOOL CIOConfigDifferencesDlg::AutoUpload() { return CreateDriveDBInterfaces() && UpdateLinksFromDBMgr() ? TRUE : FALSE; }
BOOL CIOConfigDifferencesDlg::AutoDownload() { return CreateDriveDBInterfaces() && UpdateLinksFromDBMgr() ? TRUE : FALSE; }
// The default reports success so that OnInitDialog and the automatic runs go on with the tables as
// SetLayout left them.
BOOL CIOConfigDifferencesDlg::UpdateLinksFromDBMgr() { return TRUE; }
void CIOConfigDifferencesDlg::UpdateMessage() {}
// The default moves nothing and reports failure, so a derived dialog that offers a transfer must
// override it.
BOOL CIOConfigDifferencesDlg::MoveLinks(int, int) { return FALSE; }
BOOL CIOConfigDifferencesDlg::VerifyLinks() { return FALSE; }

void CIOConfigDifferencesDlg::ReportPartialMove(const CString& notWritten) {
  // The flag is set before the message box, so it holds even when no box can be shown.
  // m_bLinksChanged is not touched here, so callers have to ask both getters.
  m_bLinksPartiallyWritten = TRUE;
  TRACE_DUMP(1, kTagIoMove, "ERROR: links written in part; not written: %s", notWritten.GetString());
  OwnedMessageBox(FormatCorrelationMessage(kIoPartialMoveText, notWritten), LoadResourceText(kIoPartialMoveCaption), MB_OK | MB_ICONEXCLAMATION);
}

// ---- small helpers

UINT CIOConfigDifferencesDlg::ChooseMessageText(UINT a, UINT b, UINT c, UINT d, UINT e, UINT f) const {
  // Online, upload plays no part in the choice: just m_bDownloadAllowed is looked at.
  if (m_bOnlineCorrelation) return m_bDownloadAllowed ? b : a;
  if (!m_bUploadAllowed && !m_bDownloadAllowed) return c;
  if (m_bUploadAllowed && !m_bDownloadAllowed) return d;
  // Download is allowed by this point, as the two tests above have taken both cases without it.
  // What is left is download alone (e) or both directions (f).
  if (!m_bUploadAllowed) return e;
  return f;
}

void CIOConfigDifferencesDlg::ShowInstruction(UINT textId) {
  if (GetSafeHwnd() == nullptr) return;
  if (CWnd* icon = GetDlgItem(kCtrlIoMessageIcon)) {
    // An icon static takes its resource by ordinal, as a template names it.
    const WCHAR iconName[] = {0xFFFF, static_cast<WCHAR>(kIoMessageIcon), 0};
    icon->SetWindowText(iconName);
  }
  SetItemText(kCtrlIoMessageText, LoadResourceText(textId));
}

int CIOConfigDifferencesDlg::OwnedMessageBox(const CString& text, const CString& caption, UINT type) {
  // A run without a window falls back to the parent's. With neither, the function returns at once
  // instead of opening an unowned box, and callers get the same IDCANCEL as from a cancelled one.
  HWND owner = GetSafeHwnd();
  if (owner == nullptr && m_pParentWnd != nullptr) owner = m_pParentWnd->GetSafeHwnd();
  if (owner == nullptr) return IDCANCEL;
  return ::MessageBoxW(owner, text, caption, type);
}

void CIOConfigDifferencesDlg::SetItemText(int id, const CString& text) {
  // Without a window the call does nothing, so the same code can serve the automatic runs. A
  // control that the template lacks is skipped too; EnableItem and ShowItem follow the same rule.
  if (GetSafeHwnd() == nullptr) return;
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

void CIOConfigDifferencesDlg::EnableItem(int id, BOOL enable) {
  if (GetSafeHwnd() == nullptr) return;
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable);
}

void CIOConfigDifferencesDlg::ShowItem(int id, BOOL show) {
  if (GetSafeHwnd() == nullptr) return;
  if (CWnd* item = GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
