// The worker's configuration verification: the upload flag of every port, the drive's parameter databases in
// English and the workstation's language, the port records of both trees, the drive's identity checks, and the
// differences that only a temporary peripheral causes.
#include "PVComponents/DriveIdentity.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationPortRecords.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

namespace {

namespace codes = drivedb_codes;
namespace model = drive_module;

constexpr const WCHAR* kTagConfig01 = u"  --CCorrelationWorker::Subprocess_VerifyData_Configuration 01";
constexpr const WCHAR* kTagConfig02 = u"  --CCorrelationWorker::Subprocess_VerifyData_Configuration 02";
constexpr const WCHAR* kTagConfig03 = u"  --CCorrelationWorker::Subprocess_VerifyData_Configuration 03";
constexpr const WCHAR* kTagDatabases01 = u"  --CCorrelationWorker::CreateNeededDatabases 01";
constexpr const WCHAR* kTagDatabases02 = u"  --CCorrelationWorker::CreateNeededDatabases 02";
constexpr const WCHAR* kTagDatabases03 = u"  --CCorrelationWorker::CreateNeededDatabases 03";
constexpr const WCHAR* kTagDatabases04 = u"  --CCorrelationWorker::CreateNeededDatabases 04";
constexpr const WCHAR* kTagDatabases05 = u"  --CCorrelationWorker::CreateNeededDatabases 05";
constexpr const WCHAR* kTagPortDevice01 = u"  --CCorrelationWorker::VerifyPortDevice 01";
constexpr const WCHAR* kTagPortDevice02 = u"  --CCorrelationWorker::VerifyPortDevice 02";
constexpr const WCHAR* kTagPortInfo01 = u"  --CCorrelationWorker::GetPortInfo 01";

// What CreateNeededDatabases found; bits combined.
constexpr int kDatabasesCreationDeclined = 0x1;
constexpr int kDatabaseEnglishMissing = 0x2;
constexpr int kDatabaseWorkstationMissing = 0x4;

// The confirmed answer of the temporary peripheral question.
constexpr int kTempPeripheralConfirmed = 5;

// Takes over the BSTR: the text is copied and the original freed, so the caller must not use or
// free it again. Null gives an empty string, which lets callers pass the result of a failed call
// before they test its HRESULT.
CString TakeConfigurationText(BSTR text) {
  const CString taken = text != nullptr ? CString(text) : CString();
  SysFreeString(text);
  return taken;
}

}  // namespace

// For each port, CompareADCSignature runs first because it settles m_bPortUpload[port], and
// UpdatePortCCVData is called just for ports whose flag is then set. The status is tested after
// either step, so a stop takes effect before the next port is touched.
BOOL CCorrelationWorker::UpdateAllPortsCCVData() {
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    // Only its effect on the port's upload flag matters here.
    CompareADCSignature(port);
    if (m_pStatus->IsStopped()) return FALSE;
    if (m_bPortUpload[port] && !UpdatePortCCVData(port)) return FALSE;
    if (m_pStatus->IsStopped()) return FALSE;
  }
  return TRUE;
}

// Makes a drive path readable: everything up to and including the first '!' is dropped and the
// rest decoded. For "A!B" the '!' is at index 1 and Mid(2) leaves "B". A path without '!' is used
// whole, and one that cannot be decoded is returned undecoded, so the user still sees something.
CString CCorrelationWorker::DisplayDrivePath(const CString& drivePath) {
  const int bang = drivePath.Find(u'!');
  const CString shown = bang < 0 ? drivePath : drivePath.Mid(bang + 1);
  CString readable;
  return CUtilities::DecodeCIPPath(shown, readable) ? readable : shown;
}

// Runs the configuration checks in an order in which each relies on the ones before: names for the
// questions, then the databases, then the port records, then the identity checks that read those
// records, and last the ports that still differ. The status is tested between the steps because a
// step can return TRUE on a run that was stopped meanwhile.
BOOL CCorrelationWorker::Subprocess_VerifyData_Configuration() {
  ShowProgress(kCaptionVerifyingData, 50);
  BSTR name = nullptr;
  const HRESULT hr = GetModuleTextAttribute(model::kModuleWorking, model::kTextDisplayName, 0, &name);
  const CString moduleName = TakeConfigurationText(name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagConfig01, "ERROR: Failed GetModuleTextAttribute(%d %d).  hr: %08X",
               static_cast<int>(model::kModuleWorking), static_cast<int>(model::kTextDisplayName),
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // The module name and the readable path are kept in members because later questions, such as the
  // one about I/O differences, show them.
  m_strModuleName = moduleName;
  m_strReadableDrivePath = DisplayDrivePath(m_strDrivePath);

  int databases = 0;
  if (!CreateNeededDatabases(databases)) {
    TRACE_DUMP(1, kTagConfig02, "ERROR: CreateNeededDatabases failed SI: %d", m_nOnlineHostSI);
    return FALSE;
  }
  if (m_pStatus->IsStopped()) return FALSE;
  // Tested ahead of the missing English database, since a declined creation usually leaves that
  // bit set as well. Here the run is cancelled, without the reason text that a missing database
  // gives.
  if ((databases & kDatabasesCreationDeclined) != 0) {
    m_pStatus->Cancel();
    return FALSE;
  }
  if ((databases & kDatabaseEnglishMissing) != 0) {
    m_pStatus->SetStateFromResource(kMsgEnglishDatabaseMissing, kCorrelationStoppedWithReason);
    return FALSE;
  }
  // A missing workstation-language database only costs the texts of that language.

  for (int port = 0; port < kCorrelationPortCount; ++port)
    if (!VerifyPortDevice(port) || m_pStatus->IsStopped()) return FALSE;

  // Gives a failed check its general reason through SetStateIfRunning, since checks such as
  // VerifyCommModuleMatches may already have set a more exact one. It returns FALSE so that a
  // caller can return it directly.
  const auto failWith = [this](UINT reason) {
    m_pStatus->SetStateIfRunning(reason, kCorrelationStoppedWithReason);
    return FALSE;
  };
  if (!m_bUsesCommModule) {
    if (!VerifyDriveMatches() || !VerifyDriveState()) return failWith(kMsgDriveMatchFailed);
    if (m_pStatus->IsStopped()) return FALSE;
    if (!VerifyDriveLanguage()) return failWith(kMsgLanguageFailed);
    if (m_pStatus->IsStopped()) return FALSE;
  } else {
    // Must precede VerifyConnectedCommModule, which compares the record that this check refills at
    // the drive's port.
    if (!VerifyCommModuleMatches()) return failWith(kMsgCommModuleMatchFailed);
    if (m_pStatus->IsStopped()) return FALSE;
    // The language belongs to a host drive, so through a communication module it is compared only
    // if both sides have a host instance.
    if (m_nProjectHostSI > 0 && m_nOnlineHostSI > 0) {
      if (!VerifyDriveLanguage()) return failWith(kMsgLanguageFailed);
      if (m_pStatus->IsStopped()) return FALSE;
    }
  }
  if (!m_bProductCode125) {
    if (!VerifyConnectedCommModule()) return failWith(kMsgCommModuleFailed);
    if (m_pStatus->IsStopped()) return FALSE;
  }
  return SettleTemporaryPeripherals();
}

// Goes through the ports whose record shows a difference. One that is no temporary peripheral ends
// the run with a message; for a temporary one the user is asked, port by port, and on confirmation
// it is removed from the drive's tree. TRUE therefore means that each difference found was a
// confirmed temporary peripheral and the run is still going.
BOOL CCorrelationWorker::SettleTemporaryPeripherals() {
  for (int port = 0; port < kCorrelationPortCount; ++port) {
    if (m_PortInfo[port].m_nPortDifferences == 0) continue;
    if (m_pStatus->IsStopped()) return FALSE;
    if (!IsTempPeriphPort(port)) {
      // A real difference: the run ends with the text of every such port.
      if (m_pStatus->IsStopped()) return FALSE;
      ShowPortDifferencesMessage();
      return FALSE;
    }
    auto question = std::make_shared<TempPeripheralRequest>();
    // The request gets its own copy of the record, so the page that shows it does not depend on
    // m_PortInfo.
    question->portInfo = m_PortInfo[port];
    if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;
    // Only the user's confirmation may take the device off the drive's tree; a question that no page
    // answered leaves everything as it is and ends the run.
    if (question->nAnswer != kTempPeripheralConfirmed) {
      TRACE_DUMP(1, kTagConfig03, "ERROR: temporary peripheral at port %d not confirmed (answer %d)", port,
                 question->nAnswer);
      m_pStatus->StopWithReason(LoadResourceText(kMsgQuestionNotShown));
      return FALSE;
    }
    m_pIQXDriveSchemaManager->RemoveAdapterPort(m_nOnlineHostSI, port);
    int ignored = 0;
    // The online module read its port list before the removal, so it is told to read it again;
    // otherwise later port queries could still find the removed device.
    DoCommand(model::kModuleOnline, model::kCmdRereadOnlinePortList, 0, 0, &ignored);
  }
  return m_pStatus->IsStopped() ? FALSE : TRUE;
}

// Makes sure that the drive's database exists in English (language 0) and in the workstation's
// language, creating what is missing. FALSE means that a call failed and the flags are not to be
// used. TRUE means that the flags hold the outcome, which may still be a missing database or a
// declined creation; the caller judges those.
BOOL CCorrelationWorker::CreateNeededDatabases(int& databaseFlags) {
  databaseFlags = 0;
  int locale = 0;
  HRESULT hr = DoCommand(model::kModuleWorking, model::kCmdServerLocale, 0, 0, &locale);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDatabases01, "ERROR: calling DoCommand(%d): %08X SI: %d",
               static_cast<int>(model::kCmdServerLocale), static_cast<unsigned>(hr), m_nOnlineHostSI);
    return FALSE;
  }
  int workstationLanguage = -1;
  LcidToLanguageIndex(static_cast<LCID>(locale), workstationLanguage);
  if (m_nOnlineHostSI < 1) return FALSE;

  BSTR definition = nullptr;
  hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(m_nOnlineHostSI, &definition);
  const CString key = TakeConfigurationText(definition);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDatabases02, "ERROR: calling GetDeviceDefinition(): %08X SI: %d", static_cast<unsigned>(hr),
               m_nOnlineHostSI);
    return FALSE;
  }
  // A successful call may still deliver an empty definition. Without it there is no identity to
  // look databases up by, so it counts as a failure with a trace of its own.
  if (key.IsEmpty()) {
    TRACE_DUMP(1, kTagDatabases02, "ERROR: No Device Definition for existing Port Device: %d", m_nOnlineHostSI);
    return FALSE;
  }
  DriveIdentityRecord identity{};
  if (!ParseDriveIdentity(key, &identity)) return FALSE;

  // Whether the drive's database exists in the language.
  const auto exists = [&](int language, BOOL& found) {
    // The parsed identity is shared by all calls of this lambda and just its language code is
    // replaced, so each key differs from the others in the language alone.
    identity.nLanguageCode = static_cast<WORD>(language);
    CString languageKey;
    if (!FormatDriveIdentity(&identity, languageKey)) return FALSE;
    BSTR text = languageKey.AllocSysString();
    BSTR none = SysAllocString(u"");
    LONG present = 0;
    // The BSTRs are captured by reference and must outlive the operation; they are freed once it
    // has returned, ahead of the test for failure.
    const HRESULT result = InLongCOMOperation(
        this, [&] { return m_pIQXDriveDBManager->DoesDBExist(codes::kKeyFormDefinition, text, none, &present); });
    SysFreeString(text);
    SysFreeString(none);
    if (FAILED(result)) {
      TRACE_DUMP(1, kTagDatabases03, "ERROR: Call to DoesDBExist(%s) Failed %08X", languageKey.GetString(),
                 static_cast<unsigned>(result));
      return FALSE;
    }
    // The answer goes into found, while the return value tells whether the question could be asked
    // at all. A database that does not exist is therefore no failure.
    found = present != 0 ? TRUE : FALSE;
    return TRUE;
  };
  BOOL english = FALSE, workstation = FALSE;
  if (!exists(0, english) || !exists(workstationLanguage, workstation)) return FALSE;
  // The usual quick way out: with both databases present the flags stay 0, and neither the path
  // nor the creation is needed.
  if (english && workstation) return TRUE;

  BSTR path = nullptr;
  hr = m_pIQXDriveSchemaManager->GetPath(m_nOnlineHostSI, 1, &path);
  const CString drivePath = TakeConfigurationText(path);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDatabases04, "ERROR: calling GetPath(%d): %08X SI: %d", 1, static_cast<unsigned>(hr),
               m_nOnlineHostSI);
    return FALSE;
  }
  CString languages;
  // A comma-separated list with English first. For workstation language 3 it reads "0,3".
  languages.Format(u"%d,%d", 0, workstationLanguage);
  CWnd* mainWindow = AfxGetMainWnd();
  const HWND owner = mainWindow != nullptr ? mainWindow->GetSafeHwnd() : nullptr;
  BSTR source = drivePath.AllocSysString();
  BSTR aux = SysAllocString(u"");
  BSTR firstList = SysAllocString(u"");
  BSTR secondList = languages.AllocSysString();
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveDBManager->CreateDBFromDriveHWND(source, aux, firstList, secondList, 1, 1,
                                                       static_cast<LONG>(reinterpret_cast<intptr_t>(owner)));
  });
  SysFreeString(source);
  SysFreeString(aux);
  SysFreeString(firstList);
  SysFreeString(secondList);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagDatabases05, "ERROR: calling CreateDBFromDriveHWND: %08X SI: %d", static_cast<unsigned>(hr),
               m_nOnlineHostSI);
    return FALSE;
  }
  // S_FALSE is a success code and passes the FAILED test above, so the declined case has to be
  // picked out here. In the other case both languages are looked up again, because the flags below
  // should rest on what exists now and not on the creation call having succeeded. After a decline
  // the earlier findings still hold.
  if (hr == S_FALSE) {
    databaseFlags |= kDatabasesCreationDeclined;
  } else if (!exists(0, english) || !exists(workstationLanguage, workstation)) {
    return FALSE;
  }
  if (!english) databaseFlags |= kDatabaseEnglishMissing;
  if (!workstation) databaseFlags |= kDatabaseWorkstationMissing;
  return TRUE;
}

// Rebuilds one port's record from scratch: the schema instances of both trees, the device of each
// side that has one, and the kind of difference between them. The later checks read these records
// and do not query the ports again, so a failure here ends the configuration run.
BOOL CCorrelationWorker::VerifyPortDevice(int port) {
  if (port < 0 || port >= kCorrelationPortCount) return FALSE;
  CorrelationPortInfo& record = m_PortInfo[port];
  // Nothing of an earlier pass may stay beside the fresh values.
  record = CorrelationPortInfo{};
  record.m_nPort = port;
  int project = 0, drive = 0;
  HRESULT hr = GetModuleAttribute(model::kModuleCache, model::kAttrPortSchemaInstance, port, &project);
  // The online tree is asked only if the project's cache answered, so hr keeps the first failure
  // for the trace.
  if (SUCCEEDED(hr)) hr = GetModuleAttribute(model::kModuleOnline, model::kAttrPortSchemaInstance, port, &drive);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagPortDevice01, "ERROR: Call to GetModuleAttribute(%d, %d): %08X Port: %d",
               static_cast<int>(model::kModuleCache), static_cast<int>(model::kAttrPortSchemaInstance),
               static_cast<unsigned>(hr), port);
    return FALSE;
  }
  record.m_nProjectSchemaInstance = project;
  record.m_nDriveSchemaInstance = drive;
  // Instance 0 on both sides means that the port is empty in project and drive alike, which leaves
  // nothing to compare. If just one side is 0, the code goes on, so that PortDifference can judge
  // the one-sided device.
  if (project == 0 && drive == 0) return TRUE;

  // Each side's device from its own instance; only the drive side keeps the definition.
  correlation_records::PortDeviceValues device;
  // One device variable serves both sides in turn, so the project's values have to be stored in
  // the record before the drive's are read into it.
  if (project != 0) {
    if (!GetPortInfo(project, device)) return FALSE;
    correlation_records::StoreProjectDevice(record, device);
  }
  if (drive != 0) {
    if (!GetPortInfo(drive, device)) return FALSE;
    correlation_records::StoreDriveDevice(record, device);
  }
  record.m_nPortDifferences = correlation_records::PortDifference(record);
  // Major and minor revision are read for a port whose difference is exactly the revision. Other
  // kinds of difference skip these two calls.
  if (record.m_nPortDifferences == kPortRevisionDiffers) {
    LONG major = 0, minor = 0;
    hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(drive, codes::kDevAttrMajorRevision, &major);
    if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(drive, codes::kDevAttrMinorRevision, &minor);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagPortDevice02, "ERROR: calling GetDeviceAttribute(%d): %08X OfflineSI: %d Port: %d",
                 static_cast<int>(codes::kDevAttrMajorRevision), static_cast<unsigned>(hr), drive, port);
      return FALSE;
    }
    record.m_nDriveMajorRevision = static_cast<int>(major);
    record.m_nDriveMinorRevision = static_cast<int>(minor);
  }
  return TRUE;
}

// Binds the shared reader to this worker's schema manager and trace tag; both sides of
// VerifyPortDevice go through it.
BOOL CCorrelationWorker::GetPortInfo(int schemaInstance, correlation_records::PortDeviceValues& device) {
  return correlation_records::ReadPortDevice({m_pIQXDriveSchemaManager, kTagPortInfo01}, schemaInstance, device);
}
