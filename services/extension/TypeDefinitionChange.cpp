// The host changed the module's type definition: the drive model commits what changed, the motion axes lose
// their assignment to the module's channels when the axis assignment is dirty, and the safety interface
// follows. A module without drive model (config id 0x1000075) instead loses its scripts, children and stored
// configuration.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "extension/DriveModuleMdlExt.h"
#include "extension/EmbeddedEthernetValue.h"
#include "host/ModuleData.h"

namespace {

constexpr int kAxisChannels = 16;
constexpr char16_t kAxisPathFormat[] =
    u"/Brantel5000Content/Controller/Tags/Tag[@DataType='%s']/Data/AxisParameters[@MotionModule='%s:Ch%d']/"
    u"Ancestor::Tag";
constexpr LONG kScriptsOfModuleWithoutModel[] = {10, 11, 20, 21, 50, 60, 61, 62, 100, 101, 150};
constexpr LONG kSignatureOfModuleWithoutModel = 100;
constexpr const char16_t* kPropertiesOfModuleWithoutModel[] = {
    u"Port0ConfigObject", u"CommModuleMajorRev", u"CommModuleMinorRev", u"DriveRatingCode",
    u"CommModulePort",    u"DriveRatingOptions", u"DriveConfigCode",    u"UsingNAT",
    u"Port0DeviceDefinition", u"Port0CCV",       u"Port0CCVInfo",       u"Port0Type",
    u"Port0HLP_Size",     u"IO_XML_INPUT",       u"IO_XML_OUTPUT"};

constexpr const char16_t* kAdapterPropertiesOfModuleWithoutModel[] = {u"CommModulePort", u"CommModuleMajorRev",
                                                                       u"CommModuleMinorRev"};

// Names pasted into the controller's path texts must be tag names by the host's own rule (letters, digits and
// underscores, not starting with a digit): a quote in a name would change which tags a path selects.
bool IsValidTagName(const CString& name) {
  if (name.IsEmpty() || (name[0] >= u'0' && name[0] <= u'9')) return false;
  for (int i = 0; i < name.GetLength(); ++i)
    if (!IsTagNameChar(name[i])) return false;
  return true;
}

}  // namespace

void CDriveModuleMdlExt::Callback_OnPostTypeDefinitionChange() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  TRACE_DUMP(1, u"  --CDriveModuleMdlExt::Callback_OnPostTypeDefinitionChange 01", "Enter");
  const LONG configId = GetConfigId();
  if (configId == kConfigIdNoModel) {
    ClearModuleWithoutModel();
    return;
  }
  // Before post-init has created or opened the model it holds only start values: nothing of it is committed, and
  // neither the configuration tag nor the safety key is written from it.
  if (!m_bPostInitComplete) return;
  // A module that had no model (the card-only format) leaves that format: the post-init the host sends after the
  // definition makes the model, as a new module's; there is nothing of a model to commit before it.
  if (m_bModelNotBuilt) {
    m_bPostInitComplete = 0;
    ForgetAdapterOfModuleWithoutModel();
    return;
  }
  if (configId == kConfigIdSafetyConnection && m_DriveInterface.FindFamily160Config66Port(kTreeWorking) <= 0) return;
  if (m_bSkipNextTypeDefinitionChange) {
    m_bSkipNextTypeDefinitionChange = 0;
    return;
  }
  CDriveInterface& model = m_DriveInterface;
  const int modified = model.IsModified(kTreeWorking);
  // Read before the commit, which clears it.
  const int axisAssignmentDirty = model.IsAxisAssignmentDirty();
  TRACE_DUMP(2, u"  --CDriveModuleMdlExt::Callback_OnPostTypeDefinitionChange 02",
             "bIsDirty: %d bTypeDefinitionDirty: %d bRevisionDirty: %d bIOConfigDirty: %d bRatingDirty: %d", modified,
             model.IsTypeDefinitionDirty(), model.IsRevisionDirty(), model.IsIOConfigDirty(), model.IsRatingDirty());
  if (modified || model.IsTypeDefinitionDirty() || model.IsRevisionDirty() || model.IsIOConfigDirty() ||
      model.IsRatingDirty())
    model.CommitModel(m_bImmediateCommitOnTypeChange);
  if (axisAssignmentDirty && !m_bNewInProject) DetachMotionAxes();
  const LONG productType = ReadProductType();
  if (embedded_ethernet::HoldsEmbeddedEthernetValue(productType)) UpdateConfigForEmbeddedEthernet();
  model.UpdateSafetyInterface();
  m_bTypeDefinitionChangePending = 1;
  model.m_bPostTypeDefinitionChange = 1;
}

void CDriveModuleMdlExt::DetachMotionAxes() {
  static constexpr char16_t kTag04[] = u"  ----CDriveModuleMdlExt::Callback_OnPostTypeDefinitionChange 04";
  static constexpr char16_t kTag05[] = u"  ----CDriveModuleMdlExt::Callback_OnPostTypeDefinitionChange 05";
  CComBSTR userName;
  const HRESULT hr = m_pModule != nullptr ? m_pModule->get_UserName(&userName) : E_POINTER;
  CString moduleName;
  if (FAILED(hr))
    TRACE_DUMP(1, kTag04, "ERROR: unable to get moduleName %08X", hr);
  else if (userName.m_str != nullptr)
    moduleName = userName.m_str;
  if (!moduleName.IsEmpty() && !IsValidTagName(moduleName)) {
    TRACE_DUMP(1, kTag04, "ERROR: module name %s is no tag name; no axis is detached", moduleName.GetString());
    return;
  }
  for (int channel = 0; channel < kAxisChannels; ++channel) {
    CString path;
    path.Format(CString(kAxisPathFormat), u"AXIS_GENERIC", moduleName.GetString(), channel);
    CString axisName;
    const long status = m_DispController.GetProperty(host::controller::kControllerObjectId, path, CString(u"Name"), axisName);
    TRACE_DUMP(3, kTag05, "moduleName:%s, format:%s,  axisName:%s, hr:08X", moduleName.GetString(), kAxisPathFormat,
               axisName.GetString());
    if (status != 0) continue;
    if (!IsValidTagName(axisName)) {
      TRACE_DUMP(1, kTag05, "ERROR: axis name %s is no tag name; its assignment is left", axisName.GetString());
      continue;
    }
    m_DispController.SetProperty(host::controller::kControllerObjectId,
                                 u"Controller/Tags/Tag[@Name='" + axisName + u"']/Data/AxisParameters",
                                 CString(u"MotionModule"), CString(u"<NA>"));
  }
}

void CDriveModuleMdlExt::ForgetAdapterOfModuleWithoutModel() {
  // What a definition stored of the adapter while the module had none (no port, revision 0.0) is no adapter's: the
  // model made next gives the drive the adapter a new module gets.
  CComPtr<IExtendedProperties> properties;
  if (m_pModule == nullptr ||
      FAILED(m_pModule->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties))) ||
      properties == nullptr)
    return;
  for (const char16_t* name : kAdapterPropertiesOfModuleWithoutModel) properties->RemoveProperty(CComBSTR(name));
}

void CDriveModuleMdlExt::ClearModuleWithoutModel() {
  if (m_pModule == nullptr) return;
  CComPtr<ICompositeModule> composite;
  if (FAILED(m_pModule->QueryInterface(IID_ICompositeModule, reinterpret_cast<void**>(&composite))) ||
      composite == nullptr)
    return;
  CComPtr<IConfigScript> script;
  if (FAILED(m_pModule->get_ConfigScript(&script)) || script == nullptr) return;
  for (LONG id : kScriptsOfModuleWithoutModel) script->DeleteScript(id);
  script->DeleteSignature(kSignatureOfModuleWithoutModel);

  CComPtr<ICompositeModuleCommit> commit;
  if (FAILED(composite->QueryInterface(IID_ICompositeModuleCommit, reinterpret_cast<void**>(&commit))) ||
      commit == nullptr)
    return;
  if (!m_bNewInProject && FAILED(commit->ImmediateCommit())) return;

  SAFEARRAY* children = nullptr;
  if (FAILED(composite->EnumerateChildren(&children)) || children == nullptr) return;
  LONG lower = 0, upper = -1;
  bool whole = SUCCEEDED(SafeArrayGetLBound(children, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(children, 1, &upper));
  for (LONG i = lower; whole && i <= upper; ++i) {
    CComPtr<IUnknown> element;
    LONG index = i;
    CComPtr<ITopology> topology;
    CComPtr<IUnknown> childModule;
    CComPtr<IModule> child;
    CComBSTR name;
    whole = SUCCEEDED(SafeArrayGetElement(children, &index, &element)) && element != nullptr &&
            SUCCEEDED(element->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology))) &&
            SUCCEEDED(topology->get_Module(&childModule)) && childModule != nullptr &&
            SUCCEEDED(childModule->QueryInterface(IID_IModule, reinterpret_cast<void**>(&child))) &&
            SUCCEEDED(child->get_UserName(&name)) && SUCCEEDED(composite->RemoveChildModule(name));
  }
  SafeArrayDestroy(children);
  if (!whole) return;

  CComPtr<IExtendedProperties> properties;
  if (FAILED(m_pModule->QueryInterface(IID_IExtendedProperties, reinterpret_cast<void**>(&properties))) ||
      properties == nullptr)
    return;
  for (const char16_t* name : kPropertiesOfModuleWithoutModel) properties->RemoveProperty(CComBSTR(name));
}
