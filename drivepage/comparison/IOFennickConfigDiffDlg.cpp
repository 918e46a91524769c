// The embedded-controller drive's I/O differences dialog: the static assembly's link lists of both sides, the
// member rows, names and checks, the instruction and the transfers.
#include "comparison/IOFennickConfigDiffDlg.h"

#include <climits>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr int kFennickFirstLinkRow = 2;
constexpr UINT kFennickUndefinedReal = 134;
constexpr UINT kFennickUndefinedInteger = 135;
constexpr UINT kFennickTitleOutputs = 8048;
// The value bounds span the whole int range, so a number is not turned away for its size; the
// exact count of 21 is demanded separately in LoadSALinks.
constexpr NumberListLimits kFennickListLimits{CIOFennickConfigDiffDlg::kLinksPerList, INT_MIN, INT_MAX};
// GetPredefinedFennickTag's member kinds.
constexpr int kFennickInputMember = 1;
constexpr int kFennickOutputMember = 2;

}  // namespace

CIOFennickConfigDiffDlg::CIOFennickConfigDiffDlg(CWnd* parent, IDriveModule* driveModule,
                                                 IQXDriveSchemaManager* schemaManager, BOOL onlineCorrelation,
                                                 const CString& moduleLocation, const CString& driveAddress,
                                                 int cacheSI, int onlineSI, int commModulePort, BOOL statusBit18,
                                                 BOOL statusBit1, CLongCOMOperation* longOperation)
    : CIOConfigDifferencesDlg(kTemplateIoEmbeddedController, parent, driveModule, schemaManager, onlineCorrelation,
                              moduleLocation, driveAddress, cacheSI, onlineSI, commModulePort, statusBit18,
                              statusBit1, longOperation, FALSE) {
  // Index 0 stands for the project and 1 for the drive. LoadSALinks and MoveLinks compare their
  // index argument with m_nOfflineIndex to pick the half of each link pair, so the two values must
  // stay different.
  m_nOfflineIndex = 0;
  m_nOnlineIndex = 1;
  // Inputs start in column 1 and outputs in column 3, each with the project's column followed by
  // the drive's; the 21 links fill rows 2 to 22.
  SetLayout(kFennickFirstLinkRow, kLinksPerList, 1, 3, 1);
}

// ---- loading and checks

BOOL CIOFennickConfigDiffDlg::LoadSALinks(int si, BOOL output, int index, int list) {
  if (m_pIQXDrivePeerCommunication01 == nullptr) return FALSE;
  LONG count = 0;
  BSTR read = nullptr;
  const HRESULT hr = m_pIQXDrivePeerCommunication01->GetSALinkList(si, list, &count, &read);
  const CString text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  // The text was copied into the CString above, so the BSTR can go before any of the exits below;
  // SysFreeString accepts null.
  SysFreeString(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CIOConfigDifferencesDlg::UpdateLinksFromDBMgr 01", "ERROR: calling GetDataLinksList: %08X ",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // A call that succeeds but delivers no text counts as a failure too, only without a trace.
  if (text.IsEmpty()) return FALSE;
  // One number per row: a list of another length belongs to no layout this dialog can show or write back.
  std::vector<int> numbers;
  // The numbers are parsed into a local vector and counted before the table is touched, so a list
  // of 20 numbers leaves the previous links as they were.
  if (!CUtilities::ParseNumberList(text, kFennickListLimits, numbers) || numbers.size() != kLinksPerList) {
    TRACE_DUMP(1, u"  --CIOConfigDifferencesDlg::UpdateLinksFromDBMgr 01",
               "ERROR: link list %d of SI %d is no list of %d links: \"%s\"", list, si, kLinksPerList,
               text.GetString());
    return FALSE;
  }
  std::vector<IoLinkPair>& table = output ? m_OutputLinks : m_InputLinks;
  // Only one half of each pair is overwritten, the other side's value stays. The loop indexes
  // without resizing, so the table must already hold 21 pairs.
  for (size_t k = 0; k < numbers.size(); ++k) table[k][index == m_nOfflineIndex ? 0 : 1] = numbers[k];
  TRACE_DUMP(3, u"  --CIOFennickConfigDiffDlg::LoadSALinks 01", "Load Links: list %d of SI %d: %s", list, si,
             text.GetString());
  return TRUE;
}

BOOL CIOFennickConfigDiffDlg::UpdateLinksFromDBMgr() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0) return FALSE;
  // Outputs are read before inputs, the project before the drive. The first failure ends the
  // chain: lists already read stay in the tables, while the difference flag and the transfer
  // permissions keep their earlier values.
  if (!LoadSALinks(m_nCacheSI, TRUE, m_nOfflineIndex, codes::kListSaOutputs) ||
      !LoadSALinks(m_nOnlineSI, TRUE, m_nOnlineIndex, codes::kListSaOutputs) ||
      !LoadSALinks(m_nCacheSI, FALSE, m_nOfflineIndex, codes::kListSaInputs) ||
      !LoadSALinks(m_nOnlineSI, FALSE, m_nOnlineIndex, codes::kListSaInputs))
    return FALSE;
  // The comparison makes sense only once both halves of both tables are fresh, hence after all
  // four reads.
  m_bLinksDiffer = AnyLinkDiffers();
  return VerifyLinks();
}

BOOL CIOFennickConfigDiffDlg::VerifyLinks() {
  // A side may move its links only when it carries no parameter twice among its inputs or its outputs.
  m_bDownloadAllowed =
      CarriesEachParameterOnce(m_InputLinks, 0) && CarriesEachParameterOnce(m_OutputLinks, 0) ? TRUE : FALSE;
  // The drive's half (index 1) is the source of an upload, the project's half (index 0) that of a
  // download. A parameter linked twice in the project's inputs therefore blocks the download and
  // leaves the upload permission alone.
  m_bUploadAllowed =
      CarriesEachParameterOnce(m_InputLinks, 1) && CarriesEachParameterOnce(m_OutputLinks, 1) ? TRUE : FALSE;
  // Duplicates are reported through the two flags, not through the result, so loading succeeds
  // even when neither direction is permitted.
  return TRUE;
}

// ---- the dialog

BOOL CIOFennickConfigDiffDlg::OnInitDialog() {
  CIOConfigDifferencesDlg::OnInitDialog();
  LayOutScrollingGrid();
  // The buttons start disabled when the dialog works online, status bit 1 is set and there is a
  // difference to transfer.
  UpdateControls(m_bOnlineCorrelation && m_bStatusBit1 && m_bLinksDiffer ? TRUE : FALSE);
  UpdateMessage();
  HideTransfersIfInformationOnly();
  return TRUE;
}

BOOL CIOFennickConfigDiffDlg::ReadRowBoundaries() {
  // The configuration id comes first because the four count reads below take it as their argument;
  // PreDefinedLink uses the stored value later.
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrConfigId, 0, &m_nSAConfigId);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CIOFennickConfigDiffDlg::UpdateControls 01", "ERROR: Call to GetModuleAttribute: %08X",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  struct Count {
    int attribute;
    const WCHAR* tag;
    int value = 0;
  };
  // The order of the entries matters: the row arithmetic below picks the counts by position, 0 and
  // 1 for the members, 2 and 3 for the reals.
  Count counts[] = {{kAttrAssemblyInputMembers, u"  --CIOFennickConfigDiffDlg::UpdateControls 01"},
                    {kAttrAssemblyOutputMembers, u"  --CIOFennickConfigDiffDlg::UpdateControls 02"},
                    {kAttrAssemblyInputReals, u"  --CFennickModDefDlg::GetIOMemberData 03"},
                    {kAttrAssemblyOutputReals, u"  --CFennickModDefDlg::GetIOMemberData 04"}};
  // Each count goes into the local array first, so a failing read leaves all four row fields
  // unchanged.
  for (Count& count : counts) {
    hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, count.attribute, m_nSAConfigId, &count.value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, count.tag, "ERROR: Call to GetModuleAttribute(%d, %d, %d): %08X", static_cast<int>(kModuleCache),
                 count.attribute, m_nSAConfigId, static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  // Each group is laid out as predefined members, then reals, then integers. With 4 input members
  // and 10 reals, the reals begin at row 4 + 2 = 6 and the integers at 6 + 10 = 16, which leaves
  // rows 16 to 22 for integers.
  m_nFirstInputRealRow = counts[0].value + m_nFirstLinkRow;
  m_nFirstOutputRealRow = counts[1].value + m_nFirstLinkRow;
  m_nFirstInputIntegerRow = m_nFirstInputRealRow + counts[2].value;
  // Set last: while it is -1 the next call reads every count again.
  m_nFirstOutputIntegerRow = m_nFirstOutputRealRow + counts[3].value;
  return TRUE;
}

void CIOFennickConfigDiffDlg::UpdateControls(BOOL disableButtons) {
  // The boundaries are read on first use and then kept. If they cannot be read, the base update is
  // skipped as well: with boundaries of -1, PreDefinedLink would take no row as predefined and
  // GetUndefinedLinkName would number the rows wrongly.
  if (m_nFirstOutputIntegerRow == -1 && !ReadRowBoundaries()) return;
  CIOConfigDifferencesDlg::UpdateControls(disableButtons);
}

BOOL CIOFennickConfigDiffDlg::PreDefinedLink(CString& text, int row, int flag) {
  const bool input = flag == 0;
  const int firstReal = input ? m_nFirstInputRealRow : m_nFirstOutputRealRow;
  // Rows from the first real onwards carry ordinary links; FALSE tells the caller that no
  // predefined name applies, and text stays untouched.
  if (row >= firstReal) return FALSE;
  BSTR read = nullptr;
  // Members are counted from 0, so grid row 2 asks for member 0 and row 5 for member 3.
  const HRESULT hr = m_pIDriveModule->GetPredefinedFennickTag(
      m_nSAConfigId, input ? kFennickInputMember : kFennickOutputMember, row - m_nFirstLinkRow, &read);
  // A failed call gives the same FALSE as a row without a predefined member; only the trace tells
  // them apart.
  if (FAILED(hr)) {
    SysFreeString(read);
    TRACE_DUMP(1, input ? u"  --CIOFennickConfigDiffDlg::PreDefinedLink 01"
                        : u"  --CPVPageDrive::UpdateSAlinksCacheAndChoicesCacheFromDBMgr 04",
               "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // A null name from a successful call becomes an empty text, and the row still counts as
  // predefined.
  text = read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  return TRUE;
}

BOOL CIOFennickConfigDiffDlg::GetUndefinedLinkName(CString& text, int row, int flag) {
  const bool input = flag == 0;
  const int firstReal = input ? m_nFirstInputRealRow : m_nFirstOutputRealRow;
  const int firstInteger = input ? m_nFirstInputIntegerRow : m_nFirstOutputIntegerRow;
  // Predefined rows have no undefined name; they are PreDefinedLink's part of the list.
  if (row < firstReal) return FALSE;
  // The number restarts at 0 in each group. With reals from row 6 and integers from row 16, row 8
  // is real 2 and row 17 is integer 1.
  if (row < firstInteger) text.Format(LoadResourceText(kFennickUndefinedReal), row - firstReal);
  else text.Format(LoadResourceText(kFennickUndefinedInteger), row - firstInteger);
  return TRUE;
}

UINT CIOFennickConfigDiffDlg::MessageTextId() const {
  // The order of the tests sets the precedence: information only comes before everything, then the
  // absence of differences, and only then the permissions and status bit 1.
  if (m_bInformationOnly) return kMsgLinksInformationOnly;
  if (!m_bLinksDiffer) return kMsgLinksNoDifferences;
  // Online, only the download permission and status bit 1 choose the text; m_bUploadAllowed plays
  // no part.
  if (m_bOnlineCorrelation) {
    if (!m_bDownloadAllowed) return kMsgLinksCannotDownload;
    return m_bStatusBit1 ? kMsgLinksRunningRefusesDownload : kMsgLinksOnlineDownload;
  }
  if (!m_bUploadAllowed && !m_bDownloadAllowed) return kMsgLinksLinkedTwice;
  // The test above has dealt with both directions being blocked, so here the download is still
  // permitted.
  if (!m_bUploadAllowed) return m_bStatusBit1 ? kMsgLinksStopToDownload : kMsgLinksDownloadOnly;
  if (m_bStatusBit1) return kMsgLinksUploadRunning;
  return m_bDownloadAllowed ? kMsgLinksUploadOrDownload : kMsgLinksUploadOnly;
}

void CIOFennickConfigDiffDlg::UpdateMessage() { ShowInstruction(MessageTextId()); }

// ---- transfers

BOOL CIOFennickConfigDiffDlg::MoveLinks(int targetSI, int sourceIndex) {
  if (targetSI == 0 || m_pIQXDrivePeerCommunication01 == nullptr) return FALSE;
  // sourceIndex picks the half of the pairs that is read; targetSI alone decides where it is
  // written.
  const size_t side = sourceIndex == m_nOfflineIndex ? 0 : 1;
  bool inputsWritten = false;
  // Inputs go before outputs, which is what the partial-move report below relies on. Both lists
  // are written in full, including links that do not differ.
  for (const BOOL inputs : {TRUE, FALSE}) {
    CString text;
    for (const IoLinkPair& pair : inputs ? m_InputLinks : m_OutputLinks) {
      CString number;
      // Every number is followed by a comma, the last one too: links 5, 0 and 7 become "5,0,7,".
      number.Format(u"%d,", pair[side]);
      text += number;
    }
    const HRESULT hr = m_pIQXDrivePeerCommunication01->SetSALinkList(
        targetSI, inputs ? codes::kListSaInputsAlias : codes::kListSaOutputsAlias, m_nLinkCount, CComBSTR(text));
    if (SUCCEEDED(hr)) {
      inputsWritten = true;
      continue;
    }
    TRACE_DUMP(1, inputs ? u"  --CFennickModDefDlg::UpdateSAlinksDBMgrFromCache 01"
                         : u"  --CFennickModDefDlg::UpdateSAlinksDBMgrFromCache 02",
               "ERROR: calling SetDataLinksList: %08X ", static_cast<unsigned>(hr));
    // The inputs went in, the outputs did not: the target holds half of the source's assembly.
    if (!inputs && inputsWritten) ReportPartialMove(LoadResourceText(kFennickTitleOutputs));
    return FALSE;
  }
  // Reached only when both lists were accepted; a half-finished move does not set this flag.
  m_bLinksChanged = TRUE;
  return TRUE;
}

BOOL CIOFennickConfigDiffDlg::AutoUpload() {
  // The permission is tested before the difference, so a drive that links a parameter twice makes
  // this fail even when there is nothing to copy. Permitted and without differences, the result is
  // TRUE and nothing is written.
  if (!CIOConfigDifferencesDlg::AutoUpload() || !m_bUploadAllowed) return FALSE;
  return !m_bLinksDiffer || UploadLinks() ? TRUE : FALSE;
}

BOOL CIOFennickConfigDiffDlg::AutoDownload() {
  // The same order as in AutoUpload, but judged by the project's links, which are the source here.
  if (!CIOConfigDifferencesDlg::AutoDownload() || !m_bDownloadAllowed) return FALSE;
  return !m_bLinksDiffer || DownloadLinks() ? TRUE : FALSE;
}
