// The drive's tree read from the network taken over as the online tree, a tree built offline (from a drive or
// a file) taken over as the working or cache tree, and the drive's configuration copied into the working tree.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

// Family, config and the two revision numbers are asked of the host and of the communication
// module alike; the other attributes are read from the host only.
constexpr LONG kOnlineTreeAttributeFamily = 1;
constexpr LONG kOnlineTreeAttributeLanguage = 2;
constexpr LONG kOnlineTreeAttributeConfig = 3;
constexpr LONG kOnlineTreeAttributeBrand = 4;
constexpr LONG kOnlineTreeAttributeMajor = 11;
constexpr LONG kOnlineTreeAttributeMinor = 12;
constexpr LONG kAttributeCommModulePort = 202;
constexpr LONG kAttributeRatingCode = 507;
constexpr LONG kAttributeRatingOptions = 508;
// Must stay equal to the path kind that FindExistingObjectTree searches with, or the tree named
// here would not be found again.
constexpr LONG kOnlineTreePathKindWorking = 2;

}  // namespace

// The online fields are filled as each value arrives, so a return of 0 can leave some of them new
// and others old. The online record is complete only after a return of 1.
int CDriveInterface::LoadOnlineObjectTree(int nOnlineHostSchemaInstance) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::LoadOnlineObjectTree 01";
  const int existing = GetHostSchemaInstance(kTreeOnline);
  TRACE_DUMP(3, kTag, "m_bIsOnline: %d nOnlineHostSchemaInstance: %d", m_bIsOnline, nOnlineHostSchemaInstance);
  TRACE_DUMP(3, kTag, "nExistingHostSchemaInstance: %d", existing);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // An older online tree is deleted only when its host differs. If the model holds 40 and 40 is
  // passed in, nothing is deleted and the port list is simply read again; deleting would destroy
  // the very tree being loaded.
  if (existing != 0 && existing != nOnlineHostSchemaInstance) {
    if (!DeleteInstanceInServer(existing, kTag)) return 0;
    for (int& instance : m_nOnlinePortSchemaInstance) instance = 0;
    // Offline until ModuleCommand 108 says otherwise again.
    m_bIsOnline = 0;
    m_nOnlineStatus = 0;
  }
  // The port list has to be filled before the communication module is looked up by its port
  // further down.
  if (!UpdatePortSchemaList(nOnlineHostSchemaInstance, 1, kTreeOnline)) return 0;

  // The target is written only when the query succeeds, so a failed read leaves the former value
  // in place.
  auto read = [&](int nSchemaInstance, LONG nId, int* pnValue) {
    LONG value = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(nSchemaInstance, nId, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttribute Failed: %08X", hr);
      return false;
    }
    *pnValue = value;
    return true;
  };
  const int host = nOnlineHostSchemaInstance;
  int major = 0;
  int minor = 0;
  // The chain stops at the first failed read. The revision goes into locals, because
  // SetDeviceRevision takes both numbers together.
  if (!read(host, kOnlineTreeAttributeBrand, &m_nOnlineDeviceBrandCode) ||
      !read(host, kOnlineTreeAttributeFamily, &m_nOnlineDeviceFamilyCode) ||
      !read(host, kOnlineTreeAttributeLanguage, &m_nOnlineDeviceLanguageCode) ||
      !read(host, kOnlineTreeAttributeConfig, &m_nOnlineDeviceConfigCode) ||
      !read(host, kAttributeRatingCode, &m_nOnlineDeviceRatingCode) ||
      !read(host, kAttributeRatingOptions, &m_nOnlineDeviceRatingOptions) || !read(host, kOnlineTreeAttributeMajor, &major) ||
      !read(host, kOnlineTreeAttributeMinor, &minor))
    return 0;
  SetDeviceRevision(major, minor, kTreeOnline);

  int commPort = -1;
  if (!read(host, kAttributeCommModulePort, &commPort)) return 0;
  TRACE_DUMP(3, kTag, "nOnlineConnectedCommModulePort: %d", commPort);
  // The host reports a port number, and the port list turns it into an instance. A result of 0
  // means that the list has no module there, so its attributes cannot be read.
  const int commModule = GetPortSchemaInstance(commPort, kTreeOnline);
  TRACE_DUMP(3, kTag, "nPortSchemaInstance: %d", commModule);
  if (commModule == 0) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid port schema instance.  nPortSchemaInstance: %d", commModule);
    return 0;
  }
  if (!read(commModule, kOnlineTreeAttributeFamily, &m_nOnlineConnectedCommModuleFamilyCode) ||
      !read(commModule, kOnlineTreeAttributeConfig, &m_nOnlineConnectedCommModuleConfigCode) ||
      !read(commModule, kOnlineTreeAttributeMajor, &m_nOnlineConnectedCommModuleMajorRev) ||
      !read(commModule, kOnlineTreeAttributeMinor, &m_nOnlineConnectedCommModuleMinorRev))
    return 0;
  // Recorded only after all four values of the module were read, so the port does not name a
  // module whose data is incomplete.
  m_nOnlineConnectedCommModulePort = commPort;
  TRACE_DUMP(3, kTag,
             "m_nOnlineConnectedCommModuleFamilyCode: %d m_nOnlineConnectedCommModuleConfigCode: %d "
             "m_nOnlineConnectedCommModuleMajorRev: %d m_nOnlineConnectedCommModuleMinorRev: %d "
             "m_nOnlineConnectedCommModulePort: %d",
             m_nOnlineConnectedCommModuleFamilyCode, m_nOnlineConnectedCommModuleConfigCode,
             m_nOnlineConnectedCommModuleMajorRev, m_nOnlineConnectedCommModuleMinorRev,
             m_nOnlineConnectedCommModulePort);
  TRACE_DUMP(3, kTag, "m_csOnlineTempFileName: %s", m_csOnlineTempFileName);
  return UploadOnlineCcvInfo();
}

// The new tree is listed, checked and named before the old one is deleted, so a failure in those
// steps leaves the old tree in the server. The model's port references already point to the new
// tree by then, and restoring them is the caller's task.
int CDriveInterface::LoadOfflineObjectTree(int nHostSchemaInstance, int nConnectedCommModulePort, int nModuleType,
                                           int nOption) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::LoadOfflineObjectTree 01";
  if (nModuleType != kTreeWorking && nModuleType != kTreeCache) return 0;
  m_nOfflineLoadOption = nOption;
  // The guard refers to the member itself and its destructor sets it to 1 on each way out, so the
  // early returns need no reset of their own.
  struct OptionBack {
    int& option;
    ~OptionBack() { option = 1; }
  } optionBack{m_nOfflineLoadOption};

  const int existing = GetHostSchemaInstance(nModuleType);
  TRACE_DUMP(3, kTag, "nHostSchemaInstance: %d nConnectedCommPort: %d Previous ConnectedCommModulePort: %d",
             nHostSchemaInstance, nConnectedCommModulePort, GetConnectedCommModulePort(nModuleType));
  TRACE_DUMP(3, kTag, "nExistingHostSchemaInstance: %d", existing);
  // Taken before UpdatePortSchemaList replaces the references; the old instances are needed at the
  // end to withdraw their requests.
  int previous[kModelPortCount] = {};
  for (int port = 0; port < kModelPortCount; ++port) previous[port] = GetPortSchemaInstance(port, nModuleType);

  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  if (!UpdatePortSchemaList(nHostSchemaInstance, 0, nModuleType)) return 0;
  // A device whose port the host refused (no child module for it) is not in the tree: the load fails rather than
  // go on without it, and the caller that asked for the tree puts back what it had.
  if (nModuleType == kTreeWorking && !HoldsPortList(nHostSchemaInstance)) return 0;
  if (!UpdateDeviceAttributes(nModuleType)) return 0;

  // The range check keeps a port such as -1 away from the lookup. It gives 0, and the load then
  // fails just as for an empty port.
  const int commModule = nConnectedCommModulePort >= 0 && nConnectedCommModulePort < kModelPortCount
                             ? GetPortSchemaInstance(nConnectedCommModulePort, nModuleType)
                             : 0;
  TRACE_DUMP(3, kTag, "nPortSchemaInstance: %d", commModule);
  if (commModule == 0) {
    TRACE_DUMP(1, kTag, "ERROR: Invalid port schema instance. nPortSchemaInstance: %d", commModule);
    return 0;
  }
  // The order is tied to the use of values below: 0 is the family, 1 the config, 2 the major and 3
  // the minor revision. Nothing is stored until all four are read.
  static constexpr LONG kIds[] = {kOnlineTreeAttributeFamily, kOnlineTreeAttributeConfig, kOnlineTreeAttributeMajor, kOnlineTreeAttributeMinor};
  LONG values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(commModule, kIds[i], &values[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceAttribute(%d) Failed: %08X", static_cast<int>(kIds[i]), hr);
      return 0;
    }
  }
  SetCommModuleFamilyCode(values[0], nModuleType);
  SetCommModuleConfigCode(values[1], nModuleType);
  TakeCommModuleRevisionOfDevice(values[2], values[3], nModuleType);
  SetConnectedCommModulePort(nModuleType, nConnectedCommModulePort);
  TRACE_DUMP(3, kTag,
             "nConnectedCommModuleFamilyCode: %d nConnectedCommModuleConfigCode: %d m_nConnectedCommModuleMajorRev: %d "
             "nConnectedCommModuleMinorRev: %d nConnectedCommModulePort: %d",
             static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
             static_cast<int>(values[3]), nConnectedCommModulePort);

  // The name must exist before SetPath binds it to the new host.
  CreateTempFileNames();
  TRACE_DUMP(3, kTag, "m_csTempFileName: %s", m_csTempFileName);
  // The working tree's name also for the cache: the server finds the module's tree under it.
  const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(nHostSchemaInstance, kOnlineTreePathKindWorking, CComBSTR(m_csTempFileName));
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: calling SetPath: %08X ", hr);
    return 0;
  }
  SetModified(1, nModuleType);

  // With old host 40 and new host 57, 40 is deleted; with 57 already in place nothing is, since
  // that would remove the tree just loaded. Requests are withdrawn before the deletion, while the
  // instances still exist.
  if (existing != 0 && existing != nHostSchemaInstance) {
    if (m_bNotifierAdvised) {
      RemoveUnsolicitedRequests(existing);
      for (int instance : previous)
        if (instance != 0) RemoveUnsolicitedRequests(instance);
    }
    TRACE_DUMP(2, kTag, "Deleting object tree for nExistingHostSchemaInstance: %d", existing);
    if (!DeleteInstanceInServer(existing, kTag)) return 0;
  }
  // A notifier already advised only gets requests added; otherwise notifications are started
  // first.
  if (m_bNotifierAdvised) {
    AddUnsolicitedRequests(0);
  } else {
    StartNotifications();
  }
  AddUnsolicitedRequestsForPorts(kTreeWorking);
  UpdateEnglishModelDefFromModel(nModuleType);
  return 1;
}

// Copies port by port where the mask has the port's bit: a mask of 5 (binary 101) selects ports 0
// and 2. Ports empty in the working tree are skipped even when selected. A failure returns 0 at
// once, and the ports copied before it keep their new data.
int CDriveInterface::UpdateWorkingDataFromOnlineData(int nPortMask) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateWorkingDataFromOnlineData 01";
  if (GetHostSchemaInstance(kTreeWorking) == 0 || GetHostSchemaInstance(kTreeOnline) == 0) return 0;
  for (int port = 0; port < kModelPortCount; ++port) {
    const int working = GetPortSchemaInstance(port, kTreeWorking);
    if (working == 0 || (nPortMask & (1 << port)) == 0) continue;
    const int online = GetPortSchemaInstance(port, kTreeOnline);
    if (!TransferConfigObject(online, working, kTag)) return 0;
    UploadCcvInfoToPort(online, kTreeWorking, port);
    if (!MoveFNKData(online, working)) return 0;
    // Ended last, so a port whose config object or MoveFNKData step failed keeps its mark.
    EndNotLoadedMarkOfValuesTaken(port, kTreeWorking);
  }
  return 1;
}
