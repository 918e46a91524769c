// The worker's datalink checks: the drive's eight datalink lists and the adapter's four enables (written into
// the drive after the question), the enables the adapter has activated (the adapter reset is offered), and the
// sixteen datalink parameters of a drive with embedded EtherNet.
#include <climits>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/BitFormat.h"
#include "common/CorrelationMessages.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

using namespace drive_module;
namespace codes = drivedb_codes;

namespace {

constexpr const WCHAR* kTagDL01 = u"  --CCorrelationWorker::CheckDatalinkDifferences 01";
constexpr const WCHAR* kTagDL02 = u"  --CCorrelationWorker::CheckDatalinkDifferences 02";
constexpr const WCHAR* kTagDL03 = u"  --CCorrelationWorker::CheckDatalinkDifferences 03";
constexpr const WCHAR* kTagDLCompare01 = u"  --CCorrelationWorker::CompareDatalinkDiffs 01";
constexpr const WCHAR* kTagDLCompare02 = u"  --CCorrelationWorker::CompareDatalinkDiffs 02";
constexpr const WCHAR* kTagDLCompare021 = u"  --CCorrelationWorker::CompareDatalinkDiffs 02.1";
constexpr const WCHAR* kTagDLCompare03 = u"  --CCorrelationWorker::CompareDatalinkDiffs 03";
constexpr const WCHAR* kTagDLCompare031 = u"  --CCorrelationWorker::CompareDatalinkDiffs 03.1";
constexpr const WCHAR* kTagEnables01 = u"  --CCorrelationWorker::CompareDatalinkEnableDiffs 01";
constexpr const WCHAR* kTagEnables02 = u"  --CCorrelationWorker::CompareDatalinkEnableDiffs 02";
constexpr const WCHAR* kTagEnables03 = u"  --CCorrelationWorker::CompareDatalinkEnableDiffs 03";
constexpr const WCHAR* kTagEnables04 = u"  --CCorrelationWorker::CompareDatalinkEnableDiffs 04";
constexpr const WCHAR* kTagEnableRow01 = u"  --CCorrelationWorker::AddDatalinkEnableDiff 01";
constexpr const WCHAR* kTagEnableRow02 = u"  --CCorrelationWorker::AddDatalinkEnableDiff 02";
constexpr const WCHAR* kTagEnableRow04 = u"  --CCorrelationWorker::AddDatalinkEnableDiff 04";
constexpr const WCHAR* kTagEnableRow05 = u"  --CCorrelationWorker::AddDatalinkEnableDiff 05";
constexpr const WCHAR* kTagDLApply01 = u"  --CCorrelationWorker::ApplyOfflineDatalinksToOnline 01";
constexpr const WCHAR* kTagDLApply02 = u"  --CCorrelationWorker::ApplyOfflineDatalinksToOnline 02";
constexpr const WCHAR* kTagEnablesApply01 = u"  --CCorrelationWorker::ApplyOfflineDatalinkEnablesToOnline 01";
constexpr const WCHAR* kTagEnablesApply02 = u"  --CCorrelationWorker::ApplyOfflineDatalinkEnablesToOnline 02";
constexpr const WCHAR* kTagActive01 = u"  --CCorrelationWorker::CheckActiveDatalinkEnableDifferences 01";
constexpr const WCHAR* kTagActive02 = u"  --CCorrelationWorker::CheckActiveDatalinkEnableDifferences 02";
constexpr const WCHAR* kTagEENet02 = u"  --CCorrelationWorker::CheckDatalinkDifferencesEmbeddedEthernet 02";
constexpr const WCHAR* kTagEENet03 = u"  --CCorrelationWorker::CheckDatalinkDifferencesEmbeddedEthernet 03";
constexpr const WCHAR* kTagEENet04 = u"  --CCorrelationWorker::CheckDatalinkDifferencesEmbeddedEthernet 04";
constexpr const WCHAR* kTagEENet05 = u"  --CCorrelationWorker::CheckDatalinkDifferencesEmbeddedEthernet 05";
constexpr const WCHAR* kTagEENetCompare01 = u"  --CCorrelationWorker::CompareEENetDiffs 01";
constexpr const WCHAR* kTagEENetCompare02 = u"  --CCorrelationWorker::CompareEENetDiffs 02";
constexpr const WCHAR* kTagEENetCompare021 = u"  --CCorrelationWorker::CompareEENetDiffs 02.1";
constexpr const WCHAR* kTagEENetCompare03 = u"  --CCorrelationWorker::CompareEENetDiffs 03";
constexpr const WCHAR* kTagEENetCompare04 = u"  --CCorrelationWorker::CompareEENetDiffs 04";
constexpr const WCHAR* kTagEENetCompare05 = u"  --CCorrelationWorker::CompareEENetDiffs 05";
constexpr const WCHAR* kTagValuesApply01 = u"  --CCorrelationWorker::ApplyOfflineValuesToOnline 01";

// The order here is the order of the rows in the question and of the writes, because
// CheckDatalinkDifferences walks this array for both.
constexpr int kDatalinkLists[] = {10, 11, 12, 13, 20, 21, 22, 23};
// Only a datalink's two words are compared.
constexpr size_t kDatalinkWords = 2;
// The value range is the whole int range, so a negative number in a datalink list is not refused
// for its value. Only the embedded-EtherNet lists demand numbers from 0 up.
constexpr NumberListLimits kDatalinkListLimits{1024, INT_MIN, INT_MAX};
// Both datalink checks fill the same kind of request, IODifferencesRequest, and this code in
// nListCode tells the question which of the two it shows.
constexpr int kDatalinkListCode = 101;
// The embedded-EtherNet adapter's lists, sixteen datalink parameters each.
constexpr int kEENetLists[] = {51, 50};
// CompareEENetDiffs refuses a list of any other length, because its loop indexes both sides'
// numbers up to this count.
constexpr size_t kEENetEntries = 16;
// The first limit is 17, one above the sixteen numbers expected, so a list of exactly sixteen
// stays below it and the size test in CompareEENetDiffs decides on the length.
constexpr NumberListLimits kEENetListLimits{static_cast<int>(kEENetEntries) + 1, 0, INT_MAX};
constexpr int kEENetListCode = 102;

// Takes over a string returned by a server call: the text is copied and the BSTR freed, and a null
// pointer gives an empty text. Callers run it before they test the call's result, so that a failed
// call that still returned a string does not leak it. The pointer passed in must not be used
// afterwards.
CString TakeText(BSTR text) {
  const CString taken = text != nullptr ? CString(text) : CString();
  SysFreeString(text);
  return taken;
}

}  // namespace

// Collects the differing datalinks and enables into one list of rows, asks a single question about
// them, and then writes the project's settings to the drive. TRUE lets the run go on: nothing
// differs, ports remain in portsLeft after the answer, or the writes succeeded. FALSE means that
// something could not be read, asked or written, or that the run was stopped.
BOOL CCorrelationWorker::CheckDatalinkDifferences() {
  // Without both host instances there is nothing to compare, and the check ends without giving the
  // run a reason.
  if (m_nProjectHostSI == 0 || m_nOnlineHostSI == 0) return FALSE;
  // The datalinks are compared with the enables of the drive's communication module: the run says which side
  // lacks it.
  if (m_nCommModulePort == 0 || m_nProjectCommModuleSI == 0) {
    m_pStatus->StopWithReason(LoadResourceText(kMsgIoNoProjectCommModule));
    return FALSE;
  }
  if (m_nOnlineCommModuleSI == 0) {
    m_pStatus->StopWithReason(FormatCorrelationMessage(kMsgIoNoDriveCommModule, m_nCommModulePort));
    return FALSE;
  }
  LONG typeClass = 0;
  m_pIQXDrivePeerCommunication01->GetDataLinksTypeClass(m_nOnlineHostSI, &typeClass);
  HRESULT hr = S_OK;
  // For a drive in this class range the data is uploaded again before the lists are read, and a
  // failed upload ends the check. Other drives go straight on to the comparison.
  if (typeClass >= codes::kTypeClassRestrictedFirst && typeClass <= codes::kTypeClassRestrictedLast) {
    LONG replyFlags = 0;
    BSTR replyText = nullptr;
    hr = m_pIQXDriveSchemaManager->ClientControlledUpload(m_nOnlineHostSI, codes::kRequestRefresh,
                                                          codes::kTransferWorker,
                                                          static_cast<LONG>(reinterpret_cast<intptr_t>(TransferOwner())),
                                                          &replyFlags, &replyText);
    // The reply text is not used, but it is released before the result is tested so that the
    // failure path frees it too.
    SysFreeString(replyText);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagDL01, "ERROR: calling UploadHWND(%d): %08X SI: %d", static_cast<int>(codes::kRequestRefresh),
                 static_cast<unsigned>(hr), m_nOnlineHostSI);
      return FALSE;
    }
  }
  int ignored = 0;
  // A failure of this command is only traced, and the comparison still runs.
  if (FAILED(hr = DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored)))
    TRACE_DUMP(1, kTagDL02, "ERROR: calling DoCommand(%d): %08X", static_cast<int>(kCmdSetParametersStale),
               static_cast<unsigned>(hr));
  CorrelationRows rows;
  int rowCount = 0;
  // The first list that cannot be compared ends the check, so the question is not asked with rows
  // from only some of the lists.
  for (int list : kDatalinkLists)
    if (!CompareDatalinkDiffs(list, rows, rowCount)) return FALSE;
  // This has to be taken before the enables add their rows to the same counter. With 0 datalink
  // rows and 1 enable row it stays FALSE while rowCount becomes 1, so the question is asked but
  // the datalink lists are not written.
  const BOOL datalinksDiffer = rowCount > 0 ? TRUE : FALSE;
  if (!CompareDatalinkEnableDiffs(rows, rowCount)) return FALSE;
  if (rowCount == 0) return TRUE;

  auto question = std::make_shared<IODifferencesRequest>();
  question->nListCode = kDatalinkListCode;
  question->strModuleName = m_strModuleName;
  question->strDrivePath = m_strReadableDrivePath;
  question->nRowCount = rowCount;
  // The rows are moved out here, so the local vector must not be read below this line; the count
  // was stored separately before.
  question->rows = std::move(rows);
  // The datalinks are the drive's, their enables the communication module's.
  question->portsLeft = PortsHoldingDefaults({0, m_nCommModulePort}, kModuleCache);
  // The run can also be stopped while the question is open, so the state is tested again even
  // after an answer. Nothing has been written to the drive at this point.
  if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;

  // The list is filled before the question and read after it. If ports are still in it, nothing is
  // written, and the check still counts as passed.
  if (!question->portsLeft.empty()) return TRUE;
  // This is tested as late as possible, after the answer and directly before the first write,
  // because the drive's state may change while the question waits.
  if (WritesBlocked(kTagDL03)) return FALSE;
  // The enables are written on every path that gets here, even if only datalinks differ. They go
  // before the lists, so a failure here leaves the lists untouched.
  if (!ApplyOfflineDatalinkEnablesToOnline()) return FALSE;
  // One differing datalink is enough to write all eight lists, since the rows do not record which
  // list they came from.
  if (datalinksDiffer)
    for (int list : kDatalinkLists)
      if (!ApplyOfflineDatalinksToOnline(list)) return FALSE;
  return TRUE;
}

// Adds a row for each of the list's first two words that differs between the project and the
// drive. The raw list texts are compared first, and only unequal ones cost the further calls for
// parameter numbers, names and value texts. Rows are appended to those of earlier lists, and
// rowCount is raised with them.
BOOL CCorrelationWorker::CompareDatalinkDiffs(int list, CorrelationRows& rows, int& rowCount) {
  // One datalink list of one instance, at least its two words.
  const auto readList = [this, list](int si, const WCHAR* tag, CString& text, std::vector<int>& values) {
    LONG entries = 0, width = 0;
    BSTR read = nullptr;
    const HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinksList(si, list, &entries, &width, &read);
    text = TakeText(read);
    if (FAILED(hr)) {
      TRACE_DUMP(1, tag, "ERROR: calling GetDataLinksList: %08X SI: %d", static_cast<unsigned>(hr), si);
      return FALSE;
    }
    // A call that succeeds but returns no text counts as unreadable, like a failed one; this case
    // leaves no trace entry.
    if (text.IsEmpty()) return FALSE;
    // A list of one number is refused, because the loop below reads index 0 and index 1 without a
    // further test. A third number and those after it are accepted and ignored.
    if (!CUtilities::ParseNumberList(text, kDatalinkListLimits, values) || values.size() < kDatalinkWords) {
      TRACE_DUMP(1, kTagDLCompare021, "ERROR: datalink list %d holds less than %d numbers SI: %d", list,
                 static_cast<int>(kDatalinkWords), si);
      return FALSE;
    }
    return TRUE;
  };
  CString projectText, driveText;
  std::vector<int> project, drive;
  // The two sides are read separately so that the stop reason can say whether the project's list
  // or the drive's was unreadable.
  if (!readList(m_nProjectHostSI, kTagDLCompare01, projectText, project)) {
    m_pStatus->StopWithReason(FormatCorrelationMessage(kMsgIoProjectListUnreadable, list));
    return FALSE;
  }
  if (!readList(m_nOnlineHostSI, kTagDLCompare02, driveText, drive)) {
    m_pStatus->StopWithReason(FormatCorrelationMessage(kMsgIoDriveListUnreadable, list));
    return FALSE;
  }
  // The reads above may take a while, so a stop requested in the meantime is honoured before more
  // server calls are made.
  if (m_pStatus->IsStopped()) return FALSE;
  // Equal texts need no further look. Lists that differ only after their second number get past
  // this test, but add no row in the loop below.
  if (projectText.Collate(driveText) == 0) return TRUE;
  LONG entries = 0, width = 0;
  BSTR read = nullptr;
  // These are the numbers of the parameters that hold the datalink words, as opposed to the words'
  // values read above. They come from the project's instance and are used for the drive's values
  // as well. The call's result is not kept: an empty text is what ends the comparison.
  m_pIQXDrivePeerCommunication01->GetDataLinksParameterList(m_nProjectHostSI, list, &entries, &width, &read);
  std::vector<int> parameters;
  const CString parameterText = TakeText(read);
  if (parameterText.IsEmpty()) return FALSE;
  // At least two numbers are needed here too, because parameters[index] is read with the same
  // index as the two words.
  if (!CUtilities::ParseNumberList(parameterText, kDatalinkListLimits, parameters) ||
      parameters.size() < kDatalinkWords) {
    TRACE_DUMP(1, kTagDLCompare021, "ERROR: datalink parameter list %d holds less than %d numbers SI: %d", list,
               static_cast<int>(kDatalinkWords), m_nProjectHostSI);
    return FALSE;
  }
  // A value's text: "Disabled" for 0, the referenced parameter's own text, or the linked parameter's name.
  const auto valueText = [this](int si, int parameter, int value, BOOL reference, const WCHAR* referenceTag,
                                const WCHAR* nameTag, CString& text) {
    // Zero is handled before any server call, as it refers to no parameter and so has no name to
    // look up.
    if (value == 0) {
      text = LoadResourceText(kMsgLinkDisabled);
      return TRUE;
    }
    BSTR read = nullptr;
    if (reference) {
      const HRESULT hr = m_pIQXDriveParameter->ConvertIndirectOrReferenceInternalToText(si, parameter, value, &read);
      text = TakeText(read);
      if (SUCCEEDED(hr)) return TRUE;
      TRACE_DUMP(1, referenceTag, "ERROR: calling ConvertIndirectOrReferenceInternalToText: %08X ",
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    // Here the value is itself a parameter number, and its name is read from the instance passed
    // in, so each side's link is named by its own database.
    const HRESULT hr = m_pIQXDriveParameter->GetParameterName(si, value, &read);
    text = TakeText(read);
    if (SUCCEEDED(hr)) return TRUE;
    TRACE_DUMP(1, nameTag, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  };
  // With project words {140, 0} and drive words {140, 7}, index 0 is skipped and index 1 gives one
  // row. Its project column reads "Disabled", and its drive column shows the text for 7.
  for (size_t index = 0; index < kDatalinkWords; ++index) {
    if (project[index] == drive[index]) continue;
    const int parameter = parameters[index];
    BSTR read = nullptr;
    HRESULT hr = m_pIQXDriveParameter->GetParameterName(m_nProjectHostSI, parameter, &read);
    const CString name = TakeText(read);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagDLCompare03, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    LONG reference = 0;
    // The flag is read once, from the project's instance, and decides for both sides how the value
    // is turned into text.
    hr = m_pIQXDriveParameter->GetParameterAttributeFlag(m_nProjectHostSI, parameter, codes::kParamFlagReference,
                                                         &reference);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagDLCompare031, "ERROR: calling GetParameterAttributeFlag: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    CString projectValue, driveValue;
    // Both texts have to be ready before the row is added, so a row never shows only one side.
    if (!valueText(m_nProjectHostSI, parameter, project[index], reference != 0,
                   u"  --CCorrelationWorker::CompareDatalinkDiffs 04",
                   u"  --CCorrelationWorker::CompareDatalinkDiffs 04.1", projectValue) ||
        !valueText(m_nOnlineHostSI, parameter, drive[index], reference != 0,
                   u"  --CCorrelationWorker::CompareDatalinkDiffs 05",
                   u"  --CCorrelationWorker::CompareDatalinkDiffs 05.1", driveValue))
      return FALSE;
    // The vector and the counter must grow together: the callers decide by the counter whether to
    // ask, and it is what they pass on as the number of rows.
    rows.push_back({name, projectValue, driveValue});
    ++rowCount;
  }
  return TRUE;
}

// Compares the four enables of the two communication modules and adds rows to those the datalinks
// already gave. The module's attributes are read only once a difference is known. They decide
// whether one row or a row per differing enable is added.
BOOL CCorrelationWorker::CompareDatalinkEnableDiffs(CorrelationRows& rows, int& rowCount) {
  LONG project[4] = {}, drive[4] = {};
  HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinkEnables(m_nProjectCommModuleSI, &project[0], &project[1],
                                                                 &project[2], &project[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnables01, "ERROR: calling GetDataLinkEnables: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  hr = m_pIQXDrivePeerCommunication01->GetDataLinkEnables(m_nOnlineCommModuleSI, &drive[0], &drive[1], &drive[2],
                                                         &drive[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnables02, "ERROR: calling GetDataLinkEnables: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  if (m_pStatus->IsStopped()) return FALSE;
  bool anyDiffers = false;
  for (int index = 0; index < 4; ++index) anyDiffers = anyDiffers || project[index] != drive[index];
  if (!anyDiffers) return TRUE;
  // It stays 0 unless the attribute says otherwise, and 0 leads to one row per differing enable.
  LONG single = 0;
  if (FAILED(hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_nProjectCommModuleSI, codes::kDevFlagSingleEnable,
                                                                   &single))) {
    TRACE_DUMP(1, kTagEnables03, "ERROR: calling GetDeviceAttributeFlag: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // An adapter with a single enable shows one row whichever enables differ.
  if (single != 0) return AddDatalinkEnableDiff(0, rows, rowCount);
  // Adapters differ in the number their first enable carries, and this offset turns the array
  // index into the number AddDatalinkEnableDiff expects. If only project[2] and drive[2] differ,
  // an attribute of 1 gives enable 3 and an attribute of 0 gives enable 2.
  LONG first = 1;
  if (FAILED(hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_nProjectCommModuleSI,
                                                                   codes::kDevFlagFirstEnableIndex, &first))) {
    TRACE_DUMP(1, kTagEnables04, "ERROR: calling GetDeviceAttributeFlag: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  for (int index = 0; index < 4; ++index)
    if (project[index] != drive[index] && !AddDatalinkEnableDiff(static_cast<int>(first) + index, rows, rowCount))
      return FALSE;
  return TRUE;
}

// Builds one row from the enable's number: the number gives a parameter, and that parameter gives
// the name and both values. The caller must already have added the adapter's first index, or pass
// 0 for a single enable. The values are not compared here, so the caller decides that a row is
// due.
BOOL CCorrelationWorker::AddDatalinkEnableDiff(int index, CorrelationRows& rows, int& rowCount) {
  LONG parameter = 0;
  HRESULT hr = m_pIQXDrivePeerCommunication01->GetEnableParameterNumber(m_nProjectCommModuleSI, index, &parameter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnableRow01, "ERROR: calling GetEnableParameterNumber: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  BSTR read = nullptr;
  hr = m_pIQXDriveParameter->GetParameterName(m_nProjectCommModuleSI, parameter, &read);
  const CString name = TakeText(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnableRow02, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // TakeText has freed the string the pointer still refers to. Without this reset, a call that
  // fails without setting it would lead to the same string being freed twice.
  read = nullptr;
  hr = m_pIQXDriveParameter->GetParameterEngValue(m_nProjectCommModuleSI, parameter, &read);
  const CString projectValue = TakeText(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnableRow04, "ERROR: calling GetParameterEngValue: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  read = nullptr;
  // The drive is read with the parameter number found through the project's module, so the row
  // shows the same parameter on both sides.
  hr = m_pIQXDriveParameter->GetParameterEngValue_1(m_nOnlineCommModuleSI, parameter, 1, &read);
  const CString driveValue = TakeText(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnableRow05, "ERROR: calling GetParameterEngValue_1: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  rows.push_back({name, projectValue, driveValue});
  ++rowCount;
  return TRUE;
}

// Reads the project's list again and passes its text to the drive as it is. The whole list is
// written, not just the two words that were compared, and the text is not parsed on the way.
BOOL CCorrelationWorker::ApplyOfflineDatalinksToOnline(int list) {
  LONG entries = 0, width = 0;
  BSTR read = nullptr;
  HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinksList(m_nProjectHostSI, list, &entries, &width, &read);
  const CString text = TakeText(read);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDLApply01, "ERROR: calling GetDataLinksList: %08X SI: %d", static_cast<unsigned>(hr),
               m_nProjectHostSI);
    return FALSE;
  }
  // The setter needs a BSTR, so a copy is allocated here. This method owns it and releases it
  // right after the call, before the result is tested.
  BSTR values = text.AllocSysString();
  // The width is the one reported when the project's list was read, so text and width belong
  // together and must come from the same read.
  hr = m_pIQXDrivePeerCommunication01->SetDataLinksList(m_nOnlineHostSI, list, width, values);
  SysFreeString(values);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDLApply02, "ERROR: calling SetDataLinksList: %08X SI: %d", static_cast<unsigned>(hr),
               m_nOnlineHostSI);
    return FALSE;
  }
  return TRUE;
}

// Copies the four enables from the project's module to the drive's as one set, whichever of them
// differ. They are read afresh, so this method does not depend on values kept from the comparison.
BOOL CCorrelationWorker::ApplyOfflineDatalinkEnablesToOnline() {
  LONG enables[4] = {};
  HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinkEnables(m_nProjectCommModuleSI, &enables[0], &enables[1],
                                                                 &enables[2], &enables[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnablesApply01, "ERROR: calling GetDataLinkEnables: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  hr = m_pIQXDrivePeerCommunication01->SetDataLinkEnables(m_nOnlineCommModuleSI, enables[0], enables[1], enables[2],
                                                         enables[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEnablesApply02, "ERROR: calling SetDataLinkEnables: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

// Compares the project's enables with those the adapter has activated, and on a difference asks a
// question that can lead to an adapter reset. It writes nothing itself; the answer comes back in
// bResetCancelled. TRUE means that the enables agree or that the reset was not cancelled.
BOOL CCorrelationWorker::CheckActiveDatalinkEnableDifferences() {
  LONG commandReference = 0, active[4] = {};
  int activeParameter = 0;
  // The same call also gives the number of the parameter that holds the active enables, which the
  // question's second value is read from. The command reference it returns takes no part in the
  // comparison.
  HRESULT hr =
      GetActiveDatalinkEnables(&commandReference, &active[0], &active[1], &active[2], &active[3], &activeParameter);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagActive01, "ERROR: calling GetActiveDatalinkEnables: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  LONG project[4] = {};
  hr = m_pIQXDrivePeerCommunication01->GetDataLinkEnables(m_nProjectCommModuleSI, &project[0], &project[1],
                                                         &project[2], &project[3]);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagActive02, "ERROR: calling GetDataLinkEnables: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  if (m_pStatus->IsStopped()) return FALSE;
  bool same = true;
  // One unequal pair is enough to ask. The order matters, as project[0] is held against active[0]
  // and so on.
  for (int index = 0; index < 4; ++index) same = same && project[index] == active[index];
  if (same) return TRUE;

  // What the question shows; a value that cannot be read shows as 0.
  LONG enableParameter = 0;
  m_pIQXDrivePeerCommunication01->GetEnableParameterNumber(m_nOnlineCommModuleSI, 0, &enableParameter);
  int adapter = 0;
  // The question needs the adapter's own schema instance, found here by its port in the online
  // drive. The two value reads below depend on it.
  GetModuleAttribute(kModuleOnline, kAttrPortSchemaInstance, m_nCommModulePort, &adapter);
  LONG configured = 0, activeValue = 0;
  m_pIQXDriveParameter->GetParameterValue(adapter, enableParameter, 1, &configured);
  m_pIQXDriveParameter->GetParameterValue(adapter, activeParameter, 1, &activeValue);

  auto question = std::make_shared<EnableDifferencesRequest>();
  // The text shows eight bits, so higher bits are cut off first: a value of 271 (0x10F) is shown
  // as 15 (0x0F).
  question->strEnables1 = FormatBits8(static_cast<int>(configured & 0xFF));
  question->strEnables2 = FormatBits8(static_cast<int>(activeValue & 0xFF));
  question->nDriveInstance = m_nOnlineHostSI;
  question->nAdapterInstance = adapter;
  // Zero stands for a reset that was not cancelled. The field is set before the question and holds
  // the outcome after it.
  question->bResetCancelled = 0;
  if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;
  if (question->bResetCancelled != 0) {
    // A declined reset gives its own reason, and any other value that is not zero is reported as
    // an adapter that did not come back. Both stop the run.
    m_pStatus->SetStateFromResource(question->bResetCancelled == kResetDeclined ? kMsgAdapterResetDeclined
                                                                                : kMsgAdapterNotBack,
                                    kCorrelationStoppedWithReason);
    return FALSE;
  }
  return TRUE;
}

// Does the datalink check for a drive with embedded EtherNet, where the project's side is the
// communication module of the working tree. It finds that module through its port, compares both
// parameter lists, and asks once. The values to write are collected during the comparison, so they
// need not be read again after the answer.
BOOL CCorrelationWorker::CheckDatalinkDifferencesEmbeddedEthernet() {
  if (m_nProjectHostSI == 0 || m_nOnlineHostSI == 0) return FALSE;
  int port = 0;
  HRESULT hr = GetModuleAttribute(kModuleWorking, kAttrConnectedCommPort, 0, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagEENet02, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kAttrConnectedCommPort), static_cast<unsigned>(hr));
    return FALSE;
  }
  // A successful call can still report no usable port. This is caught here because the port is
  // used next to look up the module's instance.
  if (port <= 0) {
    TRACE_DUMP(1, kTagEENet03, "ERROR: Invalid connected comm module port: %d", port);
    return FALSE;
  }
  // The instance goes into a member, from which CompareEENetDiffs takes the project's side. This
  // step therefore has to come before the loop over the lists.
  if (FAILED(hr = GetModuleAttribute(kModuleWorking, kAttrPortSchemaInstance, port, &m_nWorkingCommModuleSI))) {
    TRACE_DUMP(1, kTagEENet04, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kAttrPortSchemaInstance), static_cast<unsigned>(hr));
    return FALSE;
  }
  if (m_nWorkingCommModuleSI <= 0 || m_nOnlineCommModuleSI <= 0) {
    TRACE_DUMP(1, kTagEENet05, "ERROR: Invalid comm module schema instance: %d", m_nWorkingCommModuleSI);
    return FALSE;
  }
  CorrelationRows rows;
  int rowCount = 0;
  // It receives one entry for each row shown, and nothing in it reaches the drive before the
  // question is answered.
  std::vector<OnlineParameterWrite> writes;
  // List 51 is compared before list 50, so its rows and its writes come first.
  for (int list : kEENetLists)
    if (!CompareEENetDiffs(list, rows, rowCount, writes)) return FALSE;
  if (rowCount < 1) return TRUE;

  auto question = std::make_shared<IODifferencesRequest>();
  question->nListCode = kEENetListCode;
  question->strModuleName = m_strModuleName;
  question->strDrivePath = m_strReadableDrivePath;
  question->nRowCount = rowCount;
  question->rows = std::move(rows);
  // The values are the working tree's communication module's.
  question->portsLeft = PortsHoldingDefaults({port}, kModuleWorking);
  if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;
  // As in CheckDatalinkDifferences, ports still in the list after the answer mean that the
  // collected writes are dropped and the check passes.
  if (!question->portsLeft.empty()) return TRUE;
  return ApplyOfflineValuesToOnline(writes);
}

// Compares the values of the sixteen parameters that a list names and adds, for each difference, a
// row to show and a write to make. Reading the numbers comes first, then the choice between the
// virtual and the ordinary parameter interface, then the values. Any read that fails ends the
// comparison with FALSE.
BOOL CCorrelationWorker::CompareEENetDiffs(int list, CorrelationRows& rows, int& rowCount,
                                           std::vector<OnlineParameterWrite>& writes) {
  // The sixteen datalink parameter numbers of one instance's list.
  const auto readNumbers = [this, list](int si, const WCHAR* tag, std::vector<int>& numbers) {
    LONG entries = 0, width = 0;
    BSTR read = nullptr;
    const HRESULT hr = m_pIQXDrivePeerCommunication01->GetDataLinksParameterList(si, list, &entries, &width, &read);
    const CString text = TakeText(read);
    if (FAILED(hr)) {
      TRACE_DUMP(1, tag, "ERROR: calling GetDataLinksList: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    if (text.IsEmpty()) return FALSE;
    // The length must match exactly: fifteen numbers would make the loop below read past the end,
    // and further ones would go uncompared.
    if (!CUtilities::ParseNumberList(text, kEENetListLimits, numbers) || numbers.size() != kEENetEntries) {
      TRACE_DUMP(1, kTagEENetCompare021, "ERROR: datalink parameter list %d does not hold %d numbers SI: %d", list,
                 static_cast<int>(kEENetEntries), si);
      return FALSE;
    }
    return TRUE;
  };
  std::vector<int> projectNumbers, driveNumbers;
  if (!readNumbers(m_nWorkingCommModuleSI, kTagEENetCompare01, projectNumbers) ||
      !readNumbers(m_nOnlineCommModuleSI, kTagEENetCompare02, driveNumbers))
    return FALSE;
  // The kind is read once, from the working tree's module, and the interface chosen from it serves
  // both sides.
  LONG channelKind = 0;
  if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nWorkingCommModuleSI, codes::kDevAttrChannelKind,
                                                          &channelKind)))
    return FALSE;
  const bool dual = channelKind == codes::kChannelKindDual;
  // The virtual parameters of a dual-port adapter, else its own.
  const auto getValue = [&](LONG si, LONG parameter, LONG mode, LONG* value) {
    return dual ? m_pIQXDriveVirtualParameter->GetParameterValue(si, parameter, mode, value)
                : m_pIQXDriveParameter->GetParameterValue(si, parameter, mode, value);
  };
  // Returns the call's result instead of tracing it, so the loop can report a failed value and a
  // failed text in one place for each side.
  const auto valueText = [&](LONG si, LONG parameter, LONG value, CString& text) {
    BSTR read = nullptr;
    const HRESULT hr = dual ? m_pIQXDriveVirtualParameter->ConvertIndirectOrReferenceInternalToText(si, parameter,
                                                                                                   value, &read)
                            : m_pIQXDriveParameter->ConvertIndirectOrReferenceInternalToText(si, parameter, value,
                                                                                             &read);
    text = TakeText(read);
    return hr;
  };
  for (size_t position = 0; position < kEENetEntries; ++position) {
    const int projectParameter = projectNumbers[position];
    LONG projectValue = 0, driveValue = 0;
    CString projectText, driveText;
    HRESULT hr = getValue(m_nWorkingCommModuleSI, projectParameter, 0, &projectValue);
    // The text is read before the values are compared, so a text that cannot be read ends the
    // comparison even if the two values are equal.
    if (SUCCEEDED(hr)) hr = valueText(m_nWorkingCommModuleSI, projectParameter, projectValue, projectText);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagEENetCompare03, "ERROR: calling GetParameterValue: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    hr = getValue(m_nOnlineCommModuleSI, driveNumbers[position], 1, &driveValue);
    if (SUCCEEDED(hr)) hr = valueText(m_nOnlineCommModuleSI, projectParameter, driveValue, driveText);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagEENetCompare04, "ERROR: calling GetParameterValue: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    // The raw values decide, not their texts: two values that happen to read alike still give a
    // row.
    if (projectValue == driveValue) continue;
    BSTR read = nullptr;
    hr = dual ? m_pIQXDriveVirtualParameter->GetVirtualParameterName(m_nWorkingCommModuleSI, projectParameter, &read)
              : m_pIQXDriveParameter->GetParameterName(m_nWorkingCommModuleSI, projectParameter, &read);
    const CString name = TakeText(read);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagEENetCompare05, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    rows.push_back({name, projectText, driveText});
    ++rowCount;
    // The write carries the raw value and not the text shown in the row, so nothing has to be
    // converted back later.
    writes.push_back({m_nOnlineCommModuleSI, projectParameter, static_cast<int32_t>(projectValue)});
  }
  return TRUE;
}

// Writes the collected values one after another in the order of the rows. An empty list returns
// TRUE before the write lock is looked at, so having nothing to write is never reported as
// blocked.
BOOL CCorrelationWorker::ApplyOfflineValuesToOnline(std::vector<OnlineParameterWrite> writes) {
  if (writes.empty()) return TRUE;
  if (WritesBlocked(kTagValuesApply01)) return FALSE;
  for (const OnlineParameterWrite& write : writes) {
    // Each write names its own instance, so the kind of adapter is looked up for each one and not
    // assumed from the first.
    LONG channelKind = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetDeviceAttribute(write.nInstance, codes::kDevAttrChannelKind,
                                                            &channelKind)))
      return FALSE;
    const HRESULT hr = channelKind == codes::kChannelKindDual
                           ? m_pIQXDriveVirtualParameter->SetParameterValue(write.nInstance, write.nParameter,
                                                                            write.nValue)
                           : m_pIQXDriveParameter->SetParameterValue(write.nInstance, write.nParameter, write.nValue);
    // The first failure ends the loop, and earlier writes are not taken back. If the third of five
    // fails, two values are already in the drive and the last two are not tried.
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagValuesApply01, "ERROR: calling SetParameterValue: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
  }
  return TRUE;
}
