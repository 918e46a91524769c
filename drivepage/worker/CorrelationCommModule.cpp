// The worker's checks of the module's network side: the communication module a module's drives are reached
// through, the port and device of the connected communication module, and the I/O connection check chosen by
// the kind of module.
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationMessages.h"
#include "common/DriveTypeRule.h"
#include "common/Utilities.h"
#include "comparison/ComparisonIds.h"
#include "drivedb/DriveDbCodes.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationWorkerIds.h"

namespace {

namespace codes = drivedb_codes;
namespace model = drive_module;

constexpr const WCHAR* kTagCommMatches = u"  --CCorrelationWorker::VerifyCommModuleMatches 01";
constexpr const WCHAR* kTagConnectedComm = u"  --CCorrelationWorker::VerifyConnectedCommModule 01";
constexpr const WCHAR* kTagIOConnection = u"  --CCorrelationWorker::VerifyIOConnectionData 01";
constexpr const WCHAR* kTagMultiDrive01 = u"  --CCorrelationWorker::VerifyMultiDriveIOConnectionData 01";
constexpr const WCHAR* kTagMultiDrive02 = u"  --CCorrelationWorker::VerifyMultiDriveIOConnectionData 02";
constexpr const WCHAR* kTagMultiDrive03 = u"  --CCorrelationWorker::VerifyMultiDriveIOConnectionData 03";

// The drives behind a communication module whose I/O selection parameter is compared.
constexpr int kIOSelectionFamily = 9;
constexpr int kIOSelectionParameter = 122;
constexpr int kMultiDriveListCode = 103;
// Host product types with the embedded EtherNet adapter.
constexpr int kEmbeddedEthernetTypes[] = {140, 142, 143};

// Guards each use of a port number as an index into m_PortInfo. The callers start their ports at
// -1, so a port that was read without getting a real value fails here too.
bool ValidCorrelationPort(int port) { return port >= 0 && port < kCorrelationPortCount; }

}  // namespace

// Reads one integer attribute of a module tree and traces a failure under the caller's tag, so the
// log names the check that asked. Callers can therefore just return FALSE without a trace of their
// own. The data argument qualifies the attribute: for a port's schema instance it is the port
// number.
BOOL CCorrelationWorker::ReadModuleValue(const WCHAR* tag, int tree, int attribute, int data, int& value) {
  const HRESULT hr = GetModuleAttribute(tree, attribute, data, &value);
  if (SUCCEEDED(hr)) return TRUE;
  TRACE_DUMP(1, tag, "ERROR: Call to GetModuleAttribute(%d, %d): %08X", tree, attribute, static_cast<unsigned>(hr));
  return FALSE;
}

// Compares the communication modules of project and drive by family code, configuration code and
// revision, and fills the drive port's record in m_PortInfo on the way. TRUE means that all the
// checks passed; a mismatch of type or revision sets a reason on the status, while a failed read
// just returns FALSE and leaves the reason to the caller. In the configuration run it comes after
// VerifyPortDevice has filled the records and before VerifyConnectedCommModule reads them.
BOOL CCorrelationWorker::VerifyCommModuleMatches() {
  if (m_nOnlineCommModuleSI < 1) return FALSE;
  int projectPort = -1, drivePort = -1;
  // The project's port has to be readable but is not compared with the drive's here.
  // VerifyConnectedCommModule makes that comparison and has its own message for it.
  if (!ReadModuleValue(kTagCommMatches, model::kModuleCache, model::kAttrConnectedCommPort, 0, projectPort) ||
      !ReadModuleValue(kTagCommMatches, model::kModuleOnline, model::kAttrConnectedCommPort, 0, drivePort))
    return FALSE;
  const int project = m_nProjectCommModuleSI, drive = m_nOnlineCommModuleSI;
  if (project < 1) return FALSE;
  int projectFamily = 0, driveFamily = 0, projectConfig = 0, driveConfig = 0;
  if (!ServerDeviceValue(kTagCommMatches, project, codes::kDevAttrFamilyCode, projectFamily) ||
      !ServerDeviceValue(kTagCommMatches, drive, codes::kDevAttrFamilyCode, driveFamily) ||
      !ServerDeviceValue(kTagCommMatches, project, codes::kDevAttrConfigCode, projectConfig) ||
      !ServerDeviceValue(kTagCommMatches, drive, codes::kDevAttrConfigCode, driveConfig))
    return FALSE;
  // A different family is a different type in every case. A different configuration code counts if
  // it is part of the type for that family, or if the run goes through a communication module.
  // With family 9 on both sides and codes 1 and 2, the run stops when m_bUsesCommModule is set;
  // otherwise ConfigCodeIsPartOfType(9) decides.
  if (projectFamily != driveFamily ||
      (projectConfig != driveConfig && (correlation_records::ConfigCodeIsPartOfType(driveFamily) || m_bUsesCommModule))) {
    CString projectType, driveType;
    if (!ServerDeviceText(kTagCommMatches, project, codes::kDevTextTypeName, projectType) ||
        !ServerDeviceText(kTagCommMatches, drive, codes::kDevTextTypeName, driveType))
      return FALSE;
    m_pStatus->SetStateFromResource(kMsgCommModuleOfAnotherType, kCorrelationStoppedWithReason);
    return FALSE;
  }
  // Has to come before the record is taken, because drivePort indexes m_PortInfo directly below.
  if (!ValidCorrelationPort(drivePort)) {
    TRACE_DUMP(1, kTagCommMatches, "ERROR: the communication module's port %d is no port of the drive", drivePort);
    return FALSE;
  }
  CorrelationPortInfo& record = m_PortInfo[drivePort];
  correlation_records::StartMatchedPortRecord(record, drivePort, {project, projectFamily, projectConfig},
                                              {drive, driveFamily, driveConfig});
  // This path reads no minor revision, so one that VerifyPortDevice stored for the port must not
  // stay beside the values read now.
  record.m_nDriveMinorRevision = 0;
  if (!ServerDeviceValue(kTagCommMatches, project, codes::kDevAttrRevision, record.m_nProjectRevision) ||
      !ServerDeviceValue(kTagCommMatches, drive, codes::kDevAttrRevision, record.m_nDriveRevision))
    return FALSE;
  // The revision texts are needed for the message alone, so equal revisions return before two more
  // reads that could fail.
  if (record.m_nProjectRevision == record.m_nDriveRevision) return TRUE;
  if (!ServerDeviceText(kTagCommMatches, project, codes::kDevTextRevision, record.m_strProjectRevision) ||
      !ServerDeviceText(kTagCommMatches, drive, codes::kDevTextRevision, record.m_strDriveRevision))
    return FALSE;
  m_pStatus->SetState(FormatCorrelationMessage(kMsgModuleRevisionAutoConfig, record.m_strProjectRevision,
                                               record.m_strDriveRevision),
                      kCorrelationStoppedWithReason);
  return FALSE;
}

// Checks that the connected communication module sits at the same port on both sides and that the
// port's record shows the same device and revision. It reads m_PortInfo and does not fill it, so
// VerifyPortDevice, and VerifyCommModuleMatches where that is used, must have run first. On
// success it publishes m_CommModuleInfo and m_nCommModulePort; on any FALSE both keep their former
// values.
BOOL CCorrelationWorker::VerifyConnectedCommModule() {
  // Without a communication module, both host instances must be known. With one, the hosts may be
  // absent, since the module itself is what the run compares.
  if ((m_nProjectHostSI < 1 || m_nOnlineHostSI < 1) && !m_bUsesCommModule) return FALSE;
  int projectPort = -1, drivePort = -1, projectSI = 0, driveSI = 0;
  // The order matters: the two port numbers read first are the arguments of the two schema
  // instance reads, and the || chain stops at the first failure, so no instance is asked for at
  // port -1 after a failed read.
  if (!ReadModuleValue(kTagConnectedComm, model::kModuleCache, model::kAttrConnectedCommPort, 0, projectPort) ||
      !ReadModuleValue(kTagConnectedComm, model::kModuleOnline, model::kAttrConnectedCommPort, 0, drivePort) ||
      !ReadModuleValue(kTagConnectedComm, model::kModuleCache, model::kAttrPortSchemaInstance, projectPort, projectSI) ||
      !ReadModuleValue(kTagConnectedComm, model::kModuleOnline, model::kAttrPortSchemaInstance, drivePort, driveSI))
    return FALSE;
  if (projectPort != drivePort) {
    // The drive's port is passed first here, the reverse of the revision message further down.
    // With the drive at port 4 and the project at port 5, the arguments are 4, 5.
    m_pStatus->SetState(FormatCorrelationMessage(kMsgModuleMovedWithAutoConfig, drivePort, projectPort),
                        kCorrelationStoppedWithReason);
    return FALSE;
  }
  // The ports are equal by now, so one range check covers both sides before the record is indexed.
  if (!ValidCorrelationPort(drivePort)) {
    TRACE_DUMP(1, kTagConnectedComm, "ERROR: the communication module's port %d is no port of the drive", drivePort);
    return FALSE;
  }
  const CorrelationPortInfo& record = m_PortInfo[drivePort];
  if (record.m_nProjectFamilyCode != record.m_nDriveFamilyCode ||
      record.m_nProjectConfigCode != record.m_nDriveConfigCode) {
    m_pStatus->SetStateFromResource(kMsgCommPortDeviceDiffers, kCorrelationStoppedWithReason);
    return FALSE;
  }
  if (record.m_nProjectRevision != record.m_nDriveRevision) {
    // The message's text names the project's revision first.
    m_pStatus->SetState(FormatCorrelationMessage(kMsgModuleRevisionWithAutoConfig, record.m_strProjectRevision,
                                                 record.m_strDriveRevision),
                        kCorrelationStoppedWithReason);
    return FALSE;
  }
  // Built in a local and assigned as a whole at the end. Since both sides share one port, each
  // side's instance at the drive's port is the same as its own schema instance.
  ConnectedCommModuleInfo info;
  info.m_nProjectPort = drivePort;
  info.m_nDrivePort = drivePort;
  info.m_nProjectSchemaInstance = projectSI;
  info.m_nProjectInstanceAtDrivePort = projectSI;
  info.m_nDriveSchemaInstance = driveSI;
  info.m_nDriveInstanceAtDrivePort = driveSI;
  // Both sides are the drive's now: they are equal.
  info.m_nProjectRevision = info.m_nDriveRevision = record.m_nDriveRevision;
  info.m_strProjectRevision = info.m_strDriveRevision = record.m_strDriveRevision;
  m_CommModuleInfo = info;
  m_nCommModulePort = drivePort;
  return TRUE;
}

// Runs exactly one I/O check. The product code flag is tested first and so wins over
// m_bUsesCommModule; the order agrees with the guards at the top of VerifyIOConnectionData and
// VerifyMultiDriveIOConnectionData, which refuse a run of the wrong kind.
BOOL CCorrelationWorker::Subprocess_VerifyIOConnectionData() {
  ShowProgress(kCaptionVerifyingIOConnection, 60);
  const BOOL checked = m_bProductCode125   ? CheckStaticAssemblyDifferences()
                       : m_bUsesCommModule ? VerifyMultiDriveIOConnectionData()
                                           : VerifyIOConnectionData();
  // The check may have failed after the run was already stopped, for instance at a question, so
  // the general text is set through SetStateIfRunning and not unconditionally.
  if (!checked) {
    m_pStatus->SetStateIfRunning(kMsgIoDataFailed, kCorrelationStoppedWithReason);
    return FALSE;
  }
  // A check can return TRUE while the status has been stopped in the meantime; that still counts
  // as not passed.
  return m_pStatus->IsStopped() ? FALSE : TRUE;
}

// Picks the datalink comparison for a single drive. Classic datalinks end it with success at once,
// an embedded Ethernet host gets its own comparison, and any other host gets the general
// comparison followed by the one of the active datalinks' enables.
BOOL CCorrelationWorker::VerifyIOConnectionData() {
  if (m_bProductCode125) return FALSE;
  LONG classic = 0;
  const HRESULT hr = GetModuleAttributeFlag(model::kModuleWorking, model::kFlagClassicDatalinks, 0, 0, &classic);
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTagIOConnection, "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               static_cast<int>(model::kModuleWorking), static_cast<int>(model::kFlagClassicDatalinks),
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // Classic datalinks are fixed by the drive: there is nothing of the user's to compare.
  if (classic != 0) return TRUE;
  int productType = 0;
  if (!ReadModuleValue(kTagIOConnection, model::kModuleWorking, model::kAttrHostProductType, 0, productType))
    return FALSE;
  // A match returns directly, so for product type 142 just the embedded Ethernet comparison runs
  // and its result is the result of the whole check.
  for (int type : kEmbeddedEthernetTypes)
    if (productType == type) return CheckDatalinkDifferencesEmbeddedEthernet();
  // The enables are looked at only if the datalink comparison returned TRUE; a FALSE from it ends
  // the check there.
  return CheckDatalinkDifferences() && CheckActiveDatalinkEnableDifferences() ? TRUE : FALSE;
}

// Compares one I/O selection parameter for each drive behind the communication module, shows the
// differences in a single question, and then hands the project's values over for writing to the
// drive. It works from the schema instances in m_PortInfo, so the port records must be filled
// beforehand. A failed read at any port ends it before anything is asked or written.
BOOL CCorrelationWorker::VerifyMultiDriveIOConnectionData() {
  if (m_bProductCode125 || !m_bUsesCommModule) return FALSE;
  CorrelationRows rows;
  std::vector<OnlineParameterWrite> writes;
  std::vector<int> slotsLeft;
  for (const CorrelationPortInfo& record : m_PortInfo) {
    // Both sides must be of the family. A port that holds such a drive on one side alone has no
    // pair of values to compare and is passed over.
    if (record.m_nProjectFamilyCode != kIOSelectionFamily || record.m_nDriveFamilyCode != kIOSelectionFamily) continue;
    LONG projectValue = 0, driveValue = 0;
    HRESULT hr = m_pIQXDriveParameter->GetParameterValue(record.m_nProjectSchemaInstance, kIOSelectionParameter,
                                                         codes::kParamReadProject, &projectValue);
    // The second read is skipped after a failure, so hr still carries the first error when it is
    // traced.
    if (SUCCEEDED(hr))
      hr = m_pIQXDriveParameter->GetParameterValue(record.m_nDriveSchemaInstance, kIOSelectionParameter,
                                                   codes::kParamReadDrive, &driveValue);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagMultiDrive01, "ERROR: Call to GetParameterValue(%d): %08X", kIOSelectionParameter,
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    if (projectValue == driveValue) continue;
    BSTR projectText = nullptr, driveText = nullptr;
    hr = m_pIQXDriveParameter->GetParameterEngValue(record.m_nProjectSchemaInstance, kIOSelectionParameter,
                                                    &projectText);
    if (SUCCEEDED(hr))
      hr = m_pIQXDriveParameter->GetParameterEngValue_1(record.m_nDriveSchemaInstance, kIOSelectionParameter,
                                                        codes::kParamReadDrive, &driveText);
    // The texts are copied and the BSTRs freed before hr is tested, so the failure return leaks
    // nothing. If the second read fails, the first text is already allocated; SysFreeString
    // accepts the null of the other.
    const CString projectCell = projectText != nullptr ? CString(projectText) : CString();
    const CString driveCell = driveText != nullptr ? CString(driveText) : CString();
    SysFreeString(projectText);
    SysFreeString(driveText);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTagMultiDrive02, "ERROR: Call to GetParameterEngValue(%d): %08X", kIOSelectionParameter,
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    CString portCell;
    portCell.Format(u"%d - %s", record.m_nPort, record.m_strProjectDeviceName.GetString());
    rows.push_back({portCell, projectCell, driveCell});
    // A slot drive holding its defaults keeps what the drive holds: its row is shown, its value not written.
    if (ProjectPortHoldsDefaults(record.m_nPort, model::kModuleCache))
      slotsLeft.push_back(record.m_nPort);
    else
      writes.push_back({record.m_nDriveSchemaInstance, kIOSelectionParameter, static_cast<int32_t>(projectValue)});
  }
  // No differing port means there is nothing to ask, and the check passes without a question.
  if (rows.empty()) return TRUE;

  auto question = std::make_shared<IODifferencesRequest>();
  question->nListCode = kMultiDriveListCode;
  question->strModuleName = m_strModuleName;
  question->strDrivePath = m_strReadableDrivePath;
  // The count has to be taken before the rows are moved into the request; afterwards the local
  // vector can no longer be relied on for its size.
  question->nRowCount = static_cast<int>(rows.size());
  question->rows = std::move(rows);
  question->portsLeft = std::move(slotsLeft);
  // Nothing has been written up to here, so a question that fails or a stopped run leaves the
  // drives as they were.
  if (!AskQuestion(question) || m_pStatus->IsStopped()) return FALSE;
  // Every drive written must take it now; otherwise none is written.
  for (const OnlineParameterWrite& write : writes)
    if (WritesBlocked(kTagMultiDrive03, write.nInstance)) return FALSE;
  // The list may be empty, when every differing drive holds its defaults; the call is made all the
  // same and its result is the result of the check.
  return ApplyOfflineValuesToOnline(std::move(writes));
}
