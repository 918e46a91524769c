// The standard drive's I/O differences dialog: its layout, the enables of both sides, the grid's enable and
// predefined-tag cells, the instruction text and the transfers with and without a window.
#include "comparison/IOStdDriveConfigDiffDlg.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;

namespace {

// Rows 2 and 3 above the links are taken by the predefined tags that UpdateControls writes.
constexpr int kStdFirstLinkRow = 4;
// Two links belong to each of the four datalink enables, so the links fill rows 4 to 11.
constexpr int kStdLinkCount = 8;
constexpr UINT kStdTitleEnables = 8046;
// The first of four consecutive texts, one per enable: 8051 to 8054.
constexpr UINT kStdFirstEnableChoices = 8051;
constexpr UINT kStdEnablesFailed = 8289;
constexpr UINT kStdEnablesFailedCaption = 8252;
constexpr UINT kStdResetQuestion = 8181;
constexpr UINT kStdResetQuestionCaption = 8108;
// The connection's predefined tags shown in rows 2 and 3: inputs, then outputs.
constexpr int kStdInputTags[2] = {102, 103};
// The position in both tag arrays is the row offset: entry 0 goes to row 2, entry 1 to row 3.
constexpr int kStdOutputTags[2] = {100, 101};

// ChooseMessageText's six texts per kind of difference.
constexpr UINT kStdMsgBoth[6] = {8063, 8170, 8084, 8086, 8091, 8171};
// The order within these arrays is that of ChooseMessageText's parameters, so an entry moved to
// another place would appear in another situation.
constexpr UINT kStdMsgEnablesOnly[6] = {8093, 8172, 8095, 8096, 8098, 8173};

const char* StdLinkSideTag(int side) { return side == 0 ? "Offline" : "Online"; }

// The step is padded to two digits, so UploadDatalinkEnables with step 2 ends in
// "UploadDatalinkEnables 02".
CString StdEnablesStepTag(const char16_t* operation, int step) {
  CString tag;
  tag.Format(u"  --CIOStdDriveConfigDiffDlg::%s %02d", operation, step);
  return tag;
}

// The adapter a transfer of the enables writes to, the communication module's instance in `tree`: 0 when it
// cannot be read (traced as the operation's step 02) or names none (step 03).
int StdEnablesAdapter(IDriveModule* model, int tree, int port, const char16_t* operation) {
  // Valid instances start at 1, which leaves 0 free to mean failure; callers need to test for that
  // value only.
  int adapter = 0;
  const HRESULT hr = model->GetModuleAttribute(tree, kAttrPortSchemaInstance, port, &adapter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, StdEnablesStepTag(operation, 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree,
               static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return 0;
  }
  if (adapter < 1) {
    TRACE_DUMP(1, StdEnablesStepTag(operation, 3), "ERROR: Invalid comm module schema instance: %d", adapter);
    return 0;
  }
  return adapter;
}

}  // namespace

CIOStdDriveConfigDiffDlg::CIOStdDriveConfigDiffDlg(CWnd* parent, IDriveModule* driveModule,
                                                   IQXDriveSchemaManager* schemaManager, BOOL onlineCorrelation,
                                                   const CString& moduleLocation, const CString& driveAddress,
                                                   int cacheSI, int onlineSI, int commModulePort, BOOL statusBit18,
                                                   BOOL statusBit1, CLongCOMOperation* longOperation,
                                                   BOOL listedProductCode)
    : CIOConfigDifferencesDlg(kTemplateIoStandardDrive, parent, driveModule, schemaManager, onlineCorrelation,
                              moduleLocation, driveAddress, cacheSI, onlineSI, commModulePort, statusBit18,
                              statusBit1, longOperation, listedProductCode) {
  // Both indexes must be set before the columns below are computed from them.
  m_nOfflineIndex = 0;
  m_nOnlineIndex = 1;
  // Each group is two columns wide, the project's before the drive's. If the enables start in
  // column 1, the inputs start in 1 + 1 + 1 = 3 and the outputs in 5.
  const int inputCol = m_nEnableCol + m_nOnlineIndex + 1;
  SetLayout(kStdFirstLinkRow, kStdLinkCount, inputCol, inputCol + m_nOnlineIndex + 1, m_nEnableCol);
  m_nInputParameters.assign(static_cast<size_t>(kStdLinkCount + 2), IoLinkPair{0, 0});
  m_nOutputParameters.assign(static_cast<size_t>(kStdLinkCount + 2), IoLinkPair{0, 0});
}

// ---- enables

BOOL CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr() {
  // Both instances, the adapter's port and the interface are required; without any one of them
  // nothing is read and the earlier enables stay.
  if (m_nCacheSI == 0 || m_nOnlineSI == 0 || m_nCommModulePort == 0 || m_pIQXDrivePeerCommunication01 == nullptr)
    return FALSE;
  // The adapter sits at the same port number on both sides but has its own instance in each tree,
  // so it is looked up once per pass.
  for (const int tree : {kModuleCache, kModuleOnline}) {
    const bool cache = tree == kModuleCache;
    int adapter = 0;
    const HRESULT hr = m_pIDriveModule->GetModuleAttribute(tree, kAttrPortSchemaInstance, m_nCommModulePort, &adapter);
    if (FAILED(hr)) {
      TRACE_DUMP(1, cache ? u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 01"
                          : u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 05",
                 "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree, static_cast<int>(kAttrPortSchemaInstance),
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    // The model can answer successfully and still name no instance, hence this second test.
    if (adapter < 1) {
      TRACE_DUMP(1, cache ? u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 02"
                          : u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 06",
                 "ERROR: Invalid comm module schema instance: %d", adapter);
      return FALSE;
    }
    LONG enables[kDatalinkCount] = {0, 0, 0, 0};
    const HRESULT enablesHr =
        m_pIQXDrivePeerCommunication01->GetDataLinkEnables(adapter, &enables[0], &enables[1], &enables[2], &enables[3]);
    if (FAILED(enablesHr)) {
      TRACE_DUMP(1, cache ? u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 03"
                          : u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 07",
                 "ERROR: calling GetDataLinkEnables: %08X ", static_cast<unsigned>(enablesHr));
      return FALSE;
    }
    // Entry k is datalink A, B, C or D in that order; the project goes into half 0 of the pair and
    // the drive into half 1.
    for (int k = 0; k < kDatalinkCount; ++k) m_DatalinkEnables[static_cast<size_t>(k)][cache ? 0 : 1] = enables[k];
    TRACE_DUMP(3, cache ? u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 04"
                        : u"  --CIOStdDriveConfigDiffDlg::UpdateDatalinkEnablesFromDBMgr 08",
               "%hs Datalink Enables: A: %d B: %d C: %d D: %d", StdLinkSideTag(cache ? 0 : 1),
               static_cast<int>(enables[0]), static_cast<int>(enables[1]), static_cast<int>(enables[2]),
               static_cast<int>(enables[3]));
  }
  // Computed anew after both sides are in, because an upload or download may just have removed the
  // difference. The raw values are compared, not the ticked state the grid shows.
  m_bEnablesDiffer = FALSE;
  for (const IoLinkPair& enable : m_DatalinkEnables)
    if (enable[0] != enable[1]) m_bEnablesDiffer = TRUE;
  // The result is that of the link check, so TRUE here means more than that the enables were read.
  return VerifyLinks();
}

BOOL CIOStdDriveConfigDiffDlg::UploadDatalinkEnables() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0 || m_nCommModulePort == 0 || m_pIQXDrivePeerCommunication01 == nullptr)
    return FALSE;
  TRACE_DUMP(3, u"  --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 01",
             "%hs Datalink Enables: A: %d B: %d C: %d D: %d", StdLinkSideTag(m_nOnlineIndex), static_cast<int>(m_DatalinkEnables[0][1]),
             static_cast<int>(m_DatalinkEnables[1][1]), static_cast<int>(m_DatalinkEnables[2][1]),
             static_cast<int>(m_DatalinkEnables[3][1]));
  // The target is the adapter's instance in the project's cache tree, while the values come from
  // the drive's half of the pairs.
  const int adapter = StdEnablesAdapter(m_pIDriveModule, kModuleCache, m_nCommModulePort, u"UploadDatalinkEnables");
  if (adapter == 0) return FALSE;
  // All four enables are written, also those that agree. They are the values of the last
  // UpdateDatalinkEnablesFromDBMgr, not a fresh reading of the drive.
  const HRESULT setHr = m_pIQXDrivePeerCommunication01->SetDataLinkEnables(
      adapter, m_DatalinkEnables[0][1], m_DatalinkEnables[1][1], m_DatalinkEnables[2][1], m_DatalinkEnables[3][1]);
  if (FAILED(setHr)) {
    TRACE_DUMP(1, u"  --CIOStdDriveConfigDiffDlg::UploadDatalinkEnables 04", "ERROR: calling SetDataLinkEnables: %08X ",
               static_cast<unsigned>(setHr));
    return FALSE;
  }
  m_bEnablesChanged = TRUE;
  return TRUE;
}

BOOL CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables(BOOL fromButton) {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0 || m_nCommModulePort == 0 || m_pIQXDrivePeerCommunication01 == nullptr)
    return FALSE;
  TRACE_DUMP(3, u"  --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 01",
             "%hs Datalink Enables: A: %d B: %d C: %d D: %d", StdLinkSideTag(m_nOfflineIndex),
             static_cast<int>(m_DatalinkEnables[0][0]), static_cast<int>(m_DatalinkEnables[1][0]),
             static_cast<int>(m_DatalinkEnables[2][0]), static_cast<int>(m_DatalinkEnables[3][0]));
  // Here the adapter is the one in the online tree, since the project's enables go to the drive.
  const int adapter =
      StdEnablesAdapter(m_pIDriveModule, kModuleOnline, m_nCommModulePort, u"DownloadDatalinkEnables");
  if (adapter == 0) return FALSE;
  // Asked directly before the write, so that the answer is as recent as possible; a refusal leaves
  // the drive's enables unchanged.
  if (DriveRefusesDownload()) return FALSE;
  const HRESULT setHr = m_pIQXDrivePeerCommunication01->SetDataLinkEnables(
      adapter, m_DatalinkEnables[0][0], m_DatalinkEnables[1][0], m_DatalinkEnables[2][0], m_DatalinkEnables[3][0]);
  if (FAILED(setHr)) {
    TRACE_DUMP(1, u"  --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 04",
               "ERROR: calling SetDataLinkEnables: %08X ", static_cast<unsigned>(setHr));
    return FALSE;
  }
  // Set before the reset question, because the enables are already written whatever the answer is.
  m_bEnablesChanged = TRUE;
  // The new enables take effect only after an adapter reset; without a window nobody can be asked.
  if (GetSafeHwnd() == nullptr) {
    // The result stays TRUE: the write succeeded, and the trace records that the reset is still
    // open. The fromButton argument serves this trace only.
    TRACE_DUMP(1, u"  --CIOStdDriveConfigDiffDlg::DownloadDatalinkEnables 05",
               "no window (from the button: %d): the adapter reset is not asked for and not done", fromButton);
    return TRUE;
  }
  // Answering no leaves the enables written and still counts as success.
  if (OwnedMessageBox(LoadResourceText(kStdResetQuestion), LoadResourceText(kStdResetQuestionCaption),
                      MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND) == IDYES)
    OnPbResetCommModule();
  return TRUE;
}

// ---- the dialog

BOOL CIOStdDriveConfigDiffDlg::OnInitDialog() {
  CIOConfigDifferencesDlg::OnInitDialog();
  // The enables are this dialog's own data and are loaded after the base has set itself up.
  // Without them the comparison would be incomplete, so the dialog reports the failure and closes.
  if (!UpdateDatalinkEnablesFromDBMgr()) {
    OwnedMessageBox(LoadResourceText(kStdEnablesFailed), LoadResourceText(kStdEnablesFailedCaption),
                    MB_OK | MB_ICONEXCLAMATION);
    EndDialog(IDCANCEL);
    return FALSE;
  }
  if (m_wndLinkGrid.GetParam() != nullptr) {
    GridUnlock unlock(m_wndLinkGrid);
    for (int k = 0; k < kDatalinkCount; ++k) {
      // Enable k governs the links 2k and 2k + 1, so its cell starts in row 4, 6, 8 or 10.
      const ROWCOL row = static_cast<ROWCOL>(m_nFirstLinkRow + 2 * k);
      for (const int position : {m_nOfflineIndex, m_nOnlineIndex}) {
        const ROWCOL col = static_cast<ROWCOL>(m_nEnableCol + position);
        // The enable's cell covers both link rows, and the check box is set in the upper one;
        // UpdateControls must write its value to that same row.
        m_wndLinkGrid.SetCoveredCellsRowCol(row, col, row + 1, col);
        m_wndLinkGrid.SetStyleRange(CGXRange(row, col), CGXStyle()
                                                            .SetControl(GX_IDS_CTRL_CHECKBOX)
                                                            .SetChoiceList(LoadResourceText(
                                                                kStdFirstEnableChoices + static_cast<UINT>(k))));
      }
    }
    CRect client;
    m_wndLinkGrid.GetClientRect(&client);
    const int width = client.Width();
    // The width is shared out in 14 parts: one for each of the two enable columns and three for
    // each of the four link columns.
    const double unit = width / 14.0;
    // Half of the remainder goes to each narrow column. At a width of 720 the unit is 51.4 and the
    // remainder 6, giving 3 + 51.4 - 3 - 1, cut to 50, while a wide column gets 3 * 51.4 - 1, cut
    // to 153.
    const int narrow = static_cast<int>((width % 14) / 2 + unit - 3 - 1);
    const int wide = static_cast<int>(3 * unit - 1);
    m_wndLinkGrid.SetColWidth(1, static_cast<ROWCOL>(m_nEnableCol + m_nOnlineIndex), narrow);
    m_wndLinkGrid.SetColWidth(static_cast<ROWCOL>(m_nInputCol), static_cast<ROWCOL>(m_nOutputCol + m_nOnlineIndex),
                              wide);
    m_wndLinkGrid.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nEnableCol)), LoadResourceText(kStdTitleEnables));
  }
  // A difference in either the enables or the links is enough to start with disabled buttons when
  // online with status bit 1 set.
  UpdateControls(m_bOnlineCorrelation && m_bStatusBit1 && (m_bEnablesDiffer || m_bLinksDiffer) ? TRUE : FALSE);
  UpdateMessage();
  HideTransfersIfInformationOnly();
  return TRUE;
}

void CIOStdDriveConfigDiffDlg::UpdateControls(BOOL disableButtons) {
  if (m_wndLinkGrid.GetParam() != nullptr) {
    GridUnlock unlock(m_wndLinkGrid);
    for (int i = 0; i < 2; ++i) {
      // The pass number i gives row 2 or 3: row 2 shows tag 102 for the inputs and 100 for the
      // outputs, row 3 shows 103 and 101.
      const ROWCOL row = static_cast<ROWCOL>(2 + i);
      const int groups[2] = {m_nInputCol, m_nOutputCol};
      const int tags[2] = {kStdInputTags[i], kStdOutputTags[i]};
      for (int group = 0; group < 2; ++group) {
        BSTR read = nullptr;
        const HRESULT hr = m_pIDriveModule->GetPredefinedTag(tags[group], &read);
        // A failed call yields an empty text, so the cells are blanked and the remaining tags are
        // still tried.
        CString tag = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
        SysFreeString(read);
        if (FAILED(hr))
          TRACE_DUMP(1, u"  --CIOStdDriveConfigDiffDlg::UpdateControls 00", "ERROR: Failed call to GetPredefinedTag(%d): %08X",
                     tags[group], static_cast<unsigned>(hr));
        // The tags do not depend on the side, so one text fills both the project's and the drive's
        // column.
        m_wndLinkGrid.SetValueRange(CGXRange(row, static_cast<ROWCOL>(groups[group] + m_nOfflineIndex),
                                             row, static_cast<ROWCOL>(groups[group] + m_nOnlineIndex)),
                                    tag);
      }
    }
    // Any value other than 0 shows as ticked. The row is the upper one of the pair covered in
    // OnInitDialog.
    for (int k = 0; k < kDatalinkCount; ++k) {
      const ROWCOL row = static_cast<ROWCOL>(m_nFirstLinkRow + 2 * k);
      for (const int position : {m_nOfflineIndex, m_nOnlineIndex})
        m_wndLinkGrid.SetValueRange(CGXRange(row, static_cast<ROWCOL>(m_nEnableCol + position)),
                                    m_DatalinkEnables[static_cast<size_t>(k)][position == m_nOfflineIndex ? 0 : 1] != 0
                                        ? u"1"
                                        : u"0");
    }
  }
  // Called outside the grid block, so the base also gets to handle disableButtons when there is no
  // grid.
  CIOConfigDifferencesDlg::UpdateControls(disableButtons);
}

UINT CIOStdDriveConfigDiffDlg::MessageTextId() const {
  if (m_bInformationOnly) return kMsgIoInformationOnly;
  if (!m_bEnablesDiffer && !m_bLinksDiffer) return kMsgIoNoDifferences;
  // Status bit 18 is tested before status bit 1, so its text wins when both are set. Offline, the
  // text further depends on whether an upload remains possible.
  if (m_bStatusBit18)
    return m_bOnlineCorrelation ? kMsgIoNvsRefusesOnline
                                : (m_bUploadAllowed ? kMsgIoNvsRefusesUpload : kMsgIoNvsRefusesNeither);
  if (m_bStatusBit1)
    return m_bOnlineCorrelation ? kMsgIoRunningOnline
                                : (m_bUploadAllowed ? kMsgIoRunningUpload : kMsgIoRunningNeither);
  // At least one kind of difference exists here, since the case without any has returned above; if
  // the enables agree, it must be the links.
  const UINT* texts = m_bEnablesDiffer && m_bLinksDiffer ? kStdMsgBoth
                      : m_bEnablesDiffer                 ? kStdMsgEnablesOnly
                                                         : kMsgIoLinksOnly;
  return ChooseMessageText(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);
}

void CIOStdDriveConfigDiffDlg::UpdateMessage() { ShowInstruction(MessageTextId()); }

// ---- transfers

void CIOStdDriveConfigDiffDlg::OnPbUpload() {
  // The enables go first and are read back whatever the outcome, so that the base continues with
  // the state actually reached and a failed write still shows as a difference.
  if (m_bEnablesDiffer) {
    UploadDatalinkEnables();
    UpdateDatalinkEnablesFromDBMgr();
  }
  CIOConfigDifferencesDlg::OnPbUpload();
}

void CIOStdDriveConfigDiffDlg::OnPbDownload() {
  // The same sequence as the upload. The question about the adapter reset can therefore appear
  // before the base handles the links.
  if (m_bEnablesDiffer) {
    DownloadDatalinkEnables(TRUE);
    UpdateDatalinkEnablesFromDBMgr();
  }
  CIOConfigDifferencesDlg::OnPbDownload();
}

BOOL CIOStdDriveConfigDiffDlg::AutoUpload() {
  // The enables are read in addition to what the base prepares, because the base knows nothing of
  // m_bEnablesDiffer; the permission is tested after both.
  if (!CIOConfigDifferencesDlg::AutoUpload() || !UpdateDatalinkEnablesFromDBMgr() || !m_bUploadAllowed) return FALSE;
  // Links go before enables here, the reverse of the button's order. If the enables then fail, the
  // links have already been copied and the result is FALSE.
  if (m_bLinksDiffer && !UploadLinks()) return FALSE;
  if (m_bEnablesDiffer && !UploadDatalinkEnables()) return FALSE;
  return TRUE;
}

BOOL CIOStdDriveConfigDiffDlg::AutoDownload() {
  if (!CIOConfigDifferencesDlg::AutoDownload() || !UpdateDatalinkEnablesFromDBMgr() || !m_bDownloadAllowed)
    return FALSE;
  // Nothing is written to a drive that refuses downloads now; the caller then shows the dialog.
  if ((m_bLinksDiffer || m_bEnablesDiffer) && DriveRefusesDownload()) return FALSE;
  // The links are sent first. DownloadDatalinkEnables asks the drive once more, so a drive that
  // begins to refuse in between keeps the new links with its old enables, and the result is FALSE.
  if (m_bLinksDiffer && !DownloadLinks()) return FALSE;
  // FALSE marks a call that did not come from the button.
  if (m_bEnablesDiffer && !DownloadDatalinkEnables(FALSE)) return FALSE;
  return TRUE;
}
