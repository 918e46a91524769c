// The drive model's eight objects of the drive database server: their creation with the locale hand-over, their
// release, the bracket that silences the server's own dialogs, the default tree of a module new in the project,
// and the splicing of the module's direct communication path.
#include <cstdint>
#include <vector>

#include "PVComponents/TraceLog.h"
#include "directcomm/SplicePaths.h"
#include "host/ModuleData.h"
#include "model/DriveInterface.h"

namespace {

// Creates one server object into `member` unless it exists; the failure is traced with the object's name.
template <class Interface>
bool CreateServerObject(Interface*& member, const CLSID& clsid, const char16_t* tag, const char* name) {
  // An object that exists is kept, so a repeated call of CreateDriveDBInterfaces only fills the
  // gaps.
  if (member != nullptr) return true;
  // The pointer is written straight into the member, which thereby owns the one reference that
  // ReleaseServerObject later gives back.
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, KPL_UUIDOF(Interface),
                                      reinterpret_cast<void**>(&member));
  if (SUCCEEDED(hr) && member != nullptr) return true;
  // Null must go on meaning "not created", because the other methods test for it before they use
  // an object.
  member = nullptr;
  TRACE_DUMP(1, tag, "ERROR: creating %hs: %08X ", name, hr);
  return false;
}

// Gives back the member's reference and sets it to null, so a second release does nothing and
// CreateServerObject will create the object anew.
template <class Interface>
void ReleaseServerObject(Interface*& member) {
  if (member != nullptr) member->Release();
  member = nullptr;
}

// Keeps the low 32 bits to suit the %08X of the traces: 0x00007FF612345678 shows as 12345678. The
// result serves for display and cannot be turned back into a pointer in a 64-bit build.
unsigned PointerText(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

// Creates whichever of the eight objects are missing and returns 1 only if all of them exist
// afterwards. The database manager comes first, so that it has its locale before the others are
// created.
int CDriveInterface::CreateDriveDBInterfaces() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateDriveDBInterfaces 01";
  if (!CreateServerObject(m_pIQXDriveDBManager, CLSID_QXDriveDBManager, kTag, "IQXDriveDBManager")) return 0;
  // The manager's texts follow the plug-in's language; handed over on every call, also to an existing manager.
  m_pIQXDriveDBManager->SetLocale(m_nLocale);
  TRACE_DUMP(3, u"  --CDriveInterface::CreateDriveDBInterfaces 02", "Locale: %d", m_nLocale);

  // The chain stops at the first failure. Objects created up to then stay in their members, so a
  // later call resumes with the missing ones and ReleaseDriveDBInterfaces can still release them.
  if (!CreateServerObject(m_pIQXDriveSchemaManager, CLSID_QXDriveSchemaManager, kTag, "IQXDriveSchemaManager") ||
      !CreateServerObject(m_pIQXDrivePeerCommunication, CLSID_QXDrivePeerCommunication01, kTag,
                          "IQXDrivePeerCommunication") ||
      !CreateServerObject(m_pIQXDriveParameter, CLSID_QXDriveParameter, kTag, "IQXDriveParameter") ||
      !CreateServerObject(m_pIQXDriveVirtualParameter, CLSID_QXDriveVirtualParameter, kTag,
                          "IQXDriveVirtualParameter") ||
      !CreateServerObject(m_pIQXPortValidation, CLSID_QXPortValidation, kTag, "IQXPortValidation") ||
      !CreateServerObject(m_pIQXDriveControlWithGenericStreamAccess, CLSID_QXDriveControlWithGenericStreamAccess,
                          kTag, "IQXDriveControlWithGenericStreamAccess") ||
      !CreateServerObject(m_pIQXDriveDiagnosticItem, CLSID_QXDriveDiagnosticItem, kTag, "IQXDriveDiagnosticItem"))
    return 0;

  TRACE_DUMP(3, u"  --CDriveInterface::CreateDriveDBInterfaces 03",
             "m_pIQXDriveDBManager: %08X m_pIQXDriveSchemaManager: %08X m_pIQXDrivePeerCommunication: %08X "
             "m_pIQXDriveParameter: %08X m_pIQXDriveVirtualParameter: %08X m_pIQXDriveDiagnosticItem: %08X",
             PointerText(m_pIQXDriveDBManager), PointerText(m_pIQXDriveSchemaManager),
             PointerText(m_pIQXDrivePeerCommunication), PointerText(m_pIQXDriveParameter),
             PointerText(m_pIQXDriveVirtualParameter), PointerText(m_pIQXDriveDiagnosticItem));
  // Set only after the whole chain has succeeded, so that 1 stands for the complete set.
  m_bDBInterfacesCreated = 1;
  return 1;
}

// The trace comes first because the releases set the pointers to null. The method also copes with
// a partly created set, since null members are skipped.
void CDriveInterface::ReleaseDriveDBInterfaces() {
  TRACE_DUMP(3, u"  --CDriveInterface::ReleaseDriveDBInterfaces 01",
             "m_pIQXDriveDBManager: %08X m_pIQXDriveSchemaManager: %08X m_pIQXDrivePeerCommunication: %08X "
             "m_pIQXDriveParameter: %08X m_pIQXDriveVirtualParameter: %08X m_pIQXDriveDiagnosticItem: %08X",
             PointerText(m_pIQXDriveDBManager), PointerText(m_pIQXDriveSchemaManager),
             PointerText(m_pIQXDrivePeerCommunication), PointerText(m_pIQXDriveParameter),
             PointerText(m_pIQXDriveVirtualParameter), PointerText(m_pIQXDriveDiagnosticItem));
  ReleaseServerObject(m_pIQXDriveDBManager);
  ReleaseServerObject(m_pIQXDriveSchemaManager);
  ReleaseServerObject(m_pIQXDrivePeerCommunication);
  ReleaseServerObject(m_pIQXDriveParameter);
  ReleaseServerObject(m_pIQXDriveVirtualParameter);
  ReleaseServerObject(m_pIQXDriveDiagnosticItem);
  ReleaseServerObject(m_pIQXPortValidation);
  ReleaseServerObject(m_pIQXDriveControlWithGenericStreamAccess);
  // Whoever asks whether the server objects exist must not be told so after they were let go of.
  m_bDBInterfacesCreated = 0;
}

// The release is what forces new objects: creation alone would keep every existing one. Pointers
// copied from the members earlier must not be used after this call.
int CDriveInterface::RecreateDriveDBInterfaces() {
  ReleaseDriveDBInterfaces();
  return CreateDriveDBInterfaces();
}

// Reads the server's two dialog settings into members for RestoreDBServerUIFlags. It has to run
// before DisableDBServerUI; afterwards it would save the silenced values, and the restore would
// leave the dialogs off.
int CDriveInterface::SaveDBServerUIFlags() {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  // The two arrays are matched by index. Suppressing errors has one id for reading and another for
  // writing, while the default response uses the same id for both.
  const LONG ids[] = {kGenericSuppressErrorsRead, kGenericAssumeDefaultResponse};
  int* const saved[] = {&m_nSupressErrorsOLD, &m_nAssumeDefaultResponseOLD};
  for (int i = 0; i < 2; ++i) {
    CComBSTR text;
    LONG value = 0;
    LONG status = 0;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetGenericData(0, ids[i], &text, &value, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::SaveDBServerUIFlags 01", "ERROR: call to GetGenericData(%d): %08X",
                 ids[i], hr);
      return 0;
    }
    *saved[i] = value;
  }
  TRACE_DUMP(3, u"  --CDriveInterface::SaveDBServerUIFlags 02", "m_nSupressErrorsOLD: %d m_nAssumeDefaultResponseOLD: %d",
             m_nSupressErrorsOLD, m_nAssumeDefaultResponseOLD);
  return 1;
}

// Sets both settings to 1 without keeping the old values, so SaveDBServerUIFlags must have
// succeeded before.
int CDriveInterface::DisableDBServerUI() {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR empty(u"");
  LONG status = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(0, kGenericSuppressErrorsWrite, empty, 1, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::DisableDBServerUI 01", "ERROR: call to SetGenericData(%d) %08X",
               kGenericSuppressErrorsWrite, hr);
    return 0;
  }
  hr = m_pIQXDriveSchemaManager->SetGenericData(0, kGenericAssumeDefaultResponse, empty, 1, &status);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::DisableDBServerUI 02", "ERROR: call to SetGenericData(%d): %08X",
               kGenericAssumeDefaultResponse, hr);
    return 0;
  }
  return 1;
}

// Writes back the values that SaveDBServerUIFlags stored. Without an earlier save it would write
// whatever the two members happen to hold.
int CDriveInterface::RestoreDBServerUIFlags() {
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  CComBSTR empty(u"");
  LONG status = 0;
  // Here the write id is needed for the error setting, not the read id used when saving.
  const LONG ids[] = {kGenericSuppressErrorsWrite, kGenericAssumeDefaultResponse};
  const int values[] = {m_nSupressErrorsOLD, m_nAssumeDefaultResponseOLD};
  for (int i = 0; i < 2; ++i) {
    const HRESULT hr = m_pIQXDriveSchemaManager->SetGenericData(0, ids[i], empty, values[i], &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::RestoreDBServerUIFlags 01", "ERROR: call to SetGenericData(%d): %08X",
                 ids[i], hr);
      return 0;
    }
  }
  return 1;
}

// Records the host on port 0, has the server create an instance for the communication module,
// attaches it to the host and gives the host a temporary file path. A communication module that
// cannot be created does not stop the method: it continues with instance 0 and can still return 1,
// so callers have to look at m_nLastErrorCode as well.
int CDriveInterface::CreateNewDefaultTree(int nHostSchemaInstance) {
  const int host = nHostSchemaInstance;
  TRACE_DUMP(2, u"  --CDriveInterface::CreateNewDefaultTree 01",
             "Host SI: %d CCM Family: %d Config: %d Major: %d Minor: %d", host, m_nConnectedCommModuleFamilyCode,
             m_nConnectedCommModuleConfigCode, m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  SetPortSchemaInstance(0, host, kTreeWorking);

  if (IsProductType125()) {
    // The drive with the embedded controller has no communication module of its own to add.
    CreateTempFileNames();
    CComBSTR path(m_csTempFileName);
    const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(host, 2, path);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::CreateNewDefaultTree 02", "ERROR: calling SetPath: %08X", hr);
      return 0;
    }
    return RestartNotifications();
  }

  // The order matters: the old settings are saved before they are overwritten, and the tree is not
  // created unless the dialogs could be silenced.
  if (!SaveDBServerUIFlags() || !DisableDBServerUI()) return 0;
  LONG commModule = 0;
  const HRESULT created = InLongCOMOperation(this, [&] {
    int language = m_nDeviceLanguageCode;
    // Major revision 0 means that none has been chosen yet, so a default is looked up first. If
    // that lookup fails, the creation is still tried with the values at hand.
    if (m_nConnectedCommModuleMajorRev == 0) {
      int major = 0;
      int minor = 0;
      if (!GetDefaultRevision(2, &major, &minor, 0, 0, 0, language, CString())) {
        TRACE_DUMP(2, u"  --CDriveInterface::CreateNewDefaultTree 03",
                   "GetDefaultRevision resulted in FALSE: nNewMajorRevision=%d, nNewMinorRevision=%d", major, minor);
      } else {
        // Once a default has been found, the instance is created in language 0, and the second
        // attempt further down no longer applies.
        language = 0;
        // A lookup can succeed and still yield 0.0; then it is repeated for language 0.
        if (major == 0 && minor == 0) GetDefaultRevision(2, &major, &minor, 0, 0, 0, 0, CString());
        SetCommModuleRevision(major, minor, kTreeWorking);
        SetCommModuleRevision(major, minor, kTreeEnglish);
      }
    }
    // Revision, family and configuration are read from the members at the time of each call; only
    // the language differs between the two attempts.
    auto createIn = [&](int nLanguage) {
      return m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceV2(
          m_nDeviceBrandCode, nLanguage, m_nConnectedCommModuleFamilyCode, m_nConnectedCommModuleConfigCode, 0,
          m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev, host, &commModule);
    };
    HRESULT hr = createIn(language);
    // The module's revision may have its database in English only: it is asked there before it is given up.
    if (FAILED(hr) && language != 0) {
      // Clears whatever the failed attempt may have left, so that the number belongs to the second
      // attempt alone.
      commModule = 0;
      hr = createIn(0);
    }
    return hr;
  });
  // Runs before the result is examined, so the server's dialogs come back after a failed creation
  // too.
  RestoreDBServerUIFlags();

  if (FAILED(created)) {
    commModule = 0;
    TRACE_DUMP(1, u"  --CDriveInterface::CreateNewDefaultTree 04", "ERROR: calling ExternalCreateSchemaInstanceV2: %08X",
               created);
    m_nLastErrorCode = kErrorCreatingCommModule;
    // The stored definition still names the communication module, although it has no instance.
    DriveIdentityRecord record;
    CString key;
    if (BuildDriveIdentityRecord(m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nConnectedCommModuleFamilyCode,
                                 m_nConnectedCommModuleConfigCode, 0, m_nConnectedCommModuleMajorRev,
                                 m_nConnectedCommModuleMinorRev, &record) &&
        FormatDriveIdentity(&record, key))
      SetPortDefinition(kKindStoredWorking, m_nConnectedCommModulePort, key);
  }

  TRACE_DUMP(2, u"  --CDriveInterface::CreateNewDefaultTree 05", "Port Schema Instance: %d", commModule);
  // Both instances must exist before they can be joined. A failure to join is only recorded in
  // m_nLastErrorCode, and the method goes on.
  if (host > 0 && commModule > 0) {
    const HRESULT hr = m_pIQXDriveSchemaManager->AddAdapterPort(host, m_nConnectedCommModulePort, commModule, nullptr);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::CreateNewDefaultTree 06", "ERROR: calling AddAdapterPort: %08X", hr);
      m_nLastErrorCode = kErrorCreatingCommModule;
    }
  }
  // Also runs when nothing was created: the port is then entered with instance 0.
  SetPortSchemaInstance(m_nConnectedCommModulePort, commModule, kTreeWorking);
  UpdateADCCapabilities();

  CreateTempFileNames();
  // Without a host there is no instance to give the path to, but the steps after this one still
  // run.
  if (host > 0) {
    CComBSTR path(m_csTempFileName);
    const HRESULT hr = m_pIQXDriveSchemaManager->SetPath(host, 2, path);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::CreateNewDefaultTree 07", "ERROR: calling SetPath: %08X", hr);
      return 0;
    }
  }
  // Comes after the port has been entered in the working tree, and only for modules reached
  // through a communication module.
  if (m_bUsesConnectedCommModule && !HostRevisionToCommModuleRevision()) return 0;
  return RestartNotifications();
}

// Compares the host module's major revision with that of the communication module and hands the
// latter's revision to ApplyHostModuleRevision. The failures found here set
// kErrorSettingDefaultRevision before returning 0, which in turn ends CreateNewDefaultTree.
int CDriveInterface::HostRevisionToCommModuleRevision() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateNewDefaultTree 08";
  IModule* module = m_pNotRefcountedIModule;
  if (module == nullptr) {
    m_nLastErrorCode = kErrorSettingDefaultRevision;
    return 0;
  }
  CComPtr<ITypeDefinition> definition;
  HRESULT hr = module->get_TypeDefinitionInterface(&definition);
  if (FAILED(hr) || definition == nullptr) {
    TRACE_DUMP(1, kTag, "ERROR: Failed calling get_TypeDefinitionInterface(): %08X", hr);
    m_nLastErrorCode = kErrorSettingDefaultRevision;
    return 0;
  }
  LONG major = 0;
  // The assignment inside the condition keeps the result code for the trace below.
  if (FAILED(hr = definition->get_MajorRevision(&major))) {
    TRACE_DUMP(1, kTag, "ERROR: Failed calling get_MajorRevision(): %08X", hr);
    m_nLastErrorCode = kErrorSettingDefaultRevision;
    return 0;
  }
  // The third argument tells whether the majors differ: host 5 with communication module 4 gives
  // true, 4 with 4 gives false. Minor revisions are not compared here.
  return ApplyHostModuleRevision(m_nConnectedCommModuleMajorRev, m_nConnectedCommModuleMinorRev,
                                 major != m_nConnectedCommModuleMajorRev, 1, kTag);
}

// Wraps the character-buffer call of SplicePaths for CStringA. csSpliced is overwritten even when
// the result is FALSE, so the return value has to be checked before the path is used.
BOOL CDriveInterface::SpliceCommPaths(CStringA csWorkstationToController, CStringA csControllerToModule,
                                      CStringA& csSpliced) {
  // The zero fill makes the buffer an empty string if SplicePaths writes nothing into it.
  std::vector<char> result(SPLICEPATHS_RESULT_CAPACITY, '\0');
  const BOOL spliced = SplicePaths(csWorkstationToController.GetString(), csControllerToModule.GetString(),
                                   result.data(), static_cast<unsigned int>(result.size()));
  // Copies up to the first zero character, which has to happen before the buffer is destroyed at
  // the end of the method.
  csSpliced = result.data();
  return spliced;
}
