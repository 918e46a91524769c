// The synchronisation procedures: the full, partial, multi-drive and embedded-controller synchronisations and
// the refresh of the cache from the drive, with the steps they share.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "core/PVMessageBox.h"
#include "sync/SyncListText.h"
#include "sync/SyncToDriveButton.h"
#include "sync/SyncToDriveTrace.h"

namespace {

constexpr UINT kProcBrandDiffers = 8000, kProcFamilyDiffers = 8001, kProcConfigDiffers = 8002;
constexpr UINT kProcCacheUnreadable = 8003, kProcCacheNotBuilt = 8005, kProcOnlineFailed = 8006;
constexpr UINT kProcDatalinksFailed = 8007, kProcCommModuleUnreadable = 8008, kProcCommModuleNotPlaced = 8010;
constexpr UINT kProcRefusedText = 171, kProcCaption = 158;

constexpr int kProcAttributeSchemaInstance = 101, kProcAttributePortInstance = 102;
constexpr int kProcAttributeBrand = 104, kProcAttributeFamily = 106, kProcAttributeConfig = 107;
constexpr int kProcAttributeCommPort = 110, kProcAttributeProductType = 128, kProcAttributeProductCode = 129;
constexpr int kProcAttributeCommFamily = 130, kProcAttributeCommConfig = 131;
constexpr int kProcFlagClassicDatalinks = 110, kProcFlagRatingCoded = 129, kProcFlagMultiDrive = 130;
constexpr LONG kProcDeviceCommPort = 202;
constexpr int kProcCommandUpdateEnglishModel = 139, kProcCommandUploadPortCcv = 141;
constexpr int kProcCommandCreateDatabases = 144;
constexpr int kProcLoadCacheTree = 103;
constexpr int kProcCacheCreated = 200;
constexpr LONG kProcUploadKind = 5;
constexpr LONG kProcReplyCancelled = 0x10, kProcReplyFailed = 0x2, kProcReplyAborted = 0x400000;
constexpr LONG kProcFennickDriveData = 3011, kProcFennickCacheData = 3012;
constexpr int kProcMultiDrivePort = 5, kProcMultiDriveBrand = 1;
constexpr int kProcDatabaseDeclined = 1, kProcEnglishDatabaseMissing = 2, kProcLocaleDatabaseMissing = 4;

// The drives whose datalinks are parameter values or taken over after a refresh of the cache.
bool ProcIsParameterValuesCode(int productCode) {
  for (int code : {2192, 1168, 3216, 6288, 6544})
    if (productCode == code) return true;
  return false;
}
bool ProcIsParameterValuesType(int productType) {
  return productType == 140 || productType == 142 || productType == 143;
}

// Opens the long-operation bracket for one call and closes it on every way out.
class ProcLongOperation {
 public:
  explicit ProcLongOperation(CLongCOMOperation* operation) : m_operation(operation) {
    if (m_operation != nullptr) m_operation->Begin();
  }
  ~ProcLongOperation() {
    if (m_operation != nullptr) m_operation->End();
  }
  ProcLongOperation(const ProcLongOperation&) = delete;
  ProcLongOperation& operator=(const ProcLongOperation&) = delete;

 private:
  CLongCOMOperation* m_operation;
};

CString ProcBstrText(BSTR text) { return text != nullptr ? CString(text) : CString(); }

}  // namespace

// ---- shared steps ------------------------------------------------------------------------------------------------

LONG CSyncToDriveButton::UploadFlags() const {
  constexpr LONG kWithConfigObject = 0x2000, kWithoutConfigObject = 7;
  CWinApp* app = AfxGetApp();
  const UINT allowed = app != nullptr ? app->GetProfileInt(u"Settings", u"AllowConfigObjectUpload", 1) : 1;
  return allowed == 1 ? kWithConfigObject : kWithoutConfigObject;
}

BOOL CSyncToDriveButton::CheckDatabases(const WCHAR* method) {
  int bits = 0;
  const HRESULT hr = m_spIDriveModule->DoCommand(sync_trace::kTreeCache, kProcCommandCreateDatabases, 0, 0, &bits);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 20), "ERROR: Call to DoCommand(%d): %08X ", kProcCommandCreateDatabases,
               sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return FALSE;
  }
  if (bits == -1) {
    TRACE_DUMP(1, sync_trace::Tag(method, 21), "ERROR: the drive's databases could not be made sure of");
    return FALSE;
  }
  if ((bits & kProcDatabaseDeclined) != 0) {
    m_bReportSuppressed = 1;
    return FALSE;
  }
  if ((bits & kProcEnglishDatabaseMissing) != 0) {
    TRACE_DUMP(1, sync_trace::Tag(method, 22), "ERROR: the drive's English database is missing");
    return FALSE;
  }
  m_nCacheLanguage = (bits & kProcLocaleDatabaseMissing) != 0 ? 0 : -1;
  return TRUE;
}

BOOL CSyncToDriveButton::IdentifyOnlineCommModule(const WCHAR* method) {
  LONG port = 0, family = 0, configuration = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nOnlineHost, kProcDeviceCommPort, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 30), "ERROR: calling GetDeviceAttribute(%d): %08X SI: %d",
               static_cast<int>(kProcDeviceCommPort), sync_trace::Hex(hr), m_nOnlineHost);
    return FALSE;
  }
  int module = 0;
  hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeOnline, kProcAttributePortInstance, static_cast<int>(port),
                                            &module);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 31), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               sync_trace::kTreeOnline, kProcAttributePortInstance, sync_trace::Hex(hr));
    return FALSE;
  }
  hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(module, 1, &family);
  if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(module, 3, &configuration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 32), "ERROR: calling GetDeviceAttribute: %08X SI: %d", sync_trace::Hex(hr),
               module);
    return FALSE;
  }
  return ConnectedCommModuleMatches(static_cast<int>(family), static_cast<int>(configuration));
}

HRESULT CSyncToDriveButton::BuildCache(int* status) {
  const int major = GetMajorRev(m_nOnlineHost), minor = GetMinorRev(m_nOnlineHost);
  int cacheHost = 0, englishHost = 0;
  *status = 0;
  HRESULT hr = S_OK;
  int code = 0;
  if (m_bSupportsRatingTable) {
    code = GetRatingCode(m_nOnlineHost);
    hr = m_spIDriveModule->CreateNewCacheRatingEnglishLang(major, minor, code, GetRatingOptions(m_nOnlineHost),
                                                           m_nCacheLanguage, &cacheHost, &englishHost, status);
  } else {
    code = GetConfigCode(m_nOnlineHost);
    hr = m_spIDriveModule->CreateNewCacheEnglishLang(major, minor, code, m_nCacheLanguage, &cacheHost, &englishHost,
                                                     status);
  }
  if (FAILED(hr) || *status != kProcCacheCreated)
    TRACE_DUMP(
        1, sync_trace::Tag(u"BuildCache", 1),
        "ERROR: Call to CreateNewCacheEnglishLang(): %08X MajorRev: %d MinorRev: %d ConfigCode: %d, nLanguageCode: %d",
        sync_trace::Hex(FAILED(hr) ? hr : E_FAIL), major, minor, code, m_nCacheLanguage);
  if (SUCCEEDED(hr)) {
    m_nCacheHost = cacheHost;
    m_nEnglishCacheHost = englishHost;
  }
  return hr;
}

BOOL CSyncToDriveButton::ReadProjectCommModule(const WCHAR* method, int* port, int* family, int* configuration) {
  HRESULT hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeCache, kProcAttributeCommPort, 0, port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 40), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               sync_trace::kTreeCache, kProcAttributeCommPort, sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheUnreadable);
    return FALSE;
  }
  LONG module = 0;
  hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheHost, *port, &module);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 41), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", m_nCacheHost,
               *port, sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheUnreadable);
    return FALSE;
  }
  BSTR key = nullptr;
  hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(module, &key);
  m_csCommModuleDefinition = ProcBstrText(key);
  SysFreeString(key);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 42), "ERROR: Call to GetDeviceDefinition(%d): %08X", static_cast<int>(module),
               sync_trace::Hex(hr));
    SetFailureMessage(kProcCommModuleUnreadable);
    return FALSE;
  }
  hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeCache, kProcAttributeCommFamily, 0, family);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeCache, kProcAttributeCommConfig, 0, configuration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 43), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               sync_trace::kTreeCache, kProcAttributeCommFamily, sync_trace::Hex(hr));
    SetFailureMessage(kProcCommModuleUnreadable);
    return FALSE;
  }
  return TRUE;
}

BOOL CSyncToDriveButton::TakeOverNewHost(const WCHAR* method, int newHost, int port, int family, int configuration) {
  int add = 0;
  const int newPort = GetNewConnectedCommModulePort(port, family, configuration, newHost, &add);
  if (newPort == 0) return FALSE;
  if (add) {
    BSTR key = nullptr;
    HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(newHost, &key);
    CComBSTR hostDefinition;
    hostDefinition.Attach(key);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 60), "ERROR: Call to GetDeviceDefinition(%d): %08X", newHost,
                 sync_trace::Hex(hr));
      SetFailureMessage(kProcCommModuleNotPlaced);
      return FALSE;
    }
    CComBSTR moduleDefinition(m_csCommModuleDefinition.GetString());
    CComBSTR none(u"");
    LONG exists = 0;
    {
      ProcLongOperation bracket(m_pLongOperation);
      hr = m_pIQXDriveDBManager != nullptr
               ? m_pIQXDriveDBManager->DoesDBExistV2(1, moduleDefinition, none, hostDefinition, &exists)
               : E_POINTER;
    }
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(method, 61), "ERROR: Call to DoesDBExistV2: %08X", sync_trace::Hex(hr));
      SetFailureMessage(kProcCommModuleNotPlaced);
      return FALSE;
    }
    if (exists) {
      LONG module = 0, second = 0;
      {
        ProcLongOperation bracket(m_pLongOperation);
        hr = m_pIQXDriveSchemaManager->CreateSchemaInstanceV2(1, moduleDefinition, none, 0, newHost, &module, &second);
      }
      if (SUCCEEDED(hr)) hr = m_pIQXDriveSchemaManager->AddAdapterPort(newHost, newPort, module, &second);
      if (FAILED(hr)) {
        TRACE_DUMP(1, sync_trace::Tag(method, 62), "ERROR: placing the communication module at port %d: %08X", newPort,
                   sync_trace::Hex(hr));
        SetFailureMessage(kProcCommModuleNotPlaced);
        return FALSE;
      }
    }
  }
  m_nCacheHost = newHost;
  HRESULT hr = m_spIDriveModule->LoadObjectTree(kProcLoadCacheTree, m_nCacheHost, newPort);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 63), "ERROR: Call to LoadObjectTree(%d, %d): %08X", m_nCacheHost, newPort,
               sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return FALSE;
  }
  hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeEnglishCache, kProcAttributeSchemaInstance, 0,
                                            &m_nEnglishCacheHost);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(method, 64), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               sync_trace::kTreeEnglishCache, kProcAttributeSchemaInstance, sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return FALSE;
  }
  return TRUE;
}

// ---- the procedures ----------------------------------------------------------------------------------------------

int CSyncToDriveButton::FullSync() {
  constexpr const WCHAR* kMethod = u"FullSync";
  if (m_bKeepProjectDatalinks && !SaveDatalinks()) return 0;
  LONG flag = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(sync_trace::kTreeWorking, kProcFlagRatingCoded, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "Unable to GetModuleAttribute SupportsRatingTable");
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  m_bSupportsRatingTable = flag;
  if (!m_bIsMultiDrive) {
    if (!LoadOnlineTree(m_csSollenthPath, 0)) {
      if (m_bOnlineDeviceRefused)
        PVMessageBox(m_hWnd, LoadResourceText(kProcRefusedText), LoadResourceText(kProcCaption), MB_OK | MB_ICONWARNING,
                     0, nullptr);
      SetFailureMessage(kProcOnlineFailed);
      return 0;
    }
    if (!CheckDatabases(kMethod)) return 0;
    int status = 0;
    if (FAILED(BuildCache(&status)) || status != kProcCacheCreated) {
      SetFailureMessage(kProcCacheNotBuilt);
      return 0;
    }
  }
  if (!IdentifyOnlineCommModule(kMethod)) return 0;
  int port = 0, family = 0, configuration = 0;
  if (!ReadProjectCommModule(kMethod, &port, &family, &configuration)) return 0;

  CComBSTR path(m_csSollenthPath.GetString());
  CComBSTR none(u"");
  LONG wasConnected = 0;
  hr = m_pIQXDriveSchemaManager->Connect(m_nCacheHost, path, none, &wasConnected);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to Connect(%d, %d): %08X", m_nCacheHost,
               static_cast<int>(wasConnected), sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  LONG newHost = 0;
  {
    ProcLongOperation bracket(m_pLongOperation);
    hr = m_pIQXDriveSchemaManager->RefreshNodeData(m_nCacheHost, WindowHandle(), &newHost, nullptr);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to RefreshNodeData(%d): %08X", m_nCacheHost,
               sync_trace::Hex(hr));
    // The cache host stays bound to the drive otherwise.
    m_pIQXDriveSchemaManager->Disconnect(m_nCacheHost, nullptr);
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }

  // The drive's values: the host, then each port device unless the latest upload took the ports too.
  const LONG uploadFlags = UploadFlags();
  LONG reply = 0;
  auto upload = [&](int si) {
    BSTR text = nullptr;
    reply = 0;
    const HRESULT result = m_pIQXDriveSchemaManager->ClientControlledUpload(si, uploadFlags, kProcUploadKind,
                                                                            WindowHandle(), &reply, &text);
    SysFreeString(text);
    if (FAILED(result) || (reply & (kProcReplyFailed | kProcReplyAborted)) != 0) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to ClientControlledUpload(%d): %08X Reply: %08X", si,
                 sync_trace::Hex(result), static_cast<unsigned>(reply));
      SetFailureMessage(kProcOnlineFailed);
    }
  };
  upload(static_cast<int>(newHost));
  for (int at = 1; at <= 14 && m_csFailureMessage.IsEmpty(); ++at) {
    LONG si = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(newHost, at, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X",
                 static_cast<int>(newHost), at, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      break;
    }
    if (si > 0 && (reply & kProcReplyCancelled) == 0) upload(static_cast<int>(si));
  }

  if (!TakeOverNewHost(kMethod, static_cast<int>(newHost), port, family, configuration)) {
    // The new host stays bound to the drive otherwise.
    m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
    return 0;
  }

  // The configuration-change values of the host and its ports.
  auto uploadCcv = [&](int si, int at) {
    int ignored = 0;
    const HRESULT result =
        m_spIDriveModule->DoCommand(sync_trace::kTreeCache, kProcCommandUploadPortCcv, si, at, &ignored);
    if (FAILED(result)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 11), "ERROR: Call to _MODULE_COMMAND_SAVE_PORT_CCV: %08X",
                 sync_trace::Hex(result));
      SetFailureMessage(kProcOnlineFailed);
    }
  };
  if (m_csFailureMessage.IsEmpty()) uploadCcv(m_nCacheHost, 0);
  for (int at = 1; at <= 14 && m_csFailureMessage.IsEmpty(); ++at) {
    LONG si = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheHost, at, &si);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 11), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", m_nCacheHost,
                 at, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      break;
    }
    if (si > 0) uploadCcv(static_cast<int>(si), at);
  }

  hr = m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 12), "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(newHost),
               sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
  }
  for (int at = 1; at <= 14 && m_csFailureMessage.IsEmpty(); ++at) {
    LONG si = 0;
    hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nCacheHost, at, &si);
    if (SUCCEEDED(hr) && si > 0) hr = m_pIQXDriveSchemaManager->Disconnect(si, nullptr);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 12), "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(si),
                 sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
    }
  }
  if (m_bKeepProjectDatalinks && !RestoreDatalinks()) return 0;
  return m_csFailureMessage.IsEmpty() ? 1 : 0;
}

int CSyncToDriveButton::PartialSync() {
  constexpr const WCHAR* kMethod = u"PartialSync";
  if (!LoadOnlineTree(m_csSollenthPath, 0) || m_nOnlineHost < 1) {
    if (m_bOnlineDeviceRefused)
      PVMessageBox(m_hWnd, LoadResourceText(kProcRefusedText), LoadResourceText(kProcCaption), MB_OK | MB_ICONWARNING,
                   0, nullptr);
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  if (!IdentifyOnlineCommModule(kMethod)) return 0;
  LONG flag = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(sync_trace::kTreeCache, kProcFlagMultiDrive, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "Unable to get Is-MultiDrive.");
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  hr = m_spIDriveModule->GetModuleAttributeFlag(sync_trace::kTreeWorking, kProcFlagRatingCoded, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 4), "Unable to GetModuleAttribute SupportsRatingTable");
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  m_bSupportsRatingTable = flag;
  if (!CheckDatabases(kMethod)) return 0;

  const int onlineBrand = GetBrandCode(m_nOnlineHost), onlineFamily = GetFamilyCode(m_nOnlineHost);
  if (m_nCacheHost < 1) {
    int brand = 0, family = 0;
    hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeBrand, 0, &brand);
    if (SUCCEEDED(hr))
      hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeFamily, 0, &family);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 sync_trace::kTreeWorking, kProcAttributeBrand, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      return 0;
    }
    if (onlineBrand != brand) {
      SetFailureMessage(kProcBrandDiffers);
      return 0;
    }
    if (onlineFamily != family) {
      SetFailureMessage(kProcFamilyDiffers);
      return 0;
    }
    if (m_bSupportsRatingTable) {
      int config = 0;
      hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeConfig, 0, &config);
      if (FAILED(hr)) {
        SetFailureMessage(kProcOnlineFailed);
        return 0;
      }
      if (config != GetConfigCode(m_nOnlineHost)) {
        SetFailureMessage(kProcConfigDiffers);
        return 0;
      }
    }
    // A new cache as a full synchronisation builds it; its values stay the database's.
    int status = 0;
    if (FAILED(BuildCache(&status))) {
      SetFailureMessage(kProcCacheNotBuilt);
      return 0;
    }
  } else {
    if (GetBrandCode(m_nCacheHost) != onlineBrand) {
      SetFailureMessage(kProcBrandDiffers);
      return 0;
    }
    if (GetFamilyCode(m_nCacheHost) != onlineFamily) {
      SetFailureMessage(kProcFamilyDiffers);
      return 0;
    }
    const int major = GetMajorRev(m_nOnlineHost), minor = GetMinorRev(m_nOnlineHost);
    int changed = 0, code = 0;
    if (m_bSupportsRatingTable) {
      code = GetRatingCode(m_nOnlineHost);
      hr = m_spIDriveModule->ChangeFirmwareRevisionRatingCodeLanguage(
          sync_trace::kTreeCache, 0, major, minor, code, GetRatingOptions(m_nOnlineHost), m_nCacheLanguage, &changed);
    } else {
      code = GetConfigCode(m_nOnlineHost);
      hr = m_spIDriveModule->ChangeFirmwareRevisionConfigCodeLanguage(sync_trace::kTreeCache, 0, major, minor, code,
                                                                      m_nCacheLanguage, &changed);
    }
    if (FAILED(hr)) {
      TRACE_DUMP(
          1, sync_trace::Tag(kMethod, 7),
          "ERROR: Call to ChangeFirmwareRevisionConfigCodeLanguage(): %08X MajorRev: %d MinorRev: %d ConfigCode: %d",
          sync_trace::Hex(hr), major, minor, code);
      SetFailureMessage(kProcCacheNotBuilt);
      return 0;
    }
    m_nCacheHost = changed;
    hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeEnglishCache, kProcAttributePortInstance, 0,
                                              &m_nEnglishCacheHost);
    if (FAILED(hr))
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
                 sync_trace::kTreeEnglishCache, kProcAttributePortInstance, sync_trace::Hex(hr));
  }

  // The datalinks: the drive's taken over unless the project's are kept.
  if (m_bIsFennick) {
    if (!m_bKeepProjectDatalinks && !GetStaticAssemblyDifferences()) {
      SetFailureMessage(kProcDatalinksFailed);
      return 0;
    }
    return 1;
  }
  if (m_bKeepProjectDatalinks) return 1;
  hr = m_spIDriveModule->GetModuleAttributeFlag(sync_trace::kTreeWorking, kProcFlagClassicDatalinks, 0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               sync_trace::kTreeWorking, kProcFlagClassicDatalinks, sync_trace::Hex(hr));
    SetFailureMessage(kProcDatalinksFailed);
    return 0;
  }
  if (flag) return 1;
  int productCode = 0, productType = 0;
  if (FAILED(
          m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeProductCode, 0, &productCode)))
    return 0;
  int taken = 0;
  if (ProcIsParameterValuesCode(productCode)) {
    if (FAILED(
            m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeProductType, 0, &productType)))
      return 0;
    taken = ProcIsParameterValuesType(productType) ? UploadDatalinkEnables() : GetDatalinkDifferences(1);
  } else {
    taken = GetDatalinkDifferences(0);
  }
  if (!taken) {
    SetFailureMessage(kProcDatalinksFailed);
    return 0;
  }
  return 1;
}

int CSyncToDriveButton::MultiDriveSync() {
  constexpr const WCHAR* kMethod = u"MultiDriveSync";
  if (!LoadOnlineTree(m_csSollenthPath, 0)) {
    if (m_bOnlineDeviceRefused)
      PVMessageBox(m_hWnd, LoadResourceText(kProcRefusedText), LoadResourceText(kProcCaption), MB_OK | MB_ICONWARNING,
                   0, nullptr);
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  LONG drive = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->GetPortSchemaInstance(m_nOnlineHost, kProcMultiDrivePort, &drive);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to GetPortSchemaInstance(%d, %d): %08X", m_nOnlineHost,
               kProcMultiDrivePort, sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheUnreadable);
    return 0;
  }
  const int driveSi = static_cast<int>(drive);
  const int brand = GetBrandCode(driveSi), family = GetFamilyCode(driveSi), configuration = GetConfigCode(driveSi);
  int projectFamily = 0, projectConfiguration = 0;
  hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeCommFamily, kProcMultiDrivePort,
                                            &projectFamily);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeWorking, kProcAttributeCommConfig, kProcMultiDrivePort,
                                              &projectConfiguration);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               sync_trace::kTreeWorking, kProcAttributeCommFamily, sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  if (brand != kProcMultiDriveBrand) {
    SetFailureMessage(kProcBrandDiffers);
    return 0;
  }
  if (family != projectFamily) {
    SetFailureMessage(kProcFamilyDiffers);
    return 0;
  }
  if (configuration != projectConfiguration) {
    SetFailureMessage(kProcConfigDiffers);
    return 0;
  }
  if (!CheckDatabases(kMethod)) return 0;
  int cacheHost = 0, englishHost = 0, status = 0;
  hr = m_spIDriveModule->CreateNewCacheEnglishLang(GetMajorRev(driveSi), GetMinorRev(driveSi), configuration,
                                                   m_nCacheLanguage, &cacheHost, &englishHost, &status);
  if (FAILED(hr) || status != kProcCacheCreated) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 5), "ERROR: Call to CreateNewCacheEnglishLang(): %08X Status: %d",
               sync_trace::Hex(hr), status);
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  m_nCacheHost = cacheHost;
  m_nEnglishCacheHost = englishHost;

  BSTR key = nullptr;
  hr = m_pIQXDriveSchemaManager->GetDeviceDefinition(m_nOnlineHost, &key);
  CComBSTR adapterDefinition;
  adapterDefinition.Attach(key);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to GetDeviceDefinition(%d): %08X", m_nOnlineHost,
               sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  LONG adapter = 0, second = 0;
  {
    ProcLongOperation bracket(m_pLongOperation);
    BSTR aux = SysAllocString(u"");
    hr = m_pIQXDriveSchemaManager->CreateSchemaInstance(1, adapterDefinition, &aux, 0, &adapter, &second, 0);
    SysFreeString(aux);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 6), "ERROR: Call to CreateSchemaInstance: %08X", sync_trace::Hex(hr));
    SetFailureMessage(kProcCommModuleNotPlaced);
    return 0;
  }
  hr = m_spIDriveModule->AddPeripheral(sync_trace::kTreeCache, 0, static_cast<int>(adapter));
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to AddPeripheral(): %08X", sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  int ignored = 0;
  hr = m_spIDriveModule->DoCommand(sync_trace::kTreeCache, kProcCommandUpdateEnglishModel, 0, 0, &ignored);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 7), "ERROR: Call to DoCommand(%d): %08X ", kProcCommandUpdateEnglishModel,
               sync_trace::Hex(hr));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  m_nCacheHost = static_cast<int>(adapter);
  hr = m_spIDriveModule->GetModuleAttribute(sync_trace::kTreeEnglishCache, kProcAttributePortInstance, 0,
                                            &m_nEnglishCacheHost);
  if (FAILED(hr) || m_nEnglishCacheHost == 0) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 8), "ERROR: Call to GetModuleAttribute(%d, %d): %08X",
               sync_trace::kTreeEnglishCache, kProcAttributePortInstance, sync_trace::Hex(FAILED(hr) ? hr : E_FAIL));
    SetFailureMessage(kProcCacheNotBuilt);
    return 0;
  }
  return FullSync();
}

int CSyncToDriveButton::FennickSync(BOOL full) {
  constexpr const WCHAR* kMethod = u"FennickSync";
  const bool keep = full == 1 && m_bKeepProjectDatalinks;
  if (keep && !SaveDatalinks()) return 0;
  if (!PartialSync()) return 0;
  if (full) {
    HRESULT hr = m_pIQXDriveSchemaManager->UploadHWND(m_nOnlineHost, UploadFlags(), WindowHandle());
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: calling UploadHWND(%d): %08X SI: %d",
                 static_cast<int>(UploadFlags()), sync_trace::Hex(hr), m_nOnlineHost);
      return 0;
    }
    BSTR text = SysAllocString(u"");
    LONG value = 0, status = 0;
    hr = m_pIQXDriveSchemaManager->GetGenericData(m_nOnlineHost, kProcFennickDriveData, &text, &value, &status);
    CComBSTR data;
    data.Attach(text);
    if (SUCCEEDED(hr))
      hr = m_pIQXDriveSchemaManager->SetGenericData(m_nCacheHost, kProcFennickCacheData, data, 0, &status);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: copying the embedded controller's data: %08X",
                 sync_trace::Hex(hr));
      return 0;
    }
  }
  if (keep) return RestoreDatalinks();
  return 1;
}

int CSyncToDriveButton::RefreshCacheFromDrive() {
  constexpr const WCHAR* kMethod = u"RefreshCacheFromDrive";
  int port = 0, family = 0, configuration = 0;
  if (!ReadProjectCommModule(kMethod, &port, &family, &configuration)) return 0;
  CComBSTR path(m_csSollenthPath.GetString());
  CComBSTR none(u"");
  LONG wasConnected = 0;
  HRESULT hr = m_pIQXDriveSchemaManager->Connect(m_nCacheHost, path, none, &wasConnected);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to Connect(%d, %d): %08X", m_nCacheHost,
               static_cast<int>(wasConnected), sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  LONG newHost = 0;
  {
    ProcLongOperation bracket(m_pLongOperation);
    hr = m_pIQXDriveSchemaManager->RefreshNodeData(m_nCacheHost, WindowHandle(), &newHost, nullptr);
  }
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to RefreshNodeData(%d): %08X", m_nCacheHost,
               sync_trace::Hex(hr));
    m_pIQXDriveSchemaManager->Disconnect(m_nCacheHost, nullptr);
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  hr = m_pIQXDriveSchemaManager->Disconnect(newHost, nullptr);
  if (FAILED(hr)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 2), "ERROR: Call to Disconnect(%d): %08X", static_cast<int>(newHost),
               sync_trace::Hex(hr));
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  BSTR list = nullptr;
  hr = m_pIQXDriveSchemaManager->GetAdapterPortList(newHost, &list);
  const CString portList = ProcBstrText(list);
  SysFreeString(list);
  std::vector<int> adapters;
  if (FAILED(hr) || !sync_lists::ReadAdapterPortInstances(portList, adapters)) {
    TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to GetAdapterPortList(%d): %08X List: |%s|",
               static_cast<int>(newHost), sync_trace::Hex(FAILED(hr) ? hr : E_FAIL), portList.GetString());
    SetFailureMessage(kProcOnlineFailed);
    return 0;
  }
  for (int adapter : adapters) {
    if (adapter <= 0) continue;
    hr = m_pIQXDriveSchemaManager->Disconnect(adapter, nullptr);
    if (FAILED(hr)) {
      TRACE_DUMP(1, sync_trace::Tag(kMethod, 3), "ERROR: Call to Disconnect(%d): %08X", adapter, sync_trace::Hex(hr));
      SetFailureMessage(kProcOnlineFailed);
      return 0;
    }
  }
  return TakeOverNewHost(kMethod, static_cast<int>(newHost), port, family, configuration) ? 1 : 0;
}
