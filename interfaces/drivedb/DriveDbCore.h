// The drive database server's core objects: database manager, schema manager (schema instances and their
// trees), peer communication (datalinks, static assemblies), parameters, virtual parameters, diagnostic items
// and the generic CIP stream access. Methods stand in slot order. `LONG` is 32-bit; a schema instance (SI) is
// an integer, 0 or less = none; window handles are 32-bit window ids, 0 = no window (no server UI).
// Texts are BSTRs; an [out] BSTR belongs to the caller. Every call reports failure by a negative HRESULT.
#pragma once
#include "drivedb/DriveDbIds.h"

struct IQXDriveDBManager;
struct IQXDriveSchemaManager;
struct IQXDrivePeerCommunication01;
struct IQXDriveParameter;
struct IQXDriveVirtualParameter;
struct IQXDriveDiagnosticItem;
struct IQXDriveControlWithGenericStreamAccess;
KPL_DECLARE_UUID(IQXDriveDBManager, KPL_QX_IID_IQXDriveDBManager);
KPL_DECLARE_UUID(IQXDriveSchemaManager, KPL_QX_IID_IQXDriveSchemaManager);
KPL_DECLARE_UUID(IQXDrivePeerCommunication01, KPL_QX_IID_IQXDrivePeerCommunication01);
KPL_DECLARE_UUID(IQXDriveParameter, KPL_QX_IID_IQXDriveParameter);
KPL_DECLARE_UUID(IQXDriveVirtualParameter, KPL_QX_IID_IQXDriveVirtualParameter);
KPL_DECLARE_UUID(IQXDriveDiagnosticItem, KPL_QX_IID_IQXDriveDiagnosticItem);
KPL_DECLARE_UUID(IQXDriveControlWithGenericStreamAccess, KPL_QX_IID_IQXDriveControlWithGenericStreamAccess);

// Lists are texts of ';'-terminated fields: revisions "n;major.minor;" (n = 1, 2, ... in ascending revision),
// config codes "code;description;", rating codes "code;" (the first is the default).
struct IQXDriveDBManager : IUnknown {
  // The locale (LCID) of the server's own texts.
  STDMETHOD(SetLocale)(LONG lcid) PURE;
  // Revisions of every config of the family (custom code 0).
  STDMETHOD(GetRevisionList)(LONG brand, LONG language, LONG family, LONG customCode, BSTR* list) PURE;
  // Revisions of one config of a rating-coded family.
  STDMETHOD(GetRevisionListRating)(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                   BSTR* list) PURE;
  STDMETHOD(GetPeripheralRevisionList)(LONG brand, LONG language, LONG family, LONG config, BSTR* list) PURE;
  // Revisions of the peripheral whose database may sit under the host named by its definition key.
  STDMETHOD(GetPeripheralRevisionListForHost)(LONG brand, LONG language, LONG family, LONG config, BSTR hostKey,
                                              BSTR* list) PURE;
  // Config codes of the family with a database at that revision; family 0 or 255 with revision 0.0 lists every
  // peripheral config of the brand.
  STDMETHOD(GetConfigCodeList)(LONG brand, LONG language, LONG family, LONG customCode, LONG major, LONG minor,
                               BSTR* list) PURE;
  STDMETHOD(GetRatingCodeList)(LONG brand, LONG language, LONG family, LONG config, LONG customCode, LONG major,
                               LONG minor, BSTR* list) PURE;
  // keyForm 1: `key` is a device definition key. *exists 1 when a database matches its identity and revision.
  STDMETHOD(DoesDBExist)(LONG keyForm, BSTR key, BSTR reserved, LONG* exists) PURE;
  // As DoesDBExist, and a peripheral's database must list the family of `hostKey` ("" = no host).
  STDMETHOD(DoesDBExistV2)(LONG keyForm, BSTR key, BSTR reserved, BSTR hostKey, LONG* exists) PURE;
  // Creates the databases of the drive at `path` ("" = the server asks for the drive) and of the devices in
  // its ports, in the languages listed (comma-separated) in the first non-empty of langA/langB.
  // S_OK created, S_FALSE not created (declined or cancelled).
  STDMETHOD(CreateDBFromDriveHWND)(BSTR path, BSTR aux, BSTR langA, BSTR langB, LONG one1, LONG one2,
                                   LONG hwnd) PURE;
  // The definition key of the device the user picks; "" = nothing picked.
  STDMETHOD(SelectDeviceByBrand)(LONG brandMask, BSTR* key) PURE;
};

// Callers pass "" for the reserved texts and 0 for the reserved numbers.
struct IQXDriveSchemaManager : IUnknown {
  // ---- creating, finding, validating instances
  // kind 1: `source` is a definition key (mode 0); kind 3: a drive path (mode 1, 2 or 3), *value 1 when the
  // online tree of that drive already existed; kind 5: a drive file (mode 1). `aux` is in/out ("" in).
  STDMETHOD(CreateSchemaInstance)(LONG kind, BSTR source, BSTR* aux, LONG mode, LONG* si, LONG* value,
                                  LONG hwnd) PURE;
  // keyForm 1: a new offline instance of the keyed device, its database chosen for the host; not attached.
  STDMETHOD(CreateSchemaInstanceV2)(LONG keyForm, BSTR key, BSTR reserved, LONG mode, LONG hostSi, LONG* si,
                                    LONG* value) PURE;
  STDMETHOD(ExternalCreateSchemaInstance)(LONG brand, LONG language, LONG family, LONG config, LONG customCode,
                                          LONG major, LONG minor, LONG* si) PURE;
  STDMETHOD(ExternalCreateSchemaInstanceV2)(LONG brand, LONG language, LONG family, LONG config,
                                            LONG customCode, LONG major, LONG minor, LONG hostSi, LONG* si) PURE;
  // Rating code 0: the database's default rating.
  STDMETHOD(ExternalCreateSchemaInstanceRating)(LONG brand, LONG language, LONG family, LONG config,
                                                LONG ratingCode, LONG ratingOptions, LONG customCode, LONG major,
                                                LONG minor, LONG* si) PURE;
  STDMETHOD(ExternalCreateSchemaInstanceRatingV2)(LONG brand, LONG language, LONG family, LONG config,
                                                  LONG ratingCode, LONG ratingOptions, LONG customCode,
                                                  LONG major, LONG minor, LONG hostSi, LONG* si) PURE;
  // The valid host whose path of `kind` (2) equals `name`; 0 when none.
  STDMETHOD(FindSchemaInstance)(BSTR name, BSTR reserved, LONG kind, LONG* hostSi) PURE;
  // S_OK with 1 while the instance exists, 0 otherwise (also for unknown numbers).
  STDMETHOD(IsValidSchemaInstance)(LONG si, LONG* valid) PURE;
  // si 0: the server itself (success = alive); a host: its state.
  STDMETHOD(GetSchemaState)(LONG si, LONG* state) PURE;

  // ---- trees: adapter ports 1-14 (the host itself is port 0)
  // `value` may be null.
  STDMETHOD(AddAdapterPort)(LONG hostSi, LONG port, LONG si, LONG* value) PURE;
  // Detaches the port's device (it stays valid); S_FALSE for an empty port.
  STDMETHOD(RemoveAdapterPort)(LONG hostSi, LONG port) PURE;
  // Detaches and deletes the port's device; fails for an empty port.
  STDMETHOD(DeleteAdapterPort)(LONG hostSi, LONG port) PURE;
  // "port,SI,port,SI," for the occupied ports 1-14.
  STDMETHOD(GetAdapterPortList)(LONG hostSi, BSTR* list) PURE;
  // The SI at the port (0 empty); port 0 answers the host.
  STDMETHOD(GetPortSchemaInstance)(LONG hostSi, LONG port, LONG* si) PURE;

  // ---- device attributes, flags, texts, definitions
  STDMETHOD(GetDeviceAttribute)(LONG si, LONG id, LONG* value) PURE;
  STDMETHOD(GetDeviceAttributeFlag)(LONG si, LONG id, LONG* flag) PURE;
  STDMETHOD(GetDeviceTextAttribute)(LONG si, LONG id, BSTR* text) PURE;
  // Only id 14 (the user text) is writable.
  STDMETHOD(SetDeviceTextAttribute)(LONG si, LONG id, BSTR text) PURE;
  // The instance's device definition key ("" = none).
  STDMETHOD(GetDeviceDefinition)(LONG si, BSTR* key) PURE;
  STDMETHOD(GetActiveRating)(LONG si, LONG* ratingCode, LONG* ratingOptions) PURE;
  // In place: (code, 255, options) with options, else (code, 0, 0).
  STDMETHOD(SetActiveRatingOffline)(LONG si, LONG ratingCode, LONG mask, LONG ratingOptions) PURE;
  STDMETHOD(GetActiveSpecialOption)(LONG si, BSTR* text1, BSTR* text2, BSTR* option) PURE;

  // ---- generic data (si 0 = the server); `text` is in/out
  STDMETHOD(GetGenericData)(LONG si, LONG type, BSTR* text, LONG* value, LONG* status) PURE;
  STDMETHOD(SetGenericData)(LONG si, LONG type, BSTR text, LONG value, LONG* status) PURE;

  // ---- paths: kind 1 network path, kind 2 storage path (temporary tree name or file)
  STDMETHOD(GetPath)(LONG si, LONG kind, BSTR* path) PURE;
  STDMETHOD(SetPath)(LONG si, LONG kind, BSTR path) PURE;

  // ---- embedded-controller help data (bytes carried two to a UTF-16 unit)
  STDMETHOD(GetDeviceFNKHLPData)(LONG si, LONG reserved, LONG* size, BSTR* data) PURE;
  STDMETHOD(SetDeviceFNKHLPData)(LONG si, LONG size, BSTR data) PURE;
  // The same store as GetDeviceFNKHLPData(si, 0, ...).
  STDMETHOD(GetDeviceHLPData)(LONG si, LONG* size, BSTR* data) PURE;

  // ---- data tables (1 and 2: the main table, 13: the second table), process display
  STDMETHOD(GetDataTableStatistics)(LONG si, LONG table, LONG* first, LONG* last, LONG* count) PURE;
  STDMETHOD(GetProcessDisplayInstanceData)(LONG si, LONG entry, LONG* a, LONG* b, BSTR* text) PURE;
  STDMETHOD(SetProcessDisplayInstanceData)(LONG si, LONG entry, LONG a, LONG b, BSTR text) PURE;

  // ---- online binding and transfers
  STDMETHOD(Connect)(LONG hostSi, BSTR path, BSTR reserved, LONG* wasConnected) PURE;
  // `value` may be null.
  STDMETHOD(Disconnect)(LONG si, LONG* value) PURE;
  // A new host built from the drive; `flag` may be null.
  STDMETHOD(RefreshNodeData)(LONG hostSi, LONG hwnd, LONG* newHostSi, LONG* flag) PURE;
  STDMETHOD(UploadHWND)(LONG si, LONG mask, LONG hwnd) PURE;
  // Reply flags: 4 completed, 0x10 cancelled, 0x2 / 0x400000 failed.
  STDMETHOD(ClientControlledUpload)(LONG si, LONG requestFlags, LONG reserved, LONG hwnd, LONG* replyFlags,
                                    BSTR* text) PURE;
  // Reply flags as uploads, and 0x10000000 completed with a warning.
  STDMETHOD(DownloadHWND)(LONG si, LONG requestFlags, LONG reserved, LONG hwnd, LONG* replyFlags,
                          BSTR* text) PURE;
};

// Datalink lists: 10-13 / 20-23 (host, two words each), 50 / 51 (adapter, 16 each); static-assembly lists
// 5 (= 1) outputs and 6 (= 2) inputs of the active SA number, 21 entries each.
struct IQXDrivePeerCommunication01 : IUnknown {
  // Lists 10-13/20-23: the values; 50/51: the datalink parameter numbers. n1 entries, n2 declared width.
  STDMETHOD(GetDataLinksList)(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) PURE;
  STDMETHOD(SetDataLinksList)(LONG si, LONG list, LONG count, BSTR text) PURE;
  // The datalink parameter numbers of a list.
  STDMETHOD(GetDataLinksParameterList)(LONG si, LONG list, LONG* n1, LONG* n2, BSTR* text) PURE;
  STDMETHOD(GetDataLinkEnables)(LONG si, LONG* a, LONG* b, LONG* c, LONG* d) PURE;
  STDMETHOD(SetDataLinkEnables)(LONG si, LONG a, LONG b, LONG c, LONG d) PURE;
  // Item 100 = command and status.
  STDMETHOD(SetDataLinkEnableItem)(LONG si, LONG item, LONG value) PURE;
  STDMETHOD(GetDataLinksTypeClass)(LONG si, LONG* typeClass) PURE;
  STDMETHOD(GetEnableParameterNumber)(LONG si, LONG index, LONG* parameter) PURE;
  STDMETHOD(GetSALinkList)(LONG si, LONG list, LONG* count, BSTR* text) PURE;
  STDMETHOD(SetSALinkList)(LONG si, LONG list, LONG count, BSTR text) PURE;
  STDMETHOD(GetSAParameterNumber)(LONG si, LONG list, LONG index, LONG* parameter) PURE;
  STDMETHOD(GetActiveSANumber)(LONG si, LONG* number) PURE;
  STDMETHOD(SetActiveSANumber)(LONG si, LONG number) PURE;
  // Type 2002 on an online adapter orders its reset.
  STDMETHOD(SetGenericData)(LONG si, LONG type, BSTR text, LONG value, LONG* status) PURE;
};

// The parameter operations, shared by the normal and the virtual parameter object.
#define KPL_QX_PARAMETER_METHODS                                                                            \
  /* mode 0 the project value, 1 read from the drive */                                                     \
  STDMETHOD(GetParameterValue)(LONG si, LONG parameter, LONG mode, LONG* value) PURE;                       \
  STDMETHOD(SetParameterValue)(LONG si, LONG parameter, LONG value) PURE;                                   \
  STDMETHOD(GetParameterName)(LONG si, LONG parameter, BSTR* name) PURE;                                    \
  /* attribute 5: the data type code */                                                                     \
  STDMETHOD(GetParameterAttribute)(LONG si, LONG parameter, LONG attribute, LONG* value) PURE;              \
  STDMETHOD(GetParameterAttributesFull)(LONG si, LONG parameter, BSTR* name, BSTR* units, BSTR* description, \
                                        BSTR* defaultText, LONG* defaultValue, LONG* minimum,               \
                                        ULONG* maximum, LONG* decimals, LONG* multiplier, LONG* access,     \
                                        LONG* dataType) PURE;                                               \
  STDMETHOD(GetParameterAttributeFlag)(LONG si, LONG parameter, LONG flag, LONG* value) PURE;               \
  STDMETHOD(GetParameterEnumText)(LONG si, LONG parameter, LONG bit, BSTR* text) PURE;                      \
  STDMETHOD(GetParameterEngValue)(LONG si, LONG parameter, BSTR* text) PURE;                                \
  STDMETHOD(GetParameterEngValue_1)(LONG si, LONG parameter, LONG mode, BSTR* text) PURE;                   \
  STDMETHOD(ConvertIndirectToPortParamBit)(LONG si, LONG parameter, LONG value, LONG* port,                 \
                                           LONG* targetParameter, LONG* bit) PURE;                          \
  STDMETHOD(ConvertIndirectOrReferenceInternalToText)(LONG si, LONG parameter, LONG value, BSTR* text) PURE; \
  STDMETHOD(SetLinkSource)(LONG si, LONG sink, LONG source) PURE;                                           \
  /* modal parameter dialog */                                                                              \
  STDMETHOD(OpenParameterDialog)(LONG si, LONG reserved, LONG hwnd) PURE;

struct IQXDriveParameter : IUnknown {
  KPL_QX_PARAMETER_METHODS
};

// The device's virtual parameter table (devices with attribute 506 = 3).
struct IQXDriveVirtualParameter : IUnknown {
  KPL_QX_PARAMETER_METHODS
  // The same as GetParameterName.
  STDMETHOD(GetVirtualParameterName)(LONG si, LONG parameter, BSTR* name) PURE;
};

struct IQXDriveDiagnosticItem : IUnknown {
  // online 1 reads the device.
  STDMETHOD(GetDiagnosticItemValue)(LONG si, LONG item, LONG online, LONG* value) PURE;
};

// The generic CIP service on an online port instance. A get answers the reply as a stream positioned at its
// start; a set stores at most 128 bytes.
struct IQXDriveControlWithGenericStreamAccess : IUnknown {
  STDMETHOD(GetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, IStream** reply) PURE;
  STDMETHOD(SetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                          const BYTE* bytes) PURE;
  STDMETHOD(VirtualGetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, IStream** reply) PURE;
  STDMETHOD(VirtualSetAttribute)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                 const BYTE* bytes) PURE;
  STDMETHOD(GetAttributeWithData)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                  const BYTE* bytes, IStream** reply) PURE;
  STDMETHOD(VirtualGetAttributeWithData)(LONG si, LONG cipClass, LONG instance, LONG attribute, LONG count,
                                         const BYTE* bytes, IStream** reply) PURE;
};

inline constexpr IID IID_IQXDriveDBManager = KPL_UUIDOF(IQXDriveDBManager);
inline constexpr IID IID_IQXDriveSchemaManager = KPL_UUIDOF(IQXDriveSchemaManager);
inline constexpr IID IID_IQXDrivePeerCommunication01 = KPL_UUIDOF(IQXDrivePeerCommunication01);
inline constexpr IID IID_IQXDriveParameter = KPL_UUIDOF(IQXDriveParameter);
inline constexpr IID IID_IQXDriveVirtualParameter = KPL_UUIDOF(IQXDriveVirtualParameter);
inline constexpr IID IID_IQXDriveDiagnosticItem = KPL_UUIDOF(IQXDriveDiagnosticItem);
inline constexpr IID IID_IQXDriveControlWithGenericStreamAccess = KPL_UUIDOF(IQXDriveControlWithGenericStreamAccess);
