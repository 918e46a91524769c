// Instances made from stored device-definition keys: the finding or creating of the instance of one key, with
// its fallbacks to the default revision and to English, and the building of a tree from the keys of its ports.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"

namespace {

bool IsPeripheralFamily(int nFamily) { return nFamily == 0 || nFamily == 160 || nFamily == 255; }

}  // namespace

// Tries the exact key, then the default revision, then language 0, by calling itself with one
// permission withdrawn each time, which bounds the recursion. With both allowed, (English 1,
// revision 1) tries (1, 0), which may try (0, 0), and then (0, 1), which may try (0, 0) again. A
// return of 1 does not prove an instance: an empty key also gives 1, so callers test
// *pnSchemaInstance too.
int CDriveInterface::GetSchemaForDeviceDefinition(int nModuleType, CString csDefinition, int nHostSchemaInstance,
                                                  int nPort, int bAllowEnglish, int bAllowRevisionChange,
                                                  int* pnSchemaInstance, int* pbRevisionChanged) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetSchemaForDeviceDefinition 01";
  if (pnSchemaInstance == nullptr || pbRevisionChanged == nullptr) return 0;
  TRACE_DUMP(3, kTag,
             "Entered GetSchemaForDeviceDefinition(nModuleType: %d, csDefinition: %s, nPortNumber: %d, "
             "bAllowEnglish: %d bAllowRevisionChange: %d",
             nModuleType, csDefinition, nPort, bAllowEnglish, bAllowRevisionChange);
  *pnSchemaInstance = 0;
  *pbRevisionChanged = 0;
  if (csDefinition.IsEmpty()) return 1;
  if (m_pIQXDriveSchemaManager == nullptr || m_pIQXDriveDBManager == nullptr) return 0;

  CString hostKey;
  if (nHostSchemaInstance > 0) {
    CComBSTR key;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(nHostSchemaInstance, &key);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDeviceDefinition: %08X", hr);
      return 0;
    }
    hostKey = key.m_str != nullptr ? CString(key.m_str) : CString();
  }
  if (CreateInstanceIfDatabaseExists(csDefinition, hostKey, nHostSchemaInstance, pnSchemaInstance)) return 1;

  m_nFailedPort = nPort;
  // -1 matches no port, so in other trees no port is taken for the communication module.
  const int commPort = nModuleType == kTreeWorking ? m_nConnectedCommModulePort
                       : nModuleType == kTreeCache ? m_nCacheConnectedCommModulePort
                                                   : -1;
  // The communication module is tested first. With it at port 4, port 4 gives
  // kErrorCreatingCommModule, port 2 kErrorDatabaseFileMissing and port 0
  // kErrorCreatingHostDevice.
  const int error = nPort == commPort ? kErrorCreatingCommModule
                    : nPort != 0      ? kErrorDatabaseFileMissing
                                      : kErrorCreatingHostDevice;
  auto fail = [&]() {
    m_nLastErrorCode = error;
    return 0;
  };

  DriveIdentityRecord record{};
  if (!ParseDriveIdentity(csDefinition, &record)) {
    TRACE_DUMP(1, kTag, "ERROR call to _ConvertDeviceDefinitionStringToStructure()");
    return fail();
  }
  const int kind = IsPeripheralFamily(record.nFamilyCode) ? (nPort == commPort ? 2 : 3) : 1;
  CString key = csDefinition;

  if (bAllowRevisionChange == 1) {
    int newMajor = 0;
    int newMinor = 0;
    // False just at port 0 for kinds 1 and 2; that search passes zeros, language -1 and no host
    // key instead of the record's own codes.
    const bool ownIdentity = kind == 3 || nPort != 0;
    const int gotDefault =
        ownIdentity ? GetDefaultRevision(kind, &newMajor, &newMinor, record.nFamilyCode, record.nConfigCode, 0,
                                         record.nLanguageCode, hostKey)
                    : GetDefaultRevision(kind, &newMajor, &newMinor, 0, 0, 0, -1, CString());
    if (!gotDefault && bAllowEnglish == 0) {
      TRACE_DUMP(1, kTag, "ERROR: Call to GetDefaultRevision(%d) Failed", kind);
      return fail();
    }
    if (gotDefault && (newMajor != 0 || newMinor != 0)) {
      // Decoded before SetIdentityRevision overwrites the record, because the message names the
      // old revision.
      int oldMajor = 0;
      int oldMinor = 0;
      DecodeRevision(record, &oldMajor, &oldMinor);
      SetIdentityRevision(&record, newMajor, newMinor);
      // May also change the record's configuration and rating codes; if the nested call finds
      // nothing, the English attempt below starts from this changed record.
      if (!FormatKeyForExistingDatabase(&record, newMajor, newMinor, hostKey, key)) return fail();
      int ignored = 0;
      const int result = GetSchemaForDeviceDefinition(nModuleType, key, nHostSchemaInstance, nPort, bAllowEnglish,
                                                      0, pnSchemaInstance, &ignored);
      if (*pnSchemaInstance != 0) {
        const bool commModulePort = nPort == GetConnectedCommModulePort(nModuleType);
        const CString format = commModulePort
                                   ? LoadModelString(model_strings::kCommModuleRevisionMissing)
                                   : LoadModelString(model_strings::kPeripheralRevisionMissing);
        CString message;
        message.Format(format, oldMajor, oldMinor, nPort, newMajor, newMinor);
        // The pair goes first, so that one line break becomes one blank and not two.
        message.Replace(u"\r\n", u" ");
        message.Replace(u'\n', u' ');
        message.Replace(u'\r', u' ');
        if (nModuleType == kTreeWorking) ReportMessage(1, message);
        *pbRevisionChanged = 1;
        return result;
      }
    }
  }

  if (bAllowEnglish == 1) {
    if (record.nLanguageCode == 0) return fail();
    record.nLanguageCode = 0;
    int major = 0;
    int minor = 0;
    DecodeRevision(record, &major, &minor);
    if (!FormatKeyForExistingDatabase(&record, major, minor, hostKey, key)) return fail();
    // Taken before the nested call. If the default-revision attempt has already failed and set a
    // code, a hit here returns an instance but m_nLastErrorCode ends as error; it ends as kModelOK
    // just when it was so before.
    const int lastError = m_nLastErrorCode;
    int ignored = 0;
    const int result = GetSchemaForDeviceDefinition(nModuleType, key, nHostSchemaInstance, nPort, 0,
                                                    bAllowRevisionChange, pnSchemaInstance, &ignored);
    // The changed flag also covers a change of language alone, so a caller cannot tell the two
    // apart from it.
    if (*pnSchemaInstance != 0) {
      *pbRevisionChanged = 1;
      m_nLastErrorCode = result == 1 && lastError == kModelOK ? kModelOK : error;
      return result;
    }
  }
  return fail();
}

// Returns 1 just when the database exists and a positive instance was made; *pnSchemaInstance is
// written in that case alone, so a miss leaves the caller's 0.
int CDriveInterface::CreateInstanceIfDatabaseExists(const CString& csKey, const CString& csHostKey,
                                                    int nHostSchemaInstance, int* pnSchemaInstance) {
  CComBSTR key(csKey);
  CComBSTR empty(u"");
  CComBSTR hostKey(csHostKey);
  LONG exists = 0;
  HRESULT hr =
      InLongCOMOperation(this, [&] { return m_pIQXDriveDBManager->DoesDBExistV2(1, key, empty, hostKey, &exists); });
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetSchemaForDeviceDefinition 02", "ERROR: Call to DoesDBExistV2: %08X", hr);
    return 0;
  }
  if (!exists) return 0;
  LONG instance = 0;
  LONG value = 0;
  hr = InLongCOMOperation(this, [&] {
    return m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, key, empty, 0, nHostSchemaInstance, &instance, &value);
  });
  if (FAILED(hr) || instance <= 0) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetSchemaForDeviceDefinition 03",
               "ERROR: Call to CreateSchemaInstanceV2: %08X", hr);
    return 0;
  }
  *pnSchemaInstance = instance;
  return 1;
}

// A return of 1 means that csKey was formatted, not that its database exists: the second key is
// not checked here, and the nested GetSchemaForDeviceDefinition finds out. Both pRecord and csKey
// may be changed.
int CDriveInterface::FormatKeyForExistingDatabase(DriveIdentityRecord* pRecord, int nMajor, int nMinor,
                                                  const CString& csHostKey, CString& csKey) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::GetSchemaForDeviceDefinition 04";
  if (!FormatDriveIdentity(pRecord, csKey)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to _ConvertDeviceDefinitionStructureToString() Failed");
    return 0;
  }
  CComBSTR key(csKey);
  CComBSTR empty(u"");
  CComBSTR hostKey(csHostKey);
  LONG exists = 0;
  const HRESULT hr =
      InLongCOMOperation(this, [&] { return m_pIQXDriveDBManager->DoesDBExistV2(1, key, empty, hostKey, &exists); });
  if (SUCCEEDED(hr) && exists) return 1;
  // Another revision or language may know other configuration and rating codes.
  int config = pRecord->nConfigCode;
  int rating = static_cast<int>(pRecord->nRatingCode);
  if (GetDefaultDriveConfigAndRatingForNewRevision(nMajor, nMinor, pRecord->nBrandCode, pRecord->nLanguageCode,
                                                   pRecord->nFamilyCode, &config, &rating)) {
    pRecord->nConfigCode = static_cast<WORD>(config);
    pRecord->nRatingCode = static_cast<DWORD>(rating);
  }
  if (!FormatDriveIdentity(pRecord, csKey)) {
    TRACE_DUMP(1, kTag, "ERROR: Call to _ConvertDeviceDefinitionStructureToString() Failed");
    return 0;
  }
  return 1;
}

// Returns 1 even when ports could not be built; the outcome then lies in m_nLastErrorCode,
// m_nFailedPort and m_bTreeFromDefinitions. The last error is reset first because the port loop
// reads it to see whether a failure was already recorded.
int CDriveInterface::UpdateTreeFromDeviceDefinitions(int nModuleType, int* pbRevisionChanged,
                                                     int bAllowRevisionChange) {
  m_bTreeFromDefinitions = 0;
  if (pbRevisionChanged == nullptr) return 0;
  *pbRevisionChanged = 0;
  ResetLastError();
  if (nModuleType != kTreeWorking && nModuleType != kTreeCache) return 0;
  CString* keys = StoredDefinitions(GetDefinitionKindForTree(nModuleType));
  // Without a connected communication module in use, port 0 is the one that must hold an instance
  // at the end.
  const int networkPort = m_bUsesConnectedCommModule ? GetConnectedCommModulePort(nModuleType) : 0;
  if (!SaveDBServerUIFlags() || !DisableDBServerUI()) return 0;
  const int result = BuildTreeFromDefinitions(nModuleType, keys, networkPort, pbRevisionChanged,
                                              bAllowRevisionChange);
  RestoreDBServerUIFlags();
  return result;
}

int CDriveInterface::BuildTreeFromDefinitions(int nModuleType, CString* pKeys, int nNetworkPort,
                                              int* pbRevisionChanged, int bAllowRevisionChange) {
  // Port 0 comes first because the host instance is asked anew for each port: once AddPeripheral
  // has placed the host, later ports use its key in the search and are attached to it.
  for (int port = 0; port < kModelPortCount; ++port) {
    if (GetPortSchemaInstance(port, nModuleType) != 0) {
      pKeys[port].Empty();
      continue;
    }
    // A copy, since the stored key is emptied before AddPeripheral and put back if that fails.
    const CString key = pKeys[port];
    CString configObject;
    if (!GetPortConfigObject(nModuleType, port, configObject)) configObject.Empty();
    // A configuration object without a key passes on: the search answers 1 with instance 0, and
    // the port is reported as missing its database.
    if (key.IsEmpty() && configObject.IsEmpty()) continue;

    int instance = 0;
    int changed = 0;
    if (GetSchemaForDeviceDefinition(nModuleType, key, GetHostSchemaInstance(nModuleType), port, 1,
                                     bAllowRevisionChange, &instance, &changed) &&
        instance != 0) {
      *pbRevisionChanged |= changed;
      pKeys[port].Empty();
      // Saved before AddPeripheral, which gives the port a default name and writes the empty
      // configuration object passed to it; name and object are written back afterwards.
      CString name;
      GetPortName(nModuleType, port, name);
      if (AddPeripheral(nModuleType, port, instance, 0, CString(), CcvInfo())) {
        SetPortCcvInfo(port, CcvInfo(), nModuleType);
        SetPortName(nModuleType, port, name);
        if (!configObject.IsEmpty() && !SetPortConfigObject(nModuleType, port, configObject)) return 0;
        if (changed && port == nNetworkPort && !m_bIsOnline && !m_bNewModule && nModuleType == kTreeWorking)
          SyncHostRevisionToNetworkPort(port);
      } else {
        // Undoes the attempt: the port goes back to a stored key without instance, so the
        // definition is kept.
        pKeys[port] = key;
        SetPortSchemaInstance(port, 0, nModuleType);
        m_nLastErrorCode = kErrorAddingPeripheral;
      }
      continue;
    }

    m_bTreeFromDefinitions = 1;
    // Fills in a code for searches that ended without setting one, such as the empty key with a
    // configuration object.
    if (m_nLastErrorCode == kModelOK) {
      m_nFailedPort = port;
      m_nLastErrorCode = port != 0 ? kErrorDatabaseFileMissing : kErrorCreatingHostDevice;
    }
    if (nModuleType == kTreeWorking) ReportMessage(2, MissingDatabaseMessage(port));
  }
  UpdateADCCapabilities();
  // Checked last, so it replaces the code of an earlier failure at any port.
  if (GetPortSchemaInstance(nNetworkPort, nModuleType) == 0) {
    m_nFailedPort = nNetworkPort;
    m_nLastErrorCode = kErrorNoHostDevice;
  }
  return 1;
}

CString CDriveInterface::DatabaseUpdatesAddress() {
  return LoadModelString(model_strings::kDatabaseUpdatesAddress);
}

CString CDriveInterface::MissingDatabaseMessage(int nPort) {
  const int major = GetMajorRevision(kTreeWorking, nPort);
  const int minor = GetMinorRevision(kTreeWorking, nPort);
  CString message;
  if (nPort == 0) {
    message.Format(LoadModelString(model_strings::kHostDatabaseMissing), major, minor);
  } else {
    CString name;
    GetPortDeviceName(nPort, name);
    const CString format = LoadModelString(model_strings::kPeripheralDatabaseMissing);
    // A translation may name the port before the device.
    const int text = format.Find(u"%s");
    // Format takes its arguments by position, so their order must follow the placeholders; a
    // number read as %s would be used as a pointer. In "%s at port %d, %d.%d" the %s is at 0 and
    // the first %d at 11, so the name goes first; in "Port %d, %d.%d: %s" it goes last.
    const int number = format.Find(u"%d");
    if (text >= 0 && (number < 0 || text < number))
      message.Format(format, name, nPort, major, minor);
    else
      message.Format(format, nPort, major, minor, name);
  }
  message += u" (";
  message += DatabaseUpdatesAddress();
  message += u")";
  return message;
}

// Copies the network port's revision to the module: the minor part goes on the module itself, the
// major part on its type definition, which is then applied. A failed step is traced, and the steps
// that do not depend on it still run.
void CDriveInterface::SyncHostRevisionToNetworkPort(int nPort) {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::UpdateTreeFromDeviceDefinitions 01";
  IModule* module = m_pNotRefcountedIModule;
  if (module == nullptr) return;
  HRESULT hr = module->put_MinorRevision(GetMinorRevision(kTreeWorking, nPort));
  if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: Failed calling put_MinorRevision(): %08X", hr);
  CComPtr<ITypeDefinition> definition;
  hr = module->get_TypeDefinitionInterface(&definition);
  if (FAILED(hr) || definition == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: Failed calling get_TypeDefinitionInterface(): %08X", hr);
  } else {
    hr = definition->put_MajorRevision(GetMajorRevision(kTreeWorking, nPort));
    if (FAILED(hr)) TRACE_DUMP(1, kTag, "ERROR: Failed calling put_MajorRevision(): %08X", hr);
    if (!IsImportingOrConverting()) {
      CComPtr<IModuleDefinitionApply> apply;
      hr = module->QueryInterface(IID_IModuleDefinitionApply, reinterpret_cast<void**>(&apply));
      if (SUCCEEDED(hr) && apply != nullptr) hr = apply->ApplyTypeDefinition(definition);
      if (FAILED(hr) || apply == nullptr) TRACE_DUMP(1, kTag, "ERROR: Failed calling ApplyTypeDefinition(): %08X", hr);
    }
  }
  // During an import or conversion neither the apply step above nor this notice is made; otherwise
  // the notice needs an open view.
  if (IsImportingOrConverting() || !m_bViewOpen) return;
  CComPtr<IModuleInternal> internal;
  hr = module->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (SUCCEEDED(hr) && internal != nullptr) hr = internal->NotifyModuleDefinitionChanged();
  if (FAILED(hr) || internal == nullptr)
    TRACE_DUMP(1, kTag, "ERROR: Failed calling NotifyModuleDefinitionChanged(): %08X", hr);
}
