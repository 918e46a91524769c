// The data a module holds besides its identity: extended properties, configuration scripts, type definitions,
// connections and tags, the CIP key of a child module, automatic device configuration settings, the safety
// interfaces and the profile services. Slot order as in Module.h.
//
// Byte buffers: inputs as (size, const BYTE*); outputs as (size, BYTE**) allocated with CoTaskMemAlloc and
// freed by the caller. Missing extended properties and signatures answer HOST_E_NOT_FOUND; removing something
// missing answers S_FALSE.
#pragma once
#include "host/Module.h"

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): a missing extended property or signature.
#define HOST_E_NOT_FOUND KPL_HR(0x80070490)

struct IExtendedProperties;
struct IConfigScript;
struct IConfigScriptMessageList;
struct IScriptImmediateData;
struct IScriptControlMessage;
struct IScriptMessage;
struct ITypeDefinition;
struct ITypeDefinitionInternal2;
struct IConnection;
struct IConnection3;
struct ITag;
struct ITagInitialize;
struct IModuleConnectionOptions;
struct IDrivesADCSettings;
struct IConfigurableCIPKey;
struct IConfigurableCIPKey2;
struct ISafetyDrivesKPLOnly;
struct ISafety;
struct IModuleSafety;
struct IControllerSafetyInfo;
struct IProfileServices;

KPL_DECLARE_UUID(IExtendedProperties, "{758ADE8D-59E1-4E8D-812B-BA23D6034A45}");
KPL_DECLARE_UUID(IConfigScript, HOST_IID_TEXT_IConfigScript);
KPL_DECLARE_UUID(IConfigScriptMessageList, "{263152F0-F7F5-46B1-B309-AC5A410F665D}");
KPL_DECLARE_UUID(IScriptImmediateData, "{DA833B3E-376A-4C93-8353-7EC58509D28D}");
KPL_DECLARE_UUID(IScriptControlMessage, "{14711842-A25F-43FD-BC9D-F25FAE5F0720}");
KPL_DECLARE_UUID(IScriptMessage, HOST_IID_TEXT_IScriptMessage);
KPL_DECLARE_UUID(ITypeDefinition, HOST_IID_TEXT_ITypeDefinition);
KPL_DECLARE_UUID(ITypeDefinitionInternal2, HOST_IID_TEXT_ITypeDefinitionInternal2);
KPL_DECLARE_UUID(IConnection, HOST_IID_TEXT_IConnection);
KPL_DECLARE_UUID(IConnection3, "{DF9C3926-03D2-42A1-8BAC-BA3218EA3F3B}");
KPL_DECLARE_UUID(ITag, HOST_IID_TEXT_ITag);
KPL_DECLARE_UUID(ITagInitialize, "{7ED163DE-624D-4BB0-ADC5-AA6FC6BD0072}");
KPL_DECLARE_UUID(IModuleConnectionOptions, "{D7851DAB-9764-4FF2-A1B7-5F6944F731FD}");
KPL_DECLARE_UUID(IDrivesADCSettings, "{F1AD9E88-904D-4AD2-9AC1-56BA5D0F899E}");
KPL_DECLARE_UUID(IConfigurableCIPKey, HOST_IID_TEXT_IConfigurableCIPKey);
KPL_DECLARE_UUID(IConfigurableCIPKey2, "{91DC19AE-422B-4148-BEE8-524AD109ADE2}");
KPL_DECLARE_UUID(ISafetyDrivesKPLOnly, "{71CD8F4E-855B-4E3D-AD5A-338E7276C150}");
KPL_DECLARE_UUID(ISafety, "{07CC9DD7-3202-49B7-991D-EA14FE23E258}");
KPL_DECLARE_UUID(IModuleSafety, "{289D2314-0D07-4038-9646-68849DCB1AAB}");
KPL_DECLARE_UUID(IControllerSafetyInfo, "{DF0E4ACD-4A9F-464A-9983-8680852C6F8C}");
KPL_DECLARE_UUID(IProfileServices, "{5A040646-865B-4567-9CE8-3827880F029B}");

inline constexpr IID IID_IExtendedProperties = KPL_UUIDOF(IExtendedProperties);
inline constexpr IID IID_IConfigScript = KPL_UUIDOF(IConfigScript);
inline constexpr IID IID_IConfigScriptMessageList = KPL_UUIDOF(IConfigScriptMessageList);
inline constexpr IID IID_IScriptImmediateData = KPL_UUIDOF(IScriptImmediateData);
inline constexpr IID IID_IScriptControlMessage = KPL_UUIDOF(IScriptControlMessage);
inline constexpr IID IID_IScriptMessage = KPL_UUIDOF(IScriptMessage);
inline constexpr IID IID_ITypeDefinition = KPL_UUIDOF(ITypeDefinition);
inline constexpr IID IID_ITypeDefinitionInternal2 = KPL_UUIDOF(ITypeDefinitionInternal2);
inline constexpr IID IID_IConnection = KPL_UUIDOF(IConnection);
inline constexpr IID IID_IConnection3 = KPL_UUIDOF(IConnection3);
inline constexpr IID IID_ITag = KPL_UUIDOF(ITag);
inline constexpr IID IID_ITagInitialize = KPL_UUIDOF(ITagInitialize);
inline constexpr IID IID_IModuleConnectionOptions = KPL_UUIDOF(IModuleConnectionOptions);
inline constexpr IID IID_IDrivesADCSettings = KPL_UUIDOF(IDrivesADCSettings);
inline constexpr IID IID_IConfigurableCIPKey = KPL_UUIDOF(IConfigurableCIPKey);
inline constexpr IID IID_IConfigurableCIPKey2 = KPL_UUIDOF(IConfigurableCIPKey2);
inline constexpr IID IID_ISafetyDrivesKPLOnly = KPL_UUIDOF(ISafetyDrivesKPLOnly);
inline constexpr IID IID_ISafety = KPL_UUIDOF(ISafety);
inline constexpr IID IID_IModuleSafety = KPL_UUIDOF(IModuleSafety);
inline constexpr IID IID_IControllerSafetyInfo = KPL_UUIDOF(IControllerSafetyInfo);
inline constexpr IID IID_IProfileServices = KPL_UUIDOF(IProfileServices);

// ---- Extended properties: one store per holder (a main module, each child module); names case-sensitive --------
struct IExtendedProperties : IDispatch {
  // [7] A copy of the stored value; HOST_E_NOT_FOUND with VT_EMPTY when missing.
  STDMETHOD(get_Property)(BSTR name, VARIANT* value) PURE;
  STDMETHOD(put_Property)(BSTR name, VARIANT value) PURE;  // [8] create or replace (working layer)
  STDMETHOD(RemoveProperty)(BSTR name) PURE;               // [9] S_OK removed, S_FALSE missing
  STDMETHOD(ImmediateApply)() PURE;                        // [10] commit this holder's store
};

// ---- Configuration scripts ------------------------------------------------------------------------------------------
// The kind of script CreateScript makes.
inline constexpr LONG kConfigScriptKindMessages = 8;

struct IConfigScript : IDispatch {
  STDMETHOD(GetScript)(LONG id, IUnknown** script) PURE;                     // [7] E_NOINTERFACE when missing
  STDMETHOD(CreateScript)(LONG kind, LONG id, IUnknown** script) PURE;       // [8] E_INVALIDARG if it exists
  STDMETHOD(GetScriptIds)(SAFEARRAY** ids) PURE;                             // [9] VT_I4, ascending
  STDMETHOD(DeleteScript)(LONG id) PURE;                                     // [10] S_FALSE when missing
  STDMETHOD(CreateSignature)(LONG id, LONG bits, ULONG size, const BYTE* bytes) PURE;  // [11] replaces
  STDMETHOD(GetSignature)(LONG id, LONG* bits, ULONG* size, BYTE** bytes) PURE;        // [12]
  STDMETHOD(DeleteSignature)(LONG id) PURE;                                  // [13] S_FALSE when missing
};

// A script: its messages in append order.
struct IConfigScriptMessageList : IDispatch {
  STDMETHOD(AppendImmediateData)(BYTE service, BYTE pathSize, const BYTE* path, BYTE dataSize,
                                 const BYTE* data) PURE;                                   // [7]
  STDMETHOD(AppendDelay)(LONG milliseconds) PURE;                                          // [8]
  STDMETHOD(AppendSetSignature)(BYTE service, BYTE pathSize, const BYTE* path, BYTE dataSize, const BYTE* data,
                                LONG signatureIndex) PURE;                                 // [9]
  STDMETHOD(EnumerateScript)(SAFEARRAY** messages) PURE;                                   // [10] VT_UNKNOWN
};

// An immediate-data message.
struct IScriptImmediateData : IDispatch {
  STDMETHOD(get_Service)(BYTE* service) PURE;              // [7]
  STDMETHOD(get_Path)(BYTE* size, BYTE** bytes) PURE;      // [8]
  STDMETHOD(get_Data)(BYTE* size, BYTE** bytes) PURE;      // [9]
};

// Kinds of the other messages.
enum HostScriptMessageKind : LONG { kScriptMessageImmediate = 0, kScriptMessageDelay = 1, kScriptMessageSetSignature = 2 };

// Every other message (delay, set-signature).
struct IScriptControlMessage : IDispatch {
  STDMETHOD(get_Kind)(LONG* kind) PURE;       // [7] HostScriptMessageKind
  STDMETHOD(get_DelayMs)(LONG* delay) PURE;   // [8] 0 unless a delay
};

// Asked for by readers that tell the kinds apart; no host message answers it.
struct IScriptMessage : IDispatch {};

// ---- Type definitions ------------------------------------------------------------------------------------------------
struct ITypeDefinition : IDispatch {
  STDMETHOD(get_Fields)(SAFEARRAY** names, SAFEARRAY** keys) PURE;       // [7] VT_BSTR, index for index
  STDMETHOD(GetFieldChoices)(BSTR key, SAFEARRAY** texts) PURE;         // [8] offered given earlier fields
  STDMETHOD(get_FieldChoice)(BSTR key, LONG* index) PURE;               // [9]
  STDMETHOD(put_FieldChoice)(BSTR key, LONG index) PURE;                // [10] E_INVALIDARG if not offered
  STDMETHOD(get_MajorRevision)(LONG* value) PURE;                       // [11]
  STDMETHOD(put_MajorRevision)(LONG value) PURE;                        // [12]
  STDMETHOD(ITypeDefinition_Reserved13)() PURE;
  STDMETHOD(ITypeDefinition_Reserved14)() PURE;
  STDMETHOD(ITypeDefinition_Reserved15)() PURE;
  STDMETHOD(get_ConfigID)(LONG* value) PURE;                            // [16] 0 = none
  STDMETHOD(put_ConfigID)(LONG value) PURE;                             // [17]
};

// Only asked for; nothing is called on it.
struct ITypeDefinitionInternal2 : IUnknown {};

// ---- Connections and tags ----------------------------------------------------------------------------------------
struct IConnection : IDispatch {
  STDMETHOD(get_InputTagInterface)(ITag** tag) PURE;      // [7]
  STDMETHOD(get_OutputTagInterface)(ITag** tag) PURE;     // [8]
  STDMETHOD(get_RPI)(LONG* microseconds) PURE;            // [9]
  STDMETHOD(put_RPI)(LONG microseconds) PURE;             // [10] E_INVALIDARG outside the range
  STDMETHOD(GetRPIRange)(LONG* low, LONG* high) PURE;     // [11]
  STDMETHOD(get_Name)(BSTR* name) PURE;                   // [12]
  STDMETHOD(get_Index)(LONG* index) PURE;                 // [13]
};

struct IConnection3 : IDispatch {
  STDMETHOD(get_EtherNetUnicast)(VARIANT_BOOL* value) PURE;  // [7]
  STDMETHOD(put_EtherNetUnicast)(VARIANT_BOOL value) PURE;   // [8]
};

struct ITag : IDispatch {
  STDMETHOD(get_Name)(BSTR* name) PURE;              // [7] "<module>:I", ":O", ":C", ...
  STDMETHOD(get_DataTypeName)(BSTR* name) PURE;      // [8]
  STDMETHOD(ExportDataTypes)(BSTR* xml) PURE;        // [9] <DataTypes> with the tag's one DataType
  STDMETHOD(ExportValue)(BSTR* text) PURE;           // [10] "01 02 ..." (configuration tag)
};

struct ITagInitialize : IDispatch {
  STDMETHOD(BeginDataTypeImport)() PURE;                  // [7]
  STDMETHOD(ImportDataType)(BSTR dataTypeXml) PURE;       // [8] one DataType element, kept verbatim
  STDMETHOD(ImportValue)(BSTR text, LONG flags) PURE;     // [9] E_INVALIDARG for a malformed text
};

struct IModuleConnectionOptions : IDispatch {
  STDMETHOD(get_UnicastUnavailable)(VARIANT_BOOL* value) PURE;  // [7]
  STDMETHOD(put_UnicastUnavailable)(VARIANT_BOOL value) PURE;   // [8]
};

// Automatic device configuration; answered only in projects of version 20 and above.
struct IDrivesADCSettings : IDispatch {
  STDMETHOD(get_DrivesADCMode)(VARIANT_BOOL* value) PURE;          // [7]
  STDMETHOD(put_DrivesADCMode)(VARIANT_BOOL value) PURE;           // [8]
  STDMETHOD(get_DrivesADCEnabled)(VARIANT_BOOL* value) PURE;       // [9]
  STDMETHOD(put_DrivesADCEnabled)(VARIANT_BOOL value) PURE;        // [10]
  STDMETHOD(get_ShutdownParentOnFault)(VARIANT_BOOL* value) PURE;  // [11]
  STDMETHOD(put_ShutdownParentOnFault)(VARIANT_BOOL value) PURE;   // [12]
};

// ---- The CIP key of a child module ----------------------------------------------------------------------------
struct IConfigurableCIPKey : IDispatch {
  STDMETHOD(get_VendorName)(BSTR* text) PURE;          // [7]
  STDMETHOD(get_VendorID)(LONG* value) PURE;           // [8]
  STDMETHOD(put_VendorID)(LONG value) PURE;            // [9]
  STDMETHOD(get_ProductType)(LONG* value) PURE;        // [10]
  STDMETHOD(put_ProductType)(LONG value) PURE;         // [11]
  STDMETHOD(get_ProductTypeName)(BSTR* text) PURE;     // [12]
  STDMETHOD(get_ProductCode)(LONG* value) PURE;        // [13]
  STDMETHOD(put_ProductCode)(LONG value) PURE;         // [14]
  STDMETHOD(get_MajorRevision)(LONG* value) PURE;      // [15]
  STDMETHOD(put_MajorRevision)(LONG value) PURE;       // [16]
  STDMETHOD(get_MinorRevision)(LONG* value) PURE;      // [17]
  STDMETHOD(put_MinorRevision)(LONG value) PURE;       // [18]
};

struct IConfigurableCIPKey2 : IConfigurableCIPKey {
  STDMETHOD(get_ProductName)(BSTR* text) PURE;                 // [19]
  STDMETHOD(put_ProductName)(BSTR text) PURE;                  // [20]
  STDMETHOD(get_CompatibleModule)(VARIANT_BOOL* value) PURE;   // [21] TRUE when the keying id is not 0
};

// ---- Safety (drive modules) -------------------------------------------------------------------------------------
struct ISafetyDrivesKPLOnly : IDispatch {
  STDMETHOD(ClearSafetyKey)() PURE;  // [7]
  STDMETHOD(SetSafetyKey)(LONG vendorId, LONG deviceType, LONG productCode, LONG majorRevisionByte,
                          LONG minorRevision, LONG keyFormat, LONG port) PURE;  // [8]
};

struct ISafety : IDispatch {
  STDMETHOD(get_ControllerIsSafetyLocked)(VARIANT_BOOL* value) PURE;      // [7]
  STDMETHOD(get_ControllerIsSafetySigned)(VARIANT_BOOL* value) PURE;      // [8]
  STDMETHOD(get_SafetyConfigurationEditable)(VARIANT_BOOL* value) PURE;   // [9] NOT (locked OR signed)
};

struct IModuleSafety : IDispatch {
  STDMETHOD(GetSafetyEnabled)(LONG which, VARIANT_BOOL* enabled) PURE;  // [7]
};

struct IControllerSafetyInfo : IDispatch {
  STDMETHOD(GetSafetyInfo)(LONG* isSafetyController, LONG* controllerMajorRevision) PURE;  // [7]
};

// ---- Profile services (main and child modules) ---------------------------------------------------------------
// Module status values (get_ModuleStatus).
enum HostModuleStatus : LONG {
  kStatusNoModule = -1,
  kStatusOffline = 0,
  kStatusAdcInProgress = 1,
  kStatusConnecting = 2,
  kStatusRunning = 3,
  kStatusInhibited = 4,
  kStatusConnectionFaulted = 5,
  kStatusShutDown = 6,
  kStatusNotPresent = 7,
  kStatusConfiguring = 8,
  kStatusAdcFirmwareUpdate = 9,
  kStatusWaiting = 10,
  kStatusUnknown = 11,
};

struct IProfileServices : IUnknown {
  STDMETHOD(Apply)() PURE;                          // #1 commits the module like ImmediateCommit
  STDMETHOD(get_ModuleStatus)(LONG* status) PURE;   // #2 HostModuleStatus
};
