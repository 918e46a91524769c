// IDriveModule: the dual interface of the drive module extension object (class DriveModuleMdlExt of the services
// plug-in), the only way from the page, panel and dialog plug-ins to the model of one drive module. A client
// reaches it by asking the host for the module object and querying that object for this interface.
//
// 64 methods, each returning an HRESULT, with dispatch ids 1 to 64 in declaration order (following the three of
// IUnknown and the four of IDispatch). Described in the type library OlbrechtLib 1.0 of the services plug-in.
// Conventions shared by the methods:
// - nModuleType selects the tree: 1 working, 2 online, 3 cache, 4 English copy of the working tree, 5 English
//   copy of the cache. Ports are numbered 0 to 14; port 0 is the drive itself.
// - Parameters named b... or pb... are truth values passed as 0 or 1.
// - An [out] text (BSTR*) is replaced as a whole: the method frees what the caller passed in and stores a new
//   string; a method that fails before that leaves the caller's string as it was. Pass null or a string you own.
// - The model's failure answers E_FAIL; [out] values may then be unchanged or partly written.
// A thread other than the object's own reaches it through the Global Interface Table, which hands it the proxy
// of services/DriveModuleProxy.h.
#pragma once
#include "kpl/com/disptable.h"
#include "kpl/com/safearray.h"

struct IDriveModule;
KPL_DECLARE_UUID(IDriveModule, "{60BA0A51-B8AF-11D3-9495-0060B0F8E92E}");

inline constexpr IID IID_IDriveModule = KPL_UUIDOF(IDriveModule);
// The class that answers it, and the services plug-in's type library (version 1.0).
inline constexpr CLSID CLSID_DriveModuleMdlExt = kpl::com::GuidLiteral("{60BA0A52-B8AF-11D3-9495-0060B0F8E92E}");
inline constexpr GUID LIBID_OlbrechtLib = kpl::com::GuidLiteral("{60BA0A50-B8AF-11D3-9495-0060B0F8E92E}");

// The methods in dispatch-id order (the dispatch table gives each id).
struct IDriveModule : IDispatch {
  STDMETHOD(GetModuleAttribute)(int nModuleType, int nAttributeType, int nData, int* pnAttributeValue) PURE;
  STDMETHOD(GetModuleAttributeFlag)(int nModuleType, int nAttributeType, int nData1, int nData2,
                                    LONG* pbAttributeFlag) PURE;
  STDMETHOD(GetModuleTextAttribute)(int nModuleType, int nAttributeType, int nData, BSTR* pbstrAttributeText) PURE;
  STDMETHOD(DoCommand)(int nModuleType, int nCommand, int nData1, int nData2, int* pnReturnValue) PURE;
  STDMETHOD(GetHostMinorRevisionRange)(int nModuleType, int nSelectedMajorRevision, int* pnMin, int* pnMax) PURE;
  STDMETHOD(ChangeFirmwareRevision)(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision,
                                    int* pnNewSchemaInstance) PURE;
  STDMETHOD(AddPeripheral)(int nModuleType, int nPortNumber, int nPortSchemaInstance) PURE;
  STDMETHOD(DeletePeripheral)(int nModuleType, int nPortNumber) PURE;
  STDMETHOD(ChangePeripheralPort)(int nModuleType, int nPortSchemaInstance, int nOldPortNumber,
                                  int nNewPortNumber) PURE;
  STDMETHOD(LoadObjectTree)(int nType, int nHostSchemaInstance, int nConnectedCommPort) PURE;
  STDMETHOD(CreateNewCache)(int nMajorRevision, int nMinorRevision, int nConfigCode, int* pnNewSchemaInstance,
                            int* pnReturnStatus) PURE;
  STDMETHOD(ChangeConfigCode)(int nModuleType, int nPort, int nNewConfigCode, int* pnNewSchemaInstance) PURE;
  STDMETHOD(GetPredefinedTag)(int nTagType, BSTR* pbstrTagText) PURE;
  STDMETHOD(SetModuleTextAttribute)(int nModuleType, int nAttributeType, BSTR bstrAttributeText) PURE;
  STDMETHOD(GetPredefinedFennickTag)(int nConfigID, int nTagType, int nTagMember, BSTR* pbstrTagText) PURE;
  STDMETHOD(GetIPAddress)(int nModuleType, int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4,
                          int* pnReturnValue) PURE;
  STDMETHOD(SetIPAddress)(int nModuleType, int nAddressType, int nAddr1, int nAddr2, int nAddr3, int nAddr4,
                          int* pnReturnValue) PURE;
  STDMETHOD(GetBootp)(int nModuleType, LONG* pbBootp, int* pnReturnValue) PURE;
  STDMETHOD(SetBootp)(int nModuleType, LONG bBootp, int* pnReturnValue) PURE;
  STDMETHOD(GetActiveDatalinkEnables)(LONG* pbCmdRef, LONG* pbDatalinkA, LONG* pbDatalinkB, LONG* pbDatalinkC,
                                      LONG* pbDatalinkD, int* pnReturnValue) PURE;
  STDMETHOD(IsExistingConfigCodeValidForNewRev)(int nNewMajorRev, int nNewMinorRev, int* pnDefaultConfigCode,
                                                LONG* pbIsValid) PURE;
  STDMETHOD(ChangeLanguageDrive)(int nModuleType, int nNewLanguage, int* pnNewSchemaInstance) PURE;
  STDMETHOD(GetLanguagePort)(int nModuleType, int nPort, int* nLanguage) PURE;
  STDMETHOD(IsExistingConfigCodeValidForNewRev2)(int nNewMajorRev, int nNewMinorRev, int* pnDefaultConfigCode,
                                                 LONG* pbIsValid, int nModuleType) PURE;
  STDMETHOD(ChangeFirmwareRevisionLanguage)(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision,
                                            int nNewLanguage, int* pnNewSchemaInstance) PURE;
  STDMETHOD(ChangeFirmwareRevisionConfigCodeLanguage)(int nModuleType, int nPort, int nNewMajorRevision,
                                                      int nNewMinorRevision, int nNewConfigCode, int nNewLanguage,
                                                      int* pnNewSchemaInstance) PURE;
  STDMETHOD(ChangeConfigCodeLanguage)(int nModuleType, int nPort, int nNewConfigCode, int nNewLanguage,
                                      int* pnNewSchemaInstance) PURE;
  STDMETHOD(CreateNewCacheEnglish)(int nMajorRevision, int nMinorRevision, int nConfigCode, int* pnNewSchemaInstance,
                                   int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) PURE;
  STDMETHOD(CreateNewCacheRating)(int nMajorRevision, int nMinorRevision, int nRatingCode, int nRatingOptions,
                                  int* pnNewSchemaInstance, int* pnReturnStatus) PURE;
  STDMETHOD(ChangeRatingCode)(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                              int* pnNewSchemaInstance) PURE;
  STDMETHOD(IsExistingRatingCodeValidForNewRev)(int nNewMajorRev, int nNewMinorRev, int* pnDefaultRatingCode,
                                                LONG* pbIsValid, int nModuleType) PURE;
  STDMETHOD(ChangeFirmwareRevisionRatingCodeLanguage)(int nModuleType, int nPort, int nNewMajorRevision,
                                                      int nNewMinorRevision, int nNewRatingCode, int nNewRatingOptions,
                                                      int nNewLanguage, int* pnNewSchemaInstance) PURE;
  STDMETHOD(ChangeRatingCodeLanguage)(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                                      int nNewLanguage, int* pnNewSchemaInstance) PURE;
  STDMETHOD(CreateNewCacheRatingEnglish)(int nMajorRevision, int nMinorRevision, int nRatingCode, int nNewRatingOptions,
                                         int* pnNewSchemaInstance, int* pnNewSchemaInstanceEnglish,
                                         int* pnReturnStatus) PURE;
  STDMETHOD(SetConnectedCommModulePort)(int nModuleType, int nPort) PURE;
  STDMETHOD(UpdateDBMgrFromConnectedPort)(int nModuleType) PURE;
  STDMETHOD(SetPortTextAttribute)(int nModuleType, int nPort, int nAttributeType, BSTR bstrAttributeText) PURE;
  STDMETHOD(GetPortTextAttribute)(int nModuleType, int nPort, int nAttributeType, BSTR* pbstrAttributeText) PURE;
  STDMETHOD(SwapPeripheral)(int nModuleType, int nPortNumber1, int nPortNumber2, LONG bSwapDeviceDefinition) PURE;
  STDMETHOD(AddPeripheral_2)(int nModuleType, int nPortNumber, BSTR bstrDeviceDefinition, BSTR bstrConfigObject) PURE;
  STDMETHOD(UploadCCVFromDrive)(int nSchemaInstance, int* pnCCV) PURE;
  STDMETHOD(UpdateDatalinksForPortDisplace)(int nModuleType, BSTR bstrPortDispalce) PURE;
  STDMETHOD(ADCSupportedTxq)(LONG* pbADCSupportedTxq) PURE;
  STDMETHOD(GetPortADCSupport)(int nPort, LONG* pbDrivesADCMode, LONG* pbDrivesADCEnabled,
                               LONG* pbShutdownParentOnFault, ULONG* plSafetyPassword) PURE;
  STDMETHOD(SetPortADCSupport)(int nPort, LONG bDrivesADCEnabled, LONG bShutdownParentOnFault,
                               ULONG lSafetyPassword) PURE;
  STDMETHOD(GetKeyingChoices)(int nPort, SAFEARRAY** pKeyingChoices, int* nKeyingID) PURE;
  STDMETHOD(SetKeyingChoice)(int nPort, int nKeyingID) PURE;
  STDMETHOD(SetAllowCompositeModuleCommit)(LONG bAllowCompositeModuleCommit) PURE;
  STDMETHOD(CompositeModuleCommit)() PURE;
  STDMETHOD(AreDatatypesDirty)(int nIOType, LONG* bDirty) PURE;
  STDMETHOD(SetViewOpen)(LONG bViewOpen) PURE;
  STDMETHOD(GetNetAddrSel)(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) PURE;
  STDMETHOD(SetNetAddrSel)(int nModuleType, int nNetAddrSel, int* pnReturnValue) PURE;
  STDMETHOD(GetNetAddrSelMaxValue)(int nModuleType, int* pnNetAddrSelMaxValue, int* pnReturnValue) PURE;
  STDMETHOD(GetAnyPortADCEnabled)(LONG* pbDrivesADCEnabled) PURE;
  STDMETHOD(GetTypeDefinitionChoiceList)(int nFamilyCode, BSTR* pbstrChoices) PURE;
  STDMETHOD(GetUsingNAT)(LONG* pbUsingNAT) PURE;
  STDMETHOD(SetUsingNAT)(LONG bUsingNAT) PURE;
  STDMETHOD(GetAddressType)(int* pnAddressType) PURE;
  STDMETHOD(GetCNETAddress)(int nModuleType, LONG bActual, int* pnNode, int* pnReturnValue) PURE;
  STDMETHOD(SendGeneric)(int nPort, LONG bVirtual, LONG bSet, int nClass, int nInstance, int nAttribute,
                         BSTR* pbstrData) PURE;
  STDMETHOD(CreateNewCacheEnglishLang)(int nMajorRevision, int nMinorRevision, int nConfigCode, int nLanguageCode,
                                       int* pnNewSchemaInstance, int* pnNewSchemaInstanceEnglish,
                                       int* pnReturnStatus) PURE;
  STDMETHOD(CreateNewCacheRatingEnglishLang)(int nMajorRevision, int nMinorRevision, int nRatingCode,
                                             int nNewRatingOptions, int nLanguageCode, int* pnNewSchemaInstance,
                                             int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) PURE;
  STDMETHOD(GetNetAddrSrc)(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) PURE;
};

// The dispatch table (ids 1 to 64 in the order above) is defined once, by the services plug-in that serves
// the interface (services/extension/DriveModuleDispatchTable.cpp), rather than built again by every source that
// uses the interface.
KPL_DECLARE_DISPATCH_TABLE(IDriveModule)
