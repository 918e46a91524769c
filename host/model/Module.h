// A module object of the host: main drive modules, generic modules and the child modules of drive modules. It
// holds the module's working and committed layers, its connection objects, its current type definition, its
// event connection points and, for a drive module, the attached extension object that it aggregates.
#pragma once
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Catalogue.h"
#include "ComBase.h"
#include "ModuleLayer.h"
#include "host/Host.h"

namespace host {

class Project;
class ConnectionObject;
class TypeDefinitionObject;
class PortObject;
class CipKeyTearOff;

// An object that depends on a module (connection, tag, port, type definition, script) and is cut off when the
// module goes away: later calls answer RPC_E_DISCONNECTED.
class ModuleDependent {
 public:
  virtual void Detach() = 0;

 protected:
  ~ModuleDependent() = default;
};

enum class ModuleKind { Drive, Generic, Child };

// What an import file carries beside the module's stored state; IModule2::ImportAll applies it to the working
// layer.
struct PendingImport {
  std::map<LONG, LONG> connectionRpi;        // connection index -> RPI
  std::map<LONG, AdcSettings> childAdc;      // child UId -> its ADC settings
  std::vector<BYTE> configTag;               // empty: none
};

class Module final : public IHostModule,
                     public IModule2,
                     public IModule3,
                     public IModule5,
                     public IModuleDefinitionApply,
                     public IModuleInternal,
                     public IModuleInternal4,
                     public IModuleProfile2,
                     public ICompositeModule,
                     public ICompositeModuleCommit,
                     public ITopology,
                     public IExtendedProperties,
                     public IModuleConnectionOptions,
                     public IDrivesADCSettings,
                     public ISafetyDrivesKPLOnly,
                     public ISafety,
                     public IModuleSafety,
                     public IControllerSafetyInfo,
                     public IProfileServices,
                     public ISupportErrorInfo,
                     public IConnectionPointContainer {
 public:
  // A module of `type` (null for a child) with the catalogue defaults in its working layer.
  static CComPtr<Module> Create(Project& project, ModuleKind kind, const ModuleType* type, Module* parent);

  IUnknown* Unknown() { return static_cast<IHostModule*>(this); }
  // The host module behind an interface pointer, or null when it is not one of the host's live modules.
  static Module* FromInterface(IModuleInternal* pointer);
  std::string Describe() const;

  // ---- state ----
  Project& project() const { return *m_project; }
  ModuleKind kind() const { return m_kind; }
  const ModuleType* type() const { return m_type; }
  LONG uid() const { return m_uid; }
  void SetUId(LONG uid) { m_uid = uid; }
  Module* parent() const { return m_parent; }
  bool IsDrive() const { return m_kind == ModuleKind::Drive; }
  ModuleLayer working;
  ModuleLayer committed;
  bool committedExists = false;  // the module has been committed (saved files hold it)
  bool newInProject = false;
  bool attached = false;         // a child: in its parent's children list
  LONG status = kStatusOffline;
  CComPtr<IUnknown> extension;   // the inner IUnknown (aggregated) or the plain extension object
  bool extensionAggregated = true;

  // The attached children in working order (objects of every child ever attached stay alive here).
  std::vector<Module*> Children() const;
  Module* ChildByUId(LONG uid) const;
  void AdoptChild(const CComPtr<Module>& child);  // for project loading (both layers already filled)

  // ---- layers ----
  bool Dirty() const;  // working differs from committed, this module or a child
  void Commit();       // this module and its children
  void Revert();

  // ---- connections and type definition ----
  // New connection objects for the working layer's connection settings; the old ones are detached.
  void RebuildConnectionObjects();
  // The working layout of the type definition's config id: settings copied by index (a connection the old layout
  // lacks takes those of connection 0), tag types host-built.
  void ApplyConnectionLayout();
  const std::vector<CComPtr<ConnectionObject>>& Connections() const { return m_connections; }
  ConnectionObject* ConnectionAt(LONG index) const;
  TypeDefinitionObject* CurrentTypeDefinition();
  // Applies `state` as the module's type definition and fires the events inside (re-entrant).
  HRESULT ApplyTypeDefinitionState(const TypeDefinitionState& state);

  // ---- events ----
  size_t FireModuleEvent(DISPID id, const std::vector<LONG>& args);
  size_t FireCompositeEvent(LONG childUId, LONG mask);
  size_t FireUIEvent(DISPID id, const std::vector<LONG>& args);
  void FireConnectionEvents(bool withNewConnection);
  kpl::com::ConnectionPoint& ExtensionEvents() { return m_extensionEvents; }
  size_t AdvisedSinks() const;

  // ---- lifetime ----
  void RegisterDependent(ModuleDependent* dependent);
  void UnregisterDependent(ModuleDependent* dependent);
  // Releases the extension first, then detaches connections, children and dependents; the object stays valid
  // while referenced, its calls then answer RPC_E_DISCONNECTED.
  void Close();
  bool closed() const { return m_closed; }
  // Sinks still advised on the module's event points once its extension was released at close (a leak).
  size_t sinksLeftAtClose = 0;
  std::optional<TypeDefinitionState> editedDefinition;
  size_t typeDefinitionsApplied = 0;  // type definitions applied to the module (by a dialog, a page or the host)
  std::optional<PendingImport> pendingImport;
  // The lines of the project file that held what the module's stored values were read from (0: not read from
  // a file), so that a value refused once the project is open, by the drive's model, is named where a user finds
  // it. Kept beside the layers: no save, comparison or dirty check sees them.
  struct ReadLines {
    size_t typeDefinition = 0;
    std::map<std::u16string, size_t> publicProperties;
    std::map<std::u16string, size_t> privateProperties;
  };
  ReadLines linesRead;

  // The module's instance XML (committed layer; a new module without stored properties).
  std::u16string InstanceXml() const;
  // The element of a document holding that XML, built from the module rather than written and parsed again;
  // null where the builder leaves it to a parse (a character XML cannot carry, an attribute name of a stored
  // property that is no plain name...), and the caller then loads InstanceXml(), which fails or loads as before.
  CComPtr<IXMLDOMElement> InstanceElement() const;

  // ---- IUnknown ----
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  HOST_NO_DISPATCH()

  // ---- IModule ----
  STDMETHODIMP get_CatalogNumber(BSTR* text) override;
  STDMETHODIMP get_ModuleTypeDescription(BSTR* text) override;
  STDMETHODIMP get_VendorName(BSTR* text) override;
  STDMETHODIMP get_VendorID(LONG* value) override;
  STDMETHODIMP get_ProductType(LONG* value) override;
  STDMETHODIMP get_ProductCode(LONG* value) override;
  STDMETHODIMP get_UserName(BSTR* text) override;
  STDMETHODIMP put_UserName(BSTR text) override;
  STDMETHODIMP get_CanChangeUserName(VARIANT_BOOL* value) override;
  STDMETHODIMP get_MajorRevision(LONG* value) override;
  STDMETHODIMP get_MinorRevision(LONG* value) override;
  STDMETHODIMP put_MinorRevision(LONG value) override;
  STDMETHODIMP get_UserDescription(BSTR* text) override;
  STDMETHODIMP put_UserDescription(BSTR text) override;
  STDMETHODIMP get_Series(BSTR* text) override;
  STDMETHODIMP get_NumberOfInputs(LONG* value) override;
  STDMETHODIMP get_NumberOfOutputs(LONG* value) override;
  STDMETHODIMP get_KeyingID(LONG* value) override;
  STDMETHODIMP put_KeyingID(LONG value) override;
  STDMETHODIMP get_TypeDefinitionFields(SAFEARRAY** names) override;
  STDMETHODIMP get_TypeDefinitionChoice(BSTR* text) override;
  STDMETHODIMP get_ConfigID(LONG* value) override;
  STDMETHODIMP get_Critical(VARIANT_BOOL* value) override;
  STDMETHODIMP put_Critical(VARIANT_BOOL value) override;
  STDMETHODIMP get_CanChangeCritical(VARIANT_BOOL* value) override;
  STDMETHODIMP get_Inhibit(VARIANT_BOOL* value) override;
  STDMETHODIMP get_ConnectionInterface(LONG index, IConnection** connection) override;
  STDMETHODIMP put_Inhibit(VARIANT_BOOL value) override;
  STDMETHODIMP get_CanChangeInhibit(VARIANT_BOOL* value) override;
  STDMETHODIMP get_ModuleFault(LONG* value) override;
  STDMETHODIMP get_IsDirty(VARIANT_BOOL* value) override;
  STDMETHODIMP get_TypeDefinitionInterface(ITypeDefinition** definition) override;
  STDMETHODIMP GetRevisionLists(SAFEARRAY** majors, SAFEARRAY** highestMinors) override;
  STDMETHODIMP GetEditableTypeDefinition(ITypeDefinition** copy) override;
  STDMETHODIMP SetEditedTypeDefinition(ITypeDefinition* edited) override;
  STDMETHODIMP get_ConfigTagInterface(ITag** tag) override;
  // ---- IHostModule ----
  HOST_RESERVED(IHostModule, 43)
  HOST_RESERVED(IHostModule, 44)
  HOST_RESERVED(IHostModule, 45)
  HOST_RESERVED(IHostModule, 46)
  HOST_RESERVED(IHostModule, 47)
  HOST_RESERVED(IHostModule, 48)
  HOST_RESERVED(IHostModule, 49)
  HOST_RESERVED(IHostModule, 50)
  HOST_RESERVED(IHostModule, 51)
  HOST_RESERVED(IHostModule, 52)
  HOST_RESERVED(IHostModule, 53)
  HOST_RESERVED(IHostModule, 54)
  HOST_RESERVED(IHostModule, 55)
  HOST_RESERVED(IHostModule, 56)
  HOST_RESERVED(IHostModule, 57)
  HOST_RESERVED(IHostModule, 58)
  HOST_RESERVED(IHostModule, 59)
  HOST_RESERVED(IHostModule, 60)
  HOST_RESERVED(IHostModule, 61)
  HOST_RESERVED(IHostModule, 62)
  // IHostModule [63] and IModule5 [7].
  STDMETHODIMP get_ConfigScript(IConfigScript** script) override;
  // ---- IModule2 ----
  HOST_RESERVED(IModule2, 07)
  HOST_RESERVED(IModule2, 08)
  HOST_RESERVED(IModule2, 09)
  HOST_RESERVED(IModule2, 10)
  HOST_RESERVED(IModule2, 11)
  HOST_RESERVED(IModule2, 12)
  HOST_RESERVED(IModule2, 13)
  HOST_RESERVED(IModule2, 14)
  HOST_RESERVED(IModule2, 15)
  HOST_RESERVED(IModule2, 16)
  HOST_RESERVED(IModule2, 17)
  HOST_RESERVED(IModule2, 18)
  HOST_RESERVED(IModule2, 19)
  HOST_RESERVED(IModule2, 20)
  HOST_RESERVED(IModule2, 21)
  HOST_RESERVED(IModule2, 22)
  HOST_RESERVED(IModule2, 23)
  HOST_RESERVED(IModule2, 24)
  HOST_RESERVED(IModule2, 25)
  HOST_RESERVED(IModule2, 26)
  HOST_RESERVED(IModule2, 27)
  HOST_RESERVED(IModule2, 28)
  HOST_RESERVED(IModule2, 29)
  HOST_RESERVED(IModule2, 30)
  HOST_RESERVED(IModule2, 31)
  HOST_RESERVED(IModule2, 32)
  HOST_RESERVED(IModule2, 33)
  HOST_RESERVED(IModule2, 34)
  HOST_RESERVED(IModule2, 35)
  HOST_RESERVED(IModule2, 36)
  HOST_RESERVED(IModule2, 37)
  HOST_RESERVED(IModule2, 39)
  HOST_RESERVED(IModule2, 40)
  HOST_RESERVED(IModule2, 41)
  // IModule2 [38] and IModuleInternal [7].
  STDMETHODIMP get_ModuleUId(LONG* uid) override;
  STDMETHODIMP ImportAll() override;
  // ---- IModule3 ----
  STDMETHODIMP GetSupportedKeyingChoices(SAFEARRAY** keyingIds) override;
  STDMETHODIMP get_IsNewModule(VARIANT_BOOL* value) override;
  STDMETHODIMP get_CanChangeModuleDefinitionOnline(VARIANT_BOOL* value) override;
  // ---- IModuleDefinitionApply ----
  STDMETHODIMP ApplyTypeDefinition(ITypeDefinition* definition) override;
  // ---- IModuleInternal ----
  STDMETHODIMP GetTessarMode(LONG* mode) override;
  STDMETHODIMP get_ProjectMajorVersion(LONG* version) override;
  STDMETHODIMP NotifyModuleDefinitionChanged() override;
  HOST_RESERVED(IModuleInternal, 11)
  HOST_RESERVED(IModuleInternal, 12)
  HOST_RESERVED(IModuleInternal, 13)
  HOST_RESERVED(IModuleInternal, 14)
  HOST_RESERVED(IModuleInternal, 15)
  HOST_RESERVED(IModuleInternal, 16)
  HOST_RESERVED(IModuleInternal, 17)
  HOST_RESERVED(IModuleInternal, 18)
  HOST_RESERVED(IModuleInternal, 19)
  STDMETHODIMP get_InstanceXML(BSTR* xml) override;
  HOST_RESERVED(IModuleInternal, 21)
  STDMETHODIMP get_NewModule(VARIANT_BOOL* value) override;
  HOST_RESERVED(IModuleInternal, 23)
  STDMETHODIMP get_Controller(IUnknown** controller) override;
  // ---- IModuleInternal4 ----
  STDMETHODIMP get_Importing(VARIANT_BOOL* value) override;
  STDMETHODIMP get_Converting(VARIANT_BOOL* value) override;
  // ---- IModuleProfile2 ----
  HOST_RESERVED(IModuleProfile2, 07)
  HOST_RESERVED(IModuleProfile2, 08)
  HOST_RESERVED(IModuleProfile2, 09)
  HOST_RESERVED(IModuleProfile2, 10)
  HOST_RESERVED(IModuleProfile2, 11)
  HOST_RESERVED(IModuleProfile2, 12)
  HOST_RESERVED(IModuleProfile2, 13)
  HOST_RESERVED(IModuleProfile2, 14)
  HOST_RESERVED(IModuleProfile2, 15)
  HOST_RESERVED(IModuleProfile2, 16)
  HOST_RESERVED(IModuleProfile2, 17)
  HOST_RESERVED(IModuleProfile2, 18)
  HOST_RESERVED(IModuleProfile2, 19)
  HOST_RESERVED(IModuleProfile2, 20)
  HOST_RESERVED(IModuleProfile2, 21)
  HOST_RESERVED(IModuleProfile2, 22)
  HOST_RESERVED(IModuleProfile2, 23)
  HOST_RESERVED(IModuleProfile2, 24)
  STDMETHODIMP get_ViewConnector(IUnknown** connector) override;
  // ---- ICompositeModule ----
  STDMETHODIMP CreateChildModule(LONG kind, LONG reserved, LONG keyingClass, IUnknown** child) override;
  STDMETHODIMP AddChildModule(IUnknown* child) override;
  STDMETHODIMP RemoveChildModule(BSTR key) override;
  STDMETHODIMP EnumerateChildren(SAFEARRAY** children) override;
  // ---- ICompositeModuleCommit ----
  STDMETHODIMP ImmediateCommit() override;
  // ---- ITopology ----
  STDMETHODIMP get_Port(IPort** port) override;
  STDMETHODIMP get_ParentName(BSTR* name) override;
  STDMETHODIMP get_Parent(IUnknown** parent) override;
  STDMETHODIMP get_Module(IUnknown** module) override;
  // ---- IExtendedProperties ----
  STDMETHODIMP get_Property(BSTR name, VARIANT* value) override;
  STDMETHODIMP put_Property(BSTR name, VARIANT value) override;
  STDMETHODIMP RemoveProperty(BSTR name) override;
  STDMETHODIMP ImmediateApply() override;
  // ---- IModuleConnectionOptions ----
  STDMETHODIMP get_UnicastUnavailable(VARIANT_BOOL* value) override;
  STDMETHODIMP put_UnicastUnavailable(VARIANT_BOOL value) override;
  // ---- IDrivesADCSettings ----
  STDMETHODIMP get_DrivesADCMode(VARIANT_BOOL* value) override;
  STDMETHODIMP put_DrivesADCMode(VARIANT_BOOL value) override;
  STDMETHODIMP get_DrivesADCEnabled(VARIANT_BOOL* value) override;
  STDMETHODIMP put_DrivesADCEnabled(VARIANT_BOOL value) override;
  STDMETHODIMP get_ShutdownParentOnFault(VARIANT_BOOL* value) override;
  STDMETHODIMP put_ShutdownParentOnFault(VARIANT_BOOL value) override;
  // ---- safety ----
  STDMETHODIMP ClearSafetyKey() override;
  STDMETHODIMP SetSafetyKey(LONG vendorId, LONG deviceType, LONG productCode, LONG majorRevisionByte,
                            LONG minorRevision, LONG keyFormat, LONG port) override;
  STDMETHODIMP get_ControllerIsSafetyLocked(VARIANT_BOOL* value) override;
  STDMETHODIMP get_ControllerIsSafetySigned(VARIANT_BOOL* value) override;
  STDMETHODIMP get_SafetyConfigurationEditable(VARIANT_BOOL* value) override;
  STDMETHODIMP GetSafetyEnabled(LONG which, VARIANT_BOOL* enabled) override;
  STDMETHODIMP GetSafetyInfo(LONG* isSafetyController, LONG* controllerMajorRevision) override;
  // ---- IProfileServices ----
  STDMETHODIMP Apply() override;
  STDMETHODIMP get_ModuleStatus(LONG* status) override;
  // ---- ISupportErrorInfo ----
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;
  // ---- IConnectionPointContainer ----
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  Module(Project& project, ModuleKind kind, const ModuleType* type, Module* parent);
  ~Module();
  // The answer to QI for `iid` from the module's own interfaces, or null.
  void* OwnInterface(REFIID iid);
  bool Answers(REFIID iid) const;
  // Common head of every method: the log record, injected failures, a closed module.
  bool Detached() const { return m_closed; }

  Project* m_project;
  ModuleKind m_kind;
  const ModuleType* m_type;
  Module* m_parent;
  LONG m_uid = 0;
  // Interlocked: a thread that takes the drive model's interface from the Global Interface Table takes and gives
  // back references of the aggregate (which are the module's) on that thread.
  std::atomic<ULONG> m_refs{0};
  bool m_closed = false;
  int m_applyDepth = 0;
  std::vector<CComPtr<Module>> m_childObjects;
  std::vector<CComPtr<ConnectionObject>> m_connections;
  CComPtr<TypeDefinitionObject> m_typeDefinition;
  CComPtr<PortObject> m_port;
  std::unique_ptr<CipKeyTearOff> m_cipKey;
  // A detached child keeps its parent alive until it is attached (then the parent keeps the child).
  CComPtr<IUnknown> m_parentHold;  // a child's CIP key
  // The dependents in the order they registered, and where each stands: a module may have hundreds of
  // thousands of connection objects and tags, each leaving on its own.
  std::list<ModuleDependent*> m_dependents;
  std::unordered_map<ModuleDependent*, std::list<ModuleDependent*>::iterator> m_dependentAt;
  kpl::com::ConnectionPoint m_extensionEvents{DIID_DPSModuleExtensionEvents};
  kpl::com::ConnectionPoint m_compositeEvents{DIID_DPSCompositeModuleEvents};
  kpl::com::ConnectionPoint m_uiEvents{DIID_DPSModuleUIEvents};
  friend class CipKeyTearOff;
};

// The longest name of a module or tag: the names the host makes from one (its tags') are at most this long.
constexpr size_t kMaxTagNameLength = 40;
// Validation of names given to modules and tags: at most kMaxTagNameLength letters, digits and underscores, not
// starting with a digit.
bool IsValidTagName(std::u16string_view name);
// What is wrong with `name` as the name of `what` ("module", "controller"), said whole ("is 52 characters
// long, ..."), or "" when it is a valid name.
std::string TagNameProblem(std::u16string_view name, const std::string& what);
// The rule IsValidTagName checks, as a refusal names it (kMaxTagNameLength in words).
inline constexpr char kTagNameRule[] = "at most 40 letters, digits and underscores, not starting with a digit";
// Four decimal numbers 0-255 separated by dots.
bool IsValidIpAddress(std::u16string_view text);
// What is wrong with `address` as the upstream address of a module of `type` with `productCode` in a project
// of major version `projectVersion`, or "" when nothing is: an IP address on an Ethernet network, a node number
// 1-254 on a node network; a multi-drive module in a project of version 20 or later sits at port address 5 of
// its parent (its drive model keeps it there), and has no other address.
std::string AddressProblem(const ModuleType& type, LONG productCode, std::u16string_view address,
                           LONG projectVersion);
// The text the host keeps and writes for an address AddressProblem let pass, and for a child module's port: an
// IP address's four numbers, a node number and a port in decimal without leading zeros, as a user writes them
// ("192.168.001.020" is 192.168.1.20, port "05" is 5), so that one address has one text; any other text as given.
std::u16string AddressAsWritten(std::u16string_view address);
// The ports of a drive, its own (0) and those of its devices: a child module sits at one of them.
inline constexpr LONG kLowestChildPort = 0;
inline constexpr LONG kHighestChildPort = 14;
// What is wrong with `address` as the port address of a drive's child module, or "" when it is a port
// kLowestChildPort-kHighestChildPort in decimal (leading zeros as AddressAsWritten drops them): the drive model
// reads the port as a number, and would take any other text for another port.
std::string ChildPortProblem(std::u16string_view address);
// The project version from which a multi-drive module sits at port address 5 of its parent.
inline constexpr LONG kPortLayoutVersion = 20;
inline bool IsMultiDriveProductCode(LONG productCode) {
  return productCode == kMultiDriveProductCodeA || productCode == kMultiDriveProductCodeB;
}

// What keeps `module` from taking `address` as its upstream address, or "": what the project file's next open
// would refuse (an address its type does not take, a path too long, the address of another top-level module on
// the same network, a character the file cannot carry).
std::string AddressChangeProblem(const Module& module, std::u16string_view address);
// Why a text is refused when the project file cannot carry one of its characters.
inline constexpr char kNotCarriable[] =
    "holds a character a project file cannot carry (a control character, a lone surrogate, U+FFFE or U+FFFF)";

// The most bridges a module may sit under. A path to a device holds at most 139 bytes (what a route takes), a
// hop at least 2 (its port and a one-byte link address), so no device lies more than 69 hops from the controller:
// a module under more bridges could never be reached. Also what keeps every walk up a module's parents short.
inline constexpr int kMostNestedBridges = 68;
// How many bridges `module` sits under (0 on the controller's network).
int NestedBridges(const Module& module);
// What keeps a module from sitting under `bridge`, or "" when nothing does: the bridges it would then sit under.
std::string NestingProblem(const Module& bridge);

// The most bytes a path from the controller to a device holds.
inline constexpr size_t kMostPathBytes = 139;
// What keeps a module of `type` at `address` under `parent` (a bridge, null: on the controller's network) from
// being reached, or "": the path to it would take more bytes than a path holds.
std::string PathLengthProblem(const Module* parent, const ModuleType& type, std::u16string_view address);

// The node numbers a node network takes: the drives' network adapters hold their node number in a parameter
// that stops at 99, and node 0 is the network's own.
inline constexpr LONG kHighestNetworkNode = 99;
// What is wrong with `address` (one AddressProblem lets pass, or one it refuses for a node-addressed module) on the
// network a new module of `type` joins in `project` under `parent` (null: the controller's network of the
// module's address kind, or the one it has when it has none of that kind), or "": a node network takes node
// numbers 1-99 and a node-addressed module only, an Ethernet network an IP-addressed module only. A node-addressed bridge under an Ethernet bridge or at the top (a
// chassis module at a slot) and a multi-drive module at its port address are not on such a network.
std::string JoinedNetworkProblem(const ModuleType& type, LONG productCode, std::u16string_view address,
                                 const Project& project, const Module* parent);

// A revision (major or minor) is one byte, as a device's identity carries it; its vendor, product type and
// product code are 16 bits. The project file's reader takes these ranges and the host's interfaces let a module
// hold nothing else, so that what a save writes the next open takes.
inline constexpr LONG kHighestRevision = 255;
inline constexpr LONG kHighestIdentityNumber = 0xFFFF;

}  // namespace host
