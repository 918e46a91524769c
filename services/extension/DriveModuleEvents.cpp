// The drive module object's answers to the host's module, composite-module and connection events: the
// instance values read before initialisation, the drive model created or opened after it, the commits after a
// type-definition change, the apply and validate steps, component changes and the tag initialisations.
#include "PVComponents/TraceLog.h"
#include "extension/DataTypeXml.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/EmbeddedEthernetValue.h"
#include "host/ModuleData.h"

namespace {

// Host-made changes and what they concern.
constexpr LONG kMaskChildAdded = 0x10;
constexpr LONG kMaskChildRemoved = 0x20;
constexpr LONG kMaskMadeByHost = 0x200000;
constexpr LONG kMaskStoredDataChanged = 0x2000000;


constexpr const char16_t* kInstanceRoot = u"Brantel5000Content/Controller/Modules/Module";

// One entry of the time log (when it is on): the step's text and its time from `start` to now.
void WriteTiming(const char16_t* tag, double start, const char16_t* text) {
  if (!g_bLogTiming) return;
  CTraceLogLock lock;
  g_strTimeLogMessage = text;
  WriteTimeLogEntry(tag, start, GetCurrentTimeMs());
}

constexpr char16_t kPreInitTime[] = u"Total PreInit time.";
// The type definition's configuration id as a refusal names it, and why 0 is refused.
constexpr char16_t kConfigIdName[] = u"ConfigID";
constexpr char16_t kNoConfigurationId[] = u"is no configuration id of the drive";
constexpr char16_t kNoIoFormat[] =
    u"names no I/O format of the drive's connection (its last two digits are none of 0-4, 10-15 and 20)";
CString StoredIdText(LONG lConfigId) {
  CString text;
  text.Format("%d", static_cast<int>(lConfigId));
  return text;
}
// The private configuration code an older module stores, read as the public one is.
constexpr char16_t kPrivateConfigCodeName[] = u"ConfigCode";

CString Text(const CComBSTR& text) { return text.m_str != nullptr ? CString(text.m_str) : CString(); }

}  // namespace

LONG CDriveModuleMdlExt::ReadProductType() {
  LONG productType = 0;
  if (m_pModule == nullptr || FAILED(m_pModule->get_ProductType(&productType))) return 0;
  return productType;
}

void CDriveModuleMdlExt::Callback_OnPreInit() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPreInit 01", "Enter");
  const double start = GetCurrentTimeMs();
  m_nStandardInputSize = 0;
  m_nStoredConfigCode = 0;
  m_bTypeDefinitionChangedAtInit = 0;
  m_csStoredFilename.Empty();
  if (m_pModule == nullptr) return;
  CComPtr<IModuleInternal> internal;
  HRESULT hr = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (FAILED(hr) || internal == nullptr) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPreInit 02", "Failed: QI for IModuleInternal. hr: %08X", hr);
    return;
  }
  VARIANT_BOOL isNew = VARIANT_FALSE;
  hr = internal->get_NewModule(&isNew);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPreInit 03", "Failed: get_NewModule. hr: %08X", hr);
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPreInit 01", start, kPreInitTime);
    return;
  }
  if (isNew == VARIANT_TRUE) {
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPreInit 02", start, kPreInitTime);
    return;
  }
  // The host attaches a module with its instance XML and initialises it right after: the pre-init that follows
  // the attach reads the document the attach gave, which holds that same XML, rather than parsing the text again.
  // A later pre-init reads the text as the host gives it then.
  const CComPtr<IXMLDOMDocument> attached = TakeAttachedDocument();
  CComBSTR xml;
  hr = internal->get_InstanceXML(&xml);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPreInit 04", "Failed: get_InstanceXML. hr: %08X", hr);
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPreInit 03", start, kPreInitTime);
    return;
  }
  const CString text = Text(xml);
  TRACE_DUMP(3, u"  --CDriveModuleMdlExt::Callback_OnPreInit 05", "Initial XML:\n%s", text.GetString());
  // A text that does not load reads as a document without any of the nodes below.
  IXMLDOMNodePtr document;
  if (attached != nullptr) document = IXMLDOMNodePtr(attached.p);
  else document = data_types::LoadText(text);
  const CString root(kInstanceRoot);
  if (data_types::SelectNode(document, (root + u"/ExtendedProperties/public/DriveConfigCode").GetString()) != nullptr) {
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPreInit 04", start, kPreInitTime);
    return;
  }
  m_DriveInterface.m_nPreInitValue = 1;
  const IXMLDOMNodePtr connections =
      data_types::FirstChild(data_types::SelectNode(document, (root + u"/Communications").GetString()));
  for (IXMLDOMNodePtr child = data_types::FirstChild(connections); child != nullptr;
       child = data_types::NextSibling(child)) {
    CString name;
    if (!data_types::IsElementNamed(child, u"Connection") || !data_types::AttributeOf(child, u"Name", name) ||
        name != u"Standard")
      continue;
    CString size;
    if (data_types::AttributeOf(child, u"InputSize", size))
      m_nStandardInputSize = static_cast<int>(wcstol(size.GetString(), nullptr, 10));
    break;
  }
  const IXMLDOMNodePtr configCode =
      data_types::SelectNode(document, (root + u"/ExtendedProperties/private/ConfigCode").GetString());
  int storedConfigCode = 0;
  if (configCode != nullptr &&
      m_DriveInterface.ReadStoredValue(CString(kPrivateConfigCodeName), data_types::TextOf(configCode),
                                       drive_model::kStoredAnyNumber, &storedConfigCode))
    m_nStoredConfigCode = storedConfigCode;
  const IXMLDOMNodePtr filename =
      data_types::SelectNode(document, (root + u"/ExtendedProperties/private/Filename").GetString());
  if (filename != nullptr) m_csStoredFilename = data_types::TextOf(filename);
  WriteTiming(u"CDriveModuleMdlExt::Callback_OnPreInit 05", start, kPreInitTime);
}

void CDriveModuleMdlExt::Callback_OnPostInit() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 01", "m_bPostInitComplete: %d", m_bPostInitComplete);
  if (m_bPostInitComplete) return;
  const double start = GetCurrentTimeMs();
  WriteTiming(u"CDriveModuleMdlExt::Callback_OnPostInit 00", start, u"Notifier: starting new function.");
  double stepStart = GetCurrentTimeMs();
  AcquireDispatchInterface();
  WriteTiming(u"CDriveModuleMdlExt::Callback_OnPostInit 01", stepStart, u"CDriveModuleMdlExt::AcquireDispatchInterface()");
  m_DriveInterface.SetPostInitInProgress(1);
  const bool completed = RunPostInit();
  m_DriveInterface.SetPostInitInProgress(0);
  if (completed)
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPostInit 0x", start, u"PostInit full success total time.");
}

bool CDriveModuleMdlExt::RunPostInit() {
  if (m_pModule == nullptr) return false;
  CComPtr<IModule> module;
  if (SUCCEEDED(m_pModule->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module))) && module != nullptr)
    m_DriveInterface.SetIModule(module);
  CComPtr<IModuleProfile2> profile;
  if (SUCCEEDED(m_pModule->QueryInterface(IID_IModuleProfile2, reinterpret_cast<void**>(&profile))) &&
      profile != nullptr) {
    CComPtr<IUnknown> connector;
    if (SUCCEEDED(profile->get_ViewConnector(&connector)) && connector != nullptr) m_DriveInterface.m_bViewOpen = 1;
  }
  // Whether the module is new is read once, before anything can end the post-init early: a stored module whose
  // model was never opened is not to be taken for a new one, whose start values the validation commits.
  VARIANT_BOOL isNew = VARIANT_FALSE;
  CComPtr<IModuleInternal> internal;
  HRESULT newnessResult = m_pModule->QueryInterface(IID_IModuleInternal, reinterpret_cast<void**>(&internal));
  if (SUCCEEDED(newnessResult) && internal == nullptr) newnessResult = E_NOINTERFACE;
  if (SUCCEEDED(newnessResult)) newnessResult = internal->get_NewModule(&isNew);
  const bool newnessKnown = SUCCEEDED(newnessResult);
  // A module that left the card-only format has no model yet, stored or not: it gets a new module's, its drive
  // and communication adapter as the same choice made on a new module gives them.
  const bool newModule = (newnessKnown && isNew == VARIANT_TRUE) || m_bModelNotBuilt != 0;
  // An early end leaves the model unopened; the next post-init event runs the post-init again.
  const auto endBeforeModel = [this, newModule] { return newModule ? false : ReportStoredModuleNotOpened(); };
  if (!m_DriveInterface.IsDBInterfacesCreated()) return endBeforeModel();
  LONG productType = 0;
  const HRESULT hr = m_pModule->get_ProductType(&productType);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 02", "ERROR: calling get_ProductType: %08X", hr);
    return endBeforeModel();
  }
  CComPtr<ITypeDefinition> definition = GetTypeDefinition();
  if (definition == nullptr) return endBeforeModel();
  LONG configId = 0;
  const HRESULT configResult = definition->get_ConfigID(&configId);
  if (FAILED(configResult)) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 02.2", "ERROR: calling get_ConfigID: %08X", configResult);
    return endBeforeModel();
  }
  // A stored module without a configuration id has no connection the model could open it with: refused as the
  // value it stores, not taken for a module the model may rebuild.
  if (configId == 0 && newnessKnown && !newModule) {
    return RefuseStoredConfigId(configId, CString(kNoConfigurationId));
  }
  if (configId == 0) return endBeforeModel();
  // A stored module's id whose I/O format the connection does not know (its last two digits) leaves the comparison
  // and the page nothing to read the datalinks by: refused as the value the project stores. The embedded
  // controller's ids and the card-only format are read otherwise.
  int classic = 0;
  if (newnessKnown && !newModule && !m_DriveInterface.IsProductType125() && configId != kConfigIdNoModel &&
      !IsUsingClassicDatalinks(&classic)) {
    return RefuseStoredConfigId(configId, CString(kNoIoFormat));
  }
  if (configId == kConfigIdNoModel) {
    m_DriveInterface.SetPromptImport(0);
    m_csCommandTag = u"LogicCommand";
    m_csReferenceTag = u"Reference";
    m_csStatusTag = u"DriveStatus";
    m_csFeedbackTag = u"Feedback";
    m_bPostInitComplete = 1;
    m_bModelNotBuilt = 1;
    return true;
  }
  if (!newnessKnown && !m_bModelNotBuilt) {
    TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostInit 02.1", "ERROR: calling get_NewModule: %08X",
               newnessResult);
    return endBeforeModel();
  }
  m_bPostInitComplete = 1;
  const bool leftCardOnlyFormat = m_bModelNotBuilt != 0;
  m_bModelNotBuilt = 0;
  double stepStart = GetCurrentTimeMs();
  SavePredefinedTags(1, productType, configId);
  SavePredefinedTags(2, productType, configId);
  WriteTiming(u"CDriveModuleMdlExt::Callback_OnPostInit 02", stepStart, u"CDriveModuleMdlExt::SavePredefinedTags()");

  int openedOldWay = 0;
  stepStart = GetCurrentTimeMs();
  // The links-and-card format chosen for a card-only module: the card its definition put in the drive is made
  // again after the adapter, as the same choice gives a new module's drive (made before the adapter while the
  // module had no drive, its child had no scripts, and no save writes the card's port under this format).
  const bool cardAfterAdapter = newModule && leftCardOnlyFormat && configId == kConfigIdSafetyConnection;
  if (cardAfterAdapter) m_DriveInterface.TakeOutSafetyCardBeforeNewDrive();
  if (newModule) {
    ++g_nTimeLogDepth;
    m_DriveInterface.CreateNewModule();
    --g_nTimeLogDepth;
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPostInit 03", stepStart, u"CDriveInterface::CreateNewModule()");
    m_bNewInProject = 1;
    m_DriveInterface.UpdateADCCapabilities();
    int changed = 0;
    if (m_DriveInterface.IsNodeAddressed()) {
      m_DriveInterface.SyncHostAddressToDrive(&changed);
      if (changed) m_DriveInterface.CommitModel(0);
    }
    if (m_DriveInterface.IsIPAddressed()) {
      int result = 0;
      if (productType == 142)
        m_DriveInterface.SetNetAddrSel(kTreeWorking, 1, &result);
      else if (productType == 152)
        m_DriveInterface.SetNetAddrSel(kTreeWorking, 0, &result);
      else
        m_DriveInterface.SetBootp(kTreeWorking, 0, &result);
      m_DriveInterface.CommitModel(0);
    }
    if (m_DriveInterface.IsProductType125()) ForceTypeRedefinition(0);
    // The configuration tag holds the new drive's rating from the start: otherwise the first revision, voltage
    // or duty choice, or an import, wrote it, a fact that is not that choice's own.
    if (embedded_ethernet::HoldsEmbeddedEthernetValue(productType)) UpdateConfigForEmbeddedEthernet();
    if (cardAfterAdapter) m_DriveInterface.AddSafetyCardToNewDrive();
  } else {
    const bool opened = OpenStoredModule(productType, configId, &openedOldWay);
    WriteTiming(u"CDriveModuleMdlExt::Callback_OnPostInit 04", stepStart, u"CDriveInterface::CreateExistingModule()");
    if (!opened) return false;
  }
  if (openedOldWay) {
    m_DriveInterface.SaveNonDeviceDataToExtendedProperties(0);
    m_DriveInterface.SaveAllDataToExtendedProperties(0);
  }
  m_DriveInterface.SaveNonDeviceDataToExtendedProperties(1);
  if (!m_DriveInterface.IsProductType125() && !m_DriveInterface.IsImportingOrConverting()) {
    OnUpdateDatatype(1, 0);
    OnUpdateDatatype(2, 0);
  }
  return true;
}

bool CDriveModuleMdlExt::RefuseStoredConfigId(LONG lConfigId, const CString& csProblem) {
  m_DriveInterface.RefuseStoredValue(CString(kConfigIdName), StoredIdText(lConfigId), csProblem);
  return ReportStoredValueRefused();
}

void CDriveModuleMdlExt::Callback_OnAcquireTypeDefinition() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnAcquireTypeDefinition 01", "Enter");
}

void CDriveModuleMdlExt::Callback_OnValidate() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnValidate 01", "Enter");
  if (GetConfigId() == kConfigIdNoModel) return;
  m_DriveInterface.m_bValidationPending = 1;
  if (m_bNewInProject && m_bPostInitComplete && m_DriveInterface.IsDBInterfacesCreated() &&
      !m_DriveInterface.IsImportingOrConverting()) {
    int changed = 0;
    m_DriveInterface.SyncHostAddressToDrive(&changed);
    m_DriveInterface.CommitModel(0);
  }
}

void CDriveModuleMdlExt::Callback_OnPreApply() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPreApply 01", "Enter");
  if (GetConfigId() == kConfigIdNoModel) return;
  m_DriveInterface.UpdateUserTextFromName();
  if (!m_DriveInterface.IsDBInterfacesCreated() || !m_bPostInitComplete) return;
  m_DriveInterface.UpdateADCCapabilities();
  int changed = 0;
  if (m_DriveInterface.SyncHostAddressToDrive(&changed) == 1 && changed) {
    int saved = 0;
    m_DriveInterface.SaveDeviceDataToExtendedProperties(
        &saved, m_DriveInterface.GetConnectedCommModulePort(kTreeWorking), 1);
  }
}

void CDriveModuleMdlExt::Callback_OnPostApply() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostApply 01", "Enter");
  if (GetConfigId() == kConfigIdNoModel) return;
  m_bTypeDefinitionChangePending = 0;
  CDriveInterface& model = m_DriveInterface;
  model.SetModified(0, kTreeWorking);
  model.SetHostConfigChanged(0, 0, kTreeWorking);
  model.SetCommModuleConfigChanged(0, 0, kTreeWorking);
  model.SetHostFlag119(0, 0, kTreeWorking);
  model.m_bPostTypeDefinitionChange = 0;
  model.SetTypeDefinitionDirty(0);
  model.SetRevisionDirty(0);
  model.SetIOConfigDirty(0);
  model.SetRatingDirty(0);
  model.SetAxisAssignmentDirty(0);
  model.m_bValidationPending = 0;
}

void CDriveModuleMdlExt::Callback_OnComponentChanged(LONG eventMask) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnComponentChanged(long EventMask)  01", "EventMask: %08X",
             static_cast<unsigned>(eventMask));
  if (GetConfigId() == kConfigIdNoModel) return;
  const bool childAddedOrRemoved = (eventMask & (kMaskChildAdded | kMaskChildRemoved)) != 0;
  if (childAddedOrRemoved) m_DriveInterface.ClearPendingChange();
  if ((eventMask & kMaskMadeByHost) == 0 || !m_DriveInterface.IsConfigScriptSupported()) return;
  if (childAddedOrRemoved)
    m_DriveInterface.ResetModel();
  else if ((eventMask & kMaskStoredDataChanged) != 0)
    m_DriveInterface.ReloadPeripheral(0);
}

void CDriveModuleMdlExt::Callback_OnChildComponentChanged(LONG childId, LONG eventMask) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnChildComponentChanged(long childUId, long EventMask) 01",
             "childUId: %ld EventMask: %08X", static_cast<LONG>(childId), static_cast<unsigned>(eventMask));
  if (GetConfigId() == kConfigIdNoModel) return;
  if ((eventMask & kMaskMadeByHost) != 0 && (eventMask & kMaskStoredDataChanged) != 0 &&
      m_DriveInterface.IsConfigScriptSupported())
    m_DriveInterface.ReloadPeripheral(childId);
}

void CDriveModuleMdlExt::Callback_OnInputTagInit(LONG connectionIndex, LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnInputTagInit 01", "index: %d m_bInPlugin: %d",
             static_cast<int>(connectionIndex), m_bInPlugin);
  UpdateDataTypeOnTagInit(1, connectionIndex);
}

void CDriveModuleMdlExt::Callback_OnOutputTagInit(LONG connectionIndex, LONG) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnOutputTagInit 01", "index: %d m_bInPlugin: %d",
             static_cast<int>(connectionIndex), m_bInPlugin);
  UpdateDataTypeOnTagInit(2, connectionIndex);
}

void CDriveModuleMdlExt::UpdateDataTypeOnTagInit(int nIOType, LONG connectionIndex) {
  // Before post-init has completed there is no data type to update: nothing is asked of the host then.
  if (m_bInPlugin || !m_bPostInitComplete) return;
  const LONG configId = GetConfigId();
  if (configId == kConfigIdNoModel) return;
  m_bInPlugin = 1;
  if (configId != kConfigIdSafetyConnection || connectionIndex == 2) OnUpdateDatatype(nIOType, connectionIndex);
  m_bInPlugin = 0;
}
