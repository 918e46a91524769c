// A new firmware revision (with its configuration code or its rating, and optionally a language) for the
// device at one port of a tree: a new schema instance is made, the port's configuration object and the
// embedded-controller data go over to it, and it takes the old instance's place. A new host revision then
// brings the peripherals in line: those without a database for the new host move to their default revision
// (one that has none is kept as it is, whatever the drive's kind), and only after a rating change are those the
// port validation no longer accepts removed, each named as a warning of the module.
#include "PVComponents/TraceLog.h"
#include "drivedb/DriveDbCodes.h"
#include "model/DriveConfigurationLists.h"
#include "model/ModelStrings.h"

namespace {

bool IsChangeableTree(int nModuleType) {
  return nModuleType == kTreeWorking || nModuleType == kTreeCache || nModuleType == kTreeEnglish ||
         nModuleType == kTreeEnglishCache;
}
bool DriveConfigurationRevisionChangeIsEnglishTree(int nModuleType) { return nModuleType == kTreeEnglish || nModuleType == kTreeEnglishCache; }

}  // namespace

int CDriveInterface::ChangeFirmwareRevisionSameLanguage(int nPort, int nMajor, int nMinor, int* pnNewSchemaInstance,
                                                        int nModuleType) {
  return ChangeFirmwareRevisionLanguage(nPort, nMajor, nMinor, -1, pnNewSchemaInstance, nModuleType);
}

int CDriveInterface::ChangeFirmwareRevisionLanguage(int nPort, int nMajor, int nMinor, int nLanguage,
                                                    int* pnNewSchemaInstance, int nModuleType) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort < 0 || nPort >= kModelPortCount) return 0;
  // A peripheral without instance is known by the kept definition of its tree.
  const int selector = nPort != 0 && GetPortSchemaInstance(nPort, nModuleType) == 0
                           ? GetDefinitionKindForTree(nModuleType)
                           : nModuleType;
  const int brand = GetDeviceBrandCode(nModuleType, nPort);
  const int family = GetDeviceFamilyCode(selector, nPort);
  const int config = GetDeviceConfigCode(selector, nPort);
  const int ratingCode = GetDeviceRatingCode(selector, nPort);
  const int ratingOptions = GetDeviceRatingOptions(selector, nPort);
  if (IsRatingCodedDevice(brand, nLanguage, family, config))
    return ChangeFirmwareRevisionRatingCodeLanguage(nPort, nMajor, nMinor, ratingCode, ratingOptions, nLanguage,
                                                    pnNewSchemaInstance, nModuleType);
  return ChangeFirmwareRevisionConfigCodeLanguage(nPort, nMajor, nMinor, config, nLanguage, pnNewSchemaInstance,
                                                  nModuleType);
}

int CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage(int nPort, int nMajor, int nMinor, int nConfigCode,
                                                              int nLanguage, int* pnNewSchemaInstance,
                                                              int nModuleType) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort < 0 || nPort >= kModelPortCount || !IsChangeableTree(nModuleType)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 01",
               "ERROR: Invalid Port or Module Type.  Port: %d ModuleType %d", nPort, nModuleType);
    return 0;
  }
  const int oldInstance = GetPortSchemaInstance(nPort, nModuleType);
  const int selector = nPort != 0 && oldInstance == 0 ? GetDefinitionKindForTree(nModuleType) : nModuleType;
  const int brand = GetDeviceBrandCode(nModuleType, nPort);
  const int currentLanguage = GetDeviceLanguageCode(nModuleType, nPort);
  const int family = GetDeviceFamilyCode(selector, nPort);
  const int currentConfig = GetDeviceConfigCode(selector, nPort);
  const int currentMajor = GetMajorRevision(nModuleType, nPort);
  const int currentMinor = GetMinorRevision(nModuleType, nPort);
  const bool hostHadNoInstance = GetHostSchemaInstance(nModuleType) == 0;
  const int language = nLanguage < 0 || DriveConfigurationRevisionChangeIsEnglishTree(nModuleType) ? currentLanguage : nLanguage;

  if (oldInstance != 0 && nMajor == currentMajor && nMinor == currentMinor && nConfigCode == currentConfig &&
      language == currentLanguage) {
    *pnNewSchemaInstance = oldInstance;
    return 1;
  }

  int code = -1;
  if (!GetValidConfigCode(brand, language, family, nMajor, nMinor, &code, nConfigCode) || code < 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 03",
               "ERROR: Failed to get a valid config Failed: %08X, brand: %d, lang:  %d, family: %d, major: %d, "
               "minor: %d, config: %d",
               E_FAIL, brand, language, family, nMajor, nMinor, nConfigCode);
    return 0;
  }
  // A rating-coded device is sized by its rating: its revision changes take the rating path.
  if (IsRatingCodedDevice(brand, language, family, code)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 04",
               "ERROR: Config code %d makes a rating coded device, family: %d", code, family);
    return 0;
  }
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG newInstance = 0;
  const int host = GetHostSchemaInstance(nModuleType);
  const HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(brand, language, family, code, 0, nMajor, nMinor,
                                                                    host, &newInstance);
  });
  if (FAILED(hr) || newInstance <= 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 05",
               "ERROR: Call to ExternalCreateSchemaInstanceV2() Failed: %08X", hr);
    return 0;
  }
  if (!ReplacePortDevice(nModuleType, nPort, oldInstance, newInstance, false,
                         u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 06"))
    return DiscardUnheldRevisionInstance(nModuleType, nPort, newInstance,
                                         u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 06");
  *pnNewSchemaInstance = newInstance;
  return FinishRevisionChange(nModuleType, nPort, hostHadNoInstance, false, false,
                              u"  --CDriveInterface::ChangeFirmwareRevisionConfigCodeLanguage 07");
}

int CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage(int nPort, int nMajor, int nMinor, int nRatingCode,
                                                              int nRatingOptions, int nLanguage,
                                                              int* pnNewSchemaInstance, int nModuleType) {
  if (pnNewSchemaInstance == nullptr) return 0;
  *pnNewSchemaInstance = 0;
  if (nPort < 0 || nPort >= kModelPortCount || !IsChangeableTree(nModuleType)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 01",
               "ERROR: Invalid Port or Module Type.  Port: %d ModuleType %d", nPort, nModuleType);
    return 0;
  }
  const int oldInstance = GetPortSchemaInstance(nPort, nModuleType);
  const int selector = nPort != 0 && oldInstance == 0 ? GetDefinitionKindForTree(nModuleType) : nModuleType;
  const int brand = GetDeviceBrandCode(nModuleType, nPort);
  const int currentLanguage = GetDeviceLanguageCode(nModuleType, nPort);
  const int family = GetDeviceFamilyCode(selector, nPort);
  const int config = GetDeviceConfigCode(selector, nPort);
  const int currentRating = GetDeviceRatingCode(selector, nPort);
  const int currentOptions = GetDeviceRatingOptions(selector, nPort);
  const int currentMajor = GetMajorRevision(nModuleType, nPort);
  const int currentMinor = GetMinorRevision(nModuleType, nPort);
  const bool hostHadNoInstance = GetHostSchemaInstance(nModuleType) == 0;
  const int language = nLanguage < 0 || DriveConfigurationRevisionChangeIsEnglishTree(nModuleType) ? currentLanguage : nLanguage;

  if (oldInstance != 0 && nMajor == currentMajor && nMinor == currentMinor && nRatingCode == currentRating &&
      nRatingOptions == currentOptions && language == currentLanguage) {
    *pnNewSchemaInstance = oldInstance;
    return 1;
  }

  int ratingCode = -1;
  if (!GetValidRatingCode(brand, language, family, config, nMajor, nMinor, &ratingCode, nRatingCode)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 03",
               "ERROR: Failed to get a valid rating Failed: %08X, brand: %d, lang:  %d, family: %d, major: %d, "
               "minor: %d, config: %d, rating: %d",
               E_FAIL, brand, language, family, nMajor, nMinor, config, nRatingCode);
    return 0;
  }
  if (ratingCode < 0) ratingCode = 0;
  const int ratingOptions = nRatingOptions < 0 ? 0 : nRatingOptions;
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  LONG newInstance = 0;
  const int host = GetHostSchemaInstance(nModuleType);
  HRESULT hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRatingV2(
        brand, language, family, config, ratingCode, ratingOptions, 0, nMajor, nMinor, host, &newInstance);
  });
  if (FAILED(hr) || newInstance <= 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 05",
               "ERROR: Call to ExternalCreateSchemaInstanceRatingV2() Failed: %08X", hr);
    return 0;
  }
  if (ratingCode == 0) {
    // The server chose the database's default rating: the model follows it.
    LONG activeCode = 0;
    LONG activeOptions = 0;
    hr = m_pIQXDriveSchemaManager->GetActiveRating(newInstance, &activeCode, &activeOptions);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 05",
                 "ERROR: calling GetActiveRating: %08X", hr);
      return DiscardUnheldRevisionInstance(nModuleType, nPort, static_cast<int>(newInstance),
                                           u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 05");
    }
    TRACE_DUMP(3, u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 05",
               "Active rating of SI %d: %d options: %d", static_cast<int>(newInstance),
               static_cast<int>(activeCode), static_cast<int>(activeOptions));
  }
  if (!ReplacePortDevice(nModuleType, nPort, oldInstance, static_cast<int>(newInstance), true,
                         u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 06"))
    return DiscardUnheldRevisionInstance(nModuleType, nPort, static_cast<int>(newInstance),
                                         u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 06");
  *pnNewSchemaInstance = newInstance;
  // A new revision alone leaves the drive the ports it had; a new rating (the one asked for, or the database's
  // default taken in its place) may not.
  const bool ratingChanged = GetDeviceRatingCode(nModuleType, nPort) != currentRating ||
                             GetDeviceRatingOptions(nModuleType, nPort) != currentOptions;
  return FinishRevisionChange(nModuleType, nPort, hostHadNoInstance, true, ratingChanged,
                              u"  --CDriveInterface::ChangeFirmwareRevisionRatingCodeLanguage 07");
}

int CDriveInterface::DiscardUnheldRevisionInstance(int nModuleType, int nPort, int nNewInstance,
                                                  const char16_t* pszTag) {
  // Until the port takes the new instance nothing else holds it: it is not left in the server.
  if (GetPortSchemaInstance(nPort, nModuleType) != nNewInstance) DeleteInstanceInServer(nNewInstance, pszTag);
  return 0;
}

int CDriveInterface::ReplacePortDevice(int nModuleType, int nPort, int nOldInstance, int nNewInstance,
                                       bool bDataFirst, const char16_t* pszTag) {
  CString configObject;
  if (!GetPortConfigObject(nModuleType, nPort, configObject)) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed to read the config object.  Port: %d", nPort);
    return 0;
  }
  const PortTexts texts = ReadPortTexts(nModuleType, nPort);
  // The device stays the one the cache may have moved here: where it came from outlives its new instance, so
  // that its child module still follows it when the working tree takes the cache over.
  const int cameFrom = CachePortOrigin(nPort);
  // A device whose stored data was not loaded is the same device at its new instance, given the same defaults: its
  // mark follows it (the cache's copy of it too), so that the saves keep what the project stores of it.
  const bool notLoaded = nModuleType == kTreeWorking && m_bPortStoredDataNotLoaded[nPort];
  if (bDataFirst && !MoveFNKData(nOldInstance, nNewInstance)) return 0;
  if (!DeletePeripheral(nModuleType, nPort, 0)) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed to remove the device.  Port: %d", nPort);
    return 0;
  }
  if (!AddPeripheral(nModuleType, nPort, nNewInstance, 0, configObject, CcvInfo())) {
    TRACE_DUMP(1, pszTag, "ERROR: Failed to add the device.  Port: %d SI: %d", nPort, nNewInstance);
    return 0;
  }
  RestorePortTexts(nModuleType, nPort, texts);
  if (notLoaded) m_bPortStoredDataNotLoaded[nPort] = 1;
  if (nModuleType == kTreeCache) {
    RecordCachePortOrigin(nPort, cameFrom);
    for (int& copy : m_nCacheCopyOfNotLoadedPort)
      if (copy != 0 && copy == nOldInstance) copy = nNewInstance;
  }
  if (!bDataFirst && !MoveFNKData(nOldInstance, nNewInstance)) return 0;
  return 1;
}

int CDriveInterface::FinishRevisionChange(int nModuleType, int nPort, bool bHostHadNoInstance, bool bRatingPath,
                                          bool bRatingChanged, const char16_t* pszTag) {
  TRACE_DUMP(3, pszTag, "ChangeFirmwareRevision() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, pszTag, "Port: %d SI: %d", port, GetPortSchemaInstance(port, nModuleType));
  if (bHostHadNoInstance) ValidatePortsAndRefresh(nModuleType);
  // The peripherals follow the new host revision first, so that one a revision of its own can keep is not taken
  // away by the port validation.
  if (nPort == 0 && !m_bUsesConnectedCommModule && !ChangePeripheralsWithoutDatabase(nModuleType, bRatingPath))
    return 0;
  if (bRatingChanged) RemovePortsInvalidForHost(nModuleType);
  UpdateADCCapabilities();
  UpdateEnglishModelDefFromModel(nModuleType);
  return 1;
}

int CDriveInterface::ChangePeripheralsWithoutDatabase(int nModuleType, bool bInstancesOnly) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::ChangeFirmwareRevision 09";
  const int host = GetHostSchemaInstance(nModuleType);
  if (m_pIQXDriveDBManager == nullptr) return 0;
  CString hostKey;
  if (!GetDeviceDefinitionFromDBMgr(host, hostKey)) {
    TRACE_DUMP(1, kTag, "ERROR: calling GetDeviceDefinitionFromDBMgr().  SI: %d", host);
    return 0;
  }
  for (int port = 1; port < kModelPortCount; ++port) {
    const int instance = GetPortSchemaInstance(port, nModuleType);
    if (bInstancesOnly && instance == 0) continue;
    // A port without instance is checked with the definition it keeps: the server has no key for it.
    CString key;
    if (instance != 0 ? !GetDeviceDefinitionFromDBMgr(instance, key)
                      : !GetPortDefinition(GetDefinitionKindForTree(nModuleType), port, key)) {
      TRACE_DUMP(1, kTag, "ERROR: no definition of the device.  Port: %d SI: %d", port, instance);
      return 0;
    }
    if (key.IsEmpty()) continue;
    LONG exists = 0;
    const HRESULT hr = m_pIQXDriveDBManager->DoesDBExistV2(1, CComBSTR(key.GetString()), CComBSTR(u""),
                                                           CComBSTR(hostKey.GetString()), &exists);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to DoesDBExistV2 Failed: %08X Port: %d", hr, port);
      return 0;
    }
    if (exists) continue;
    // The default revision of this very peripheral for the new host.
    const int selector = instance != 0 ? nModuleType : GetDefinitionKindForTree(nModuleType);
    int major = 0;
    int minor = 0;
    if (!GetDefaultRevision(3, &major, &minor, GetDeviceFamilyCode(selector, port),
                            GetDeviceConfigCode(selector, port), 0, -1, hostKey))
      continue;
    int changed = 0;
    if (!ChangeFirmwareRevisionSameLanguage(port, major, minor, &changed, nModuleType))
      TRACE_DUMP(1, kTag, "ERROR: Failed to change the revision to %d.%d.  Port: %d", major, minor, port);
  }
  return 1;
}

int CDriveInterface::RemovePortsInvalidForHost(int nModuleType) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::RemovePortsInvalidForHost 01";
  const int host = GetHostSchemaInstance(nModuleType);
  if (host <= 0 || m_pIQXPortValidation == nullptr) return 0;
  const int commModulePort = GetCommModulePortIfUsed(nModuleType);
  const int connectedPort = GetConnectedCommModulePort(nModuleType);
  for (int port = 1; port < kModelPortCount; ++port) {
    if (port == commModulePort || port == connectedPort || GetPortSchemaInstance(port, nModuleType) == 0) continue;
    LONG valid = 1;
    const HRESULT hr = m_pIQXPortValidation->IsPortValidForHost(host, port, &valid);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to IsPortValidForHost Failed: %08X Port: %d", hr, port);
      continue;
    }
    if (valid == 0) {
      TRACE_DUMP(3, kTag, "Port %d is not valid for host SI %d: removed", port, host);
      const CString deviceName = PortDeviceTypeName(nModuleType, port);
      if (!DeletePeripheral(nModuleType, port, 0)) continue;
      // The user's device does not go without a word. The English copies follow their trees: only the tree
      // itself names it.
      if (nModuleType == kTreeWorking || nModuleType == kTreeCache) {
        CString message;
        message.Format(LoadModelString(model_strings::kPortInvalidForNewRating), port, deviceName.GetString());
        ReportMessage(1, message);
      }
    }
  }
  return 1;
}

CString CDriveInterface::PortDeviceTypeName(int nModuleType, int nPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::PortDeviceTypeName 01";
  const int instance = GetPortSchemaInstance(nPort, nModuleType);
  constexpr LONG kTypeName = drivedb_codes::kDevTextTypeName;
  CComBSTR name;
  const HRESULT hr = m_pIQXDriveSchemaManager != nullptr && instance != 0
                         ? m_pIQXDriveSchemaManager->GetDeviceTextAttribute(instance, kTypeName, &name)
                         : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, "ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d", static_cast<int>(kTypeName), hr,
               instance);
    return LoadModelString(model_strings::kUnknownDevice);
  }
  CString text = name.m_str != nullptr ? CString(name.m_str) : CString();
  text.Trim();
  return text.IsEmpty() ? LoadModelString(model_strings::kUnknownDevice) : text;
}
