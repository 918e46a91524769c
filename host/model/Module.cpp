// Module objects: creation from the catalogue, QueryInterface (own interfaces first, then the aggregated
// extension), layers, connection objects, events and lifetime.
#include "Module.h"

#include <algorithm>

#include "HashedSlots.h"
#include "LoggedConnectionPoint.h"
#include "Objects.h"
#include "Project.h"

namespace host {

// ASCII letters, digits and underscores only, with no digit first. The ranges are compared
// directly rather than through the locale, so an accented letter is refused everywhere alike; an
// empty name is refused before name[0] is read.
bool IsValidTagName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxTagNameLength || (name[0] >= u'0' && name[0] <= u'9')) return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

// An empty result means the name is fine; otherwise the text is the rest of a sentence that the
// caller begins with the name. Length is tested first, so that a name that is merely too long is
// told its length instead of the general rule.
std::string TagNameProblem(std::u16string_view name, const std::string& what) {
  if (name.size() > kMaxTagNameLength)
    return "is " + std::to_string(name.size()) + " characters long, more than the " +
           std::to_string(kMaxTagNameLength) + " a " + what + " name may have";
  if (!IsValidTagName(name))
    return "is not a " + what + " name (" + kTagNameRule + ")";
  return {};
}

namespace {
// The value of the decimal number at `at` in `text` (past it after), as written whatever its leading zeros; -1
// for no digits, a value above `most` is most + 1.
LONG DecimalAt(std::u16string_view text, size_t& at, LONG most) {
  if (at >= text.size() || text[at] < u'0' || text[at] > u'9') return -1;
  LONG value = 0;
  // Capping at every digit keeps any run of digits from overflowing: with `most` 255, "99999" goes
  // 9, 99, 256 and stays at 256. The digits past the cap are still consumed, so `at` ends behind
  // the whole number.
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
    value = std::min<LONG>(value * 10 + (text[at] - u'0'), most + 1);
  return value;
}

// The node number or slot `address` is (1-254 at most), or -1 when it is no number.
LONG NodeNumberOf(std::u16string_view address) {
  size_t at = 0;
  const LONG value = DecimalAt(address, at, 254);
  // The whole text has to be the number: "12" gives 12, "12a" stops at index 2 of 3 and gives -1,
  // and an empty text gives the -1 of DecimalAt. "300" gives 255 and "0" gives 0, so callers still
  // test the range.
  return at == address.size() ? value : -1;
}
}  // namespace

bool IsValidIpAddress(std::u16string_view text) {
  size_t at = 0;
  for (int part = 1; part <= 4; ++part) {
    const LONG value = DecimalAt(text, at, 255);
    if (value < 0 || value > 255) return false;
    // The dot is checked and stepped over in one go; the fourth number has none after it, so
    // "1.2.3.4." is left with a character over and fails the test at the end.
    if (part < 4 && (at >= text.size() || text[at++] != u'.')) return false;
  }
  return at == text.size();
}

// Checks the address by itself, without regard to the network it joins (JoinedNetworkProblem does
// that). The multi-drive rule comes first because it replaces the check by address kind. Empty
// means no problem, which is also the answer for an address kind that is neither Enet nor Node.
std::string AddressProblem(const ModuleType& type, LONG productCode, std::u16string_view address,
                           LONG projectVersion) {
  if (IsMultiDriveProductCode(productCode) && projectVersion >= kPortLayoutVersion) {
    // Compared without leading zeros, so "05" passes as 5.
    if (AddressAsWritten(address) == u"5") return {};
    return "is not 5: in a project of version 20 or later a multi-drive module sits at port address 5 of its "
           "parent, where its drive model keeps it; give the address 5";
  }
  if (type.address == AddressKind::Enet && !IsValidIpAddress(address))
    return "is not an IP address (four numbers 0-255 separated by dots)";
  if (type.address == AddressKind::Node) {
    // A drive's adapter is reached by its node number on a node network (a file's node number up to 254 is
    // kept, which its network refuses); a node-addressed bridge sits in a slot, or at a node number under a
    // node bridge.
    const LONG node = NodeNumberOf(address);
    // Text that is no number arrives as -1 and a number above 254 as 255, so this one range test
    // refuses both, and 0 too.
    if (node >= 1 && node <= 254) return {};
    if (type.drive)
      return "is not a node number 1-" + std::to_string(kHighestNetworkNode) + " (a node network takes node numbers 1-" +
             std::to_string(kHighestNetworkNode) + ")";
    return "is not a slot 1-254 (or, on a node network, a node number 1-" + std::to_string(kHighestNetworkNode) + ")";
  }
  return {};
}

std::string ChildPortProblem(std::u16string_view address) {
  const LONG port = NodeNumberOf(address);
  if (port >= kLowestChildPort && port <= kHighestChildPort) return {};
  return "is not a port " + std::to_string(kLowestChildPort) + "-" + std::to_string(kHighestChildPort) +
         " of the drive: give the number of the port that holds it";
}

std::u16string AddressAsWritten(std::u16string_view address) {
  const bool numbers = !address.empty() && std::all_of(address.begin(), address.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
  });
  if (!numbers) return std::u16string(address);
  std::u16string text;
  bool leading = true;  // at the start of a number
  for (size_t i = 0; i < address.size(); ++i) {
    const char16_t c = address[i];
    if (c == u'.') {
      text += c;
      leading = true;
      continue;
    }
    // A zero that ends its number is kept even when only zeros came before it: "000" loses its
    // first two and stays "0" rather than vanishing.
    const bool lastDigit = i + 1 == address.size() || address[i + 1] == u'.';
    if (leading && c == u'0' && !lastDigit) continue;
    text += c;
    leading = false;
  }
  return text;
}

// Finds the network the module would join, then whether its address kind fits that network, and
// last whether its node number does. With a parent, the parent's address kind decides the network;
// without one, the controller's list of networks does. An empty result means no problem.
std::string JoinedNetworkProblem(const ModuleType& type, LONG productCode, std::u16string_view address,
                                 const Project& project, const Module* parent) {
  const bool multiDrive = productCode == kMultiDriveProductCodeA || productCode == kMultiDriveProductCodeB;
  if (multiDrive && project.version >= kPortLayoutVersion) return {};
  const bool nodeModule = type.address == AddressKind::Node;
  const ModuleType* parentType = parent != nullptr ? parent->type() : nullptr;
  const bool underNodeBridge = parentType != nullptr && parentType->address == AddressKind::Node;
  // A node-addressed module that is no drive, and whose parent is not node-addressed, sits in a
  // slot and joins no network, so there is nothing to check.
  if (nodeModule && !type.drive && !underNodeBridge) return {};
  // A module on the controller's network joins its network of the module's address kind; where the controller
  // has none, the module would sit on the one it has, which could never reach it.
  const auto controllerHas = [&](std::u16string_view kind) {
    return std::any_of(project.controller.networks.begin(), project.controller.networks.end(),
                       [&](const ControllerState::Network& network) { return network.kind == kind; });
  };
  if (parent == nullptr && !controllerHas(u"ENET") && !controllerHas(u"NODE"))
    return "is on no network: the controller has none (its project lists no Networks)";
  // Directly under the controller, a module takes the network of its own kind if there is one and
  // otherwise falls to the other kind. An IP module where only NODE is listed gets true here, and
  // a node module where only ENET is listed gets false; the two mismatch tests below then refuse
  // them with a message saying which network is lacking.
  const bool nodeNetwork = parent == nullptr ? (nodeModule ? controllerHas(u"NODE") : !controllerHas(u"ENET"))
                                             : underNodeBridge;
  const std::string network = std::string(nodeNetwork ? "the node network " : "the Ethernet network ") +
                              (parent == nullptr ? "of the controller" : "under " + Utf8(parent->working.name));
  const std::string kind = "product type " + std::to_string(type.productType) +
                           (nodeModule ? " is reached by a node number" : " is reached by an IP address");
  if (nodeNetwork && !nodeModule)
    return "is not on " + network + ", which takes node numbers 1-" + std::to_string(kHighestNetworkNode) +
           ", and " + kind + ": add it under an Ethernet bridge" +
           (parent == nullptr ? " (the controller has no Ethernet network)" : " or on the controller's Ethernet network");
  if (!nodeNetwork && nodeModule)
    return "is not on " + network + ", which takes IP addresses, and " + kind + ": add it under a node network bridge" +
           (parent == nullptr ? " (the controller has no node network)" : " or on the controller's node network");
  // Past this point the network and the module are both of the node kind. The range is tested
  // again because AddressProblem lets a node number up to 254 through, while the network stops at
  // kHighestNetworkNode.
  if (!nodeNetwork) return {};
  const LONG node = NodeNumberOf(address);
  if (node < 1 || node > kHighestNetworkNode)
    return "is not a node number 1-" + std::to_string(kHighestNetworkNode) + ": " + network + " takes node numbers 1-" +
           std::to_string(kHighestNetworkNode);
  return {};
}

namespace {
// In slots side by side: a module joins it at every add, and a tree of the thousands of modules of a plant, its
// nodes among the modules' objects, took a step per level into another page.
HashedPointerSet<IModuleInternal>& LiveModules() {
  static HashedPointerSet<IModuleInternal> live;
  return live;
}
}  // namespace

// The pointer is only looked up by its value and never followed, so one that belongs to some other
// implementation, or to a module already destroyed, gives null. The downcast is valid because only
// Module's constructor puts pointers into the set.
Module* Module::FromInterface(IModuleInternal* pointer) {
  return LiveModules().Contains(pointer) ? static_cast<Module*>(pointer) : nullptr;
}

Module::Module(Project& project, ModuleKind kind, const ModuleType* type, Module* parent)
    : m_project(&project), m_kind(kind), m_type(type), m_parent(parent) {
  m_extensionEvents.SetOwner(Unknown());
  m_compositeEvents.SetOwner(Unknown());
  m_uiEvents.SetOwner(Unknown());
  // OwnInterface hands out this object for the CIP key interfaces, which Answers grants to
  // children alone; the two conditions have to stay in step.
  if (kind == ModuleKind::Child) m_cipKey = std::make_unique<CipKeyTearOff>(this);
  // Module has several interface bases at different addresses, so the set must hold the
  // IModuleInternal address, the one FromInterface is asked about.
  LiveModules().Insert(static_cast<IModuleInternal*>(this));
}

Module::~Module() {
  // Leaves the set before Close, which runs the extension's and the dependents' code:
  // FromInterface no longer finds a module whose destruction has begun.
  LiveModules().Erase(static_cast<IModuleInternal*>(this));
  Close();
  for (const CComPtr<Module>& child : m_childObjects) child->m_parent = nullptr;
}

// Fills the working layer from the catalogue's defaults and records the parent, but the parent
// does not learn of the module here: it takes AdoptChild, and the UId in the parent's
// working.children, to make it a child in full.
CComPtr<Module> Module::Create(Project& project, ModuleKind kind, const ModuleType* type, Module* parent) {
  CComPtr<Module> module(new Module(project, kind, type, parent));
  ModuleLayer& layer = module->working;
  if (type != nullptr) {
    layer.catalogNumber = type->catalogNumber;
    layer.vendorId = type->vendorId;
    layer.productType = type->productType;
    layer.productCode = type->defaultProductCode;
    layer.minor = type->revisions.defaultMinor;
    layer.keying = kKeyingCompatibleModule;
    layer.typeDefinition.configId = type->defaultConfigId;
    layer.typeDefinition.major = type->revisions.defaultMajor;
    // When the default config id cannot be split into choices, every field of the type starts at
    // choice 0, so the list still has one entry per field.
    layer.typeDefinition.choices =
        Catalogue::ChoicesOfConfigId(*type, type->defaultConfigId).value_or(std::vector<LONG>(type->fields.size(), 0));
    if (type->configTag) layer.configTag = Catalogue::DefaultConfigTag();
  }
  if (kind == ModuleKind::Child) {
    // Runs after the type's defaults so as to override them: a child takes its product type from
    // its parent's working layer, not from its own type.
    layer.vendorId = 1;
    if (parent != nullptr) layer.productType = parent->working.productType;
  }
  // Comes last because the layout is looked up by the product type and config id set above.
  if (type != nullptr && kind == ModuleKind::Drive) module->ApplyConnectionLayout();
  return module;
}

// Falls back to the address while the name is empty. The UId at the end tells apart modules of the
// same name, as in "module Pump #12". The text names the module in the log and is also what the
// fault table is asked with in QueryInterface, so changing its form changes what those entries
// match.
std::string Module::Describe() const {
  std::string text = m_kind == ModuleKind::Child ? "child " : "module ";
  text += Utf8(working.name.empty() ? working.address : working.name);
  text += " #" + Num(m_uid);
  return text;
}

// The one place that decides which interfaces a module has, by its kind and the project's version.
// OwnInterface, InterfaceSupportsErrorInfo and FindConnectionPoint all go by it, so a new
// interface needs an entry here as well as a cast in OwnInterface; without the entry the cast is
// never reached.
bool Module::Answers(REFIID iid) const {
  const bool child = m_kind == ModuleKind::Child;
  const bool drive = m_kind == ModuleKind::Drive;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IModule || iid == IID_IModule2 ||
      iid == IID_IModule3 || iid == IID_IModule5 || iid == IID_IModuleInternal || iid == IID_IModuleInternal4 ||
      iid == IID_ITopology || iid == IID_IExtendedProperties || iid == IID_IProfileServices ||
      iid == IID_ISupportErrorInfo || iid == IID_IConnectionPointContainer)
    return true;
  if (iid == IID_IDrivesADCSettings) return (drive || child) && m_project->version >= 20;
  if (iid == IID_IConfigurableCIPKey || iid == IID_IConfigurableCIPKey2) return child;
  if (iid == IID_IHostModule || iid == IID_IModuleDefinitionApply || iid == IID_IModuleProfile2) return !child;
  if (iid == IID_ICompositeModule || iid == IID_ICompositeModuleCommit || iid == IID_ISafetyDrivesKPLOnly ||
      iid == IID_ISafety || iid == IID_IModuleSafety || iid == IID_IControllerSafetyInfo ||
      iid == IID_IModuleConnectionOptions)
    return drive;
  return false;
}

// Returns the pointer without counting a reference; QueryInterface does that.
void* Module::OwnInterface(REFIID iid) {
  if (!Answers(iid)) return nullptr;
  // COM tells objects apart by their IUnknown pointer, so IID_IUnknown has to give the same base
  // every time. A child gets IModule through this base too, though Answers refuses it
  // IID_IHostModule by name.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IModule || iid == IID_IHostModule)
    return static_cast<IHostModule*>(this);
  if (iid == IID_IModule2) return static_cast<IModule2*>(this);
  if (iid == IID_IModule3) return static_cast<IModule3*>(this);
  if (iid == IID_IModule5) return static_cast<IModule5*>(this);
  if (iid == IID_IModuleDefinitionApply) return static_cast<IModuleDefinitionApply*>(this);
  if (iid == IID_IModuleInternal) return static_cast<IModuleInternal*>(this);
  if (iid == IID_IModuleInternal4) return static_cast<IModuleInternal4*>(this);
  if (iid == IID_IModuleProfile2) return static_cast<IModuleProfile2*>(this);
  if (iid == IID_ICompositeModule) return static_cast<ICompositeModule*>(this);
  if (iid == IID_ICompositeModuleCommit) return static_cast<ICompositeModuleCommit*>(this);
  if (iid == IID_ITopology) return static_cast<ITopology*>(this);
  if (iid == IID_IExtendedProperties) return static_cast<IExtendedProperties*>(this);
  if (iid == IID_IModuleConnectionOptions) return static_cast<IModuleConnectionOptions*>(this);
  if (iid == IID_IDrivesADCSettings) return static_cast<IDrivesADCSettings*>(this);
  if (iid == IID_ISafetyDrivesKPLOnly) return static_cast<ISafetyDrivesKPLOnly*>(this);
  if (iid == IID_ISafety) return static_cast<ISafety*>(this);
  if (iid == IID_IModuleSafety) return static_cast<IModuleSafety*>(this);
  if (iid == IID_IControllerSafetyInfo) return static_cast<IControllerSafetyInfo*>(this);
  if (iid == IID_IProfileServices) return static_cast<IProfileServices*>(this);
  if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_IConfigurableCIPKey || iid == IID_IConfigurableCIPKey2)
    return static_cast<IConfigurableCIPKey2*>(m_cipKey.get());
  return nullptr;
}

STDMETHODIMP Module::QueryInterface(REFIID iid, void** object) {
  HostCall call(Describe(), HOST_METHOD("IUnknown", "QueryInterface"), IidName(iid));
  if (call.Failed()) {
    if (object != nullptr) *object = nullptr;
    return call.Result();
  }
  if (object == nullptr) return call.Return(E_POINTER);
  *object = nullptr;
  // Asked before the module's own interfaces and before the extension, so that a refused interface
  // cannot be had from either.
  if (Runtime().faults.Refused(Describe(), iid)) return call.Return(E_NOINTERFACE, "refused");
  if (void* own = OwnInterface(iid)) {
    *object = own;
    // The reference is counted on the module even when the pointer is the CIP key tear-off, which
    // the module owns and which goes away with it.
    AddRef();
    return call.Return(S_OK);
  }
  if (extension != nullptr && !m_closed) {
    // An aggregated extension has to be held by its inner IUnknown here: a delegating one would
    // send the question back to this method without end.
    if (extensionAggregated) return call.Return(extension->QueryInterface(iid, object), "extension");
    // A plain extension is reached only for the drive model's interface.
    if (iid == kpl::com::GuidLiteral("{60BA0A51-B8AF-11D3-9495-0060B0F8E92E}"))
      return call.Return(extension->QueryInterface(iid, object), "extension");
  }
  return call.Return(E_NOINTERFACE);
}

STDMETHODIMP_(ULONG) Module::AddRef() { return ++m_refs; }

// With the count left at 0, an AddRef and Release made during destruction would go 0, 1, 0 and
// delete the module a second time; from 1 they go 1, 2, 1. The result is returned from the local
// because the member is gone by then.
STDMETHODIMP_(ULONG) Module::Release() {
  const ULONG left = --m_refs;
  if (left == 0) {
    m_refs = 1;  // stable while the destructor releases what refers back
    delete this;
  }
  return left;
}

// Goes by the UIds of working.children, in their order, and passes over a UId that has no object.
// The pointers carry no reference of their own.
std::vector<Module*> Module::Children() const {
  std::vector<Module*> children;
  for (LONG uid : working.children)
    if (Module* child = ChildByUId(uid)) children.push_back(child);
  return children;
}

// Searches the objects held, not the list of the working layer, so it also finds a child that an
// edit has taken off that list.
Module* Module::ChildByUId(LONG uid) const {
  for (const CComPtr<Module>& child : m_childObjects)
    if (child->m_uid == uid) return child.p;
  return nullptr;
}

// Holds the object but does not list it: until working.children names its UId, Children, Dirty and
// Commit pass over it, while Revert and Close reach it all the same.
void Module::AdoptChild(const CComPtr<Module>& child) {
  child->attached = true;
  m_childObjects.push_back(child);
}

// A module never committed counts as changed. Of the children only the listed ones are asked; one
// dropped since the last commit shows up in the parent's own comparison, through the differing
// list of UIds.
bool Module::Dirty() const {
  if (working != committed || !committedExists) return true;
  for (const CComPtr<Module>& child : m_childObjects)
    if (child->Dirty() && std::find(working.children.begin(), working.children.end(), child->uid()) !=
                              working.children.end())
      return true;
  return false;
}

// Listed children are committed first, each with its own subtree. A dropped child keeps its old
// committed layer and its object stays in m_childObjects.
void Module::Commit() {
  for (const CComPtr<Module>& child : m_childObjects)
    if (std::find(working.children.begin(), working.children.end(), child->uid()) != working.children.end())
      child->Commit();
  committed = working;
  committedExists = true;
}

void Module::Revert() {
  working = committed;
  m_project->ModulesChanged();
  // Every object held is reverted, not just the listed ones, since the restored list may name a
  // child that the discarded edits had dropped.
  for (const CComPtr<Module>& child : m_childObjects) child->Revert();
  // The connection objects were made from the settings just thrown away, so they are made anew
  // from the restored ones; no events are fired for them.
  RebuildConnectionObjects();
}

// Builds the settings for the working product type and config id, so both must be set before the
// call. Only the packet interval and the unicast choice survive from the old settings; names,
// types and sizes come from the catalogue. The connection objects are left alone:
// RebuildConnectionObjects has to follow once a module has any.
void Module::ApplyConnectionLayout() {
  std::vector<ConnectionSettings> settings;
  auto oldAt = [&](LONG index) {
    return std::find_if(working.connections.begin(), working.connections.end(),
                        [&](const ConnectionSettings& c) { return c.index == index; });
  };
  for (const ConnectionLayout& layout : Catalogue::Connections(working.productType, working.typeDefinition.configId)) {
    ConnectionSettings connection;
    // A connection the old layout lacks starts from the module's standard connection (index 0, in every
    // layout): the packet interval and unicast choice the module runs with, and that its definition wrote
    // there for the layout it chose, carry over to the layout's new connections.
    auto old = oldAt(layout.index);
    if (old == working.connections.end()) old = oldAt(0);
    if (old != working.connections.end()) {
      connection.rpi = old->rpi;
      connection.unicast = old->unicast;
    }
    connection.index = layout.index;
    connection.name = layout.name;
    const HostDataType input =
        Catalogue::BuildDataType(working.productType, working.typeDefinition.configId, layout.index, 'I');
    const HostDataType output =
        Catalogue::BuildDataType(working.productType, working.typeDefinition.configId, layout.index, 'O');
    connection.inputType = input.name;
    connection.outputType = output.name;
    connection.inputSize = input.size;
    connection.outputSize = output.size;
    settings.push_back(connection);
  }
  // Replaced only after the loop, because oldAt reads the old settings for every new connection:
  // going from indexes 0 and 1 to 0, 1 and 2, the first two keep their own values and 2 takes
  // those of 0.
  working.connections = settings;
}

void Module::RebuildConnectionObjects() {
  // Clients may still hold references to the old objects, so each is cut off from the module
  // before the list lets go of it.
  for (const CComPtr<ConnectionObject>& connection : m_connections) connection->Detach();
  m_connections.clear();
  for (const ConnectionSettings& settings : working.connections)
    m_connections.push_back(ConnectionObject::Create(this, settings.index));
}

// Goes by the index the layout gives, which need not be the position in the list.
ConnectionObject* Module::ConnectionAt(LONG index) const {
  for (const CComPtr<ConnectionObject>& connection : m_connections)
    if (connection->index() == index) return connection.p;
  return nullptr;
}

// Made at the first request and kept until Close, so callers share one object; the returned
// pointer carries no reference for the caller.
TypeDefinitionObject* Module::CurrentTypeDefinition() {
  if (m_typeDefinition == nullptr) m_typeDefinition = TypeDefinitionObject::Live(this);
  return m_typeDefinition;
}

HRESULT Module::ApplyTypeDefinitionState(const TypeDefinitionState& state) {
  constexpr int kMaxDepth = 8;
  // Event handlers may apply a further definition from within the events fired below, and two that
  // keep correcting each other would recurse until the stack ran out. Eight applications may be
  // under way at once; a ninth is refused before it changes anything.
  if (m_applyDepth >= kMaxDepth) {
    LoggedScope note("note", Describe(), "host", "ApplyTypeDefinition nested too deep");
    return E_UNEXPECTED;
  }
  ++m_applyDepth;
  ++typeDefinitionsApplied;
  // A definition that enters or leaves a safety format takes the module's safety along, as adding the module
  // with the format chosen does; one that stays on either side keeps what the module holds.
  const bool safetyFormat = IsSafetyFormatConfigId(state.configId);
  // Has to come before the assignment below, since it compares the new format with the one the
  // module still holds.
  if (safetyFormat != IsSafetyFormatConfigId(working.typeDefinition.configId)) working.safetyEnabled = safetyFormat;
  working.typeDefinition = state;
  ApplyConnectionLayout();
  RebuildConnectionObjects();
  // Events start only when the definition, settings and connection objects all agree, so a handler
  // that asks the module back sees the new state throughout.
  FireModuleEvent(host::events::kAcquireTypeDefinition, {});
  FireModuleEvent(host::events::kPostTypeDefinitionChange, {});
  FireConnectionEvents(true);
  --m_applyDepth;
  return S_OK;
}

namespace {
std::string ArgsText(const std::vector<LONG>& args) {
  std::string text;
  for (LONG a : args) text += (text.empty() ? "" : ", ") + Num(a);
  return text;
}

size_t FirePoint(kpl::com::ConnectionPoint& point, const char* iface, const std::string& object, DISPID id,
                 const std::vector<LONG>& args) {
  // Opened before the sinks are called and ended after, so the entry spans whatever the handlers
  // do.
  LoggedScope scope("event", object, iface, Num(id), ArgsText(args));
  std::vector<CComVariant> values;
  for (LONG a : args) values.emplace_back(a);
  // Plain copies of the VARIANT part, which nobody clears; that is fine for integers, which own no
  // memory, but a string argument would have to stay owned by `values` until Fire is done.
  std::vector<VARIANT> raw(values.begin(), values.end());
  const size_t sinks = point.Fire(id, raw.empty() ? nullptr : raw.data(), static_cast<UINT>(raw.size()));
  scope.End(S_OK, sinks);
  return sinks;
}
}  // namespace

size_t Module::FireModuleEvent(DISPID id, const std::vector<LONG>& args) {
  return FirePoint(m_extensionEvents, "DPSModuleExtensionEvents", Describe(), id, args);
}

size_t Module::FireCompositeEvent(LONG childUId, LONG mask) {
  return FirePoint(m_compositeEvents, "DPSCompositeModuleEvents", Describe(), host::events::kChildComponentChanged,
                   {childUId, mask});
}

size_t Module::FireUIEvent(DISPID id, const std::vector<LONG>& args) {
  return FirePoint(m_uiEvents, "DPSModuleUIEvents", Describe(), id, args);
}

void Module::FireConnectionEvents(bool withNewConnection) {
  // A snapshot: handlers may apply a new type definition, which replaces the connection objects.
  const std::vector<CComPtr<ConnectionObject>> connections = m_connections;
  // Each connection gets its whole sequence before the next: with 0 and 1, new connection 0, input
  // 0, output 0, then the same for 1. If a handler replaces the connections, the nested call
  // announces the new ones and this loop still finishes over the old.
  for (const CComPtr<ConnectionObject>& connection : connections) {
    if (withNewConnection) FireModuleEvent(host::events::kNewConnection, {connection->index()});
    connection->Fire(host::events::kInputTagInit, connection->index(), 0);
    connection->Fire(host::events::kOutputTagInit, connection->index(), 0);
  }
}

size_t Module::AdvisedSinks() const {
  size_t count = m_extensionEvents.SinkCount() + m_compositeEvents.SinkCount() + m_uiEvents.SinkCount();
  for (const CComPtr<ConnectionObject>& connection : m_connections) count += connection->SinkCount();
  return count;
}

// The list keeps the order of registration, and the map remembers each dependent's place in it, so
// that removal needs no search. This relies on a list whose iterators survive changes elsewhere in
// it. The pointers are not owned: a dependent has to unregister before it dies, or Close would
// call Detach on a dead object.
void Module::RegisterDependent(ModuleDependent* dependent) {
  if (m_dependentAt.count(dependent) != 0) return;
  m_dependentAt.emplace(dependent, m_dependents.insert(m_dependents.end(), dependent));
}

void Module::UnregisterDependent(ModuleDependent* dependent) {
  const auto found = m_dependentAt.find(dependent);
  if (found == m_dependentAt.end()) return;
  m_dependents.erase(found->second);
  m_dependentAt.erase(found);
}

// Runs once, whether called by the parent's Close, by the destructor or by the project's code
// first; later calls return at once.
void Module::Close() {
  if (m_closed) return;
  // The extension goes first: its destructor unadvises from the still-living module.
  if (extension != nullptr) {
    LoggedScope scope("entry", Describe(), "IUnknown", "Release", "extension");
    // Moved into a local first, so that the member is already empty while the extension is being
    // destroyed and a QueryInterface made meanwhile is not passed on to it.
    CComPtr<IUnknown> released = std::move(extension);
    released.Release();
    // Counted before UnadviseAll below empties the points: what is left here are the extension and
    // composite sinks still advised after the extension was released.
    sinksLeftAtClose = m_extensionEvents.SinkCount() + m_compositeEvents.SinkCount();
  }
  // Set only now because FindConnectionPoint answers RPC_E_DISCONNECTED once it is true, and the
  // extension may still need its connection points while it unadvises.
  m_closed = true;
  for (const CComPtr<Module>& child : m_childObjects) child->Close();
  for (const CComPtr<ConnectionObject>& connection : m_connections) connection->Detach();
  // A copy, since a dependent may unregister itself from within Detach and so change the list
  // under the loop.
  const std::vector<ModuleDependent*> dependents(m_dependents.begin(), m_dependents.end());
  for (ModuleDependent* dependent : dependents) dependent->Detach();
  m_dependents.clear();
  m_dependentAt.clear();
  m_extensionEvents.UnadviseAll();
  m_compositeEvents.UnadviseAll();
  m_uiEvents.UnadviseAll();
  m_connections.clear();
  m_typeDefinition.Release();
  m_port.Release();
  m_childObjects.clear();
}

STDMETHODIMP Module::InterfaceSupportsErrorInfo(REFIID iid) {
  HostCall call(Describe(), HOST_METHOD("ISupportErrorInfo", "InterfaceSupportsErrorInfo"), IidName(iid));
  if (call.Failed()) return call.Result();
  // Interfaces that only the extension answers give S_FALSE, as Answers knows the module's own
  // alone.
  return call.Return(Answers(iid) && iid != IID_IUnknown ? S_OK : S_FALSE);
}

STDMETHODIMP Module::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Module::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  HostCall call(Describe(), HOST_METHOD("IConnectionPointContainer", "FindConnectionPoint"), IidName(iid));
  if (call.Failed()) return call.Result();
  if (point == nullptr) return call.Return(E_POINTER);
  *point = nullptr;
  if (m_closed) return call.Return(RPC_E_DISCONNECTED);
  kpl::com::ConnectionPoint* found = nullptr;
  if (iid == DIID_DPSModuleExtensionEvents) found = &m_extensionEvents;
  if (iid == DIID_DPSModuleUIEvents) found = &m_uiEvents;
  // Offered only where the module answers ICompositeModule, that is on a drive; on other kinds it
  // ends as CONNECT_E_NOCONNECTION.
  if (iid == DIID_DPSCompositeModuleEvents && Answers(IID_ICompositeModule)) found = &m_compositeEvents;
  if (found == nullptr) return call.Return(CONNECT_E_NOCONNECTION);
  *point = LoggedConnectionPoint(*found, Describe(), iid).Detach();
  return call.Return(S_OK);
}

// Counts the Generic modules above this one, not the module itself: a drive under bridge B under
// bridge A gives 2.
int NestedBridges(const Module& module) {
  int bridges = 0;
  for (const Module* above = module.parent(); above != nullptr; above = above->parent())
    if (above->kind() == ModuleKind::Generic) ++bridges;
  return bridges;
}

// `bridge` is the parent a new module would get, which would put that module under one bridge more
// than `bridge` has above it; so a bridge already at the limit can take no module.
std::string NestingProblem(const Module& bridge) {
  const int above = NestedBridges(bridge);
  if (above < kMostNestedBridges) return "";
  return "is module " + Utf8(bridge.working.name) + ", which sits under " + std::to_string(above) +
         " bridges itself: a module sits under at most " + std::to_string(kMostNestedBridges) +
         " nested bridges, as a path to a device passes at most " + std::to_string(kMostNestedBridges + 1) +
         " hops (139 bytes, at least 2 a hop); place it on a network nearer the controller";
}

namespace {
// The bytes a hop to a module at `address` takes in a path: an Ethernet hop its port, the address's length, the
// address and a pad byte to an even length; a node or slot hop its port and the number.
size_t HopBytes(std::u16string_view address, bool ip) { return ip ? 2 + address.size() + address.size() % 2 : 2; }
// A module without a type is counted as reached by IP, the longer kind of hop, so the length is
// not underestimated.
bool ReachedByIp(const ModuleType* type) { return type == nullptr || type->address == AddressKind::Enet; }
}  // namespace

std::string PathLengthProblem(const Module* parent, const ModuleType& type, std::u16string_view address) {
  size_t bytes = HopBytes(address, ReachedByIp(&type));
  for (const Module* above = parent; above != nullptr; above = above->parent())
    bytes += HopBytes(above->working.address, ReachedByIp(above->type()));
  if (bytes <= kMostPathBytes) return {};
  return "would be reached by a path of " + std::to_string(bytes) + " bytes from the controller, more than the " +
         std::to_string(kMostPathBytes) +
         " a path holds (an Ethernet hop takes 10 to 18 bytes, a node or slot hop 2): place it on a network nearer "
         "the controller";
}

}  // namespace host
