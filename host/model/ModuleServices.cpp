// The host services of a module object: its internal view (IModuleInternal/4), the view connector, children,
// topology, extended properties, connection options, automatic device configuration, safety and profile
// services.
#include <algorithm>

#include "ModuleCall.h"
#include "Objects.h"
#include "Project.h"
#include "XmlText.h"

namespace host {

using namespace host::events;

STDMETHODIMP Module::GetTessarMode(LONG* mode) {
  MODULE_CALL("IModuleInternal", "GetTessarMode", "");
  if (mode == nullptr) return call.Return(E_POINTER);
  *mode = m_project->controller.mode;
  return call.Return(S_OK, Num(*mode));
}

STDMETHODIMP Module::get_ProjectMajorVersion(LONG* version) {
  MODULE_CALL_OUT("IModuleInternal", "get_ProjectMajorVersion", "", version);
  if (version == nullptr) return call.Return(E_POINTER);
  *version = m_project->version;
  return call.Return(S_OK, Num(*version));
}

STDMETHODIMP Module::NotifyModuleDefinitionChanged() {
  MODULE_CALL("IModuleInternal", "NotifyModuleDefinitionChanged", "");
  // This sends the event and nothing else: neither layer of the module is changed here.
  FireUIEvent(kUIModuleDefinitionChanged, {});
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_InstanceXML(BSTR* xml) {
  MODULE_CALL("IModuleInternal", "get_InstanceXML", "");
  if (xml == nullptr) return call.Return(E_POINTER);
  return call.Return(PutBstr(InstanceXml(), xml));
}

STDMETHODIMP Module::get_NewModule(VARIANT_BOOL* value) {
  MODULE_CALL_OUT("IModuleInternal", "get_NewModule", "", value);
  // The same flag answers get_IsNewModule on IModule3, so the two interfaces agree.
  PutBool(newInProject, value);
  return call.Return(value != nullptr ? S_OK : E_POINTER, newInProject ? "TRUE" : "FALSE");
}

STDMETHODIMP Module::get_Controller(IUnknown** controller) {
  MODULE_CALL("IModuleInternal", "get_Controller", "");
  if (controller == nullptr) return call.Return(E_POINTER);
  IUnknown* object = m_project->ControllerObject();
  if (object == nullptr) return call.Return(E_FAIL);
  // ControllerObject returns a plain pointer; the reference added here is the caller's.
  object->AddRef();
  *controller = object;
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_Importing(VARIANT_BOOL* value) {
  MODULE_CALL_OUT("IModuleInternal4", "get_Importing", "", value);
  // Importing, like converting below, is a state of the project and not of one module, so modules
  // of the same project give the same answer at the same time.
  PutBool(m_project->importing, value);
  return call.Return(value != nullptr ? S_OK : E_POINTER, m_project->importing ? "TRUE" : "FALSE");
}

STDMETHODIMP Module::get_Converting(VARIANT_BOOL* value) {
  MODULE_CALL_OUT("IModuleInternal4", "get_Converting", "", value);
  PutBool(m_project->converting, value);
  return call.Return(value != nullptr ? S_OK : E_POINTER, m_project->converting ? "TRUE" : "FALSE");
}

STDMETHODIMP Module::get_ViewConnector(IUnknown** connector) {
  MODULE_CALL("IModuleProfile2", "get_ViewConnector", "");
  if (connector == nullptr) return call.Return(E_POINTER);
  *connector = nullptr;
  // The connector is asked for after it is known that the project has a view; without one the
  // caller gets a null pointer and E_FAIL.
  if (!m_project->view) return call.Return(E_FAIL, "no view");
  IUnknown* view = m_project->ViewConnector();
  view->AddRef();
  *connector = view;
  return call.Return(S_OK);
}

// ---- children ------------------------------------------------------------------------------------------------
STDMETHODIMP Module::CreateChildModule(LONG kind, LONG reserved, LONG keyingClass, IUnknown** child) {
  MODULE_CALL("ICompositeModule", "CreateChildModule", Num(kind) + ", " + Num(reserved) + ", " + Num(keyingClass));
  if (child == nullptr) return call.Return(E_POINTER);
  *child = nullptr;
  // The new child knows its parent but is not yet part of it: it is not in working.children and
  // gets its UId in AddChildModule. Until then the parent's layers are the same as before.
  CComPtr<Module> created = Module::Create(*m_project, ModuleKind::Child, nullptr, this);
  created->working.keyingClass = keyingClass;
  // While detached, the child holds a reference to its parent, so that the parent cannot go away
  // between this call and AddChildModule, which drops the hold.
  created->m_parentHold = Unknown();
  // The default must be one that KeyingChoices allows. Class 31 has no compatible keying, so such
  // a child starts with exact match; class 5, say, starts with compatible.
  created->working.keying = keyingClass == 31 ? kKeyingExactMatch : kKeyingCompatibleModule;
  *child = created->Unknown();
  // The pointer was handed out without adding a reference. Detach gives the caller the one that
  // the smart pointer held; without it the child would be released at the end of this method.
  created.Detach();
  return call.Return(S_OK);
}

STDMETHODIMP Module::AddChildModule(IUnknown* child) {
  MODULE_CALL("ICompositeModule", "AddChildModule", "");
  if (child == nullptr) return call.Return(E_POINTER);
  CComPtr<IModuleInternal> internal;
  if (FAILED(child->QueryInterface(&internal))) return call.Return(E_INVALIDARG);
  Module* module = Module::FromInterface(internal);
  // The child must have been created by this module and not been added before. The attached test
  // keeps one child from getting a second UId and a second entry in the list.
  if (module == nullptr || module->m_kind != ModuleKind::Child || module->m_parent != this || module->attached)
    return call.Return(E_INVALIDARG, "not a detached child of this module");
  // Two children at one port would be saved into a file the next open refuses.
  if (!module->working.address.empty())
    for (Module* sibling : Children())
      if (sibling->working.address == module->working.address)
        return call.Return(E_INVALIDARG, "port " + Utf8(module->working.address) + " holds child module " +
                                             Utf8(sibling->working.name) + " already");
  // The UId is taken after the checks, so a refused child uses none up. Zero means that the
  // project has none left, and the child then stays detached and can be offered again.
  const LONG uid = m_project->TakeUId();
  if (uid == 0)
    return call.Return(E_FAIL, "the project has no UId left for a module (NextUId " + Num(m_project->nextUId) + ")");
  module->m_uid = uid;
  module->attached = true;
  // The hold belongs to the detached time alone and ends when the child joins.
  module->m_parentHold.Release();
  // A child without a name takes its port address: one at port "3" is called "3". If the address
  // is empty too, the name stays empty.
  if (module->working.name.empty()) module->working.name = module->working.address;
  m_childObjects.push_back(module);
  // The UId goes into the working list alone. The committed list still lacks it, so the parent is
  // dirty until a commit or a revert.
  working.children.push_back(module->m_uid);
  // The project hears of the child after its UId, name and place in the list are set, so it sees a
  // complete module.
  m_project->ModuleJoined(*module);
  if (m_project->childChangeEvents) FireModuleEvent(kComponentChanged, {kChildAdded});
  return call.Return(S_OK, Num(module->m_uid));
}

STDMETHODIMP Module::RemoveChildModule(BSTR key) {
  MODULE_CALL("ICompositeModule", "RemoveChildModule", Quoted(key));
  const std::u16string text = Text(key);
  Module* found = nullptr;
  // Names are searched before addresses, and within each pass the first match wins. For key "2", a
  // child named "2" at port 5 is chosen over a child at port 2 with another name.
  for (Module* child : Children())
    if (child->working.name == text) found = found != nullptr ? found : child;
  if (found == nullptr)
    for (Module* child : Children())
      if (child->working.address == text) found = found != nullptr ? found : child;
  // An unknown key is not an error: S_FALSE tells the caller that nothing was removed, and no
  // event is sent.
  if (found == nullptr) return call.Return(S_FALSE);
  // Removal takes the UId out of the working list. The committed list and m_childObjects are not
  // touched here.
  working.children.erase(std::remove(working.children.begin(), working.children.end(), found->m_uid),
                         working.children.end());
  m_project->ModulesChanged();
  if (m_project->childChangeEvents) FireModuleEvent(kComponentChanged, {kChildRemoved});
  return call.Return(S_OK);
}

STDMETHODIMP Module::EnumerateChildren(SAFEARRAY** children) {
  MODULE_CALL("ICompositeModule", "EnumerateChildren", "");
  if (children == nullptr) return call.Return(E_POINTER);
  std::vector<Module*> list = Children();
  // Port addresses are decimal texts; anything else sorts last.
  auto number = [](const std::u16string& text) {
    long value = 0;
    // Nine digits give at most 999999999, which fits a 32-bit long and stays below 1 << 30
    // (1073741824). Longer texts are refused before they could overflow, and the value returned
    // for them sorts after any real number.
    if (text.empty() || text.size() > 9) return 1L << 30;
    for (char16_t c : text) {
      if (c < u'0' || c > u'9') return 1L << 30;
      // Comparing as numbers puts port "10" after port "9": 1, then 1 * 10 + 0 = 10. Compared as
      // text it would come first.
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  // A stable sort keeps children with equal keys, such as several with addresses that are not
  // numbers, in the order Children() gave them.
  std::stable_sort(list.begin(), list.end(),
                   [&](Module* a, Module* b) { return number(a->working.address) < number(b->working.address); });
  std::vector<IUnknown*> unknowns;
  for (Module* child : list) unknowns.push_back(child->Unknown());
  *children = UnknownArray(unknowns);
  return call.Return(S_OK, Num(static_cast<long>(unknowns.size())));
}

STDMETHODIMP Module::ImmediateCommit() {
  MODULE_CALL("ICompositeModuleCommit", "ImmediateCommit", "");
  // This commits the module it is called on, even a child, whereas Apply goes to the parent of a
  // child.
  Commit();
  // The controller layer holds the data types that tag imports brought in, so it is committed
  // together with the module whose tags may need them.
  m_project->controller.committed = m_project->controller.working;
  return call.Return(S_OK);
}

// ---- topology ------------------------------------------------------------------------------------------------
STDMETHODIMP Module::get_Port(IPort** port) {
  MODULE_CALL("ITopology", "get_Port", "");
  if (port == nullptr) return call.Return(E_POINTER);
  // The port object is made at the first request and kept, so later calls return the same object.
  // The module keeps its own reference and the caller gets another.
  if (m_port == nullptr) m_port = PortObject::Create(this);
  *port = m_port;
  m_port->AddRef();
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_ParentName(BSTR* name) {
  MODULE_CALL("ITopology", "get_ParentName", "");
  // The name comes from the parent's working layer, so a rename shows before it is committed. A
  // module without a parent module answers with the controller's name.
  const std::u16string value = m_parent != nullptr ? m_parent->working.name : m_project->controller.name;
  return call.Return(PutBstr(value, name), Quoted(value));
}

STDMETHODIMP Module::get_Parent(IUnknown** parent) {
  MODULE_CALL("ITopology", "get_Parent", "");
  if (parent == nullptr) return call.Return(E_POINTER);
  *parent = m_parent != nullptr ? m_parent->Unknown() : m_project->ControllerObject();
  // The controller object can be missing. The caller then gets a null pointer with E_FAIL, and
  // there is nothing to add a reference to.
  if (*parent != nullptr) (*parent)->AddRef();
  return call.Return(*parent != nullptr ? S_OK : E_FAIL);
}

STDMETHODIMP Module::get_Module(IUnknown** module) {
  MODULE_CALL("ITopology", "get_Module", "");
  if (module == nullptr) return call.Return(E_POINTER);
  *module = Unknown();
  // Unknown() adds no reference, so this one pays for the pointer just handed out.
  AddRef();
  return call.Return(S_OK);
}

// ---- extended properties -------------------------------------------------------------------------------------
STDMETHODIMP Module::get_Property(BSTR name, VARIANT* value) {
  MODULE_CALL("IExtendedProperties", "get_Property", Quoted(name));
  if (value == nullptr) return call.Return(E_POINTER);
  // VariantInit marks the value as empty without freeing what it held, so the caller must pass a
  // VARIANT that owns nothing. When the name is not found, it stays empty.
  VariantInit(value);
  auto it = working.publicProperties.find(Text(name));
  if (it == working.publicProperties.end()) return call.Return(HOST_E_NOT_FOUND);
  // The copy is the caller's to clear; a string in it is separate from the stored one.
  const HRESULT hr = VariantCopy(value, &it->second.value);
  return call.Return(hr, VariantText(*value));
}

STDMETHODIMP Module::put_Property(BSTR name, VARIANT value) {
  MODULE_CALL("IExtendedProperties", "put_Property", Quoted(name) + ", " + VariantText(value));
  const std::u16string key = Text(name);
  if (key.empty()) return call.Return(E_INVALIDARG);
  if (!xml::IsXmlCarriable(key)) return call.Return(E_INVALIDARG, std::string("the name ") + kNotCarriable);
  // A value the project file cannot keep would be lost at the next save: it is refused now.
  std::u16string text;
  // The converted text itself is not kept. The conversion is run to learn whether the value has a
  // text form for the file.
  if (value.vt != VT_BSTR && !xml::PropertyValueText(value, text))
    return call.Return(DISP_E_TYPEMISMATCH, "a value of type " + Num(value.vt) + " the project file cannot keep");
  CComVariant stored;
  // The copy is made before the map is touched, because the subscript below would create the
  // entry. A failed copy therefore leaves neither an empty property nor a damaged old value.
  const HRESULT hr = stored.Copy(&value);
  if (FAILED(hr)) return call.Return(hr);
  // A new value keeps the attributes the file gave the property.
  working.publicProperties[key].value = std::move(stored);
  return call.Return(S_OK);
}

STDMETHODIMP Module::RemoveProperty(BSTR name) {
  MODULE_CALL("IExtendedProperties", "RemoveProperty", Quoted(name));
  // Erasing drops the attributes read from the file along with the value, so a property set again
  // under this name starts without them. S_FALSE reports that there was none.
  return call.Return(working.publicProperties.erase(Text(name)) != 0 ? S_OK : S_FALSE);
}

STDMETHODIMP Module::ImmediateApply() {
  MODULE_CALL("IExtendedProperties", "ImmediateApply", "");
  // Just the public properties go to the committed layer. Other uncommitted edits remain, so the
  // module can still be dirty afterwards.
  committed.publicProperties = working.publicProperties;
  return call.Return(S_OK);
}

// ---- connection options, ADC ---------------------------------------------------------------------------------
#define BOOL_PROPERTY(Iface, Getter, Putter, field)                     \
  STDMETHODIMP Module::Getter(VARIANT_BOOL* value) {                     \
    if (value != nullptr) *value = VARIANT_FALSE;                        \
    MODULE_CALL_OUT(Iface, #Getter, "", value);                          \
    if (value == nullptr) return call.Return(E_POINTER);                 \
    PutBool(field, value);                                               \
    return call.Return(S_OK, field ? "TRUE" : "FALSE");                  \
  }                                                                      \
  STDMETHODIMP Module::Putter(VARIANT_BOOL value) {                      \
    MODULE_CALL(Iface, #Putter, value ? "TRUE" : "FALSE");               \
    field = value != VARIANT_FALSE;                                      \
    return call.Return(S_OK);                                            \
  }

// Getter and putter are built from the same field, so a pair cannot drift apart. The three
// automatic configuration flags are also replaced together when ImportAll brings settings for a
// child.
BOOL_PROPERTY("IModuleConnectionOptions", get_UnicastUnavailable, put_UnicastUnavailable, working.unicastUnavailable)
BOOL_PROPERTY("IDrivesADCSettings", get_DrivesADCMode, put_DrivesADCMode, working.adc.mode)
BOOL_PROPERTY("IDrivesADCSettings", get_DrivesADCEnabled, put_DrivesADCEnabled, working.adc.enabled)
BOOL_PROPERTY("IDrivesADCSettings", get_ShutdownParentOnFault, put_ShutdownParentOnFault,
              working.adc.shutdownParentOnFault)

// ---- safety --------------------------------------------------------------------------------------------------
STDMETHODIMP Module::ClearSafetyKey() {
  MODULE_CALL("ISafetyDrivesKPLOnly", "ClearSafetyKey", "");
  // The values go back to zero along with the flag. Layer comparison includes them, so old numbers
  // left behind an unset key would keep the module dirty against a committed empty one.
  working.safetyKey = SafetyKeyData{};
  return call.Return(S_OK);
}

STDMETHODIMP Module::SetSafetyKey(LONG vendorId, LONG deviceType, LONG productCode, LONG majorRevisionByte,
                                  LONG minorRevision, LONG keyFormat, LONG port) {
  // The key identifies the safety device: it is masked in the log.
  MODULE_CALL("ISafetyDrivesKPLOnly", "SetSafetyKey", "****");
  working.safetyKey.set = true;
  // The order must stay that of SafetyKeyData::values, which has no names for its entries: the
  // vendor is at 0, the major revision byte at 3 and the port at 6.
  working.safetyKey.values = {vendorId, deviceType, productCode, majorRevisionByte, minorRevision, keyFormat, port};
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_ControllerIsSafetyLocked(VARIANT_BOOL* value) {
  MODULE_CALL_OUT("ISafety", "get_ControllerIsSafetyLocked", "", value);
  return call.Return(PutBool(m_project->controller.locked, value));
}

STDMETHODIMP Module::get_ControllerIsSafetySigned(VARIANT_BOOL* value) {
  MODULE_CALL_OUT("ISafety", "get_ControllerIsSafetySigned", "", value);
  return call.Return(PutBool(m_project->controller.signedConfiguration, value));
}

STDMETHODIMP Module::get_SafetyConfigurationEditable(VARIANT_BOOL* value) {
  MODULE_CALL_OUT("ISafety", "get_SafetyConfigurationEditable", "", value);
  const ControllerState& c = m_project->controller;
  // Either state alone blocks editing: a controller that is signed but not locked gives !(false ||
  // true), which is false.
  return call.Return(PutBool(!(c.locked || c.signedConfiguration), value));
}

STDMETHODIMP Module::GetSafetyEnabled(LONG which, VARIANT_BOOL* enabled) {
  MODULE_CALL_OUT("IModuleSafety", "GetSafetyEnabled", Num(which), enabled);
  return call.Return(PutBool(working.safetyEnabled, enabled), working.safetyEnabled ? "TRUE" : "FALSE");
}

STDMETHODIMP Module::GetSafetyInfo(LONG* isSafetyController, LONG* controllerMajorRevision) {
  MODULE_CALL_OUT("IControllerSafetyInfo", "GetSafetyInfo", "", isSafetyController, controllerMajorRevision);
  // Both results are required. The first is a LONG set to 1 or 0, not a VARIANT_BOOL, whose true
  // value is -1.
  if (isSafetyController == nullptr || controllerMajorRevision == nullptr) return call.Return(E_POINTER);
  *isSafetyController = m_project->controller.safetyController ? 1 : 0;
  *controllerMajorRevision = m_project->controller.majorRevision;
  return call.Return(S_OK, Num(*isSafetyController) + ", " + Num(*controllerMajorRevision));
}

// ---- profile services ----------------------------------------------------------------------------------------
STDMETHODIMP Module::Apply() {
  MODULE_CALL("IProfileServices", "Apply", "");
  // A child is committed through its parent, whose layer holds the list of children. Other
  // modules, and a child without a parent, commit themselves.
  Module* holder = m_kind == ModuleKind::Child && m_parent != nullptr ? m_parent : this;
  holder->Commit();
  m_project->controller.committed = m_project->controller.working;
  return call.Return(S_OK);
}

STDMETHODIMP Module::get_ModuleStatus(LONG* value) {
  MODULE_CALL_OUT("IProfileServices", "get_ModuleStatus", "", value);
  if (value == nullptr) return call.Return(E_POINTER);
  *value = status;
  return call.Return(S_OK, Num(status));
}

}  // namespace host
