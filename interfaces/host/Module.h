// The host's module objects as the deliverables see them: identity and settings (IModule and the interfaces
// derived from or beside it), the module's place in the I/O tree (ITopology, IPort), its children (composite
// interfaces), the host's internal view of it (IModuleInternal), the view connector and the output window.
//
// Every interface is declared in slot order. A dual interface's first own method is slot 7 (after IUnknown's
// three and IDispatch's four). Slots the host does not define are filled with ReservedNN methods, which answer
// E_NOTIMPL; their names carry the interface so that one object can implement several of them.
#pragma once
#include "host/host_ids.h"
#include "kpl/com/bstr.h"
#include "kpl/com/dispatch.h"
#include "kpl/com/safearray.h"
#include "kpl/com/variant.h"

struct IConnection;
struct ITag;
struct ITypeDefinition;
struct IConfigScript;
struct IPort;

struct IModule;
struct IHostModule;
struct IModule2;
struct IModule3;
struct IModule5;
struct IModuleDefinitionApply;
struct IModuleInternal;
struct IModuleInternal4;
struct IModuleProfile2;
struct IOutputWindow;
struct ICompositeModule;
struct ICompositeModuleCommit;
struct ITopology;
struct IPort2;

KPL_DECLARE_UUID(IModule, "{5D4B24F4-615C-42DB-B275-C5A7A3B97762}");
KPL_DECLARE_UUID(IHostModule, "{68DA204F-EF0C-4B98-A2C0-652E6F448ACD}");
// The module interface and the port interface share one identifier: a module object answers it with IModule2,
// a port object with IPort2; no object answers both.
KPL_DECLARE_UUID(IModule2, "{40A29FA1-0A03-4A20-B2A0-B6CA173A57B8}");
KPL_DECLARE_UUID(IPort2, "{40A29FA1-0A03-4A20-B2A0-B6CA173A57B8}");
KPL_DECLARE_UUID(IModule3, "{0FB5B2E2-0416-4306-A996-1C1A70CA03F3}");
KPL_DECLARE_UUID(IModule5, "{11601459-5F51-4FAD-B2BA-3634BE0428F9}");
KPL_DECLARE_UUID(IModuleDefinitionApply, "{4904319B-6054-4188-BC7A-8B1804F5F62A}");
KPL_DECLARE_UUID(IModuleInternal, "{EA362EEB-BDFE-4F81-8EEC-DF8A0A1425C8}");
KPL_DECLARE_UUID(IModuleInternal4, "{AA8B5703-73C7-4123-AD95-F3EE0A643126}");
KPL_DECLARE_UUID(IModuleProfile2, "{2CB98027-7859-4A1D-B281-145C82D9A9C4}");
KPL_DECLARE_UUID(IOutputWindow, "{A8DA140F-E076-4B01-8230-9D103CB87D15}");
KPL_DECLARE_UUID(ICompositeModule, "{2F522A77-4AFA-4A90-86FB-77A7CC8B5FA8}");
KPL_DECLARE_UUID(ICompositeModuleCommit, "{395C4A9F-22B9-4ED5-94B6-45CB1DB13A75}");
KPL_DECLARE_UUID(ITopology, "{7AEA0DFC-EBCA-4263-8BED-7F539DA645D2}");
KPL_DECLARE_UUID(IPort, HOST_IID_TEXT_IPort);

inline constexpr IID IID_IModule = KPL_UUIDOF(IModule);
inline constexpr IID IID_IHostModule = KPL_UUIDOF(IHostModule);
inline constexpr IID IID_IModule2 = KPL_UUIDOF(IModule2);
inline constexpr IID IID_IPort2 = KPL_UUIDOF(IPort2);
inline constexpr IID IID_IModule3 = KPL_UUIDOF(IModule3);
inline constexpr IID IID_IModule5 = KPL_UUIDOF(IModule5);
inline constexpr IID IID_IModuleDefinitionApply = KPL_UUIDOF(IModuleDefinitionApply);
inline constexpr IID IID_IModuleInternal = KPL_UUIDOF(IModuleInternal);
inline constexpr IID IID_IModuleInternal4 = KPL_UUIDOF(IModuleInternal4);
inline constexpr IID IID_IModuleProfile2 = KPL_UUIDOF(IModuleProfile2);
inline constexpr IID IID_IOutputWindow = KPL_UUIDOF(IOutputWindow);
inline constexpr IID IID_ICompositeModule = KPL_UUIDOF(ICompositeModule);
inline constexpr IID IID_ICompositeModuleCommit = KPL_UUIDOF(ICompositeModuleCommit);
inline constexpr IID IID_ITopology = KPL_UUIDOF(ITopology);
inline constexpr IID IID_IPort = KPL_UUIDOF(IPort);

// Keying ids of a module (get_KeyingID / put_KeyingID).
enum HostKeyingId : LONG { kKeyingExactMatch = 0, kKeyingCompatibleModule = 1, kKeyingDisabled = 2 };

// A module's identity and settings, in the order of the module property cache; the connection accessor sits at
// slot 33.
struct IModule : IDispatch {
  STDMETHOD(get_CatalogNumber)(BSTR* text) PURE;                      // [7]
  STDMETHOD(get_ModuleTypeDescription)(BSTR* text) PURE;              // [8]
  STDMETHOD(get_VendorName)(BSTR* text) PURE;                         // [9]
  STDMETHOD(get_VendorID)(LONG* value) PURE;                          // [10]
  STDMETHOD(get_ProductType)(LONG* value) PURE;                       // [11]
  STDMETHOD(get_ProductCode)(LONG* value) PURE;                       // [12]
  STDMETHOD(get_UserName)(BSTR* text) PURE;                           // [13]
  STDMETHOD(put_UserName)(BSTR text) PURE;                            // [14]
  STDMETHOD(get_CanChangeUserName)(VARIANT_BOOL* value) PURE;         // [15]
  STDMETHOD(get_MajorRevision)(LONG* value) PURE;                     // [16] the current type definition's
  STDMETHOD(get_MinorRevision)(LONG* value) PURE;                     // [17]
  STDMETHOD(put_MinorRevision)(LONG value) PURE;                      // [18]
  STDMETHOD(get_UserDescription)(BSTR* text) PURE;                    // [19]
  STDMETHOD(put_UserDescription)(BSTR text) PURE;                     // [20]
  STDMETHOD(get_Series)(BSTR* text) PURE;                             // [21]
  STDMETHOD(get_NumberOfInputs)(LONG* value) PURE;                    // [22]
  STDMETHOD(get_NumberOfOutputs)(LONG* value) PURE;                   // [23]
  STDMETHOD(get_KeyingID)(LONG* value) PURE;                          // [24]
  STDMETHOD(put_KeyingID)(LONG value) PURE;                           // [25] E_INVALIDARG outside the choices
  STDMETHOD(get_TypeDefinitionFields)(SAFEARRAY** names) PURE;        // [26] VT_BSTR
  STDMETHOD(get_TypeDefinitionChoice)(BSTR* text) PURE;               // [27]
  STDMETHOD(get_ConfigID)(LONG* value) PURE;                          // [28]
  STDMETHOD(get_Critical)(VARIANT_BOOL* value) PURE;                  // [29]
  STDMETHOD(put_Critical)(VARIANT_BOOL value) PURE;                   // [30]
  STDMETHOD(get_CanChangeCritical)(VARIANT_BOOL* value) PURE;         // [31]
  STDMETHOD(get_Inhibit)(VARIANT_BOOL* value) PURE;                   // [32]
  STDMETHOD(get_ConnectionInterface)(LONG index, IConnection** connection) PURE;  // [33]
  STDMETHOD(put_Inhibit)(VARIANT_BOOL value) PURE;                    // [34]
  STDMETHOD(get_CanChangeInhibit)(VARIANT_BOOL* value) PURE;          // [35]
  STDMETHOD(get_ModuleFault)(LONG* value) PURE;                       // [36]
  STDMETHOD(get_IsDirty)(VARIANT_BOOL* value) PURE;                   // [37] uncommitted changes
  STDMETHOD(get_TypeDefinitionInterface)(ITypeDefinition** definition) PURE;  // [38] the current, live
  // [39] accepted major revisions and the highest minor revision of each (VT_I4, same length).
  STDMETHOD(GetRevisionLists)(SAFEARRAY** majors, SAFEARRAY** highestMinors) PURE;
  STDMETHOD(GetEditableTypeDefinition)(ITypeDefinition** copy) PURE;     // [40] a copy for editing
  STDMETHOD(SetEditedTypeDefinition)(ITypeDefinition* edited) PURE;      // [41] kept; applied by the host later
  STDMETHOD(get_ConfigTagInterface)(ITag** tag) PURE;                    // [42] E_FAIL without one
};

// The module interface the extension keeps: IModule, then reserved slots, then the module's own configuration
// script at slot 63.
struct IHostModule : IModule {
  STDMETHOD(IHostModule_Reserved43)() PURE;
  STDMETHOD(IHostModule_Reserved44)() PURE;
  STDMETHOD(IHostModule_Reserved45)() PURE;
  STDMETHOD(IHostModule_Reserved46)() PURE;
  STDMETHOD(IHostModule_Reserved47)() PURE;
  STDMETHOD(IHostModule_Reserved48)() PURE;
  STDMETHOD(IHostModule_Reserved49)() PURE;
  STDMETHOD(IHostModule_Reserved50)() PURE;
  STDMETHOD(IHostModule_Reserved51)() PURE;
  STDMETHOD(IHostModule_Reserved52)() PURE;
  STDMETHOD(IHostModule_Reserved53)() PURE;
  STDMETHOD(IHostModule_Reserved54)() PURE;
  STDMETHOD(IHostModule_Reserved55)() PURE;
  STDMETHOD(IHostModule_Reserved56)() PURE;
  STDMETHOD(IHostModule_Reserved57)() PURE;
  STDMETHOD(IHostModule_Reserved58)() PURE;
  STDMETHOD(IHostModule_Reserved59)() PURE;
  STDMETHOD(IHostModule_Reserved60)() PURE;
  STDMETHOD(IHostModule_Reserved61)() PURE;
  STDMETHOD(IHostModule_Reserved62)() PURE;
  STDMETHOD(get_ConfigScript)(IConfigScript** script) PURE;  // [63]
};

// The module's unique id at slot 38 and the import of pending import data at slot 42.
struct IModule2 : IDispatch {
  STDMETHOD(IModule2_Reserved07)() PURE;
  STDMETHOD(IModule2_Reserved08)() PURE;
  STDMETHOD(IModule2_Reserved09)() PURE;
  STDMETHOD(IModule2_Reserved10)() PURE;
  STDMETHOD(IModule2_Reserved11)() PURE;
  STDMETHOD(IModule2_Reserved12)() PURE;
  STDMETHOD(IModule2_Reserved13)() PURE;
  STDMETHOD(IModule2_Reserved14)() PURE;
  STDMETHOD(IModule2_Reserved15)() PURE;
  STDMETHOD(IModule2_Reserved16)() PURE;
  STDMETHOD(IModule2_Reserved17)() PURE;
  STDMETHOD(IModule2_Reserved18)() PURE;
  STDMETHOD(IModule2_Reserved19)() PURE;
  STDMETHOD(IModule2_Reserved20)() PURE;
  STDMETHOD(IModule2_Reserved21)() PURE;
  STDMETHOD(IModule2_Reserved22)() PURE;
  STDMETHOD(IModule2_Reserved23)() PURE;
  STDMETHOD(IModule2_Reserved24)() PURE;
  STDMETHOD(IModule2_Reserved25)() PURE;
  STDMETHOD(IModule2_Reserved26)() PURE;
  STDMETHOD(IModule2_Reserved27)() PURE;
  STDMETHOD(IModule2_Reserved28)() PURE;
  STDMETHOD(IModule2_Reserved29)() PURE;
  STDMETHOD(IModule2_Reserved30)() PURE;
  STDMETHOD(IModule2_Reserved31)() PURE;
  STDMETHOD(IModule2_Reserved32)() PURE;
  STDMETHOD(IModule2_Reserved33)() PURE;
  STDMETHOD(IModule2_Reserved34)() PURE;
  STDMETHOD(IModule2_Reserved35)() PURE;
  STDMETHOD(IModule2_Reserved36)() PURE;
  STDMETHOD(IModule2_Reserved37)() PURE;
  STDMETHOD(get_ModuleUId)(LONG* uid) PURE;  // [38]
  STDMETHOD(IModule2_Reserved39)() PURE;
  STDMETHOD(IModule2_Reserved40)() PURE;
  STDMETHOD(IModule2_Reserved41)() PURE;
  STDMETHOD(ImportAll)() PURE;  // [42]
};

struct IModule3 : IDispatch {
  STDMETHOD(GetSupportedKeyingChoices)(SAFEARRAY** keyingIds) PURE;           // [7] VT_I4
  STDMETHOD(get_IsNewModule)(VARIANT_BOOL* value) PURE;                       // [8]
  STDMETHOD(get_CanChangeModuleDefinitionOnline)(VARIANT_BOOL* value) PURE;   // [9]
};

// The configuration script of the port whose data the object holds.
struct IModule5 : IDispatch {
  STDMETHOD(get_ConfigScript)(IConfigScript** script) PURE;  // [7]
};

struct IModuleDefinitionApply : IDispatch {
  // [7] Makes `definition` (the current one or an editing copy of this module) the module's type definition,
  // rebuilds the connections and fires the type-definition events inside the call.
  STDMETHOD(ApplyTypeDefinition)(ITypeDefinition* definition) PURE;
};

struct IModuleInternal : IDispatch {
  STDMETHOD(get_ModuleUId)(LONG* uid) PURE;                 // [7]
  STDMETHOD(GetTessarMode)(LONG* mode) PURE;                // [8] the controller mode (1-6 online)
  STDMETHOD(get_ProjectMajorVersion)(LONG* version) PURE;   // [9]
  STDMETHOD(NotifyModuleDefinitionChanged)() PURE;          // [10]
  STDMETHOD(IModuleInternal_Reserved11)() PURE;
  STDMETHOD(IModuleInternal_Reserved12)() PURE;
  STDMETHOD(IModuleInternal_Reserved13)() PURE;
  STDMETHOD(IModuleInternal_Reserved14)() PURE;
  STDMETHOD(IModuleInternal_Reserved15)() PURE;
  STDMETHOD(IModuleInternal_Reserved16)() PURE;
  STDMETHOD(IModuleInternal_Reserved17)() PURE;
  STDMETHOD(IModuleInternal_Reserved18)() PURE;
  STDMETHOD(IModuleInternal_Reserved19)() PURE;
  STDMETHOD(get_InstanceXML)(BSTR* xml) PURE;               // [20] the stored module
  STDMETHOD(IModuleInternal_Reserved21)() PURE;
  STDMETHOD(get_NewModule)(VARIANT_BOOL* value) PURE;       // [22] new in the project
  STDMETHOD(IModuleInternal_Reserved23)() PURE;
  STDMETHOD(get_Controller)(IUnknown** controller) PURE;    // [24] answers IDispatch
};

// The project-wide import and conversion flags.
struct IModuleInternal4 : IDispatch {
  STDMETHOD(get_Importing)(VARIANT_BOOL* value) PURE;   // [7]
  STDMETHOD(get_Converting)(VARIANT_BOOL* value) PURE;  // [8]
};

// The host's view connector at slot 25 (it answers IOutputWindow); fails when the host has no view.
struct IModuleProfile2 : IDispatch {
  STDMETHOD(IModuleProfile2_Reserved07)() PURE;
  STDMETHOD(IModuleProfile2_Reserved08)() PURE;
  STDMETHOD(IModuleProfile2_Reserved09)() PURE;
  STDMETHOD(IModuleProfile2_Reserved10)() PURE;
  STDMETHOD(IModuleProfile2_Reserved11)() PURE;
  STDMETHOD(IModuleProfile2_Reserved12)() PURE;
  STDMETHOD(IModuleProfile2_Reserved13)() PURE;
  STDMETHOD(IModuleProfile2_Reserved14)() PURE;
  STDMETHOD(IModuleProfile2_Reserved15)() PURE;
  STDMETHOD(IModuleProfile2_Reserved16)() PURE;
  STDMETHOD(IModuleProfile2_Reserved17)() PURE;
  STDMETHOD(IModuleProfile2_Reserved18)() PURE;
  STDMETHOD(IModuleProfile2_Reserved19)() PURE;
  STDMETHOD(IModuleProfile2_Reserved20)() PURE;
  STDMETHOD(IModuleProfile2_Reserved21)() PURE;
  STDMETHOD(IModuleProfile2_Reserved22)() PURE;
  STDMETHOD(IModuleProfile2_Reserved23)() PURE;
  STDMETHOD(IModuleProfile2_Reserved24)() PURE;
  STDMETHOD(get_ViewConnector)(IUnknown** connector) PURE;  // [25]
};

// The host's output window; results are not examined by the callers.
struct IOutputWindow : IUnknown {
  STDMETHOD(Show)(VARIANT_BOOL visible) PURE;  // [3]
  STDMETHOD(Clear)() PURE;                     // [4]
  STDMETHOD(Write)(BSTR text) PURE;            // [5]
};

// The children of a module.
struct ICompositeModule : IDispatch {
  // [7] A new, detached child (not yet in the children list); keyingClass selects its keying choices.
  STDMETHOD(CreateChildModule)(LONG kind, LONG reserved, LONG keyingClass, IUnknown** child) PURE;
  // [8] Attaches a detached child made by this module.
  STDMETHOD(AddChildModule)(IUnknown* child) PURE;
  // [9] Removes the attached child whose user name, else whose port address text, equals key; S_FALSE if none.
  STDMETHOD(RemoveChildModule)(BSTR key) PURE;
  // [10] The attached children (VT_UNKNOWN), ascending port address then creation order.
  STDMETHOD(EnumerateChildren)(SAFEARRAY** children) PURE;
};

struct ICompositeModuleCommit : IDispatch {
  STDMETHOD(ImmediateCommit)() PURE;  // [7] the module and its children, working to committed
};

// A module's place in the I/O tree.
struct ITopology : IDispatch {
  STDMETHOD(get_Port)(IPort** port) PURE;             // [7] the module's upstream port
  STDMETHOD(get_ParentName)(BSTR* name) PURE;         // [8]
  STDMETHOD(get_Parent)(IUnknown** parent) PURE;      // [9]
  STDMETHOD(get_Module)(IUnknown** module) PURE;      // [10] the module itself
};

// A module's upstream port: its address text (IP address, node number or drive port number as decimal text).
struct IPort : IDispatch {
  STDMETHOD(get_Address)(BSTR* address) PURE;   // [7]
  STDMETHOD(put_Address)(BSTR address) PURE;    // [8]
  STDMETHOD(get_PortType)(BSTR* type) PURE;     // [9] "ENET", "NODE" or "DRIVEPORT"
};

struct IPort2 : IPort {
  // [10] VARIANT_TRUE for four decimal numbers 0-255 separated by dots, nothing else.
  STDMETHOD(IsValidENetAddress)(BSTR address, VARIANT_BOOL* valid) PURE;
};
