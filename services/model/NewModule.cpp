// A module new in the project: its default revision, its working tree made from the cached identity, and the
// host module brought to the revision chosen.
#include "PVComponents/TraceLog.h"
#include "model/DriveInterface.h"
#include "model/TimedStep.h"

using drive_model::TimeLogEntry;
using drive_model::Timed;

namespace {

constexpr int kDeviceKindDrive = 1;
constexpr int kNewModuleDeviceKindCommModule = 2;

}  // namespace

// The order matters: the revision is settled first because the host instance is created with it,
// then the stored module data is loaded, the tree is made, and the host module is brought to the
// revision. The loaded flag is set only after the save, so a failure leaves the model marked as
// not loaded.
int CDriveInterface::CreateNewModule() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateNewModule 01";
  m_bModelLoaded = 0;
  m_bNewModule = 1;
  TimeLogEntry(u"CDriveInterface::CreateNewModule 00", 0, 0, u"Notifier: starting new function.");
  TRACE_DUMP(3, kTag, "Entered CreateNewModule)");
  // Kept for two uses: a failure puts this revision back, and the later comparison with it tells
  // which parts of the revision changed.
  const int oldMajor = m_nDeviceFWMajorRev;
  const int oldMinor = m_nDeviceFWMinorRev;
  auto fail = [&](int nError) {
    SetDeviceRevision(oldMajor, oldMinor, kTreeWorking);
    m_nLastErrorCode = nError;
    return 0;
  };

  // True means that the lookup itself worked. It may still give 0.0, which stands for no revision
  // found and is tested separately.
  const auto defaultRevision = [&](int kind, int* major, int* minor) {
    return Timed(u"CDriveInterface::GetDefaultRevision()",
                 [&] { return GetDefaultRevision(kind, major, minor, 0, 0, 0, -1, CString()); }) != 0;
  };
  bool defaultChosen = false;
  if (!m_bUsesConnectedCommModule) {
    // Starts as valid, so a revision already chosen is replaced only when IsRevisionValid clears
    // this.
    int valid = 1;
    IsRevisionValid(&valid, kTreeWorking);
    if (!valid) {
      int major = 0;
      int minor = 0;
      defaultChosen = defaultRevision(kDeviceKindDrive, &major, &minor);
      if (defaultChosen) SetDeviceRevision(major, minor, kTreeWorking);
      if (defaultChosen && major == 0 && minor == 0) {
        // No revision in the drive's own language: the English databases are asked next.
        const int language = m_nDeviceLanguageCode;
        // The language stays at 0 if this second lookup finds a revision, so the host instance is
        // then created with it too.
        m_nDeviceLanguageCode = 0;
        defaultChosen = defaultRevision(kDeviceKindDrive, &major, &minor);
        if (defaultChosen) SetDeviceRevision(major, minor, kTreeWorking);
        // Neither language gave a revision: the language and the old revision are put back and the
        // revision is marked invalid, but the creation goes on.
        if (!defaultChosen || (major == 0 && minor == 0)) {
          m_nDeviceLanguageCode = language;
          SetDeviceRevision(oldMajor, oldMinor, kTreeWorking);
          m_bRevisionValid = 0;
        }
      }
    }
  } else {
    int major = 0;
    int minor = 0;
    defaultChosen = defaultRevision(kNewModuleDeviceKindCommModule, &major, &minor);
    // Through a communication module, a result of 0.0 just switches the language to 0; the
    // databases are not asked again and the numbers found are not stored here.
    if (defaultChosen && major == 0 && minor == 0 && m_nDeviceLanguageCode != 0) m_nDeviceLanguageCode = 0;
  }

  if (!Timed(u"CDriveInterface::GetModuleLevelDataFromExtendedProperties()",
             [&] { return GetModuleLevelDataFromExtendedProperties(); }))
    return fail(kErrorLoadingModuleData);
  // A new module has no configuration of an older profile to import, whether or not its tree can be made: the
  // prompt that loading the missing "KPLVersion" raised is stored cleared on every way out from here.
  auto failStored = [&](int nError) {
    // The prompt must be cleared before the save, which would otherwise store it as raised.
    SetPromptImport(0);
    SaveNonDeviceDataToExtendedProperties(1);
    return fail(nError);
  };
  if (!Timed(u"CDriveInterface::CreateDefaultObjectTree()", [&] { return CreateDefaultObjectTree(); }))
    return failStored(kErrorCreatingDefaultTree);

  UpdateDBMgrFromConnectedPort(kTreeWorking);
  if (HasNetworkPortDevice(kTreeWorking))
    Timed(u"CDriveInterface::CreateEnglishTreeFromTessar()",
          [&] { return UpdateEnglishModelDefFromModel(kTreeWorking); });

  // The module's revision and type definition info, from here to their save, as one entry.
  const double revisionStart = g_bLogTiming ? GetCurrentTimeMs() : 0;
  if (defaultChosen) {
    // Read back from the members rather than from the lookup. With 5.1 before and 5.4 now, the
    // major part counts as unchanged and the minor part as changed.
    const int major = m_nDeviceFWMajorRev;
    const int minor = m_nDeviceFWMinorRev;
    if (!ApplyHostModuleRevision(major, minor, major != oldMajor, minor != oldMinor, kTag))
      return failStored(kErrorSettingDefaultRevision);
    SetDeviceMajorRevision(major, kTreeWorking);
    SetDeviceMinorRevision(minor, kTreeWorking);
  }

  SetPromptImport(0);
  SaveNonDeviceDataToExtendedProperties(1);
  if (g_bLogTiming)
    TimeLogEntry(u"CDriveInterface::CreateNewModule 08", revisionStart, GetCurrentTimeMs(),
                 u"Setting module revision/type definition info");
  SetModified(1, kTreeWorking);
  m_bModelLoaded = 1;
  UpdateSIPeripheralsForHostChange(kTreeWorking);
  // Without a host instance of its own, a module behind a communication module has its network
  // reference and start left alone.
  if (!m_bUsesConnectedCommModule) {
    SetNetworkReference(kTreeWorking);
    SetNetworkStart(kTreeWorking);
  }
  if (IsConfigScriptSupported() == 1) {
    for (int port = 0; port < kModelPortCount; ++port) {
      int written = 0;
      SaveDeviceDataToConfigScript(&written, port, 0);
    }
  }
  return 1;
}

// Makes the host instance in the database server, if the module has one, and builds the working
// tree on it. Success is judged at the end by the network port having a device, not by the
// creation call alone.
int CDriveInterface::CreateDefaultObjectTree() {
  static constexpr char16_t kTag[] = u"  --CDriveInterface::CreateDefaultObjectTree 01";
  TRACE_DUMP(2, kTag,
             "m_nDeviceBrandCode: %d m_nDeviceLanguageCode: %d m_nDeviceFamilyCode: %d m_nDeviceConfigCode: %d "
             "m_nDeviceRatingCode: %d m_nDeviceRatingOptions: %d m_nDeviceFWMajorRev: %d m_nDeviceFWMinorRev: %d",
             m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceConfigCode,
             m_nDeviceRatingCode, m_nDeviceRatingOptions, m_nDeviceFWMajorRev, m_nDeviceFWMinorRev);
  TRACE_DUMP(2, kTag, "m_csModuleName: %s m_csTempFileName: %s", m_csModuleName, m_csTempFileName);
  if (m_pIQXDriveSchemaManager == nullptr) return 0;

  // A module that reaches its drive through a communication module has no host instance of its own.
  LONG host = 0;
  if (!m_bUsesConnectedCommModule) {
    // The flags are saved before the server's user interface is switched off, so that they can be
    // put back after the creation.
    if (!SaveDBServerUIFlags() || !DisableDBServerUI()) return 0;
    HRESULT hr = S_OK;
    bool ratingFailed = false;
    {
      // The inner block ends the long-operation bracket before the user interface flags are
      // restored.
      LongCOMOperationScope bracket(this);
      if (IsRatingCodedDevice(m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceConfigCode)) {
        // A negative rating or option means none was given and is passed as 0.
        if (m_nDeviceRatingCode < 0) m_nDeviceRatingCode = 0;
        if (m_nDeviceRatingOptions < 0) m_nDeviceRatingOptions = 0;
        hr = m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRating(
            m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceConfigCode, m_nDeviceRatingCode,
            m_nDeviceRatingOptions, 0, m_nDeviceFWMajorRev, m_nDeviceFWMinorRev, &host);
        // A device created with rating 0 is asked which rating it actually has, so the members
        // describe the instance made: a rating of -1 goes in as 0 and comes back as the active
        // one.
        if (SUCCEEDED(hr) && m_nDeviceRatingCode == 0 && host > 0) {
          LONG rating = 0;
          LONG options = 0;
          const HRESULT rated = m_pIQXDriveSchemaManager->GetActiveRating(host, &rating, &options);
          if (FAILED(rated)) {
            TRACE_DUMP(1, kTag, "ERROR: calling GetActiveRating: %08X", rated);
            // Only noted here: returning at once would skip the restoring of the user interface
            // flags below.
            ratingFailed = true;
          } else {
            m_nDeviceRatingCode = rating;
            m_nDeviceRatingOptions = options;
          }
        }
      } else {
        hr = m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(m_nDeviceBrandCode, m_nDeviceLanguageCode,
                                                                    m_nDeviceFamilyCode, m_nDeviceConfigCode, 0,
                                                                    m_nDeviceFWMajorRev, m_nDeviceFWMinorRev, &host);
      }
    }
    // Stands before both failure checks, so the flags come back whether or not the creation
    // worked.
    RestoreDBServerUIFlags();
    if (ratingFailed) return 0;
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, "ERROR: calling ExternalCreateSchemaInstance: %08X", hr);
      m_nLastErrorCode = kErrorCreatingHostDevice;
      // A failed creation does not end the method: the tree is still built, with host 0, and the
      // check of the network port decides the result.
      host = 0;
    }
  }
  TRACE_DUMP(2, kTag, "Host Schema Instance: %d", static_cast<int>(host));

  if (IsProductType125() && !InitializeStaticAssembly(host)) return 0;
  if (!CreateNewDefaultTree(host)) return 0;
  ValidatePortsAndRefresh(kTreeWorking);
  TRACE_DUMP(3, kTag, "CreateDefaultObjectTree() Succeeded");
  for (int port = 0; port < kModelPortCount; ++port)
    TRACE_DUMP(3, kTag, "Port %d: Schema Instance: %d", port, GetPortSchemaInstance(port, kTreeWorking));
  if (HasNetworkPortDevice(kTreeWorking)) return 1;
  TRACE_DUMP(1, kTag, "ERROR: Invalid port schema instance: %d", GetPortSchemaInstance(0, kTreeWorking));
  return 0;
}
