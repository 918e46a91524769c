// The drive module extension object (class DriveModuleMdlExt): the COM object the host creates, aggregated, for
// every drive module of a project. It answers IDriveModule to the other plug-ins and owns the module's drive
// model for its whole life.
#pragma once
#include <cstdint>
#include <vector>

#include "extension/ModuleExtensionBase.h"
#include "host/Controller.h"
#include "model/DriveInterface.h"
#include "services/DeviceCodes.h"
#include "services/IDriveModule.h"

// The one interface id for which the object offers error information: the description of a validation round.
inline constexpr IID IID_DriveModuleValidationErrors =
    kpl::com::GuidLiteral("{5AA777A7-7238-4559-A79A-E99E878414EC}");

class ATL_NO_VTABLE CDriveModuleMdlExt
    : public CModuleExtensionBase,
      public IDispatchImpl<IDriveModule, &IID_IDriveModule, &LIBID_OlbrechtLib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_DriveModuleValidationErrors>,
      public IDispatchImpl<IValidate, &IID_IValidate, &LIBID_MODULESERVICESLib, 1, 0>,
      public CComCoClass<CDriveModuleMdlExt, &CLSID_DriveModuleMdlExt> {
 public:
  // Sink of the events of one of the module's connections.
  class CConnectionExtensionEventsSink
      : public CExtensionEventSink<CConnectionExtensionEventsSink, CDriveModuleMdlExt,
                                   &DIID_DPSConnectionExtensionEvents> {
   public:
    using CExtensionEventSink::CExtensionEventSink;
    BEGIN_SINK_MAP(CConnectionExtensionEventsSink)
      SINK_ENTRY_EX(1, DIID_DPSConnectionExtensionEvents, 1, OnInputTagInit)
      SINK_ENTRY_EX(1, DIID_DPSConnectionExtensionEvents, 2, OnOutputTagInit)
    END_SINK_MAP()

    void OnInputTagInit(LONG connectionIndex, LONG value);
    void OnOutputTagInit(LONG connectionIndex, LONG value);

    // The connection the sink is advised on, so that it can be unadvised when it is dropped.
    CComPtr<IUnknown> m_spConnection;
  };

  CDriveModuleMdlExt();
  ~CDriveModuleMdlExt() override;

  DECLARE_REGISTRY_RESOURCEID(101)

  // IUnknown is the IDriveModule pointer; IDispatch is not answered by the object itself.
  BEGIN_COM_MAP(CDriveModuleMdlExt)
    COM_INTERFACE_ENTRY(IDriveModule)
    COM_INTERFACE_ENTRY(IValidate)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IExtensionComponent2)
    COM_INTERFACE_ENTRY(IExtensionComponent3)
    COM_INTERFACE_ENTRY(IExtensionComponent4)
    COM_INTERFACE_ENTRY(IExtensionComponent5)
  END_COM_MAP()

  // Host events (DriveModuleEvents.cpp). Every one but post-init, post-type-definition change and new
  // connection returns at once for a module without drive model (config id 0x1000075).
  void Callback_OnPreInit() override;
  void Callback_OnPostInit() override;
  void Callback_OnAcquireTypeDefinition() override;
  void Callback_OnPostTypeDefinitionChange() override;
  void Callback_OnPreApply() override;
  void Callback_OnPostApply() override;
  void Callback_OnValidate() override;
  void Callback_OnNewConnection(LONG connectionIndex) override;
  void Callback_OnComponentChanged(LONG eventMask) override;
  void Callback_OnChildComponentChanged(LONG childId, LONG eventMask) override;
  virtual void Callback_OnInputTagInit(LONG connectionIndex, LONG value);
  virtual void Callback_OnOutputTagInit(LONG connectionIndex, LONG value);

  // The connection's data types (ConnectionDataTypes.cpp). nIOType 1 is the input, any other the output;
  // results 1/0 unless said otherwise.
  int OnUpdateDatatype(int nIOType, int nConnectionIndex);
  // What the connection's data type of `nIOType` is made of under the I/O format of `lConfigId` (its last two
  // digits): the host's type, left as it is (0-4), the host's type with the stored copy cleared (15 without
  // datalinks), the drive model's members grafted on (10-14, 20, 15 with datalinks or from the stored copy of an
  // import), or no format the connection knows.
  enum class DataTypeRule { kHostType, kHostTypeWithoutCopy, kGrafted, kUnknownFormat };
  // The formats whose connection keeps the host's type as it is (0-4).
  static bool IsHostTypeFormat(LONG lConfigId);
  DataTypeRule DataTypeRuleOf(int nIOType, LONG lConfigId, LONG productType, LONG productCode, bool bUseStoredCopy);
  // Whether the connection the project stores with a module is the one its configuration id's I/O format makes
  // of the opened model: false, with why (the text that follows "which" in the refusal), where the post-init's
  // type update would write another type in its place (an id edited to one of another format). True where that
  // cannot be told.
  bool StoredConnectionFitsConfigId(LONG lConfigId, CString& csProblem);
  // While a port's stored data is not loaded: the connection's tag keeps the project's stored type, imported again
  // where the host gave it a type of its own. 1 (the type left as it is) unless the import cannot be made.
  int KeepStoredDataType(int nIOType);
  // The data types with the drive model's members grafted on: the new XML, "1" when nothing is to change,
  // empty on failure. `csNewTypeName` gets the last renamed type's name.
  CString GraftDataTypeXML(int nIOType, const CString& csExportedXml, CString& csNewTypeName);
  int CreateNewDataTypeName(int nIOType, const CString& csOldName, CString& csNewName, uint32_t lChecksum,
                            int bCutAtLastUnderscore);
  int SavePredefinedTags(int nIOType, LONG lProductType, LONG lConfigId);
  CComPtr<ITypeDefinition> GetTypeDefinition();
  LONG GetConfigId();  // 0 when there is no type definition or it cannot be read
  int IsUsingClassicDatalinks(int* pbClassic);

  // Controller services and module queries (ControllerServices.cpp).
  void AcquireDispatchInterface();
  int AttachControllerDispatch(IUnknown* pController);
  void ClampConnectionValue(LONG lConfigId);
  int GetDirectCommPath(CString& csPath);
  int GetConfigIdAttribute(int* pnValue);
  int GetHostFamilyClass(int* pnValue);
  int AreWeSafetyAndHaveDatalinks(int nIOType, int* pbFlag, int nModuleType);
  int GetSafetyCardPort();

  // The host revision check of the methods that change the drive's firmware revision or build a cache: true
  // when the port's revision is not the host's, or the host lists the new major revision.
  bool IsRevisionChangeAllowed(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision);
  // Whether the host lists the major revision for this module; 0 when the host's lists cannot be had.
  int IsMajorRevisionListed(int nMajor, LONG* pbListed);

  // The embedded-controller drive's layouts (product type 125; EmbeddedControllerLayouts.cpp,
  // EmbeddedControllerDataTypes.cpp), the type redefinition (TypeRedefinition.cpp) and the configuration tag of
  // the drives with a built-in network adapter (140, 142, 143; EmbeddedEthernet.cpp). 1/0.
  int SaveFennickPredefinedTags(int nIOType);
  int OnUpdateFennickDatatype(int nIOType, int nConnectionIndex);
  int ForceTypeRedefinition(int bImmediateCommit);
  int UpdateConfigForEmbeddedEthernet();
  int GetSAAttribute(int nAttributeType, int nConfigId, int* pnValue);
  int IsUsingClassicStaticAssembly(int* pbClassic);

  // Module attributes (ModuleAttributes.cpp): the text of a model error code, the name it gives the device the
  // model could not create, and the module's display name "controller (module)" or "controller in project (module)".
  CString ErrorText(int nCode);
  CString FailedPeripheralName();
  int GetDisplayName(CString& csName);

  bool UnadviseModuleEvents() override;
  // A sink for connection `connectionIndex` of the module, advised on that connection and kept at that index
  // (index 0 first drops the whole list). False when the connection cannot be had or the advise fails.
  bool AdviseConnectionEvents(LONG connectionIndex);
  // Drops every connection sink; false (and nothing dropped) when the module does not answer IModule.
  bool UnadviseConnectionEvents();

  // IValidate (ModuleValidation.cpp): what the model collected while the project was imported or converted.
  STDMETHOD(Validate)() override;
  STDMETHOD(CheckValidationArgument)(IUnknown* context) override;

  // IDriveModule
  STDMETHOD(GetModuleAttribute)(int nModuleType, int nAttributeType, int nData, int* pnAttributeValue) override;
  STDMETHOD(GetModuleAttributeFlag)(int nModuleType, int nAttributeType, int nData1, int nData2,
                                    LONG* pbAttributeFlag) override;
  STDMETHOD(GetModuleTextAttribute)(int nModuleType, int nAttributeType, int nData, BSTR* pbstrAttributeText) override;
  STDMETHOD(DoCommand)(int nModuleType, int nCommand, int nData1, int nData2, int* pnReturnValue) override;
  STDMETHOD(GetHostMinorRevisionRange)(int nModuleType, int nSelectedMajorRevision, int* pnMin, int* pnMax) override;
  STDMETHOD(ChangeFirmwareRevision)(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision,
                                    int* pnNewSchemaInstance) override;
  STDMETHOD(AddPeripheral)(int nModuleType, int nPortNumber, int nPortSchemaInstance) override;
  STDMETHOD(DeletePeripheral)(int nModuleType, int nPortNumber) override;
  STDMETHOD(ChangePeripheralPort)(int nModuleType, int nPortSchemaInstance, int nOldPortNumber,
                                  int nNewPortNumber) override;
  STDMETHOD(LoadObjectTree)(int nType, int nHostSchemaInstance, int nConnectedCommPort) override;
  STDMETHOD(CreateNewCache)(int nMajorRevision, int nMinorRevision, int nConfigCode, int* pnNewSchemaInstance,
                            int* pnReturnStatus) override;
  STDMETHOD(ChangeConfigCode)(int nModuleType, int nPort, int nNewConfigCode, int* pnNewSchemaInstance) override;
  STDMETHOD(GetPredefinedTag)(int nTagType, BSTR* pbstrTagText) override;
  STDMETHOD(SetModuleTextAttribute)(int nModuleType, int nAttributeType, BSTR bstrAttributeText) override;
  STDMETHOD(GetPredefinedFennickTag)(int nConfigID, int nTagType, int nTagMember, BSTR* pbstrTagText) override;
  STDMETHOD(GetIPAddress)(int nModuleType, int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4,
                          int* pnReturnValue) override;
  STDMETHOD(SetIPAddress)(int nModuleType, int nAddressType, int nAddr1, int nAddr2, int nAddr3, int nAddr4,
                          int* pnReturnValue) override;
  STDMETHOD(GetBootp)(int nModuleType, LONG* pbBootp, int* pnReturnValue) override;
  STDMETHOD(SetBootp)(int nModuleType, LONG bBootp, int* pnReturnValue) override;
  STDMETHOD(GetActiveDatalinkEnables)(LONG* pbCmdRef, LONG* pbDatalinkA, LONG* pbDatalinkB, LONG* pbDatalinkC,
                                      LONG* pbDatalinkD, int* pnReturnValue) override;
  STDMETHOD(IsExistingConfigCodeValidForNewRev)(int nNewMajorRev, int nNewMinorRev, int* pnDefaultConfigCode,
                                                LONG* pbIsValid) override;
  STDMETHOD(ChangeLanguageDrive)(int nModuleType, int nNewLanguage, int* pnNewSchemaInstance) override;
  STDMETHOD(GetLanguagePort)(int nModuleType, int nPort, int* nLanguage) override;
  STDMETHOD(IsExistingConfigCodeValidForNewRev2)(int nNewMajorRev, int nNewMinorRev, int* pnDefaultConfigCode,
                                                 LONG* pbIsValid, int nModuleType) override;
  STDMETHOD(ChangeFirmwareRevisionLanguage)(int nModuleType, int nPort, int nNewMajorRevision, int nNewMinorRevision,
                                            int nNewLanguage, int* pnNewSchemaInstance) override;
  STDMETHOD(ChangeFirmwareRevisionConfigCodeLanguage)(int nModuleType, int nPort, int nNewMajorRevision,
                                                      int nNewMinorRevision, int nNewConfigCode, int nNewLanguage,
                                                      int* pnNewSchemaInstance) override;
  STDMETHOD(ChangeConfigCodeLanguage)(int nModuleType, int nPort, int nNewConfigCode, int nNewLanguage,
                                      int* pnNewSchemaInstance) override;
  STDMETHOD(CreateNewCacheEnglish)(int nMajorRevision, int nMinorRevision, int nConfigCode, int* pnNewSchemaInstance,
                                   int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) override;
  STDMETHOD(CreateNewCacheRating)(int nMajorRevision, int nMinorRevision, int nRatingCode, int nRatingOptions,
                                  int* pnNewSchemaInstance, int* pnReturnStatus) override;
  STDMETHOD(ChangeRatingCode)(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                              int* pnNewSchemaInstance) override;
  STDMETHOD(IsExistingRatingCodeValidForNewRev)(int nNewMajorRev, int nNewMinorRev, int* pnDefaultRatingCode,
                                                LONG* pbIsValid, int nModuleType) override;
  STDMETHOD(ChangeFirmwareRevisionRatingCodeLanguage)(int nModuleType, int nPort, int nNewMajorRevision,
                                                      int nNewMinorRevision, int nNewRatingCode, int nNewRatingOptions,
                                                      int nNewLanguage, int* pnNewSchemaInstance) override;
  STDMETHOD(ChangeRatingCodeLanguage)(int nModuleType, int nPort, int nNewRatingCode, int nNewRatingOptions,
                                      int nNewLanguage, int* pnNewSchemaInstance) override;
  STDMETHOD(CreateNewCacheRatingEnglish)(int nMajorRevision, int nMinorRevision, int nRatingCode, int nNewRatingOptions,
                                         int* pnNewSchemaInstance, int* pnNewSchemaInstanceEnglish,
                                         int* pnReturnStatus) override;
  STDMETHOD(SetConnectedCommModulePort)(int nModuleType, int nPort) override;
  STDMETHOD(UpdateDBMgrFromConnectedPort)(int nModuleType) override;
  STDMETHOD(SetPortTextAttribute)(int nModuleType, int nPort, int nAttributeType, BSTR bstrAttributeText) override;
  STDMETHOD(GetPortTextAttribute)(int nModuleType, int nPort, int nAttributeType, BSTR* pbstrAttributeText) override;
  STDMETHOD(SwapPeripheral)(int nModuleType, int nPortNumber1, int nPortNumber2, LONG bSwapDeviceDefinition) override;
  STDMETHOD(AddPeripheral_2)(int nModuleType, int nPortNumber, BSTR bstrDeviceDefinition,
                             BSTR bstrConfigObject) override;
  STDMETHOD(UploadCCVFromDrive)(int nSchemaInstance, int* pnCCV) override;
  STDMETHOD(UpdateDatalinksForPortDisplace)(int nModuleType, BSTR bstrPortDispalce) override;
  STDMETHOD(ADCSupportedTxq)(LONG* pbADCSupportedTxq) override;
  STDMETHOD(GetPortADCSupport)(int nPort, LONG* pbDrivesADCMode, LONG* pbDrivesADCEnabled,
                               LONG* pbShutdownParentOnFault, ULONG* plSafetyPassword) override;
  STDMETHOD(SetPortADCSupport)(int nPort, LONG bDrivesADCEnabled, LONG bShutdownParentOnFault,
                               ULONG lSafetyPassword) override;
  STDMETHOD(GetKeyingChoices)(int nPort, SAFEARRAY** pKeyingChoices, int* nKeyingID) override;
  STDMETHOD(SetKeyingChoice)(int nPort, int nKeyingID) override;
  STDMETHOD(SetAllowCompositeModuleCommit)(LONG bAllowCompositeModuleCommit) override;
  STDMETHOD(CompositeModuleCommit)() override;
  STDMETHOD(AreDatatypesDirty)(int nIOType, LONG* bDirty) override;
  STDMETHOD(SetViewOpen)(LONG bViewOpen) override;
  STDMETHOD(GetNetAddrSel)(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) override;
  STDMETHOD(SetNetAddrSel)(int nModuleType, int nNetAddrSel, int* pnReturnValue) override;
  STDMETHOD(GetNetAddrSelMaxValue)(int nModuleType, int* pnNetAddrSelMaxValue, int* pnReturnValue) override;
  STDMETHOD(GetAnyPortADCEnabled)(LONG* pbDrivesADCEnabled) override;
  STDMETHOD(GetTypeDefinitionChoiceList)(int nFamilyCode, BSTR* pbstrChoices) override;
  STDMETHOD(GetUsingNAT)(LONG* pbUsingNAT) override;
  STDMETHOD(SetUsingNAT)(LONG bUsingNAT) override;
  STDMETHOD(GetAddressType)(int* pnAddressType) override;
  STDMETHOD(GetCNETAddress)(int nModuleType, LONG bActual, int* pnNode, int* pnReturnValue) override;
  STDMETHOD(SendGeneric)(int nPort, LONG bVirtual, LONG bSet, int nClass, int nInstance, int nAttribute,
                         BSTR* pbstrData) override;
  STDMETHOD(CreateNewCacheEnglishLang)(int nMajorRevision, int nMinorRevision, int nConfigCode, int nLanguageCode,
                                       int* pnNewSchemaInstance, int* pnNewSchemaInstanceEnglish,
                                       int* pnReturnStatus) override;
  STDMETHOD(CreateNewCacheRatingEnglishLang)(int nMajorRevision, int nMinorRevision, int nRatingCode,
                                             int nNewRatingOptions, int nLanguageCode, int* pnNewSchemaInstance,
                                             int* pnNewSchemaInstanceEnglish, int* pnReturnStatus) override;
  STDMETHOD(GetNetAddrSrc)(int nModuleType, int* pnNetAddrSel, int* pnReturnValue) override;

 protected:
  // The config id of a safety drive whose data types travel on connection 2, and the one of a module without
  // drive model.
  static constexpr LONG kConfigIdSafetyConnection = device_codes::kFormatLinksAndCard;
  static constexpr LONG kConfigIdNoModel = device_codes::kFormatCardOnly;

  void ClearSinkOwners() override;

  // The port the cache builders' revision check looks at: the connected comm module's, else the drive's.
  int CachePortToCheck();
  // The config id as the data-type rules count it (0x1000074 as 115).
  static LONG ClassifiedConfigId(LONG lConfigId);
  // The drives whose connection carries the sixteen links of their communication module, the links the
  // sixteen-link definition dialog edits (the built-in adapter's types, and the rating-coded 110 and 128 that the
  // same dialog defines).
  static bool CarriesSixteenLinks(LONG productType, LONG productCode);
  // The connection of the module's data types: 2 for the config id 0x1000074, else 0.
  static LONG ConnectionIndexOf(LONG lConfigId);
  // The stored copies of the data types, by direction.
  static const char16_t* StoredDataTypeProperty(int nIOType);

  IDispController m_DispController;  // bound to the controller by the first post-init; holds no reference
  int m_bControllerServicesBound = 0;
  CDriveInterface m_DriveInterface;  // the drive model, for the object's whole life
  int m_nFennickInputTagCount = 0;
  int m_nFennickOutputTagCount = 0;
  CString m_csFennickInputTagNames[16];
  CString m_csFennickOutputTagNames[16];
  int m_nFennickInputRealCount = 0;
  int m_nFennickInputIntegerCount = 0;
  int m_nFennickOutputRealCount = 0;
  int m_nFennickOutputIntegerCount = 0;
  int m_bInPlugin = 0;            // a tag initialisation is being handled
  // Post-init got past its checks (cleared only where a module leaves the card-only format, below): it created the new module's model or opened the stored one
  // (or the module has none). Until then the model holds only its start values, and the event handlers commit and
  // save nothing of it, so that a stored module keeps what the project holds.
  int m_bPostInitComplete = 0;
  // Post-init took the card-only road (config id 0x1000075): no model was made. A type definition that leaves that
  // format hands the module to the post-init that follows the definition, which makes it as a new module's.
  int m_bModelNotBuilt = 0;
  int m_bInputTagsSaved = 0;
  int m_bOutputTagsSaved = 0;
  int m_nDataTypeUpdateCount = 0;  // imports since the change flags were last cleared
  CString m_csCommandTag;
  CString m_csReferenceTag;
  CString m_csStatusTag;
  CString m_csFeedbackTag;
  int m_bSkipNextTypeDefinitionChange = 0;  // the object applied the type definition itself
  int m_bNewInProject = 1;
  LONG m_lModuleUId = 0;
  int m_nStandardInputSize = 0;
  int m_nStoredConfigCode = 0;
  CString m_csStoredFilename;
  int m_bTypeDefinitionChangedAtInit = 0;
  int m_bTypeDefinitionChangePending = 0;
  int m_bImmediateCommitOnTypeChange = 0;
  int m_nSequenceNumber = 0;
  // Indexed by the host's connection index; one reference each, null where no sink was made.
  std::vector<CConnectionExtensionEventsSink*> m_ConnectionSinks;

 private:
  // Post-init after SetPostInitInProgress(1); every return of it passes back through the caller, which clears
  // the mark. True when it ran to its end.
  bool RunPostInit();
  // Post-init of a module stored in the project; false where the handler is to end at once.
  bool OpenStoredModule(LONG lProductType, LONG lConfigId, int* pbOpenedOldWay);
  // The post-init of a module not known to be new ended before its model was opened: said in the output window
  // (or collected for the import's validation). Returns false, the post-init's result.
  bool ReportStoredModuleNotOpened();
  // The model refused a value the project stores: the post-init ends with the module unopened, the value named as
  // the module's error; the refusal stands for the model's life (the project file is what must change). Returns
  // false.
  bool ReportStoredValueRefused();
  // The configuration id the project stores refused so, `csProblem` saying why. Returns false.
  bool RefuseStoredConfigId(LONG lConfigId, const CString& csProblem);
  bool ReportMissingHostDevice();
  void DetachMotionAxes();
  void ClearModuleWithoutModel();
  void ForgetAdapterOfModuleWithoutModel();
  // The tag-initialisation handlers of both directions.
  void UpdateDataTypeOnTagInit(int nIOType, LONG connectionIndex);
  LONG ReadProductType();  // 0 when it cannot be read
  // The module commands of more than one step (ModuleCommandSteps.cpp), by code: 135, 148, 149, 150, 157, 174.
  HRESULT SyncTypeDefinitionRevision();
  HRESULT DeleteFailedPeripheral(int nModuleType, int* pnReturnValue);
  HRESULT ResetFailedPortRevision(int nModuleType, int* pnReturnValue);
  HRESULT UpdateCommFormat(int nModuleType);
  HRESULT SaveConfigScript(int bCommit);
  HRESULT DeleteDeviceAndRepairDatalinks(int nModuleType, int nData1, int nData2, int* pnReturnValue);
  // The host module's ApplyTypeDefinition (it rebuilds the connections and fires the type-definition events
  // inside the call); E_NOINTERFACE when the module has no such interface.
  HRESULT ApplyTypeDefinitionToHost(ITypeDefinition* pDefinition);
  // Code 157 sent by the object itself, with data 1.
  HRESULT RunNestedConfigScriptSave();
  // One more import of a data type: the second one since the last clearing clears the working tree's
  // configuration change flags.
  void CountDataTypeImport();
  // Lets go of one connection sink: silenced, unadvised from its connection, released.
  static void DropConnectionSink(CConnectionExtensionEventsSink* sink);
  void DropConnectionSinks();
};
