// The drive dialog's drive database objects, the identity of its drive, its cache tree and database errors.
#include <functional>

#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "host/PanelFramework.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Tag;
using basedrive_trace::Hex;

// Builds the database side of the drive dialog: the server objects it queries, a cached copy of
// the drive to work on, and the members that identify the drive. CreateDriveDBInterfaces fills the
// object pointers, and ReadConnectedCommModule later needs the schema manager among them.
// CreateWorkingObjectTree clones the working module into the cache, has LoadDeviceAttributes copy
// its identity into members, and then looks up the communication port. The control refresh and the
// explanation text branch on those members. Failed calls on the drive module are traced under the
// method's name and a step number.
constexpr UINT kComparisonInProgressText = 156;
constexpr LONG kDeviceAttributePortKind = 506, kDualPort = 3;

// Creates one server object into `member` unless it is there; its failure, or S_OK.
template <class Interface>
HRESULT CreateServerObject(const CLSID& clsid, Interface** member) {
  // A pointer that is already set is kept, so a repeated call creates just the objects that are
  // still absent.
  if (*member != nullptr) return S_OK;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, KPL_UUIDOF(Interface), reinterpret_cast<void**>(member));
  // Success with a null pointer becomes a failure here, so callers can rely on the result alone.
  if (SUCCEEDED(hr) && *member == nullptr) hr = E_NOINTERFACE;
  return hr;
}

// Nulling the pointer makes a second release harmless and lets CreateServerObject fill the member
// again.
template <class Interface>
void ReleaseServerObject(Interface** member) {
  if (*member != nullptr) (*member)->Release();
  *member = nullptr;
}

}  // namespace

BOOL CBaseDriveModDefDlg::CreateDriveDBInterfaces() {
  constexpr const WCHAR* kMethod = u"CreateDriveDBInterfaces";
  // A cleared flag on entry means there is no database to work with, which counts as success. A
  // return of 1 therefore does not promise that the pointers are set.
  if (!m_bDriveDBAvailable) return 1;
  // Cleared until every required object exists. If one fails, the flag stays 0 and
  // UpdateIOControls takes its error branch, also when the refresh comes from the explanation
  // raised below.
  m_bDriveDBAvailable = 0;
  m_csErrorSource = u"CBaseDriveModDefDlg::CreateDriveDBInterfaces()";
  struct Required {
    const WCHAR* name;
    std::function<HRESULT()> create;
  };
  // The lambdas put creation off until the loop reaches them, so the first failure stops the rest
  // from being attempted. Objects created before it stay in their members until
  // ReleaseDriveDBInterfaces.
  const Required required[] = {
      {u"IQXDriveDBManager", [this] { return CreateServerObject(CLSID_QXDriveDBManager, &m_pIQXDriveDBManager); }},
      {u"IQXDriveSchemaManager",
       [this] { return CreateServerObject(CLSID_QXDriveSchemaManager, &m_pIQXDriveSchemaManager); }},
      {u"IQXDrivePeerCommunication01",
       [this] { return CreateServerObject(CLSID_QXDrivePeerCommunication01, &m_pIQXDrivePeerCommunication01); }},
      {u"IQXDriveParameter", [this] { return CreateServerObject(CLSID_QXDriveParameter, &m_pIQXDriveParameter); }},
      {u"IQXDriveVirtualParameter",
       [this] { return CreateServerObject(CLSID_QXDriveVirtualParameter, &m_pIQXDriveVirtualParameter); }},
      {u"IQXRatingTable", [this] { return CreateServerObject(CLSID_QXRatingTable, &m_pIQXRatingTable); }}};
  // The trace step is the object's place in the table: a failure of IQXDriveParameter, the fourth
  // entry, is traced as step 4.
  int step = 1;
  for (const Required& object : required) {
    const HRESULT hr = object.create();
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, step), "ERROR: creating %s: %08X ", object.name, Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
    ++step;
  }
  // Set before the optional object is tried, so that its failure cannot take the database away
  // from the dialog.
  m_bDriveDBAvailable = 1;
  // The port validation object is optional: without it the dialog simply does not validate port changes.
  if (FAILED(CreateServerObject(CLSID_QXPortValidation, &m_pIQXPortValidation))) m_pIQXPortValidation = nullptr;
  return 1;
}

// The availability flag is left alone, so if it was set, CreateDriveDBInterfaces can build the
// objects again. Code that runs after this must test the pointers, as UpdateIOControls does with
// the schema manager.
void CBaseDriveModDefDlg::ReleaseDriveDBInterfaces() {
  ReleaseServerObject(&m_pIQXDriveDBManager);
  ReleaseServerObject(&m_pIQXDriveSchemaManager);
  ReleaseServerObject(&m_pIQXDrivePeerCommunication01);
  ReleaseServerObject(&m_pIQXDriveParameter);
  ReleaseServerObject(&m_pIQXDriveVirtualParameter);
  ReleaseServerObject(&m_pIQXRatingTable);
  ReleaseServerObject(&m_pIQXPortValidation);
}

// Reads the identity of the module copy that moduleType selects straight into the members. A
// failure returns 0 at once, and the members read before it already hold new values, so a caller
// must not use the set after a 0.
BOOL CBaseDriveModDefDlg::LoadDeviceAttributes(int moduleType) {
  constexpr const WCHAR* kMethod = u"LoadDeviceAttributes";
  m_csErrorSource = u"CBaseDriveModDefDlg::LoadDeviceAttributes()";
  if (m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no IDriveModule");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  const std::pair<int, int*> attributes[] = {{drive_module::kAttrBrandCode, &m_nDeviceBrandCode},
                                             {drive_module::kAttrLanguageCode, &m_nDeviceLanguageCode},
                                             {drive_module::kAttrFamilyCode, &m_nDeviceFamilyCode},
                                             {drive_module::kAttrConfigCode, &m_nDeviceConfigCode},
                                             {drive_module::kAttrRatingCode, &m_nDeviceRatingCode},
                                             {drive_module::kAttrRatingOptions, &m_nDeviceRatingOptions},
                                             {drive_module::kAttrMajorRevision, &m_nMajorRevision},
                                             {drive_module::kAttrMinorRevision, &m_nMinorRevision}};
  for (const auto& [attribute, member] : attributes) {
    const HRESULT hr = m_spIDriveModule->GetModuleAttribute(moduleType, attribute, 0, member);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", moduleType, attribute, Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return 0;
    }
  }
  // The member changes only after a successful read, and any nonzero flag is stored as TRUE: a
  // flag of -1 becomes 1.
  auto readFlag = [&](int attribute, BOOL* member) {
    LONG flag = 0;
    const HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(moduleType, attribute, 0, 0, &flag);
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", moduleType, attribute,
                 Hex(hr));
      ShowErrorExplanation(m_csErrorSource);
      return false;
    }
    *member = flag != 0 ? TRUE : FALSE;
    return true;
  };
  const std::pair<int, BOOL*> flags[] = {{drive_module::kFlagRevisionValid, &m_bIsValidRevision},
                                         {drive_module::kFlagConfigCodeValid, &m_bIsValidConfigCode},
                                         {drive_module::kFlagRatingCodeValid, &m_bIsValidRatingCode},
                                         {drive_module::kFlagTolvarDrive, &m_bIsTolvarDrive},
                                         {drive_module::kFlagEmbeddedControllerDrive, &m_bIsFennick}};
  for (const auto& [attribute, member] : flags)
    if (!readFlag(attribute, member)) return 0;
  // The new-module flag and the parent's lock are settled by the first complete load, and later
  // loads do not ask again. The loaded flag is set last, so a failed read of the new-module flag
  // is tried again on the next call.
  if (!m_bDeviceAttributesLoaded) {
    if (!readFlag(drive_module::kFlagNewModule, &m_bIsNewModule)) return 0;
    m_bParentLocksDefinition = 0;
    CComQIPtr<IPVModDefParent> parent(GetParentComponent());
    // The parent is asked only about an existing module, and both values must match: a = -1 with b
    // = 2 locks, a = -1 with b = 1 does not. Without a parent, or when the call fails, the
    // definition counts as unlocked.
    LONG a = 0, b = 0;
    if (!m_bIsNewModule && parent != nullptr && SUCCEEDED(parent->GetDefinitionLockState(&a, &b)) && a == -1 && b == 2)
      m_bParentLocksDefinition = 1;
    m_bDeviceAttributesLoaded = 1;
  }
  TRACE_DUMP(3, Tag(kMethod, 4),
             "nModuleType:%d, m_nDeviceBrandCode:%d, m_nDeviceLanguageCode:%d, m_nDeviceFamilyCode:%d, "
             "m_nDeviceConfigCode:%d, m_nDeviceRatingCode:%d, m_nDeviceRatingOptions:%d, m_nMajorRevision:%d, "
             "m_nMinorRevision:%d, m_bIsValidRevision:%d, m_bIsValidConfigCode:%d, m_bIsValidRatingCode:%d, "
             "m_bIsTolvarDrive:%d, m_bIsFennick:%d",
             moduleType, m_nDeviceBrandCode, m_nDeviceLanguageCode, m_nDeviceFamilyCode, m_nDeviceConfigCode,
             m_nDeviceRatingCode, m_nDeviceRatingOptions, m_nMajorRevision, m_nMinorRevision, m_bIsValidRevision,
             m_bIsValidConfigCode, m_bIsValidRatingCode, m_bIsTolvarDrive, m_bIsFennick);
  return 1;
}

BOOL CBaseDriveModDefDlg::CreateWorkingObjectTree() {
  constexpr const WCHAR* kMethod = u"CreateWorkingObjectTree";
  m_csErrorSource = u"CBaseDriveModDefDlg::CreateWorkingObjectTree()";
  // A positive instance means the cache copy exists already. Cloning again would replace the copy
  // the dialog is working on.
  if (m_nCachedSchemaInstance > 0) return 1;
  if (m_spIDriveModule == nullptr) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: no IDriveModule");
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // An unreadable state is taken as 0 and then tested like any other value.
  int state = 0;
  if (FAILED(m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWhole, drive_module::kAttrCorrelationState, 0,
                                                  &state)))
    state = 0;
  // Only these three states let the clone go ahead. Any other one counts as a comparison still
  // running and is refused with its own text instead of the method name.
  if (state != drive_module::kCorrelationNone && state != drive_module::kCorrelationStopped &&
      state != drive_module::kCorrelationCompleted) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Cannot load project data while correlation is in progress");
    ShowErrorExplanation(LoadResourceText(kComparisonInProgressText));
    return 0;
  }
  // The clone command hands back the schema instance of the new copy. It stays in a local until
  // the attributes have loaded.
  int cache = 0;
  HRESULT hr =
      m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCloneWorkingToCache, 0, 0, &cache);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 3), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
               drive_module::kCmdCloneWorkingToCache, Hex(hr));
    ShowErrorExplanation(m_csErrorSource);
    return 0;
  }
  // The English copy is optional, so its two failures are only traced. It has to be requested
  // before its schema instance is read below. With an instance of 0, UpdateIOControls shows the
  // no-English text for a valid revision unless the module is a multi-drive one.
  int unused = 0;
  hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdUpdateEnglishModelDef, 0, 0, &unused);
  if (FAILED(hr))
    TRACE_DUMP(1, Tag(kMethod, 4), "ERROR: failed to create English Clone, Call to DoCommand(%d, %d): %08X",
               drive_module::kModuleCache, drive_module::kCmdUpdateEnglishModelDef, Hex(hr));
  int english = 0;
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance, 0,
                                            &english);
  if (FAILED(hr))
    TRACE_DUMP(1, Tag(kMethod, 5), "ERROR: failed to get English Schema, Call to GetModuleAttribute(%d, %d): %08X",
               drive_module::kModuleCacheEnglish, drive_module::kAttrPortSchemaInstance, Hex(hr));
  TRACE_DUMP(3, Tag(kMethod, 6), "Host Schema Instance: %d", cache);
  // The instances are stored only after this succeeds. Otherwise the early return at the top would
  // take a copy without attributes for a finished one.
  if (!LoadDeviceAttributes(drive_module::kModuleCache)) return 0;
  m_nCachedSchemaInstance = cache;
  m_nCachedEnglishSchemaInstance = english;
  // This flag was read just now by LoadDeviceAttributes; for such a drive no communication port is
  // looked up.
  if (m_bIsFennick) return 1;

  return ReadConnectedCommModule(kMethod);
}

// Finds the port of the communication module, then its schema instance, then whether it has two
// ports. The caller must have checked m_spIDriveModule and built the cache copy. It also passes
// its own name, so steps 7 to 11 here continue its trace numbering.
BOOL CBaseDriveModDefDlg::ReadConnectedCommModule(const WCHAR* method) {
  int port = 0;
  HRESULT hr =
      m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrConnectedCommPort, 0, &port);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(method, 7), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrConnectedCommPort, Hex(hr));
    return 0;
  }
  // Ports count from 1, so 0 or a negative number means that no module is connected.
  if (port < 1) {
    TRACE_DUMP(1, Tag(method, 8), "ERROR: Invalid connected comm module port: %d", port);
    return 0;
  }
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleCache, drive_module::kAttrPortSchemaInstance, port,
                                            &m_nCommModuleSchemaInstance);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(method, 9), "ERROR: Call to GetModuleAttribute(%d, %d): %08X", drive_module::kModuleCache,
               drive_module::kAttrPortSchemaInstance, Hex(hr));
    return 0;
  }
  // An instance of 0 or less skips the port kind and leaves m_bCommModuleDualPort as it was.
  if (m_nCommModuleSchemaInstance > 0) {
    LONG kind = 0;
    hr = m_pIQXDriveSchemaManager != nullptr
             ? m_pIQXDriveSchemaManager->GetDeviceAttribute(m_nCommModuleSchemaInstance, kDeviceAttributePortKind, &kind)
             : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, Tag(method, 10), "ERROR: Call to GetDeviceAttribute(%d, %d): %08X", m_nCommModuleSchemaInstance,
                 static_cast<int>(kDeviceAttributePortKind), Hex(hr));
      // No explanation is raised here. The refresh itself puts the text for m_csErrorSource into
      // the note if the note is still empty.
      m_bErrorState = 1;
      UpdateIOControls();
      return 0;
    }
    // Only the value 3 counts as dual port; a kind of 2 gives FALSE.
    m_bCommModuleDualPort = kind == kDualPort ? TRUE : FALSE;
  }
  // A missing port is traced but still returns 1, so the dialog opens. UpdateIOControls then
  // disables the field grid, and UpdateExplanation can call the definition incomplete.
  if (!HasCommPort())
    TRACE_DUMP(1, Tag(method, 11), "ERROR: Invalid comm module schema instance: %d", m_nCommModuleSchemaInstance);
  return 1;
}

// Asks the working module, not the cache copy, so it does not depend on CreateWorkingObjectTree.
void CBaseDriveModDefDlg::CheckAndDisplayDBErrors() {
  constexpr const WCHAR* kMethod = u"CheckAndDisplayDBErrors";
  if (m_spIDriveModule == nullptr) return;
  LONG flag = 0;
  HRESULT hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagDatabaseErrors,
                                                        0, 0, &flag);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 1), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", drive_module::kModuleWorking,
               drive_module::kFlagDatabaseErrors, Hex(hr));
    // A failed query counts as no database errors, whatever the call left in the flag.
    flag = 0;
  }
  // Set before the explanation is raised, because the refresh in the error state reads it to
  // decide whether to offer the create-database and web-update buttons.
  m_bDBErrorsExist = flag != 0 ? TRUE : FALSE;
  if (!m_bDBErrorsExist) return;
  int code = 0;
  CComBSTR text;
  // The code read here is the argument of the text query, so the second call runs only when the
  // first succeeded.
  hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, 0, &code);
  if (SUCCEEDED(hr))
    hr = m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextErrorText, code,
                                                  &text);
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(kMethod, 2), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X", drive_module::kModuleWorking,
               drive_module::kAttrLastErrorCode, Hex(hr));
    return;
  }
  // A null text becomes an empty string, and the explanation is raised all the same.
  ShowErrorExplanation(CString(text.m_str != nullptr ? static_cast<const WCHAR*>(text.m_str) : u""));
}

// Asks the host's module object, while m_bIsNewModule comes from the drive module. No module or a
// failed call answers FALSE.
BOOL CBaseDriveModDefDlg::IsNewModule() {
  IModule3* module = GetIModule3();
  VARIANT_BOOL isNew = VARIANT_FALSE;
  if (module == nullptr || FAILED(module->get_IsNewModule(&isNew))) return FALSE;
  return isNew != VARIANT_FALSE ? TRUE : FALSE;
}

// A successful read also replaces m_lConfigID, on which the control refresh and the explanation
// branch.
long CBaseDriveModDefDlg::GetConfigID() {
  ITypeDefinition* definition = GetTypeDefinition();
  LONG id = 0;
  const HRESULT hr = definition != nullptr ? definition->get_ConfigID(&id) : E_POINTER;
  // An unread id would replace the one the dialog works with by whatever the getter left behind.
  if (FAILED(hr)) {
    TRACE_DUMP(1, Tag(u"GetConfigID", 1), "ERROR: Call to get_ConfigID(): %08X", Hex(hr));
    return m_lConfigID;
  }
  m_lConfigID = id;
  return m_lConfigID;
}

// The member takes the id even when there is no definition object or the put fails; a later
// successful GetConfigID replaces it with what the definition holds.
void CBaseDriveModDefDlg::SetConfigID(long id) {
  if (ITypeDefinition* definition = GetTypeDefinition()) definition->put_ConfigID(id);
  m_lConfigID = id;
}

// The connection is fetched only to see whether index 2 exists, and the smart pointer releases it
// on return. The answer is 2 or 0.
int CBaseDriveModDefDlg::GetConnectionIndex() {
  IModule* module = GetModule();
  CComPtr<IConnection> connection;
  if (module != nullptr && SUCCEEDED(module->get_ConnectionInterface(2, &connection)) && connection != nullptr)
    return 2;
  return 0;
}
