// The drive model's life: construction with its defaults, destruction, the binding to the host module with the
// reading of its CIP key, the reset, the temporary tree names and the questions put to the host module.
#include "model/DriveInterface.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "PVComponents/ResourceDllManager.h"
#include "PVComponents/TraceLog.h"
#include "model/ModelTables.h"

IMPLEMENT_DYNAMIC(CDriveInterface, CObject)

CDriveInterface::CDriveInterface() {
  TRACE_DUMP(2, u"  --CDriveInterface::CDriveInterface 01", "Create CDriveInterface Object");

  // The drive database works in the language of the plug-in's resources; the thread's locale is only traced.
  const LCID threadLocale = GetThreadLocale();
  CResourceDllManager* resources = CResourceDllManager::GetInstance();
  const LCID resourceLocale = resources != nullptr && resources->m_lcid != 0 ? resources->m_lcid : threadLocale;
  TRACE_DUMP(3, u"   --CDriveInterface() 01", "nLocale(Brantel lang): %08X,  nLocaleOverride: %08X", threadLocale,
             resourceLocale);
  m_nLocale = static_cast<int>(resourceLocale);
  m_nDeviceLanguageCode = drive_model::LanguageCodeFromLocale(resourceLocale);
  m_nCacheDeviceLanguageCode = m_nDeviceLanguageCode;

  for (int tree : {kTreeWorking, kTreeCache, kTreeEnglish, kTreeEnglishCache}) {
    SetModified(0, tree);
    SetHostConfigChanged(0, 0, tree);
    SetCommModuleConfigChanged(0, 0, tree);
  }
  for (int tree : {kTreeWorking, kTreeCache, kTreeEnglish, kTreeEnglishCache}) SetHostFlag119(0, 0, tree);
  std::fill(std::begin(m_nCachePortMovedFrom), std::end(m_nCachePortMovedFrom), kNoCachePortMove);
}

CDriveInterface::~CDriveInterface() {
  if (m_pIQXDriveSchemaManager != nullptr) {
    m_bDestroying = 1;
    DeleteWorkingObjectTree(0);
    DeleteOnlineObjectTree();
    DeleteCacheObjectTree();
    DeleteEnglishObjectTree();
    DeleteEnglishCacheObjectTree();
    if (m_bNotifierAdvised) StopNotifications();
    m_bDestroying = 0;
  }
  // Notification objects a failed start left behind go as well, and the model leaves the live models.
  if (m_pNotifier != nullptr || m_pNotificationServer != nullptr || m_nNotificationKey != 0 ||
      m_hNotificationWindow != nullptr)
    StopNotifications();
  // Whatever a partly failed creation left is let go of too, not only a fully bound server.
  ReleaseDriveDBInterfaces();
  delete m_pOutputWndWriter;
  m_pOutputWndWriter = nullptr;
}

CString CDriveInterface::LoadModelString(const model_strings::ModelText& text) {
  return LoadModelString(text.id, text.english);
}

CString CDriveInterface::LoadModelString(UINT nId, const char16_t* pszEnglish) {
  CString text;
  LPCWSTR resource = nullptr;
  const int length = LoadStringW(AfxGetResourceHandle(), nId, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length > 0 && resource != nullptr) return CString(resource, length);
  text = pszEnglish;
  return text;
}

int CDriveInterface::SetIModule(IModule* pModule) {
  m_pNotRefcountedIModule = pModule;
  TRACE_DUMP(3, u"  --CDriveInterface::SetIModule 01", "m_pNotRefcountedIModule: %08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(pModule)));

  delete m_pOutputWndWriter;
  m_pOutputWndWriter = new COutputWndWriter(pModule);

  if (!GetCIPKeyDataFromIModule()) {
    m_nLastErrorCode = kErrorReadingCIPKey;
    return 0;
  }
  if (!CreateDriveDBInterfaces()) {
    m_nLastErrorCode = kErrorCreatingDBInterfaces;
    return 0;
  }
  int storedTxqVersion = 0;
  GetStoredTxqVersion(&storedTxqVersion);

  if (m_bUsesConnectedCommModule && IsConfigScriptSupported()) {
    // A multi-drive module sits at address 5 of its parent in the port layout.
    CComPtr<ITopology> topology;
    HRESULT hr = pModule->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology));
    if (FAILED(hr) || topology == nullptr) {
      TRACE_DUMP(1, u"  --CDriveInterface::SetIModule 02", "ERROR: creating ITopology: %08X", hr);
      return 0;
    }
    CComPtr<IPort> port;
    hr = topology->get_Port(&port);
    if (FAILED(hr) || port == nullptr) {
      TRACE_DUMP(1, u"  --CDriveInterface::SetIModule 03", "ERROR: creating IPort: %08X", hr);
      return 0;
    }
    CComBSTR address;
    hr = port->get_Address(&address);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CDriveInterface::SetIModule 04", "ERROR: get_Address: %08X", hr);
      return 0;
    }
    if (_wtoi(address.m_str != nullptr ? address.m_str : u"") != 5) {
      CComBSTR five(u"5");
      hr = port->put_Address(five);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CDriveInterface::SetIModule 05", "ERROR: put_Address(%s): %08X", u"5", hr);
        return 0;
      }
    }
  }
  return 1;
}

int CDriveInterface::GetCIPKeyDataFromIModule() {
  IModule* module = m_pNotRefcountedIModule;
  if (module == nullptr) return 0;
  LONG value = 0;
  HRESULT hr = S_OK;

  m_nVendorID = 0;
  if (FAILED(hr = module->get_VendorID(&value))) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetCIPKeyDataFromIModule 01", "ERROR: calling get_VendorID: %08X", hr);
    return 0;
  }
  m_nVendorID = value;
  m_nDeviceBrandCode = drive_model::BrandCodeFromVendorId(m_nVendorID);
  m_nEnglishDeviceBrandCode = m_nDeviceBrandCode;

  m_nProductCode = 0;
  if (FAILED(hr = module->get_ProductCode(&value))) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetCIPKeyDataFromIModule 02", "ERROR: calling get_ProductCode: %08X",
               hr);
    return 0;
  }
  m_nProductCode = value;
  m_bUsesConnectedCommModule =
      m_nProductCode == drive_model::kMultiDriveProductCodeA || m_nProductCode == drive_model::kMultiDriveProductCodeB
          ? 1
          : 0;

  if (!m_bUsesConnectedCommModule) {
    // The drive's own identity is in its product code; a multi-drive module reads it from the database.
    m_nDeviceFamilyCode = m_nProductCode & 0xFF;
    m_nDeviceConfigCode = (m_nProductCode >> 8) & 0xFF;
    m_nEnglishDeviceFamilyCode = m_nDeviceFamilyCode;
    m_nEnglishDeviceConfigCode = m_nDeviceConfigCode;
    m_nDeviceRatingCode = 0;
    LONG major = 0;
    LONG minor = 0;
    if (FAILED(hr = module->get_MajorRevision(&major))) {
      TRACE_DUMP(1, u"  --CDriveInterface::GetCIPKeyDataFromIModule 03", "ERROR: calling get_MajorRevision: %08X",
                 hr);
      return 0;
    }
    if (FAILED(hr = module->get_MinorRevision(&minor))) {
      TRACE_DUMP(1, u"  --CDriveInterface::GetCIPKeyDataFromIModule 04", "ERROR: calling get_MinorRevision: %08X",
                 hr);
      return 0;
    }
    SetDeviceRevision(major, minor, kTreeWorking);
    SetDeviceRevision(major, minor, kTreeEnglish);
    CComBSTR name;
    if (FAILED(hr = module->get_UserName(&name))) {
      TRACE_DUMP(1, u"  --CDriveInterface::GetCIPKeyDataFromIModule 05", "ERROR: calling get_UserName: %08X", hr);
      return 0;
    }
    m_csModuleName = name.m_str != nullptr ? CString(name.m_str) : CString();
    if (m_csModuleName.IsEmpty()) {
      m_csModuleName = LoadModelString(model_strings::kDefaultModuleName);
      TRACE_DUMP(3, u"  --CDriveInterface::GetCIPKeyDataFromIModule 06", "Setting default user name: %s",
                 m_csModuleName);
    }
  }

  if (FAILED(hr = module->get_ProductType(&value))) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetCIPKeyDataFromIModule 07", "ERROR: calling get_ProductType: %08X", hr);
    return 0;
  }
  m_nProductType = value;
  drive_model::CommAdapterFromProductType(m_nProductType, m_bUsesConnectedCommModule,
                                          &m_nConnectedCommModuleFamilyCode, &m_nConnectedCommModuleConfigCode);
  m_nEnglishConnectedCommModuleFamilyCode = m_nConnectedCommModuleFamilyCode;
  m_nEnglishConnectedCommModuleConfigCode = m_nConnectedCommModuleConfigCode;

  TRACE_DUMP(3, u"  --CDriveInterface::GetCIPKeyDataFromIModule 08",
             "Brand: %d Family: %d MajRev: %d MinRev: %d Type: %ld CCMFamily: %d CCMConfig: %d", m_nDeviceBrandCode,
             m_nDeviceFamilyCode, m_nDeviceFWMajorRev, m_nDeviceFWMinorRev, static_cast<LONG>(m_nProductType),
             m_nConnectedCommModuleFamilyCode, m_nConnectedCommModuleConfigCode);
  TRACE_DUMP(3, u"  --CDriveInterface::GetCIPKeyDataFromIModule 09", "User Name: %s", m_csModuleName);
  return 1;
}

HRESULT CDriveInterface::ResetModel() {
  const int configScript = IsConfigScriptSupported();
  if (configScript) {
    // The tree is opened again from the host's child modules and what they store: deleting it must leave
    // those in the project, as the destructor's deletion does.
    m_bResettingModel = 1;
    DeleteWorkingObjectTree(0);
    m_bResettingModel = 0;
  }
  DeleteOnlineObjectTree();
  DeleteCacheObjectTree();
  DeleteEnglishObjectTree();
  DeleteEnglishCacheObjectTree();
  for (int port = 0; port < kModelPortCount; ++port) {
    m_csPortDeviceDefinition[port].Empty();
    m_csCachePortDeviceDefinition[port].Empty();
    m_csPortConfigObject[port].Empty();
    m_csCachePortConfigObject[port].Empty();
    m_csPortName[port].Empty();
    m_csPortDescription[port].Empty();
    m_csCachePortName[port].Empty();
    m_csCachePortDescription[port].Empty();
    m_bstrPortHLPData[port].Empty();
    m_nPortHLPSize[port] = 0;
    m_csPortDeviceName[port].Empty();
    m_nPortChildHold[port] = drive_module::kHoldChildReleased;
    m_bHeldChildStoredDataNotLoaded[port] = 0;
  }
  if (configScript) {
    // The deleted tree took the drive's revision and the comm module's port and revision with it: the model is
    // opened as the first time, from what the host module says and what the module stores.
    m_bModuleDataLoaded = 0;
    if (!GetCIPKeyDataFromIModule()) return E_FAIL;
  }
  const int opened = configScript ? OpenModuleModelV20() : OpenModuleModel();
  return opened ? S_OK : E_FAIL;
}

int CDriveInterface::CreateTempFileNames() {
  // The millisecond count has more than 32 bits; its low 32 bits tell two names of one module apart.
  const double milliseconds = GetCurrentTimeMs();
  const auto stamp = static_cast<uint32_t>(static_cast<uint64_t>(milliseconds));
  m_csTempFileName.Format(u"ACDFile_%s_%08X", m_csModuleName, stamp);
  m_csEnglishTempFileName.Format(u"EnglishACDFile_%s_%08X", m_csModuleName, stamp);
  m_csOnlineTempFileName.Format(u"OnlineACDFile_%s_%08X", m_csModuleName, stamp);
  return 1;
}

int CDriveInterface::ImportAll() {
  if (m_pNotRefcountedIModule == nullptr) return 0;
  CComPtr<IModule2> importer;
  if (FAILED(m_pNotRefcountedIModule->QueryInterface(IID_IModule2, reinterpret_cast<void**>(&importer))) ||
      importer == nullptr)
    return 1;  // nothing to import on a module without the import interface
  const HRESULT hr = importer->ImportAll();
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::ImportAll 01", "ERROR: Failed calling ImportAll(): %08X", hr);
    return 0;
  }
  return 1;
}

int CDriveInterface::GetModuleNameImmediate(CString& csName) {
  if (m_pNotRefcountedIModule == nullptr) return 0;
  CComBSTR name;
  const HRESULT hr = m_pNotRefcountedIModule->get_UserName(&name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetModuleNameImmediate 01", "ERROR: calling get_UserName: %08X", hr);
    return 0;
  }
  csName = name.m_str != nullptr ? CString(name.m_str) : CString();
  if (csName.IsEmpty()) csName = LoadModelString(model_strings::kDefaultModuleName);
  return 1;
}

int CDriveInterface::GetParentName(CString& csName) {
  if (m_pNotRefcountedIModule == nullptr) return 0;
  CComPtr<ITopology> topology;
  HRESULT hr = m_pNotRefcountedIModule->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology));
  if (FAILED(hr) || topology == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetParentName 01", "ERROR: creating ITopology: %08X", hr);
    return 0;
  }
  CComBSTR name;
  hr = topology->get_ParentName(&name);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetParentName 02", "ERROR: calling get_ParentName: %08X", hr);
    return 0;
  }
  csName = name.m_str != nullptr ? CString(name.m_str) : CString();
  return 1;
}

bool CDriveInterface::QueryHostProjectVersion(int* pnVersion) {
  if (m_pNotRefcountedIModule == nullptr) return false;
  CComPtr<IModuleInternal> internal;
  HRESULT hr = m_pNotRefcountedIModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostProjectVersion 01", "ERROR: creating IModuleInternal: %08X", hr);
    return false;
  }
  LONG version = 0;
  hr = internal->get_ProjectMajorVersion(&version);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveInterface::GetHostProjectVersion 02", "ERROR: calling get_ProjectMajorVersion: %08X",
               hr);
    return false;
  }
  *pnVersion = version;
  return true;
}

int CDriveInterface::GetHostProjectVersion() {
  int version = 0;
  return QueryHostProjectVersion(&version) ? version : 0;
}

int CDriveInterface::TxqVersionToStore() {
  int version = 0;
  if (m_nHostProjectVersion >= 0) return m_nHostProjectVersion;
  if (QueryHostProjectVersion(&version)) return version;
  return GetStoredTxqVersion(&version) ? version : 0;
}

int CDriveInterface::IsConfigScriptSupported() {
  // A query that failed is not kept: taking it for an old project would pick the module layout for good, and
  // the stored configuration would then be written where a newer project never reads it.
  if (m_nHostProjectVersion == -1) {
    int version = 0;
    if (QueryHostProjectVersion(&version)) {
      m_nHostProjectVersion = version;
      m_nEnglishHostProjectVersion = version;
    }
  }
  return m_nHostProjectVersion >= 20 && !IsProductType125() ? 1 : 0;
}
