// The classic-datalink rating dialog: construction, the grid layout, the refresh of the I/O controls, the
// handlers and OK. The datalinks in the drive database and their cells are in ClassicRatingDatalinks.cpp.
#include "families/ClassicRatingDriveModDefDlg.h"

#include "ModDefCore/PVMessageBox.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "controls/IndirectStatic.h"
#include "definition/ModDefIds.h"
#include "families/RatingDriveTrace.h"

// MFC searches this map before the base's, so a handler listed here takes the message first and
// the base's work is done only where the handler calls it. The revision handler runs on a change
// of selection, whatever its name suggests.
IMPLEMENT_DYNAMIC(CClassicRatingDriveModDefDlg, CRatingDriveModDefDlg)

BEGIN_MESSAGE_MAP(CClassicRatingDriveModDefDlg, CRatingDriveModDefDlg)
ON_BN_CLICKED(moddef_ids::kEnglishTagsCheck, &CClassicRatingDriveModDefDlg::OnEnglishTagsShown)
ON_COMMAND(moddef_ids::kCreateDatabaseButton, &CClassicRatingDriveModDefDlg::OnCreateDB)
ON_LBN_SELCHANGE(moddef_ids::kRevisionList, &CClassicRatingDriveModDefDlg::OnDblclkLbRevisionList)
ON_COMMAND(moddef_ids::kSyncButton, &CClassicRatingDriveModDefDlg::OnSync)
END_MESSAGE_MAP()

namespace {

// The grid control id of parameter cells; OnGridClickedButton compares a clicked cell's control
// with it to tell an editable word from a plain cell.
constexpr WORD kClassicIndirectStaticId = 10;
constexpr UINT kClassicDatalinkExplanation = 112, kClassicEnableHeading = 131,
               kClassicEnableLabelFirst = 8051;
constexpr UINT kClassicInputDuplicate = 128, kClassicOutputDuplicate = 129, kClassicDuplicateCaption = 151;

// Draws every border of the cell in the button-face colour, so that the cell blends into the dialog.
void ClassicFaceBorders(CGXStyle& style) {
  for (GXBorderType side : {gxBorderLeft, gxBorderRight, gxBorderTop, gxBorderBottom})
    style.SetBorders(side, CGXPen().SetColor(kGridButtonFace));
}

}  // namespace

CClassicRatingDriveModDefDlg::CClassicRatingDriveModDefDlg(CWnd* parent) : CRatingDriveModDefDlg(parent) {
  m_nGridParkColumn = 2;
  m_nGridValueColumn = 3;
  // Three rows above the datalinks and two for each of the four: 3 + 4 x 2 = 11, the count
  // OnInitDialog also gives the grid.
  m_nGridRowCount = 11;
}

CClassicRatingDriveModDefDlg::~CClassicRatingDriveModDefDlg() {
  // The window is destroyed while the object is still of this class, so virtual calls made on the
  // way still reach the overrides here.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CClassicRatingDriveModDefDlg::SetOperation(const WCHAR* operation) {
  m_csErrorSource.Format(u"CClassicRatingDriveModDefDlg::%s()", operation);
}

BOOL CClassicRatingDriveModDefDlg::OnInitDialog() {
  CWaitCursor wait;
  if (!CRatingDriveModDefDlg::OnInitDialog()) {
    // With the error state set, UpdateIOControls runs the base refresh and returns before it
    // touches the datalinks. Returning FALSE concerns the initial focus; it does not close the
    // dialog.
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  if (CWnd* typeGrid = GetDlgItem(moddef_ids::kFieldGrid)) typeGrid->ShowWindow(SW_HIDE);
  if (CGXGridParam* param = m_gridModData.GetParam()) {
    if (m_gridModData.GetRegisteredControl(kClassicIndirectStaticId) == nullptr)
      m_gridModData.RegisterControl(kClassicIndirectStaticId, new CIndirectStatic(&m_gridModData));
    // While the lock is on, cells with a read-only style refuse changes made by code too, so it is
    // lifted before the layout writes and set again after the last one.
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetRowCount(11);
    m_gridModData.SetColCount(3);
    CRect client;
    m_gridModData.GetClientRect(&client);
    const int width = client.Width();
    // A client width of 350 gives first = 50 and others = (350 - 50 - 3) / 2 - 1 = 147, so the
    // three columns take 344 and stay inside the client area. A very narrow window can bring a
    // width to zero or below, which is then not set.
    const int first = width / 7;
    const int others = (width - first - 3) / 2 - 1;
    if (first > 0) m_gridModData.SetColWidth(1, 1, first);
    if (others > 0) m_gridModData.SetColWidth(2, 3, others);
    m_gridModData.SetCoveredCellsRowCol(2, 2, 3, 2);

    CGXStyle frame;
    ClassicFaceBorders(frame);
    InitNetworkReferenceCell(3, 3, frame);
    param->SetLockReadOnly(FALSE);
    CGXStyle above;
    ClassicFaceBorders(above);
    m_gridModData.SetStyleRange(CGXRange(2, 3), above);
    m_gridModData.SetCoveredCellsRowCol(1, 1, 3, 1);
    for (int k = 0; k < kDatalinks; ++k) {
      // Each datalink owns two rows, one per word, and a single enable cell joined across both: k
      // = 2 gives rows 8 and 9, with the box and its label stored in row 8.
      const ROWCOL row = static_cast<ROWCOL>(m_nFirstDatalinkRow + 2 * k);
      m_gridModData.SetCoveredCellsRowCol(row, 1, row + 1, 1);
      m_gridModData.SetStyleRange(CGXRange(row, 1),
                                  CGXStyle().SetChoiceList(LoadResourceText(kClassicEnableLabelFirst + k)));
    }
    SetGridRangeReadOnly(CGXRange(4, 1, 11, 3));
    param->SetLockReadOnly(FALSE);
    m_gridModData.SetValueRange(CGXRange(0, 1), LoadResourceText(kClassicEnableHeading));
    param->SetLockReadOnly(TRUE);
  }
  // The lists are read before the refresh because the refresh draws the cells from the caches.
  UpdateDataLinksCacheFromDBMgr();
  if (!UpdateIOControls()) {
    m_bErrorState = 1;
    UpdateIOControls();
    return FALSE;
  }
  // Taken only after the refresh has succeeded, so that OK measures edits against the state the
  // user first saw.
  m_anInputValuesAtOpening = m_anInputDatalinkValues;
  m_anOutputValuesAtOpening = m_anOutputDatalinkValues;
  m_anEnablesAtOpening = m_anDatalinkEnables;
  return TRUE;
}

// A result of 0 means that the base or one of the datalink steps failed. Controls not yet ready,
// an error state, an invalid revision or configuration code and a missing port all count as
// success with nothing to do.
BOOL CClassicRatingDriveModDefDlg::UpdateIOControls() {
  if (!CRatingDriveModDefDlg::UpdateIOControls()) return 0;
  if (!m_bRatingControlsReady || m_bErrorState) return 1;
  UpdateNetworkReferenceCell();
  SetOperation(u"UpdateIOControls");
  if (!m_bIsValidRevision || !m_bIsValidConfigCode || !HasCommPort()) return 1;
  if (m_pEnglishTagsCheck != nullptr && m_pEnglishTagsCheck->m_hWnd != nullptr)
    ::SendMessageW(m_pEnglishTagsCheck->m_hWnd, BM_SETCHECK, m_bEnglishTagsShown ? BST_CHECKED : BST_UNCHECKED, 0);
  // The template names the datalink icon in its icon control; a format that fixes the datalinks asks nothing.
  const int note = FormatFixesDatalinks() ? SW_HIDE : SW_SHOW;
  if (CWnd* icon = GetDlgItem(moddef_ids::kNoteIcon)) icon->ShowWindow(note);
  if (CWnd* explanation = GetDlgItem(moddef_ids::kNoteText)) {
    explanation->SetWindowText(LoadResourceText(kClassicDatalinkExplanation));
    explanation->ShowWindow(note);
  }
  // The order matters: parameter values are read first, then the word cells are drawn, then the
  // enable boxes. The first failure skips the remaining steps.
  return UpdateParameterCacheFromDBMgr() && UpdateDataLinksControlsFromCache(TRUE) && UpdateDatalinkEnableControls()
             ? 1
             : 0;
}

void CClassicRatingDriveModDefDlg::ReloadDatalinks() {
  UpdateDatalinkEnablesCacheFromDBMgr();
  UpdateDataLinksCacheFromDBMgr();
  UpdateIOControls();
}

void CClassicRatingDriveModDefDlg::OnCreateDB() {
  CRatingDriveModDefDlg::OnCreateDB();
  if (m_bDatabaseCreated) ReloadDatalinks();
}

void CClassicRatingDriveModDefDlg::OnDblclkLbRevisionList() {
  CRatingDriveModDefDlg::OnDblclkLbRevisionList();
  ReloadDatalinks();
}

void CClassicRatingDriveModDefDlg::OnSync() {
  // Keeps the wait cursor up through the base's synchronisation and the reload that follows.
  CWaitCursor wait;
  CRatingDriveModDefDlg::OnSync();
  ReloadDatalinks();
}

void CClassicRatingDriveModDefDlg::OnEnglishTagsShown() {
  // A missing check box reads as unchecked.
  const BOOL checked = m_pEnglishTagsCheck != nullptr && m_pEnglishTagsCheck->m_hWnd != nullptr &&
                       ::SendMessageW(m_pEnglishTagsCheck->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked == m_bEnglishTagsShown) return;
  m_bEnglishTagsShown = checked;
  // The pointer holds the address of the member, not its value, so a later change of the chosen
  // instance is seen without setting the pointer again.
  m_pnTagSchemaInstance = checked ? &m_nCachedEnglishSchemaInstance : &m_nCachedSchemaInstance;
  if (UpdateDataLinksControlsFromCache(TRUE)) UpdateDefaultTags();
}

// Column 1 switches a whole datalink on or off, columns 2 and 3 edit the parameter behind one
// word. Clicks elsewhere do nothing, nor do clicks while the format fixes the datalinks.
void CClassicRatingDriveModDefDlg::OnGridClickedButton(long row, long column, int) {
  if (FormatFixesDatalinks()) return;
  if (column == m_nEnableColumn) {
    const long offset = row - m_nFirstDatalinkRow;
    if (offset < 0 || offset >= kWords) return;
    // Either row of a pair leads to the same datalink: row 9 gives offset 5 and datalink 2, whose
    // box is read from row 4 + 2 x 2 = 8.
    const int datalink = static_cast<int>(offset / 2);
    CGXStyle style;
    const BOOL ticked =
        m_gridModData.m_hWnd != nullptr &&
        m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(m_nFirstDatalinkRow + 2 * datalink), 1, style) &&
        style.GetValue() == u"1";
    m_anDatalinkEnables[static_cast<size_t>(datalink)] = ticked ? 1 : 0;
    // The cache already holds the new enable here; both the redraw and the write to the database
    // take it from there.
    UpdateDataLinksControlsFromCache(FALSE);
    UpdateDatalinkEnablesDBMgrFromCache();
    MarkCaptionModified();
    return;
  }
  // Here each row is a word of its own: row 7 is word 3, the second word of datalink 1.
  const long word = row - m_nFirstDatalinkRow;
  if (word < 0 || word >= kWords || (column != 2 && column != 3)) return;
  CGXStyle style;
  // Only a cell that carries the indirect static control can be edited; other cells in these
  // columns ignore the click.
  if (m_gridModData.m_hWnd == nullptr ||
      !m_gridModData.GetStyleRowCol(static_cast<ROWCOL>(row), static_cast<ROWCOL>(column), style) ||
      !style.GetIncludeControl() || style.GetControl() != kClassicIndirectStaticId)
    return;
  if (m_pIQXDriveParmProperties == nullptr) return;
  const int parameter = column == 2 ? m_anInputDatalinkParameters[static_cast<size_t>(word)]
                                    : m_anOutputDatalinkParameters[static_cast<size_t>(word)];
  EditDatalinkParameter(m_nCachedSchemaInstance, parameter, false,
                        rating_drive::Tag(u"CClassicRatingDriveModDefDlg", u"OnGridClickedButton", 1));
  // The values are read back after the edit, and the cells are redrawn only if that succeeds, so
  // they show what the database holds.
  if (UpdateParameterCacheFromDBMgr()) UpdateDataLinksControlsFromCache(FALSE);
}

void CClassicRatingDriveModDefDlg::OnOK() {
  if (m_nCachedSchemaInstance != 0 && m_bDriveDBAvailable) {
    BOOL duplicate = 0;
    // Returning without the base call keeps the dialog open; a failed check refuses OK just as a
    // duplicate does.
    if (!CheckDuplicateDatalinks(&duplicate) || duplicate) return;
    if (DatalinksDifferFromCopies()) {
      MarkDatalinksChanged();
      // These copies move on to the accepted state, but the values taken at opening do not, so a
      // further OK in the same dialog still finds the change.
      m_anInputDatalinkValuesCopy = m_anInputDatalinkValues;
      m_anOutputDatalinkValuesCopy = m_anOutputDatalinkValues;
      m_anDatalinkEnablesLoaded = m_anDatalinkEnables;
    }
  }
  // The rating base runs the commit bracket, the command and status switch and ends the dialog.
  m_bOKRefused = 0;
  CRatingDriveModDefDlg::OnOK();
}

bool CClassicRatingDriveModDefDlg::DatalinksDifferFromCopies() const {
  // Differing from either reference is enough. A word opened at 0, set to 5, refreshed and set
  // back to 0 matches the opening value but not the copy, and so counts as changed.
  return m_anInputDatalinkValues != m_anInputDatalinkValuesCopy ||
         m_anOutputDatalinkValues != m_anOutputDatalinkValuesCopy || m_anDatalinkEnables != m_anDatalinkEnablesLoaded ||
         m_anInputDatalinkValues != m_anInputValuesAtOpening || m_anOutputDatalinkValues != m_anOutputValuesAtOpening ||
         m_anDatalinkEnables != m_anEnablesAtOpening;
}

// Returns 1 whether or not a duplicate is found; the finding is reported through `duplicate`,
// which may be null. The message box appears in either case.
int CClassicRatingDriveModDefDlg::CheckDuplicateDatalinks(BOOL* duplicate) {
  SetOperation(u"CheckDuplicateDatalinks");
  if (duplicate != nullptr) *duplicate = 0;
  // Only words of enabled datalinks reach the drive: a value left in a disabled datalink is no duplicate.
  auto enabled = [this](int word) { return m_anDatalinkEnables[static_cast<size_t>(word / 2)] != 0; };
  // Each pair of words is compared once, input with input and output with output, so one parameter
  // may be used in both directions.
  for (int p = 0; p < kWords - 1; ++p) {
    if (!enabled(p)) continue;
    for (int q = p + 1; q < kWords; ++q) {
      if (!enabled(q)) continue;
      UINT text = 0;
      const auto ip = m_anInputDatalinkValues[static_cast<size_t>(p)],
                 iq = m_anInputDatalinkValues[static_cast<size_t>(q)];
      const auto op = m_anOutputDatalinkValues[static_cast<size_t>(p)],
                 oq = m_anOutputDatalinkValues[static_cast<size_t>(q)];
      // Values of 0 or below never clash, so several words may stay at 0. When a pair matches in
      // both directions, the input message is the one shown.
      if (ip == iq && ip > 0)
        text = kClassicInputDuplicate;
      else if (op == oq && op > 0)
        text = kClassicOutputDuplicate;
      if (text == 0) continue;
      OwnedMessageBox(LoadResourceText(text), LoadResourceText(kClassicDuplicateCaption), MB_OK | MB_ICONINFORMATION);
      if (duplicate != nullptr) *duplicate = 1;
      // Stops at the first duplicate so that the user gets one message per OK, not one per pair.
      return 1;
    }
  }
  return 1;
}
