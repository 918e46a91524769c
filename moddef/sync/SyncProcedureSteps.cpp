// The steps the synchronisation procedures share: the upload flags, the check of the drive's databases, the
// online communication module, the new cache, the project's communication module, the communication module
// followed to its port on the drive, the refresh of the cache from the drive, and whether the cache then differs
// from what the module stores.
#include <vector>

#include "drivedb/DriveDbCodes.h"

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"
#include "sync/SyncListText.h"
#include "sync/SyncToDriveButton.h"
#include "sync/SyncToDriveTrace.h"

namespace {

constexpr UINT kStepCacheUnreadable = 8003, kStepCacheNotBuilt = 8005, kStepOnlineFailed = 8006;
constexpr UINT kStepCommModuleUnreadable = 8008, kStepCommModuleNotPlaced = 8010;
constexpr UINT kStepBrandDiffers = 8000, kStepFamilyDiffers = 8001;
constexpr LONG kStepDeviceCommPort = 202;
constexpr int kStepCacheCreated = 200;
// Bits of the answer to kCmdCreateMissingDatabases, which CheckDatabases tests one by one: an
// answer of 6 means that both the English and the locale database are missing.
constexpr int kStepDatabaseDeclined = 1, kStepEnglishDatabaseMissing = 2, kStepLocaleDatabaseMissing = 4;
constexpr UINT kStepCardWithoutPlace = 8012;  // "%d" the card's port

}  // namespace

// The first safety card found from port 1 upwards decides the answer, and a host without one fits
// any format. The format is the working module's and is asked for only once a card turns up. If it
// cannot be read, configId stays -1 and the card is refused like one in a format without a place
// for it.
BOOL CSyncToDriveButton::SafetyCardFitsFormat(const WCHAR* method, int host) {
  int configId = -1;
  bool configRead = false;
  for (int at = 1; at <= 14; ++at) {
    LONG si = 0;
    if (FAILED(m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, at, &si)) || si <= 0) continue;
    const int device = static_cast<int>(si);
    if (!device_codes::IsSafetyCard(GetFamilyCode(device), GetConfigCode(device))) continue;
    if (!configRead) {
      int value = -1;
      if (SUCCEEDED(m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdGetConfigId, -1, -1,
                                                &value)))
        configId = value;
      configRead = true;
    }
    // The one format that holds the card as a device of the drive.
    if (configId == device_codes::kFormatLinksAndCard) return TRUE;
    // Taken into another format, the card (and its safety key) would sit beside a definition that shows none, the
    // comparison reading it in sync, and the module's own export would be refused by the import.
    TRACE_DUMP(1, sync_trace::Tag(method, 20), "Refused: a safety option card at port %d, format %d", at, configId);
    // This message carries the port number, so it is formatted here and stored directly. The other
    // steps hand SetFailureMessage a bare id, which leaves no room for an argument.
    CString text;
    text.Format(LoadResourceText(kStepCardWithoutPlace).GetString(), at);
    m_csFailureMessage = text;
    return FALSE;
  }
  return TRUE;
}

// Only a setting of exactly 1 gives 0x2000; 0, 2 or any other value gives 7. Both a missing entry
// and a missing application object count as 1.
LONG CSyncToDriveButton::UploadFlags() const {
  constexpr LONG kWithConfigObject = 0x2000, kWithoutConfigObject = 7;
  CWinApp* app = AfxGetApp();
  const UINT allowed = app != nullptr ? app->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", 1) : 1;
  return allowed == 1 ? kWithConfigObject : kWithoutConfigObject;
}

// Has to run before BuildCache, because it chooses the m_nCacheLanguage that BuildCache passes on.
// The answer in `bits` is read from the gravest case down, and the language is set only when no
// earlier case returned.
BOOL CSyncToDriveButton::CheckDatabases(const WCHAR* method) {
  int bits = 0;
  const HRESULT hr =
      m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdCreateMissingDatabases, 0, 0, &bits);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 20), "ERROR: Call to DoCommand(%d): %08X ",
               drive_module::kCmdCreateMissingDatabases, sync_trace::Hex(hr));
    SetFailureMessage(kStepCacheNotBuilt);
    return FALSE;
  }
  // Has to come before the bit tests: -1 has every bit set, so it would otherwise pass for a
  // declined database and suppress the report.
  if (bits == -1) {
    TRACE_DUMP(1, sync_trace::Tag(method, 21), "ERROR: the drive's databases could not be made sure of");
    return FALSE;
  }
  // The user's refusal is an outcome of its own: the step fails, but the flag is raised and
  // neither a trace nor a failure message is written.
  if ((bits & kStepDatabaseDeclined) != 0) {
    m_bReportSuppressed = 1;
    return FALSE;
  }
  if ((bits & kStepEnglishDatabaseMissing) != 0) {
    TRACE_DUMP(1, sync_trace::Tag(method, 22), "ERROR: the drive's English database is missing");
    return FALSE;
  }
  // A missing locale database does not stop the synchronisation. An answer of 4 gives language 0
  // and an answer of 0 gives -1.
  m_nCacheLanguage = (bits & kStepLocaleDatabaseMissing) != 0 ? 0 : -1;
  return TRUE;
}

// Follows a chain in which each read needs the one before: the online host names its communication
// port, the module's online tree gives the instance at that port, and that instance gives the
// family and configuration to compare. A failed read ends the step with a trace only; a mismatch
// may also set a message, chosen below.
BOOL CSyncToDriveButton::IdentifyOnlineCommModule(const WCHAR* method) {
  LONG port = 0, family = 0, configuration = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nOnlineHost, kStepDeviceCommPort, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 30), "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d",
               static_cast<int>(kStepDeviceCommPort), sync_trace::Hex(hr), m_nOnlineHost);
    return FALSE;
  }
  int module = 0;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance,
                                            static_cast<int>(port), &module);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 31), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleOnline, drive_module::kAttrPortSchemaInstance, sync_trace::Hex(hr));
    return FALSE;
  }
  hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(module, 1, &family);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(module, 3, &configuration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 32), "ERROR: calling GetDeviceAttribute: %08X SI: %d", sync_trace::Hex(hr),
               module);
    return FALSE;
  }
  if (ConnectedCommModuleMatches(static_cast<int>(family), static_cast<int>(configuration))) return TRUE;
  // A drive of another brand or family carries another communication module as a matter of course: that the
  // drive itself differs is what the user needs to hear.
  if (!m_bIsMultiDrive && m_spIDriveModule != nullptr) {
    // This is the family of the project's drive, not to be confused with `family` above, which is
    // the communication module's.
    int brand = 0, projectFamily = 0;
    if (SUCCEEDED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrBrandCode, 0,
                                                       &brand)) &&
        SUCCEEDED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrFamilyCode, 0,
                                                       &projectFamily))) {
      // Brand is tested first, so a drive that differs in both gets the brand message alone. When
      // both agree, no message is set here and the step still returns FALSE, since the
      // communication module did not match.
      if (GetBrandCode(m_nOnlineHost) != brand)
        SetFailureMessage(kStepBrandDiffers);
      else if (GetFamilyCode(m_nOnlineHost) != projectFamily)
        SetFailureMessage(kStepFamilyDiffers);
    }
  }
  return FALSE;
}

// Reports through two channels, and a caller has to look at both: the HRESULT tells whether the
// call went through, `status` whether the cache was created (200). A successful call with another
// status is traced, yet its HRESULT is returned unchanged and its hosts are stored.
HRESULT CSyncToDriveButton::BuildCache(int* status) {
  const int major = GetMajorRev(m_nOnlineHost), minor = GetMinorRev(m_nOnlineHost);
  int cacheHost = 0, englishHost = 0;
  *status = 0;
  HRESULT hr = S_OK;
  int code = 0;
  // Drives with a rating table are identified by rating code and options, the others by
  // configuration code. `code` holds whichever was used, so the shared trace below shows the value
  // that was really passed.
  if (m_bSupportsRatingTable) {
    code = GetRatingCode(m_nOnlineHost);
    hr = m_spIDriveModule->CreateNewCacheRatingEnglishLang(major, minor, code, GetRatingOptions(m_nOnlineHost),
                                                           m_nCacheLanguage, &cacheHost, &englishHost, status);
  } else {
    code = GetConfigCode(m_nOnlineHost);
    hr = m_spIDriveModule->CreateNewCacheEnglishLang(major, minor, code, m_nCacheLanguage, &cacheHost, &englishHost,
                                                     status);
  }
  if (FAILED(hr) || *status != kStepCacheCreated)
    TRACE_DUMP(
        1, sync_trace::Tag(u"BuildCache", 1),
        "ERROR: Call to CreateNewCacheEnglishLang(): %08X MajorRev: %d MinorRev: %d ConfigCode: %d, nLanguageCode: %d",
        sync_trace::Hex(FAILED(hr) ? hr : E_FAIL), major, minor, code, m_nCacheLanguage);
  // After a failed call both members keep their former hosts, instead of being overwritten with
  // the zeros of the locals.
  if (SUCCEEDED(hr)) {
    m_nCacheHost = cacheHost;
    m_nEnglishCacheHost = englishHost;
  }
  return hr;
}

// Collects what is needed to find the communication module again on another host: its port, family
// and configuration through the parameters, its definition through m_csCommModuleDefinition. It
// reads the cache as it stands, so m_nCacheHost must be valid and must not have been replaced yet.
BOOL CSyncToDriveButton::ReadProjectCommModule(const WCHAR* method, int* port, int* family, int* configuration) {
  HRESULT hr =
      m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, 0, port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 40), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, sync_trace::Hex(hr));
    SetFailureMessage(kStepCacheUnreadable);
    return FALSE;
  }
  LONG module = 0;
  hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheHost, *port, &module);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 41), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", m_nCacheHost,
               *port, sync_trace::Hex(hr));
    SetFailureMessage(kStepCacheUnreadable);
    return FALSE;
  }
  BSTR key = nullptr;
  hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(module, &key);
  // The text goes into the member before the BSTR is freed, and the BSTR is freed before the
  // result is tested, so the failure path has nothing left to release.
  m_csCommModuleDefinition = sync_trace::BstrText(key);
  SysFreeString(key);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 42), "ERROR: Call to GetDeviceDefinition(%d): %08X", static_cast<int>(module),
               sync_trace::Hex(hr));
    SetFailureMessage(kStepCommModuleUnreadable);
    return FALSE;
  }
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrCommModuleFamilyCode, 0,
                                            family);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrCommModuleConfigCode, 0,
                                              configuration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 43), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kAttrCommModuleFamilyCode, sync_trace::Hex(hr));
    SetFailureMessage(kStepCommModuleUnreadable);
    return FALSE;
  }
  return TRUE;
}

// Makes newHost the cache's host. The project's communication module is first given a port there,
// and is created and attached if the host does not have it yet; only then are the members switched
// and the offline cache tree loaded. ReadProjectCommModule must have run before, as the definition
// used here is the one it stored.
BOOL CSyncToDriveButton::TakeOverNewHost(const WCHAR* method, int newHost, int port, int family, int configuration) {
  int add = 0;
  const int newPort = GetNewConnectedCommModulePort(port, family, configuration, newHost, &add);
  // Port 0 is the drive itself and can hold no communication module, so 0 serves as the answer for
  // no port found.
  if (newPort == 0) return FALSE;
  if (add) {
    BSTR key = nullptr;
    HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(newHost, &key);
    CComBSTR hostDefinition;
    // Attach takes over the BSTR without copying it, so hostDefinition frees it on every return
    // below, including the failure just after.
    hostDefinition.Attach(key);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 60), "ERROR: Call to GetDeviceDefinition(%d): %08X", newHost,
                 sync_trace::Hex(hr));
      SetFailureMessage(kStepCommModuleNotPlaced);
      return FALSE;
    }
    CComBSTR moduleDefinition(m_csCommModuleDefinition.GetString());
    CComBSTR none(u"");
    LONG exists = 0;
    {
      // The inner block ends the scope object as soon as the call is back, before any failure is
      // traced or reported. A missing database manager is turned into E_POINTER and so takes the
      // same failure path as a failed call.
      LongCOMOperationScope bracket(m_pLongOperation);
      hr = m_pIQXDriveDBManager != nullptr
               ? m_pIQXDriveDBManager->DoesDBExistV2(1, moduleDefinition, none, hostDefinition, &exists)
               : E_POINTER;
    }
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 61), "ERROR: Call to DoesDBExistV2: %08X", sync_trace::Hex(hr));
      SetFailureMessage(kStepCommModuleNotPlaced);
      return FALSE;
    }
    // Without a database for this module on this host nothing is created, and the tree is still
    // loaded with newPort.
    if (exists) {
      LONG module = 0, second = 0;
      {
        LongCOMOperationScope bracket(m_pLongOperation);
        hr = m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, moduleDefinition, none, 0, newHost, &module, &second);
      }
      // Attaching needs the instance just created, so it is skipped when the creation failed, and
      // `hr` then still holds the first error for the trace.
      if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->AddAdapterPort(newHost, newPort, module, &second);
      if (FAILED(hr)) {
        TRACE_DUMP(1, sync_trace::Tag(method, 62), "ERROR: placing the communication module at port %d: %08X", newPort,
                   sync_trace::Hex(hr));
        SetFailureMessage(kStepCommModuleNotPlaced);
        return FALSE;
      }
    }
  }
  // Switched only now, so every earlier return leaves the former cache host in place. From here on
  // a failure returns FALSE with the new host already set.
  m_nCacheHost = newHost;
  HRESULT hr = m_spIDriveModule->LoadObjectTree(drive_module::kLoadOfflineCacheTree, m_nCacheHost, newPort);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 63), "ERROR: Call to LoadObjectTree(%d, %d): %08X", m_nCacheHost, newPort,
               sync_trace::Hex(hr));
    SetFailureMessage(kStepCacheNotBuilt);
    return FALSE;
  }
  // BuildCache sets this member too; it is read anew after the load so that both host members are
  // renewed together.
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrDriveSchemaInstance,
                                            0, &m_nEnglishCacheHost);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 64), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCacheEnglish, drive_module::kAttrDriveSchemaInstance, sync_trace::Hex(hr));
    SetFailureMessage(kStepCacheNotBuilt);
    return FALSE;
  }
  return TRUE;
}

// Goes online with the cache's host, lets the refresh produce a new host from the drive, closes
// the connections and hands the new host to TakeOverNewHost. Returns 1 on success and 0 on
// failure. m_nCacheHost stays the old host until the takeover, so a failure before that point does
// not change which host the cache uses.
int CSyncToDriveButton::RefreshCacheFromDrive() {
  constexpr const WCHAR* kMethod = u"RefreshCacheFromDrive";
  int port = 0, family = 0, configuration = 0;
  // Comes first because the port, family, configuration and definition must be taken from the old
  // host, which the takeover replaces.
  if (!ReadProjectCommModule(kMethod, &port, &family, &configuration)) return 0;
  CComBSTR path(m_csSollenthPath.GetString());
  CComBSTR none(u"");
  LONG wasConnected = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->Connect(m_nCacheHost, path, none, &wasConnected);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to Connect(%d, %d): %08X", m_nCacheHost,
               static_cast<int>(wasConnected), sync_trace::Hex(hr));
    SetFailureMessage(kStepOnlineFailed);
    return 0;
  }
  LONG newHost = 0;
  {
    LongCOMOperationScope bracket(m_pLongOperation);
    hr = m_pIQXDriveSchemaManager->RefreshNodeData(m_nCacheHost, WindowHandle(), &newHost, nullptr);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to RefreshNodeData(%d): %08X", m_nCacheHost,
               sync_trace::Hex(hr));
    // There is no new host to close here, so the connection is ended on the host it was opened
    // with. The result is ignored, as the refresh error is the one to report.
    m_pIQXDriveSchemaManager->Disconnect(m_nCacheHost, nullptr);
    SetFailureMessage(kStepOnlineFailed);
    return 0;
  }
  // After a successful refresh the connection is closed on the new host, although it was opened on
  // the old one.
  hr = m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(newHost),
               sync_trace::Hex(hr));
    SetFailureMessage(kStepOnlineFailed);
    return 0;
  }
  BSTR list = nullptr;
  hr = m_pIQXDriveSchemaManager->GetAdapterPortList(newHost, &list);
  const CString portList = sync_trace::BstrText(list);
  SysFreeString(list);
  std::vector<int> adapters;
  // A list with an odd count, such as "1,40,2", is refused even when the call succeeded; the trace
  // then shows E_FAIL in place of the success code.
  if (FAILED(hr) || !sync_lists::ReadAdapterPortInstances(portList, adapters)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to GetAdapterPortList(%d): %08X List: |%s|",
               static_cast<int>(newHost), sync_trace::Hex(FAILED(hr) ? hr : E_FAIL), portList.GetString());
    SetFailureMessage(kStepOnlineFailed);
    return 0;
  }
  // Closing the host is not taken to cover its adapters: each listed instance is disconnected by
  // itself, and the first failure ends the refresh before the takeover.
  for (int adapter : adapters) {
    if (adapter <= 0) continue;
    hr = m_pIQXDriveSchemaManager->Disconnect(adapter, nullptr);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to Disconnect(%d): %08X", adapter, sync_trace::Hex(hr));
      SetFailureMessage(kStepOnlineFailed);
      return 0;
    }
  }
  return TakeOverNewHost(kMethod, static_cast<int>(newHost), port, family, configuration) ? 1 : 0;
}

// FALSE means that all 15 ports were read and compared without a difference. Whatever cannot be
// created, read or compared counts as a difference, so a failure is never mistaken for a cache
// that is in sync.
BOOL CSyncToDriveButton::CacheDiffersFromWorking() {
  constexpr const WCHAR* kMethod = u"CacheDiffersFromWorking";
  constexpr int kPorts = 15;  // port 0 (the drive) and ports 1 to 14
  CComPtr<IQXDriveCompare> compare;
  HRESULT hr = compare.CoCreateInstance(CLSID_QXDriveCompare);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 1), "ERROR: creating the compare object: %08X", sync_trace::Hex(hr));
    return TRUE;
  }
  for (int port = 0; port < kPorts; ++port) {
    int working = 0, cache = 0;
    hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance,
                                              port, &working);
    if (SUCCEEDED(hr))
      hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance,
                                                port, &cache);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: the instances at port %d: %08X", port, sync_trace::Hex(hr));
      return TRUE;
    }
    // A device on one side only is a difference: with working 12 and cache 0 the test is true
    // against false. Past this line both sides are filled or both are empty, which is why the next
    // line needs to look at `working` alone.
    if ((working > 0) != (cache > 0)) return TRUE;
    if (working <= 0) continue;
    // The comparison of two instances leaves their firmware revisions out.
    if (GetMajorRev(working) != GetMajorRev(cache) || GetMinorRev(working) != GetMinorRev(cache)) return TRUE;
    // Starts at 1 so that the devices count as different unless the comparison itself writes 0.
    LONG differs = 1;
    hr = compare->CompareDevices(working, cache, 1, 1, 0, drivedb_codes::kCompareOptions, 0, &differs);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: CompareDevices(%d, %d): %08X", working, cache,
                 sync_trace::Hex(hr));
      return TRUE;
    }
    if (differs != 0) return TRUE;
  }
  return FALSE;
}
