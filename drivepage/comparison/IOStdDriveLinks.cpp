// The standard drive's link words: loading both sides, the validity checks that decide the directions, the
// names shown and the move of the links in either direction.
#include <climits>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/Utilities.h"
#include "comparison/IOStdDriveConfigDiffDlg.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

// Loads the link words of both sides, decides which directions a move may take, and builds the
// names shown and the writes to the chosen target. UpdateLinksFromDBMgr fills the word tables
// through LoadLinkSide, two rows per datalink, and VerifyLinks, CheckLinkValid, GetDatalinkName
// and MoveLinks then work from those tables, so loading has to come first. The validity check also
// reads the datalink enables, which must hold current values before it runs. The four datalinks
// map to server lists through InputListCode and OutputListCode, used alike for reading and
// writing.
constexpr const WCHAR* kTagStdListRead = u"  --CDriveInterface::GetIndirectGraphXML 02";
constexpr const WCHAR* kTagStdLinksLoad = u"  --CIOConfigDifferencesDlg::UpdateDataLinksFromDBMgr 02";
constexpr const WCHAR* kTagStdVerify00 = u"  --CIOStdDriveConfigDiffDlg::VerifyLinks 00";
constexpr const WCHAR* kTagStdVerify01 = u"  --CIOStdDriveConfigDiffDlg::VerifyLinks 01";
constexpr const WCHAR* kTagStdCheck01 = u"  --CIOStdDriveConfigDiffDlg::CheckLinkValid 01";
constexpr const WCHAR* kTagStdCheck02 = u"  --CIOStdDriveConfigDiffDlg::CheckLinkValid 02";
constexpr const WCHAR* kTagStdCheck03 = u"  --CIOStdDriveConfigDiffDlg::CheckLinkValid 03";
constexpr const WCHAR* kTagStdCheck04 = u"  --CIOStdDriveConfigDiffDlg::CheckLinkValid 04";
constexpr const WCHAR* kTagStdCheck05 = u"  --CIOStdDriveConfigDiffDlg::CheckLinkValid 05";
constexpr const WCHAR* kTagStdMoveInputs = u"  --CIOConfigDifferencesDlg::MoveLinks 01";
constexpr const WCHAR* kTagStdMoveOutputs = u"  --CIOConfigDifferencesDlg::MoveLinks 02";
// The two drive families whose inputs are the server's lists 10 to 13.
constexpr int kStdSwappedFamilies[] = {64, 65};
// The datalink index 0 to 3 is added to one of these two bases, which gives the codes 10 to 13 and
// 20 to 23.
constexpr LONG kStdFirstListA = 10;
constexpr LONG kStdSecondListA = 20;
// First of eight consecutive string ids, one per link word in row order: word 0 uses 120 and word
// 7 uses 127.
constexpr UINT kStdFirstUndefinedName = 120;
constexpr UINT kStdTitleInputs = 8047;
constexpr UINT kStdTitleOutputs = 8048;
// A list may hold more than its datalink's two words; only the first two are the datalink's.
constexpr NumberListLimits kStdListLimits{1024, INT_MIN, INT_MAX};
// Data types of a parameter that fills both words of its datalink, and those no link may carry.
constexpr int kStdDoubleWordTypes[] = {4, 6, 15};
constexpr int kStdUnlinkableTypes[] = {-1, 7, 23};

template <size_t N>
bool StdOneOf(int value, const int (&values)[N]) {
  for (int candidate : values)
    if (candidate == value) return true;
  return false;
}

// The list's text read through one of the two list operations; FALSE (traced) when the call fails.
BOOL StdReadList(IQXDrivePeerCommunication01* peer, BOOL parameterNumbers, LONG si, LONG list, CString& text) {
  LONG entries = 0, width = 0;
  // Ownership of the string passes to this function, which frees it on success and failure alike;
  // SysFreeString accepts null. A call that succeeds without a string gives an empty text and
  // TRUE, and StdTwoWords then rejects that text.
  BSTR read = nullptr;
  const HRESULT hr = parameterNumbers ? peer->GetDataLinksParameterList(si, list, &entries, &width, &read)
                                      : peer->GetDataLinksList(si, list, &entries, &width, &read);
  text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagStdListRead, "ERROR: calling GetDataLinksList: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

// The two words of one datalink from a list text: FALSE (traced) for a text that is no number list or holds
// fewer than two numbers; numbers past the second are not the datalink's and are left.
BOOL StdTwoWords(const CString& text, LONG si, LONG list, int words[2]) {
  std::vector<int> values;
  // The size is tested last because it means something only after a successful parse. On failure
  // `words` stays untouched; a text of 12,34,56 passes and gives 12 and 34.
  if (text.IsEmpty() || !CUtilities::ParseNumberList(text, kStdListLimits, values) || values.size() < 2) {
    TRACE_DUMP(1, kTagStdLinksLoad, "ERROR: list %d of SI %d is no list of two words: \"%s\"", static_cast<int>(list),
               static_cast<int>(si), text.GetString());
    return FALSE;
  }
  if (values.size() > 2)
    TRACE_DUMP(3, kTagStdLinksLoad, "list %d of SI %d holds %d numbers: the first two taken", static_cast<int>(list),
               static_cast<int>(si), static_cast<int>(values.size()));
  words[0] = values[0];
  words[1] = values[1];
  return TRUE;
}

}  // namespace

LONG CIOStdDriveConfigDiffDlg::InputListCode(int datalink) const {
  return (StdOneOf(m_nDriveFamilyCode, kStdSwappedFamilies) ? kStdFirstListA : kStdSecondListA) + datalink;
}

// Outputs take whichever base the inputs do not, so the two directions never share a list.
// Datalink C (2) of family 64 has its inputs in list 12 and its outputs in list 22; for other
// families it is the reverse.
LONG CIOStdDriveConfigDiffDlg::OutputListCode(int datalink) const {
  return (StdOneOf(m_nDriveFamilyCode, kStdSwappedFamilies) ? kStdSecondListA : kStdFirstListA) + datalink;
}

// Each list code is read twice, first for the datalink parameters and then for the words they
// carry, and both land in the same row so that GetDatalinkName can pair them. Both tables must
// already have eight entries, since they are indexed without a check. A failure returns at once
// and leaves the rows filled so far with their new values.
BOOL CIOStdDriveConfigDiffDlg::LoadLinkSide(LONG si, int position, BOOL inputs) {
  std::vector<IoLinkPair>& parameters = inputs ? m_nInputParameters : m_nOutputParameters;
  std::vector<IoLinkPair>& links = inputs ? m_InputLinks : m_OutputLinks;
  for (int k = 0; k < kDatalinkCount; ++k) {
    const LONG code = inputs ? InputListCode(k) : OutputListCode(k);
    CString text;
    int words[2] = {0, 0};
    if (!StdReadList(m_pIQXDrivePeerCommunication01, TRUE, si, code, text) || !StdTwoWords(text, si, code, words))
      return FALSE;
    // Datalink k owns rows 2k and 2k + 1: the second word of C (k = 2, q = 1) goes to row 5.
    // CheckLinkValid relies on this layout when it finds the enable as row / 2.
    for (int q = 0; q < kWordsPerDatalink; ++q) parameters[static_cast<size_t>(2 * k + q)][position] = words[q];
    if (!StdReadList(m_pIQXDrivePeerCommunication01, FALSE, si, code, text) || !StdTwoWords(text, si, code, words))
      return FALSE;
    for (int q = 0; q < kWordsPerDatalink; ++q) links[static_cast<size_t>(2 * k + q)][position] = words[q];
  }
  return TRUE;
}

BOOL CIOStdDriveConfigDiffDlg::UpdateLinksFromDBMgr() {
  if (m_nCacheSI == 0 || m_nOnlineSI == 0 || m_pIQXDrivePeerCommunication01 == nullptr) return FALSE;
  for (const BOOL inputs : {TRUE, FALSE}) {
    if (!LoadLinkSide(m_nCacheSI, m_nOfflineIndex, inputs) || !LoadLinkSide(m_nOnlineSI, m_nOnlineIndex, inputs))
      return FALSE;
  }
  // Compared only after all four loads succeeded; after a failed load the flag keeps its earlier
  // value.
  m_bLinksDiffer = AnyLinkDiffers();
  return TRUE;
}

BOOL CIOStdDriveConfigDiffDlg::VerifyLinks() {
  if (m_nCacheSI == 0) {
    TRACE_DUMP(1, u"  --CIOStdDriveConfigDiffDlg::VerifyLinks 0.1", "%hs", "ERROR: OfflineHostSchemaInstance is 0 ");
    return FALSE;
  }
  // Both directions are closed before the first server call, so an early failure return cannot
  // leave a permission from a previous run standing.
  m_bDownloadAllowed = FALSE;
  m_bUploadAllowed = FALSE;
  BOOL down = TRUE, up = TRUE;
  int wordMode = 1;
  HRESULT hr = m_pIDriveModule->GetModuleAttribute(kModuleCache, kAttrDriveClass, 0, &wordMode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagStdVerify00, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleCache),
               static_cast<int>(kAttrDriveClass), static_cast<unsigned>(hr));
    return FALSE;
  }
  LONG typeClass = 0;
  hr = m_pIQXDrivePeerCommunication01 != nullptr ? m_pIQXDrivePeerCommunication01->GetDataLinksTypeClass(m_nCacheSI,
                                                                                                         &typeClass)
                                                 : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagStdVerify01, "ERROR: calling GetDataLinksTypeClass: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // The type class is read from the project's schema instance only, yet the resulting restriction
  // is applied to the links of both sides.
  const BOOL restricted =
      typeClass >= codes::kTypeClassRestrictedFirst && typeClass <= codes::kTypeClassRestrictedLast ? TRUE : FALSE;
  // One set per side and direction: a parameter may appear once among the inputs and once among
  // the outputs, and the same link on both sides is no duplicate.
  std::set<int> projectInputs, projectOutputs, driveInputs, driveOutputs;
  // The project's links decide the download and the drive's links the upload, because each
  // direction writes its source's links. Inputs and outputs share one flag per side, so a single
  // bad link closes that direction. The loop ends early once both are closed.
  for (int r = 0; r < m_nLinkCount && (down || up); ++r) {
    if (!CheckLinkValid(r, m_nOfflineIndex, m_InputLinks, down, wordMode, projectInputs, restricted, FALSE) ||
        !CheckLinkValid(r, m_nOfflineIndex, m_OutputLinks, down, wordMode, projectOutputs, restricted, TRUE) ||
        !CheckLinkValid(r, m_nOnlineIndex, m_InputLinks, up, wordMode, driveInputs, restricted, FALSE) ||
        !CheckLinkValid(r, m_nOnlineIndex, m_OutputLinks, up, wordMode, driveOutputs, restricted, TRUE))
      return FALSE;
  }
  // Stored before VerifyOnlineIndirects runs, whose answer becomes the result of this method.
  m_bDownloadAllowed = down;
  m_bUploadAllowed = up;
  return VerifyOnlineIndirects();
}

// The checks run from general to particular: linkable flag, data type and output flag for an
// enabled datalink, then the restricted type class, then pairing and duplicates. The return value
// reports only whether the server could be asked; the verdict is in `allowed`, which this method
// clears but never sets.
BOOL CIOStdDriveConfigDiffDlg::CheckLinkValid(int row, int position, const std::vector<IoLinkPair>& table,
                                              BOOL& allowed, int wordMode, std::set<int>& linked,
                                              BOOL restrictedTypeClass, BOOL output) {
  if (row < 0 || static_cast<size_t>(row) >= table.size()) return TRUE;
  const int side = position == m_nOfflineIndex ? 0 : 1;
  const int value = table[static_cast<size_t>(row)][side];
  // A word of 0 carries no link and is valid. Once the direction is refused, its remaining links
  // need no server calls.
  if (!allowed || value == 0) return TRUE;
  const int enable = m_DatalinkEnables[static_cast<size_t>(row / 2)][side];
  const LONG si = position == m_nOfflineIndex ? m_nCacheSI : m_nOnlineSI;
  IQXDriveParameter* parameters = m_pIQXDriveParameter;
  if (parameters == nullptr) return FALSE;
  // Stays 1 when the block below is skipped. As 1 is not among the double-word types, drives with
  // a listed product code never reach the pairing rule.
  LONG dataType = 1;
  if (enable != 0 && !m_bListedProductCode) {
    LONG flag = 0;
    HRESULT hr = parameters->GetParameterAttributeFlag(si, value, codes::kParamFlagLinkable, &flag);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagStdCheck01, "ERROR: calling GetParameterAttributeFlag: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    // The comma operator clears `allowed` first and then yields TRUE as the return value: the link
    // is invalid, but the check itself worked.
    if (flag == 0) return allowed = FALSE, TRUE;
    hr = parameters->GetParameterAttribute(si, value, codes::kParamAttrDataType, &dataType);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagStdCheck02, "ERROR: calling GetParameterAttribute: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    if (StdOneOf(static_cast<int>(dataType), kStdUnlinkableTypes)) return allowed = FALSE, TRUE;
    if (output) {
      flag = 0;
      hr = parameters->GetParameterAttributeFlag(si, value, codes::kParamFlagOutputLink, &flag);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagStdCheck03, "ERROR: calling GetParameterAttributeFlag: %08X ", static_cast<unsigned>(hr));
        return FALSE;
      }
      if (flag == 0) return allowed = FALSE, TRUE;
    }
  }
  // Applies to disabled datalinks and listed product codes too, unlike the checks above. A failed
  // read of the output flag ends the whole verification.
  if (restrictedTypeClass) {
    LONG flag = 0;
    if (output) {
      const HRESULT hr = parameters->GetParameterAttributeFlag(si, value, codes::kParamFlagOutputCapable, &flag);
      if (FAILED(hr)) {
        TRACE_DUMP(1, kTagStdCheck05, "ERROR: calling GetParameterAttributeFlag: %08X ", static_cast<unsigned>(hr));
        return FALSE;
      }
    } else {
      const HRESULT hr = parameters->GetParameterAttributeFlag(si, value, codes::kParamFlagInputCapable, &flag);
      if (FAILED(hr)) {
        // An input whose eligibility cannot be read counts as not eligible.
        TRACE_DUMP(1, kTagStdCheck04, "ERROR: calling GetParameterAttributeFlag: %08X ", static_cast<unsigned>(hr));
        flag = 0;
      }
    }
    if (flag == 0) return allowed = FALSE, TRUE;
  }
  // A disabled datalink takes no part in pairing or duplicate detection, so its words may repeat a
  // parameter linked elsewhere.
  if (enable == 0) return TRUE;
  if (wordMode == 1 && StdOneOf(static_cast<int>(dataType), kStdDoubleWordTypes)) {
    // The parameter fills both words of its datalink: the other word must carry it too.
    const bool secondWord = row % 2 == 1;
    // Words pair up within a datalink: row 2 with row 3, and row 3 with row 2.
    const size_t partner = static_cast<size_t>(secondWord ? row - 1 : row + 1);
    if (partner >= table.size() || table[partner][side] != value) return allowed = FALSE, TRUE;
    // Only the first word is entered in the set, otherwise a valid pair would count as its own
    // duplicate. With parameter 300 of type 4 in rows 2 and 3, row 2 inserts 300 and row 3 returns
    // here; a further 300 in row 4, paired with row 5, is then refused below.
    if (secondWord) return TRUE;
  }
  if (!linked.insert(value).second) allowed = FALSE;
  return TRUE;
}

// Writes eight lists in a fixed order, inputs A to D and then outputs A to D, and stops at the
// first failure. Nothing is rolled back, so the lists before the failure keep their new words on
// the target.
BOOL CIOStdDriveConfigDiffDlg::MoveLinks(int targetSI, int sourceIndex) {
  if (targetSI == 0 || m_pIQXDrivePeerCommunication01 == nullptr) return FALSE;
  const int side = sourceIndex == m_nOfflineIndex ? 0 : 1;
  int written = 0;
  for (const BOOL inputs : {TRUE, FALSE}) {
    const std::vector<IoLinkPair>& links = inputs ? m_InputLinks : m_OutputLinks;
    for (int k = 0; k < kDatalinkCount; ++k) {
      CString text;
      text.Format(u"%d,%d,", links[static_cast<size_t>(2 * k)][side], links[static_cast<size_t>(2 * k + 1)][side]);
      const LONG code = inputs ? InputListCode(k) : OutputListCode(k);
      const HRESULT hr = m_pIQXDrivePeerCommunication01->SetDataLinksList(targetSI, code, kWordsPerDatalink,
                                                                          CComBSTR(text));
      if (SUCCEEDED(hr)) {
        ++written;
        continue;
      }
      TRACE_DUMP(1, inputs ? kTagStdMoveInputs : kTagStdMoveOutputs, "ERROR: calling SetDataLinksList: %08X ",
                 static_cast<unsigned>(hr));
      // When the very first list fails, the target is unchanged and there is no partial move to
      // report.
      if (written > 0) {
        // Name every datalink list this move did not write, so the user knows what the target still lacks.
        CString notWritten;
        for (const BOOL restInputs : {TRUE, FALSE}) {
          if (restInputs && !inputs) continue;
          const CString title = LoadResourceText(restInputs ? kStdTitleInputs : kStdTitleOutputs);
          // The failed direction is listed from the failed datalink on, the following one from A.
          // A failure at input C names inputs C and D and outputs A to D; a failure at output B
          // names outputs B, C and D only.
          for (int rest = restInputs == inputs ? k : 0; rest < kDatalinkCount; ++rest) {
            if (!notWritten.IsEmpty()) notWritten += u", ";
            CString name;
            name.Format(u"%s %c", title.GetString(), static_cast<WCHAR>(u'A' + rest));
            notWritten += name;
          }
        }
        ReportPartialMove(notWritten);
      }
      return FALSE;
    }
  }
  // Reached only when all eight lists were written.
  m_bLinksChanged = TRUE;
  return TRUE;
}

// Takes a row of the display, not of the tables, and subtracts the first link row to get the word
// number 0 to 7. Inputs and outputs share the same names, so the flag is ignored.
BOOL CIOStdDriveConfigDiffDlg::GetUndefinedLinkName(CString& text, int row, int) {
  const int word = row - m_nFirstLinkRow;
  if (word < 0 || word >= kDatalinkCount * kWordsPerDatalink) return FALSE;
  text = LoadResourceText(kStdFirstUndefinedName + static_cast<UINT>(word));
  return TRUE;
}

BOOL CIOStdDriveConfigDiffDlg::PreDefinedLink(CString&, int, int) { return FALSE; }

// Only listed product codes are named here; the base class names the rest. The link word is
// resolved together with its datalink parameter into port, parameter and bit, and the name is then
// read from the device behind that port.
CString CIOStdDriveConfigDiffDlg::GetDatalinkName(int list, int index, int row) {
  if (!m_bListedProductCode) return CIOConfigDifferencesDlg::GetDatalinkName(list, index, row);
  const std::vector<IoLinkPair>& links = list == 0 ? m_InputLinks : m_OutputLinks;
  const std::vector<IoLinkPair>& parameters = list == 0 ? m_nInputParameters : m_nOutputParameters;
  if (row < 0 || static_cast<size_t>(row) >= links.size()) return CString();
  const int side = index == m_nOfflineIndex ? 0 : 1;
  const int value = links[static_cast<size_t>(row)][side];
  CString text;
  auto undefined = [&] {
    // `row` counts from 0 in the tables, so the first link row is added back for
    // GetUndefinedLinkName.
    if (!GetUndefinedLinkName(text, row + m_nFirstLinkRow, list)) text.Empty();
    return text;
  };
  if (value == 0) return undefined();
  const LONG si = side == 0 ? m_nCacheSI : m_nOnlineSI;
  LONG port = 0, parameter = 0, bit = 0;
  if (m_pIQXDriveParameter != nullptr)
    m_pIQXDriveParameter->ConvertIndirectToPortParamBit(si, parameters[static_cast<size_t>(row)][side], value, &port,
                                                        &parameter, &bit);
  // A parameter of 0 means the word was not resolved. The call's result is not tested, so this
  // also covers a missing interface, which leaves the 0 set above.
  if (parameter == 0) return undefined();
  // Port 0 is the drive itself, so its own schema instance serves as the device.
  LONG device = si;
  if (port != 0) m_pIQXDriveSchemaManager->GetPortSchemaInstance(si, port, &device);
  LONG channelKind = 0;
  m_pIQXDriveSchemaManager->GetDeviceAttribute(device, codes::kDevAttrChannelKind, &channelKind);
  BSTR read = nullptr;
  if (channelKind == codes::kChannelKindDual) {
    if (m_pIQXDriveVirtualParameter != nullptr) m_pIQXDriveVirtualParameter->GetVirtualParameterName(device, parameter, &read);
  } else if (m_pIQXDriveParameter != nullptr) {
    m_pIQXDriveParameter->GetParameterName(device, parameter, &read);
  }
  CString name = read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  MakeValidTagName(name, true);
  // The number shown is the raw link word, not the resolved parameter: word 5012 on port 5 appears
  // as P5_Name - 5012, and word 12 on port 0 as Name - 12.
  if (port < 1) text.Format(u"%s - %d", name.GetString(), value);
  else text.Format(u"P%d_%s - %d", static_cast<int>(port), name.GetString(), value);
  return text;
}
