// The worker's static-assembly check of the drive with an embedded controller (the active assembly and its two
// link lists, written into the drive after the question) and the text that ends a run whose port devices differ.
#include <algorithm>
#include <climits>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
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

// The tags give each trace line its place in the code; a failing step writes its tag together with
// the HRESULT, so a tag belongs to one failure and should not be used again for another.
constexpr const WCHAR* kTagSA01 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 01";
constexpr const WCHAR* kTagSA0101 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 01.0.1";
constexpr const WCHAR* kTagSA011 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 01.1";
constexpr const WCHAR* kTagSA03 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 03";
constexpr const WCHAR* kTagSA04 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 04";
constexpr const WCHAR* kTagSA08 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 08";
constexpr const WCHAR* kTagSA09 = u"  --CCorrelationWorker::CheckStaticAssemblyDifferences 09";
constexpr const WCHAR* kTagSAClassic = u"  --CCorrelationWorker::GetSAIOConfigDifferences 01";
constexpr const WCHAR* kTagSAParam01 = u"  --CCorrelationWorker::GetSAParamDiffs 01";
constexpr const WCHAR* kTagSAParam02 = u"  --CCorrelationWorker::GetSAParamDiffs 02";
constexpr const WCHAR* kTagSAParam03 = u"  --CCorrelationWorker::GetSAParamDiffs 03";
constexpr const WCHAR* kTagSAParam04 = u"  --CCorrelationWorker::GetSAParamDiffs 04";
constexpr const WCHAR* kTagSAParam05 = u"  --CCorrelationWorker::GetSAParamDiffs 05";
constexpr const WCHAR* kTagSAParam06 = u"  --CCorrelationWorker::GetSAParamDiffs 06";
constexpr const WCHAR* kTagSAParam07 = u"  --CCorrelationWorker::GetSAParamDiffs 07";
constexpr const WCHAR* kTagSAApply01 = u"  --CCorrelationWorker::ApplyOfflineStaticAssemblyDataToOnline 01";
constexpr const WCHAR* kTagSAApply02 = u"  --CCorrelationWorker::ApplyOfflineStaticAssemblyDataToOnline 02";
constexpr const WCHAR* kTagPorts01 = u"  --CCorrelationWorker::ShowPortDifferencesMessage 01";
constexpr const WCHAR* kTagPorts02 = u"  --CCorrelationWorker::ShowPortDifferencesMessage 02";

// The two link lists of a static assembly, and the code of the question that shows their differences.
constexpr int kSAOutputLinks = 5;
constexpr int kSAInputLinks = 6;
constexpr int kSAListCode = 104;
// A link list holds at most this many entries.
constexpr NumberListLimits kSALinkLimits{256, INT_MIN, INT_MAX};
// Device type texts are padded to this width.
constexpr int kPortTypeWidth = 16;

// Sets count to 0 and the text to empty before or on failure, so the caller never sees stale
// values. A successful call that returns a null string also gives an empty text. The BSTR is freed
// on every path; SysFreeString accepts null.
HRESULT ReadSALinks(IQXDrivePeerCommunication01* peer, int si, int list, LONG& count, CString& text) {
  BSTR read = nullptr;
  count = 0;
  const HRESULT hr = peer->GetSALinkList(si, list, &count, &read);
  text = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  return hr;
}

// Overwrites name in every case: a failed read leaves it empty, not as the caller had preset it.
HRESULT ReadParameterName(IQXDriveParameter* parameters, int si, int parameter, CString& name) {
  BSTR read = nullptr;
  const HRESULT hr = parameters->GetParameterName(si, parameter, &read);
  name = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  return hr;
}

// Like the two readers above, this replaces value even on failure. A caller that wants to keep a
// preset text must not call it, which is why ShowPortDifferencesMessage tests the schema instance
// for 0 first.
HRESULT ReadDeviceText(IQXDriveSchemaManager* server, int si, int text, CString& value) {
  BSTR read = nullptr;
  const HRESULT hr = server->GetDeviceTextAttribute(si, text, &read);
  value = SUCCEEDED(hr) && read != nullptr ? CString(read) : CString();
  SysFreeString(read);
  return hr;
}

// Works on its own copy and only ever lengthens: a text of 10 characters gets 6 spaces, one of 20
// stays at 20, since nothing is cut.
CString PaddedType(CString text) {
  while (text.GetLength() < kPortTypeWidth) text += u' ';
  return text;
}

}  // namespace

// Any number outside the five listed gets the text for an unrecognized assembly, so the question
// always has something to show for both sides.
CString CCorrelationWorker::StaticAssemblyName(int number) {
  switch (number) {
    case 16: return LoadResourceText(kMsgAssemblySpeedControl);
    case 17: return LoadResourceText(kMsgAssemblyPositionControl);
    case 18: return LoadResourceText(kMsgAssemblyUserDefined1);
    case 19: return LoadResourceText(kMsgAssemblyMotionControl);
    case 32: return LoadResourceText(kMsgAssemblyUserDefined2);
    default: return LoadResourceText(kMsgAssemblyUnrecognized);
  }
}

// Prefers the page's window and falls back to the main window; the result is null when there is
// neither, and the caller passes that on as 0.
HWND CCorrelationWorker::TransferOwner() {
  if (m_hPageWnd != nullptr) return m_hPageWnd;
  CWnd* main = GetMainWnd();
  return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

// Returns TRUE when nothing may be written, and has then already stopped the run with a reason, so
// the caller only has to return. An onlineInstance of 0 stands for the online host's own instance.
BOOL CCorrelationWorker::WritesBlocked(const WCHAR* tag, int onlineInstance) {
  const int instance = onlineInstance != 0 ? onlineInstance : m_nOnlineHostSI;
  if (!CUtilities::DownloadBlocked(m_pIQXDriveSchemaManager, instance)) return FALSE;
  LONG nvsBlocked = 0;
  if (m_pIQXDriveSchemaManager != nullptr)
    m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(instance, codes::kDevFlagNvsBlocked, &nvsBlocked);
  TRACE_DUMP(1, tag, "ERROR: downloads to the drive are blocked: nothing written SI: %d", instance);
  // The flag only selects the wording. When its read fails, nvsBlocked is still 0 and the text for
  // a running drive is used, but the write stays blocked either way.
  m_pStatus->SetStateFromResource(nvsBlocked != 0 ? kMsgDownloadBlockedNvs : kMsgDownloadBlockedRunning,
                                  kCorrelationStoppedWithReason);
  return TRUE;
}

// The lambda fixes the tree and passes 0 as the fourth argument, so the shared check in CUtilities
// can ask for flags without knowing about the worker or its module trees.
BOOL CCorrelationWorker::ProjectPortHoldsDefaults(int port, int tree) {
  const auto readFlag = [this, tree](int attribute, int at, LONG* flag) {
    return GetModuleAttributeFlag(tree, attribute, at, 0, flag);
  };
  return CUtilities::PortHoldsDefaultsOnly(readFlag, port);
}

// Keeps the order of the input: for ports 0, 4 and 5 of which only 4 and 5 pass the check, the
// result is 4, 5. An empty list gives an empty list.
std::vector<int> CCorrelationWorker::PortsHoldingDefaults(const std::vector<int>& ports, int tree) {
  std::vector<int> left;
  for (int port : ports)
    if (ProjectPortHoldsDefaults(port, tree)) left.push_back(port);
  return left;
}

// The box is modal, so the worker thread waits here until the user has closed it.
void CCorrelationWorker::ShowPortsNotDownloaded(const std::vector<int>& ports) {
  MessageBoxW(m_hPageWnd, CUtilities::PortsNotDownloadedText(ports), LoadResourceText(kMsgPortsNotDownloadedCaption),
              MB_OK | MB_ICONEXCLAMATION);
}

// Refreshes the drive's data, compares the assembly numbers and, unless the assembly is classic,
// both link lists, then asks the user and writes the project's side into the drive. FALSE means a
// failure or a stopped run. TRUE means the run may go on, which includes the cases where nothing
// was compared, nothing differed or port 0 was left as it is.
BOOL CCorrelationWorker::CheckStaticAssemblyDifferences() {
  // An instance of 0 means that side has no host, and without both there is nothing to compare or
  // to write to.
  if (m_nProjectHostSI == 0 || m_nOnlineHostSI == 0) return FALSE;
  // Port 0 is the drive itself; when it is not marked for upload the check is skipped without
  // counting as a failure.
  if (!m_bPortUpload[0]) return TRUE;

  LONG replyFlags = 0;
  BSTR replyText = nullptr;
  // The refresh has to come before the reads below, which would otherwise compare with older data.
  // The window handle is passed as a LONG; this loses nothing, as Windows handles carry only 32
  // significant bits even in a 64-bit process.
  HRESULT hr = m_pIQXDriveSchemaManager->ClientControlledUpload(
      m_nOnlineHostSI, codes::kRequestRefresh, codes::kTransferWorker,
      static_cast<LONG>(reinterpret_cast<intptr_t>(TransferOwner())), &replyFlags, &replyText);
  SysFreeString(replyText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagSA01, "ERROR: calling UploadHWND(%d): %08X SI: %d", static_cast<int>(codes::kRequestRefresh),
               static_cast<unsigned>(hr), m_nOnlineHostSI);
    return FALSE;
  }
  int ignored = 0;
  // A failure here is only traced and the check goes on, unlike the calls around it, which end it.
  hr = DoCommand(kModuleOnline, kCmdSetParametersStale, 0, 0, &ignored);
  if (FAILED(hr))
    TRACE_DUMP(1, kTagSA0101, "ERROR: calling DoCommand(%d): %08X", static_cast<int>(kCmdSetParametersStale),
               static_cast<unsigned>(hr));
  BSTR empty = SysAllocString(u"");
  LONG status = 0;
  // This request goes out before GetActiveSANumber is asked for either side; if it fails, the
  // numbers are not read at all.
  hr = m_pIQXDriveSchemaManager->SetGenericData(m_nOnlineHostSI, codes::kGenericTakeOverSaNumber, empty, 0, &status);
  SysFreeString(empty);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagSA011, "ERROR: Failed call to SetGenericData(%d %d): %08X",
               static_cast<int>(codes::kGenericTakeOverSaNumber), m_nOnlineHostSI, static_cast<unsigned>(hr));
    return FALSE;
  }
  LONG project = 0, drive = 0;
  if (FAILED(hr = m_pIQXDrivePeerCommunication01->GetActiveSANumber(m_nProjectHostSI, &project))) {
    TRACE_DUMP(1, kTagSA03, "ERROR: calling GetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr), m_nProjectHostSI);
    return FALSE;
  }
  if (FAILED(hr = m_pIQXDrivePeerCommunication01->GetActiveSANumber(m_nOnlineHostSI, &drive))) {
    TRACE_DUMP(1, kTagSA04, "ERROR: calling GetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr), m_nOnlineHostSI);
    return FALSE;
  }
  const BOOL numbersDiffer = project != drive ? TRUE : FALSE;
  LONG classic = 0;
  if (FAILED(hr = GetModuleAttributeFlag(kModuleWorking, kFlagClassicStaticAssembly, 0, 0, &classic))) {
    TRACE_DUMP(1, kTagSAClassic, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", static_cast<int>(kModuleWorking),
               static_cast<int>(kFlagClassicStaticAssembly), static_cast<unsigned>(hr));
    return FALSE;
  }
  // Both calls below share these three variables. GetSAParamDiffs only ever sets linksDiffer and
  // appends to rows, so what the output list found is still there after the input list has been
  // compared.
  BOOL linksDiffer = FALSE;
  CorrelationRows rows;
  int rowCount = 0;
  // The classic assembly has fixed links: there is nothing of the user's to compare.
  if (classic == 0 && (!GetSAParamDiffs(linksDiffer, kSAOutputLinks, rows, rowCount) ||
                       !GetSAParamDiffs(linksDiffer, kSAInputLinks, rows, rowCount)))
    return FALSE;
  if (!numbersDiffer && !linksDiffer) return TRUE;

  auto question = std::make_shared<IODifferencesRequest>();
  question->nListCode = kSAListCode;
  question->strModuleName = m_strModuleName;
  question->strDrivePath = m_strReadableDrivePath;
  question->nRowCount = rowCount;
  // The rows are moved, not copied, so the local vector must not be used after this line; the
  // count was kept separately and is already stored.
  question->rows = std::move(rows);
  question->strOnlineAssembly = StaticAssemblyName(drive);
  question->strOfflineAssembly = StaticAssemblyName(project);
  // The assembly and its links are the drive's own.
  question->portsLeft = PortsHoldingDefaults({0}, kModuleCache);
  // Blocks until the page has answered or the run was stopped. The local shared pointer keeps the
  // request alive, so the page's changes to it can be read afterwards.
  if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;

  // Port 0 is the only port put into this list. If it is still there after the answer, the drive
  // keeps its assembly and links, and the run goes on without a write.
  if (!question->portsLeft.empty()) return TRUE;
  // Tested after the answer and right before the first write, because the drive's state can change
  // while the question is open.
  if (WritesBlocked(kTagSA09)) return FALSE;
  // The number is written before the links, and only when it differs. With project 19 and drive
  // 16, the drive is set to 19; with equal numbers and differing links, this step is skipped.
  if (numbersDiffer && FAILED(hr = m_pIQXDrivePeerCommunication01->SetActiveSANumber(m_nOnlineHostSI, project))) {
    TRACE_DUMP(1, kTagSA08, "ERROR: calling SetActiveSANumber: %08X SI: %d", static_cast<unsigned>(hr), m_nOnlineHostSI);
    return FALSE;
  }
  // One flag covers both lists, so both are written even when only one of them differed. If the
  // input list cannot be written, the output list is not tried.
  if (linksDiffer &&
      (!ApplyOfflineStaticAssemblyDataToOnline(kSAInputLinks) || !ApplyOfflineStaticAssemblyDataToOnline(kSAOutputLinks)))
    return FALSE;
  return TRUE;
}

// Adds one row for each differing entry of the given list to what the caller has already
// collected. FALSE means that a read or a parse failed, not that differences were found; those are
// reported through linksDiffer.
BOOL CCorrelationWorker::GetSAParamDiffs(BOOL& linksDiffer, int list, CorrelationRows& rows, int& rowCount) {
  LONG projectCount = 0, driveCount = 0;
  CString projectText, driveText;
  HRESULT hr = ReadSALinks(m_pIQXDrivePeerCommunication01, m_nProjectHostSI, list, projectCount, projectText);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagSAParam01, "ERROR: calling GetSALinkList(%d %d): %08X ", m_nProjectHostSI, list,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  if (FAILED(hr = ReadSALinks(m_pIQXDrivePeerCommunication01, m_nOnlineHostSI, list, driveCount, driveText))) {
    TRACE_DUMP(1, kTagSAParam02, "ERROR: calling GetSALinkList(%d %d): %08X ", m_nOnlineHostSI, list,
               static_cast<unsigned>(hr));
    return FALSE;
  }
  if (projectText == driveText || projectCount != driveCount) return TRUE;
  // Set from the texts, before any parsing. Two texts that differ but hold the same numbers
  // therefore still count as a difference, though they add no row.
  linksDiffer = TRUE;
  std::vector<int> projectLinks, driveLinks;
  // The limits admit the whole int range, so a list is not refused for the size of a number. The
  // trace names both instances because either text can be the one that failed.
  if (!CUtilities::ParseNumberList(projectText, kSALinkLimits, projectLinks) ||
      !CUtilities::ParseNumberList(driveText, kSALinkLimits, driveLinks)) {
    TRACE_DUMP(1, kTagSAParam03, "ERROR: link list %d is no number list SI: %d / %d", list, m_nProjectHostSI,
               m_nOnlineHostSI);
    return FALSE;
  }
  // Entries beyond the shorter list have nothing to be compared with.
  const size_t entries = std::min(projectLinks.size(), driveLinks.size());
  // For project entries 120, 0, 7 and drive entries 120, 135, 7, only index 1 gives a row: the
  // project's side shows the disabled text and the drive's side the name of parameter 135.
  for (size_t index = 0; index < entries; ++index) {
    if (projectLinks[index] == driveLinks[index]) continue;
    // Both names start as the disabled text and an entry of 0 keeps it; GetParameterName is asked
    // only for numbers other than 0.
    CString projectName = LoadResourceText(kMsgLinkDisabled);
    CString driveName = projectName;
    if (projectLinks[index] != 0 &&
        FAILED(hr = ReadParameterName(m_pIQXDriveParameter, m_nProjectHostSI, projectLinks[index], projectName))) {
      TRACE_DUMP(1, kTagSAParam04, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    if (driveLinks[index] != 0 &&
        FAILED(hr = ReadParameterName(m_pIQXDriveParameter, m_nProjectHostSI, driveLinks[index], driveName))) {
      TRACE_DUMP(1, kTagSAParam05, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    LONG link = 0;
    // Translates the zero-based position in the list into the number of the parameter that holds
    // the link. Its name is what the row is labelled with, as the two link values alone would not
    // tell which link is meant.
    hr = m_pIQXDrivePeerCommunication01->GetSAParameterNumber(m_nProjectHostSI, list, static_cast<LONG>(index), &link);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagSAParam06, "ERROR: calling GetSAParameterNumber: %08X SI: %d", static_cast<unsigned>(hr),
                 m_nProjectHostSI);
      return FALSE;
    }
    CString linkName;
    if (FAILED(hr = ReadParameterName(m_pIQXDriveParameter, m_nProjectHostSI, link, linkName))) {
      TRACE_DUMP(1, kTagSAParam07, "ERROR: calling GetParameterName: %08X ", static_cast<unsigned>(hr));
      return FALSE;
    }
    // The order is label, project, drive. rowCount is raised with each push so that it matches the
    // number of rows across both lists.
    rows.push_back({linkName, projectName, driveName});
    ++rowCount;
  }
  return TRUE;
}

// Reads the project's list again and writes it whole, with its own count, instead of patching
// single entries; the rows shown to the user play no part in the write.
BOOL CCorrelationWorker::ApplyOfflineStaticAssemblyDataToOnline(int list) {
  LONG count = 0;
  CString text;
  HRESULT hr = ReadSALinks(m_pIQXDrivePeerCommunication01, m_nProjectHostSI, list, count, text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagSAApply01, "ERROR: calling GetSALinkList: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  // AllocSysString makes a separate BSTR that this method owns. It is freed before the result is
  // tested, so the failure path needs no clean-up of its own.
  BSTR links = text.AllocSysString();
  hr = m_pIQXDrivePeerCommunication01->SetSALinkList(m_nOnlineHostSI, list, count, links);
  SysFreeString(links);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagSAApply02, "ERROR: calling SetSALinkList: %08X ", static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

// Family 255 passes with any configuration code, while family 0 passes only with the four codes
// listed: (255, 3) and (0, 37) give TRUE, (0, 20) and (1, 37) give FALSE.
BOOL CCorrelationWorker::IsTempPeriphDevice(int familyCode, int configCode) {
  if (familyCode == 255) return TRUE;
  return familyCode == 0 && (configCode == 19 || configCode == 37 || configCode == 38 || configCode == 128) ? TRUE
                                                                                                           : FALSE;
}

BOOL CCorrelationWorker::IsTempPeriphPort(int port) const {
  // The range is checked before the array is indexed; a port outside it simply does not pass.
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  const CorrelationPortInfo& info = m_PortInfo[port];
  // A side also passes without a look at its codes when the difference value is 2 for the project
  // or 1 for the drive. Both sides must pass: value 2 with drive family 255 gives TRUE, but
  // project family 255 against drive family 4 with some other value gives FALSE.
  const bool projectPasses =
      info.m_nPortDifferences == 2 || IsTempPeriphDevice(info.m_nProjectFamilyCode, info.m_nProjectConfigCode);
  const bool drivePasses =
      info.m_nPortDifferences == 1 || IsTempPeriphDevice(info.m_nDriveFamilyCode, info.m_nDriveConfigCode);
  return projectPasses && drivePasses ? TRUE : FALSE;
}

namespace {

// One device text of each side for the port line, or the reason the run stops with.
struct PortTextRead {
  // The attribute code handed to GetDeviceTextAttribute; the same code is read for both sides, and
  // only the tag of the trace line differs.
  int text;
  const WCHAR* driveTag;
  const WCHAR* projectTag;
  UINT reason;  // 0: a failure only traced, the text empty
};

constexpr PortTextRead kPortRevisionRead{codes::kDevTextRevision, u"  --CCorrelationWorker::ShowPortDifferencesMessage 03",
                                         u"  --CCorrelationWorker::ShowPortDifferencesMessage 04",
                                         kMsgDriveRevisionUnreadable};
constexpr PortTextRead kPortConfigRead{codes::kDevTextConfig, u"  --CCorrelationWorker::ShowPortDifferencesMessage 05",
                                       u"  --CCorrelationWorker::ShowPortDifferencesMessage 06",
                                       kMsgProjectConfigTextUnreadable};
constexpr PortTextRead kPortRatingReads[] = {
    {codes::kDevTextRatingPart1, u"  --CCorrelationWorker::ShowPortDifferencesMessage 07",
     u"  --CCorrelationWorker::ShowPortDifferencesMessage 10", kMsgDriveRatingText1Unreadable},
    {codes::kDevTextRatingPart2, u"  --CCorrelationWorker::ShowPortDifferencesMessage 08",
     u"  --CCorrelationWorker::ShowPortDifferencesMessage 11", kMsgRatingTextUnreadable},
    {codes::kDevTextRatingPart3, u"  --CCorrelationWorker::ShowPortDifferencesMessage 09",
     u"  --CCorrelationWorker::ShowPortDifferencesMessage 12", kMsgRatingTextUnreadable}};
// Its reason is 0, so a failed read gives an empty text and does not stop the run. That is why the
// result of readBoth can be ignored where this entry is used.
constexpr PortTextRead kPortRatingPart4Read{codes::kDevTextRatingPart4,
                                            u"  --CCorrelationWorker::ShowPortDifferencesMessage 13",
                                            u"  --CCorrelationWorker::ShowPortDifferencesMessage 14", 0};

}  // namespace

// Builds one line per side for each differing port and stops the run with the finished text, so
// TRUE does not mean that the run continues: Process sees the stop through IsStopped. FALSE means
// a text could not be read; a failed type name is only traced, while readText may also have set a
// reason.
BOOL CCorrelationWorker::ShowPortDifferencesMessage() {
  CString driveLines, projectLines;
  // Reads one text of one side; FALSE when the run stopped for it.
  const auto readText = [this](int si, const PortTextRead& read, bool driveSide, CString& value) {
    const HRESULT hr = ReadDeviceText(m_pIQXDriveSchemaManager, si, read.text, value);
    if (SUCCEEDED(hr)) return TRUE;
    TRACE_DUMP(1, driveSide ? read.driveTag : read.projectTag, "ERROR: calling GetDeviceTextAttribute(%d): %08X SI: %d",
               read.text, static_cast<unsigned>(hr), si);
    value.Empty();
    if (read.reason == 0) return TRUE;
    m_pStatus->SetStateFromResource(read.reason, kCorrelationStoppedWithReason);
    return FALSE;
  };
  const auto readBoth = [&](const CorrelationPortInfo& info, const PortTextRead& read, CString& drive,
                            CString& project) {
    // The project's text is not read once the drive's failure has stopped the run. A second
    // failure would otherwise replace the first reason, as SetState lets one reason overwrite
    // another.
    return readText(info.m_nDriveSchemaInstance, read, true, drive) &&
           readText(info.m_nProjectSchemaInstance, read, false, project);
  };
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    const CorrelationPortInfo& info = m_PortInfo[port];
    if (info.m_nPortDifferences == 0 || IsTempPeriphPort(port)) continue;
    // A side without a device keeps this blank text of full width, so that the columns of the two
    // blocks still line up.
    CString driveType = CString(u' ', kPortTypeWidth), projectType = CString(u' ', kPortTypeWidth);
    HRESULT hr = S_OK;
    if (info.m_nDriveSchemaInstance != 0 &&
        FAILED(hr = ReadDeviceText(m_pIQXDriveSchemaManager, info.m_nDriveSchemaInstance, codes::kDevTextTypeName,
                                   driveType))) {
      TRACE_DUMP(1, kTagPorts01, "ERROR: calling GetDeviceTextAttribute(%d): %08X OnlineSI: %d Port: %d",
                 static_cast<int>(codes::kDevTextTypeName), static_cast<unsigned>(hr), info.m_nDriveSchemaInstance,
                 info.m_nPort);
      return FALSE;
    }
    if (info.m_nProjectSchemaInstance != 0 &&
        FAILED(hr = ReadDeviceText(m_pIQXDriveSchemaManager, info.m_nProjectSchemaInstance, codes::kDevTextTypeName,
                                   projectType))) {
      TRACE_DUMP(1, kTagPorts02, "ERROR: calling GetDeviceTextAttribute(%d): %08X OfflineSI: %d Port: %d",
                 static_cast<int>(codes::kDevTextTypeName), static_cast<unsigned>(hr), info.m_nProjectSchemaInstance,
                 info.m_nPort);
      return FALSE;
    }
    driveType = PaddedType(driveType);
    projectType = PaddedType(projectType);
    CString driveLine, projectLine;
    if (info.m_nDriveSchemaInstance != 0 && info.m_nProjectSchemaInstance != 0) {
      // Only the first difference found is shown, in the order revision, configuration, rating. A
      // port with revisions 3 and 4 and different configuration codes gets just the revision line.
      if (info.m_nProjectRevision != info.m_nDriveRevision) {
        CString drive, project;
        if (!readBoth(info, kPortRevisionRead, drive, project)) return FALSE;
        driveLine = FormatCorrelationMessage(kMsgPortRevisionLine, info.m_nPort, driveType, drive);
        projectLine = FormatCorrelationMessage(kMsgPortRevisionLine, info.m_nPort, projectType, project);
      } else if (info.m_nProjectConfigCode != info.m_nDriveConfigCode) {
        CString drive, project;
        if (!readBoth(info, kPortConfigRead, drive, project)) return FALSE;
        driveLine = FormatCorrelationMessage(kMsgPortConfigLine, info.m_nPort, drive);
        projectLine = FormatCorrelationMessage(kMsgPortConfigLine, info.m_nPort, project);
      } else if (info.m_nProjectRatingCode != info.m_nDriveRatingCode ||
                 info.m_nProjectRatingOptions != info.m_nDriveRatingOptions) {
        CString drive[3], project[3];
        // All parts of the drive are read before those of the project, so if both sides are
        // unreadable the reason given is the drive's.
        for (int part = 0; part < 3; ++part)
          if (!readText(info.m_nDriveSchemaInstance, kPortRatingReads[part], true, drive[part])) return FALSE;
        for (int part = 0; part < 3; ++part)
          if (!readText(info.m_nProjectSchemaInstance, kPortRatingReads[part], false, project[part])) return FALSE;
        CString driveRating = drive[0] + u" " + drive[1] + u" " + drive[2];
        CString projectRating = project[0] + u" " + project[1] + u" " + project[2];
        if (driveRating == projectRating) {
          // The three parts do not tell the two apart: the fourth joins them.
          CString drive4, project4;
          readBoth(info, kPortRatingPart4Read, drive4, project4);
          // The fourth part goes in before the third: parts A, B, C and fourth part D read "A B D
          // C". The first three are reused from above and not read again.
          driveRating = drive[0] + u" " + drive[1] + u" " + drive4 + u" " + drive[2];
          projectRating = project[0] + u" " + project[1] + u" " + project4 + u" " + project[2];
        }
        // The project comes first here, in the texts as well as in the code pairs, while the lines
        // around it put the drive first; swapping only one of the pairs would give a side the
        // other's options.
        NameRatingOptionsOfEqualTexts(projectRating, driveRating,
                                      {info.m_nProjectRatingCode, info.m_nProjectRatingOptions},
                                      {info.m_nDriveRatingCode, info.m_nDriveRatingOptions});
        driveLine = FormatCorrelationMessage(kMsgPortRatingLine, info.m_nPort, driveType, driveRating);
        projectLine = FormatCorrelationMessage(kMsgPortRatingLine, info.m_nPort, projectType, projectRating);
      }
    } else {
      // Reached when at least one side has no schema instance. A side that has a device gets only
      // the tab after its type, the other gets the text for an empty port as well.
      CString driveStatus = u"\t", projectStatus = u"\t";
      if (info.m_nDriveSchemaInstance == 0) driveStatus += LoadResourceText(kMsgNoDeviceAtPort);
      if (info.m_nProjectSchemaInstance == 0) projectStatus += LoadResourceText(kMsgNoDeviceAtPort);
      driveLine = FormatCorrelationMessage(kMsgPortStatusLine, info.m_nPort, driveType, driveStatus);
      projectLine = FormatCorrelationMessage(kMsgPortStatusLine, info.m_nPort, projectType, projectStatus);
    }
    // A port can be marked as different and yet match in revision, configuration and rating; no
    // line was built for it then, and it is left out of both blocks.
    if (driveLine.IsEmpty()) continue;
    driveLines += driveLine + u"\n";
    projectLines += projectLine + u"\n";
  }
  // Runs even when no port added a line. The call sets the stop state, unless the run has already
  // been cancelled or stopped in a way that SetState does not replace.
  m_pStatus->SetState(FormatCorrelationMessage(kMsgPortDifferences, driveLines, projectLines),
                      kCorrelationStoppedWithReason);
  return TRUE;
}
