// The model of one drive module: its object trees held in the drive database server, the identities of the
// drive and of its peripherals, the change state, and the saving and loading of the module's configuration in
// the host's extended properties and configuration scripts. CDriveModuleMdlExt owns one for its whole life and
// forwards every IDriveModule call and host event to it.
//
// The operations fall into three groups, each in its own source files: the model core and its persistence,
// the changes to the drive configuration, and the network and I/O data of the connection. Operations return 1
// for success and 0 for failure unless a comment says otherwise; everything runs on the host's user-interface
// thread.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "PVComponents/DriveIdentity.h"
#include "PVComponents/LongCOMOperation.h"
#include "drivedb/DriveDb.h"
#include "model/OutputWndWriter.h"
#include "host/Module.h"
#include "host/ModuleData.h"
#include "kpl/afx.h"
#include "kpl/atl.h"
#include "kpl/msxml.h"
#include "model/CcvInfo.h"
#include "model/ConfigScriptHost.h"
#include "model/ModelStrings.h"
#include "model/StoredProperties.h"
#include "services/DriveModuleCodes.h"

namespace drive_model {
class NotificationInbox;
struct PortPropertiesMoved;
}

// The tree selector (nModuleType) and the two kinds of stored device definitions accepted in its place.
enum DriveModelTree : int {
  kTreeWorking = 1,
  kTreeOnline = 2,
  kTreeCache = 3,
  kTreeEnglish = 4,
  kTreeEnglishCache = 5,
  kKindStoredWorking = 6,  // the stored definition keys and config objects of the working tree
  kKindStoredCache = 7,    // the same of the cache
};

// Every tree has ports 0 (the drive itself) to 14.
inline constexpr int kModelPortCount = 15;

// Codes kept in m_nLastErrorCode; the module's error text is made from them.
enum DriveModelError : int {
  kModelOK = 100,
  kErrorCreatingDBInterfaces = 101,
  kErrorCreatingDefaultTree = 102,
  kErrorTreeFromProperties = 103,
  kErrorReadingCIPKey = 104,
  kErrorLoadingModuleData = 105,
  kErrorLoadingDeviceDefinitions = 106,
  kErrorLoadingConfigurationData = 107,
  kErrorLoadingCcvData = 108,
  kErrorNoDBConnection = 109,
  kErrorHostObjectUnavailable = 110,
  kErrorNoHostDefinition = 111,
  kErrorCreatingHostDevice = 112,
  kErrorCreatingPeripheral = 113,
  kErrorAddingPeripheral = 114,
  kErrorSettingTempPath = 115,
  kErrorNoHostDevice = 116,
  kErrorSettingDefaultRevision = 117,
  kErrorCreatingCommModule = 118,
  kErrorDatabaseFileMissing = 119,
  // A value the project stores was refused where the model read it (m_csRefusedStoredName says which).
  kErrorStoredValueRefused = 120,
};

// Server-wide generic data of the drive database server's own dialogs (schema instance 0).
inline constexpr LONG kGenericSuppressErrorsWrite = 1041;
inline constexpr LONG kGenericSuppressErrorsRead = 1042;
inline constexpr LONG kGenericAssumeDefaultResponse = 1043;

class CDriveInterface : public CObject, public CLongCOMOperation {
  DECLARE_DYNAMIC(CDriveInterface)

 public:
  CDriveInterface();
  ~CDriveInterface() override;
  CDriveInterface(const CDriveInterface&) = delete;
  CDriveInterface& operator=(const CDriveInterface&) = delete;

  // ---------------------------------------------------------------------------------------------------------
  // Model core: binding, reset, host queries (DriveInterface*.cpp)
  int SetIModule(IModule* pModule);
  int GetCIPKeyDataFromIModule();
  HRESULT ResetModel();  // S_OK or E_FAIL
  int CreateTempFileNames();
  int ImportAll();
  int GetModuleNameImmediate(CString& csName);
  int GetParentName(CString& csName);
  int GetHostProjectVersion();  // the project's major version, 0 when it cannot be had
  // The version the module-level saves write as TxqVersion: the project's, or where the host cannot tell it, the
  // one the module stores (0 where it stores none), so that a save never writes a version it did not learn.
  int TxqVersionToStore();
  int IsConfigScriptSupported();

  // Module-level queries and accessors
  int GetStoredOption(int* pnOption);
  int SetStoredOption(int nOption);
  int GetLocale(int* pnLocale);
  int GetPromptImport() const { return m_nPromptImport; }
  int SetPromptImport(int nPromptImport);
  int SetParentWindow(HWND hWnd);
  void SetPostInitInProgress(int bInProgress) { m_bPostInitInProgress = bInProgress; }
  void SetAllowCompositeModuleCommit(int bAllow) { m_bAllowCompositeModuleCommit = bAllow; }
  int SetEmbeddedTagParameters(int nSelection, int nInputSize, int nOutputSize, const CString& csInputParameters,
                               const CString& csOutputParameters);
  int GetProductType() const { return m_nProductType; }
  int IsProductType125() const { return m_nProductType == 125 ? 1 : 0; }
  int UsesConnectedCommModule() const { return m_bUsesConnectedCommModule; }
  int IsFamilyGroup76Or104() const;
  int IsFamily1Or23() const;
  int IsNodeAddressed();
  int IsIPAddressed();
  int GetHostSchemaState(int nModuleType, int* pnState);
  int GetSchemaManagerState(int* pnState);
  int IsOnline(int nModuleType) const;
  int IsPortFree(int nPort, int nModuleType) const;
  int GetModuleText(int nModuleType, CString& csText);
  int SetModuleText(int nModuleType, const CString& csText);
  int IsNewModule() const { return m_bNewModule; }
  void ResetLastError();
  int GetLastErrorCode() const { return m_nLastErrorCode; }
  HWND GetMainWindowHandle();
  int AddUnsolicitedRequestsForPorts(int nModuleType);
  void SetFeedbackText(const CString& csText) { m_csFeedbackText = csText; }
  int IsDBInterfacesCreated() const { return m_bDBInterfacesCreated; }

  // Tree accessors
  int GetPortSchemaInstance(int nPort, int nModuleType) const;
  int GetHostSchemaInstance(int nModuleType) const { return GetPortSchemaInstance(0, nModuleType); }
  int GetCommModulePortIfUsed(int nModuleType);
  int HasNetworkPortDevice(int nModuleType);
  static int GetDefinitionKindForTree(int nModuleType);
  void SetCommModuleFamilyCode(int nFamilyCode, int nModuleType);
  void SetCommModuleConfigCode(int nConfigCode, int nModuleType);
  void SetCommModuleRevision(int nMajor, int nMinor, int nModuleType);
  void TakeCommModuleRevisionOfDevice(int nMajor, int nMinor, int nModuleType);
  void SetDeviceConfigCode(int nConfigCode, int nModuleType);
  void SetDeviceLanguageCode(int nLanguageCode, int nModuleType);
  void SetDeviceRatingCode(int nRatingCode, int nModuleType);
  void SetDeviceRatingOptions(int nRatingOptions, int nModuleType);
  int SetDeviceMajorRevision(int nMajor, int nModuleType);
  int SetDeviceMinorRevision(int nMinor, int nModuleType);
  int SetDeviceRevision(int nMajor, int nMinor, int nModuleType);
  int GetPortName(int nModuleType, int nPort, CString& csName) const;
  int SetPortName(int nModuleType, int nPort, const CString& csName);
  // Whether `csName` is a name AssignDefaultPortName gives a drive of family `nFamily` (its prefix and a letter).
  static bool IsDefaultPortName(int nFamily, const CString& csName);
  int GetPortDescription(int nModuleType, int nPort, CString& csDescription) const;
  int SetPortDescription(int nModuleType, int nPort, const CString& csDescription);
  int SetPortDefinition(int nKind, int nPort, const CString& csDefinition);

  // Identity records
  void DecodeRevision(DriveIdentityRecord record, int* pnMajor, int* pnMinor) const;
  int BuildDriveIdentityRecord(int nBrand, int nLanguage, int nFamily, int nConfig, int nCustom, int nMajor,
                               int nMinor, DriveIdentityRecord* pRecord);
  static void SetIdentityRevision(DriveIdentityRecord* pRecord, int nMajor, int nMinor);

  // Copies between the working tree, the cache and the stored definitions (each over ports 0 to 14; 1)
  int CopyWorkingConfigObjectsToCache();
  int CopyStoredDefinitionsToCache();
  int CopyWorkingPortTextsToCache();
  int ClearCacheConfigObjects();
  int ClearCacheDefinitions();
  int ClearCachePortTexts();
  int CopyCacheConfigObjectsToStored();
  int CopyCacheDefinitionsToStored();
  int CopyCachePortTextsToWorking();
  // The safety passwords: the cache takes the working tree's when it is made, moves its own with its devices, and
  // gives them to the working tree that takes it over; deleting it (a Cancel) clears its copy.
  void CopyWorkingPasswordsToCache();
  void CopyCachePasswordsToWorking();
  void ClearCachePasswords();
  // A port's name and description are the user's, not the device's: read before the port's device is
  // re-created and set back after it (the removal clears them, the addition gives the new device's default
  // name, which an unnamed port keeps).
  struct PortTexts {
    CString name;
    CString description;
  };
  PortTexts ReadPortTexts(int nModuleType, int nPort) const;
  void RestorePortTexts(int nModuleType, int nPort, const PortTexts& texts);

  // ---------------------------------------------------------------------------------------------------------
  // Change tracking and commit (ChangeTracking.cpp)
  void SetModified(int bModified, int nModuleType);
  int IsModified(int nModuleType) const;
  void ClearModified(int nModuleType) { SetModified(0, nModuleType); }
  void SetHostConfigChanged(int bSet, int bResetCcv, int nModuleType);
  int IsHostConfigChanged(int nModuleType) const;
  void SetCommModuleConfigChanged(int bSet, int bResetCcv, int nModuleType);
  int IsCommModuleConfigChanged(int nModuleType) const;
  // The third change flag of a tree: only the host's own module command sets it; the model keeps and clears it.
  void SetHostFlag119(int bSet, int bResetCcv, int nModuleType);
  int IsHostFlag119Set(int nModuleType) const;
  int IsTypeDefinitionDirty() const { return m_bTypeDefinitionDirty; }
  int IsRevisionDirty() const { return m_bRevisionDirty; }
  int IsIOConfigDirty() const { return m_bIOConfigDirty; }
  int IsRatingDirty() const { return m_bRatingDirty; }
  // Set when the motion axes assigned to the module's channels must be detached after the next type-definition
  // change.
  int IsAxisAssignmentDirty() const { return m_bFifthDirty; }
  void SetTypeDefinitionDirty(int bDirty) { m_bTypeDefinitionDirty = bDirty; }
  void SetRevisionDirty(int bDirty) { m_bRevisionDirty = bDirty; }
  void SetIOConfigDirty(int bDirty) { m_bIOConfigDirty = bDirty; }
  void SetRatingDirty(int bDirty) { m_bRatingDirty = bDirty; }
  void SetAxisAssignmentDirty(int bDirty) { m_bFifthDirty = bDirty; }
  int CommitModel(int bImmediateCommit);
  int CommitModelImmediate();

  // ---------------------------------------------------------------------------------------------------------
  // Drive database server binding (DriveDbBinding.cpp)
  int CreateDriveDBInterfaces();
  void ReleaseDriveDBInterfaces();
  int RecreateDriveDBInterfaces();
  int SaveDBServerUIFlags();
  int DisableDBServerUI();
  int RestoreDBServerUIFlags();
  int CreateNewDefaultTree(int nHostSchemaInstance);
  BOOL SpliceCommPaths(CStringA csWorkstationToController, CStringA csControllerToModule, CStringA& csSpliced);

  // ---------------------------------------------------------------------------------------------------------
  // Configuration scripts
  int SaveDeviceDataToConfigScript(int* pbWritten, int nPort, int bCommit);
  int LoadDeviceDataFromConfigScript(int nPort);
  // Each working-tree port whose stored data could not be loaded read again from its scripts, which the saves kept
  // as the project stores them; the ports still not loaded, bit n for port n.
  int LoadNotLoadedPortDataAgain();
  int LoadADCSignatureFromConfigScript(int nPort, CString& csSignature);
  // The save and the load of a port once its configuration script object is in hand.
  int SaveDeviceDataToScriptObject(IConfigScript* pScript, int* pbWritten, int nPort, int bCommit);
  int LoadDeviceDataFromScriptObject(IConfigScript* pScript, int nPort);
  int LoadADCSignatureFromScriptObject(IConfigScript* pScript, CString& csSignature);
  int WriteSetSemaphoreToConfigScript(IConfigScript* pScript, int* pbWritten);
  int WriteConfigObjectToConfigScript(IConfigScript* pScript, int nPort, int nChannels, int nChannel, int bForce,
                                      int* pbWritten);
  int WriteSingleMessagesToConfigScript(IConfigScript* pScript, int nPort, int nChannels, int nChannel,
                                        int bForce, int* pbWritten);
  int WriteClearFaultCommandToConfigScript(IConfigScript* pScript, int nPort, int bForce, int* pbWritten);
  int WriteSetPasswordToConfigScript(IConfigScript* pScript, int nPort, int bForce, int* pbWritten);
  int WriteResetDelayClearHostFaultToConfigScript(IConfigScript* pScript, int nPort, int bForce,
                                                  int* pbWritten);
  int WriteSignatureToConfigScript(IConfigScript* pScript, int nPort);
  // A save that leaves a port's scripts as they were signed before (a change taken back, or a write of what the
  // adapter already holds) signs them as they were signed: the project's adapter stays as it was. Before a save
  // the port's scripts are remembered with their signature; after it, content seen before takes its signature
  // back, and new content keeps its new one and is remembered with it.
  void RememberSignedContent(IConfigScript* pScript, int nPort);
  int SignAsWhenSeen(IConfigScript* pScript, int nPort);
  int LoadConfigObjectFromConfigScript(IConfigScript* pScript, int nChannel, CString& csText);
  int LoadSingleMessagesFromConfigScript(IConfigScript* pScript, int nChannel, CString& csText);
  int LoadSetPasswordFromConfigScript(IConfigScript* pScript, int* pnValue);
  int LoadSetSemaphoreFromConfigScript(IConfigScript* pScript, int* pnValue);
  int LoadClearFaultCommandFromConfigScript(IConfigScript* pScript, int* pnValue);
  int LoadResetCommandFromConfigScript(IConfigScript* pScript, int* pnValue);
  int SupportsConfigObjectMessages(int nModuleType, int nPort, int nChannel);
  int UsesResetDelayClearHostFault(int nModuleType, int nPort);
  // The CIP class of a device object type on a channel (0 or 1) for the module's product type, and back; 0 for
  // an unknown type or class.
  int GetScriptObjectClass(int nObjectType, int nChannel) const;
  int GetScriptObjectType(int nClass) const;

  // Opening a stored module
  int OpenModuleModel();
  int OpenModuleModelV20();

  // Object trees
  int DeleteXYZObjectTree(int nModuleType, int bDeleteInServer, int bKeepPortReferences);
  int DeleteWorkingObjectTree(int bKeepPortReferences);
  int DeleteOnlineObjectTree();
  int DeleteCacheObjectTree();
  int DeleteEnglishObjectTree();
  int DeleteEnglishCacheObjectTree();
  int InitializeObjectTree();
  int InitializeObjectTreeV20();
  int ReassignObjectTree(int nNewHostSchemaInstance, int nModuleType);
  int FindExistingObjectTree(int* pbFound);

  // New modules, caches and English copies
  int CreateNewModule();
  int CreateDefaultObjectTree();
  int CreateNewCache(int nMajor, int nMinor, int nConfigCode, int* pnCacheHostSchemaInstance, int* pnResult);
  int CreateNewCacheRating(int nMajor, int nMinor, int nRatingCode, int nRatingOptions,
                           int* pnCacheHostSchemaInstance, int* pnResult);
  int CreateNewCacheEnglish(int nMajor, int nMinor, int nConfigCode, int nRatingCode, int nRatingOptions,
                            int nLanguage, int* pnCacheHostSchemaInstance, int* pnEnglishCacheSchemaInstance,
                            int* pnResult);
  // The same in the device's own language: the configuration-code form and the rating form.
  int CreateNewCacheEnglish(int nMajor, int nMinor, int nConfigCode, int* pnCacheHostSchemaInstance,
                            int* pnEnglishCacheSchemaInstance, int* pnResult);
  int CreateNewCacheEnglish(int nMajor, int nMinor, int nRatingCode, int nRatingOptions,
                            int* pnCacheHostSchemaInstance, int* pnEnglishCacheSchemaInstance, int* pnResult);
  int UpdateWorkingFromCache(int bUpdateTypeDefinition);
  int LoadWorkingFromCache(int bEvenWithNetworkPortDevice);
  void ForgetOwnPortLeft(int nOldPort);
  int AcceptCachedModuleText();
  int CloneObjectTree(int* pnNewHostSchemaInstance, int bInstallAsCache);

  // Online tree and synchronisation
  int LoadOnlineObjectTree(int nOnlineHostSchemaInstance);
  int LoadOfflineObjectTree(int nHostSchemaInstance, int nConnectedCommModulePort, int nModuleType, int nOption);
  int UpdateWorkingDataFromOnlineData(int nPortMask);

  // Port schema instances and device definitions
  void SetPortSchemaInstance(int nPort, int nSchemaInstance, int nModuleType);
  int UpdatePortSchemaList(int nHostSchemaInstance, int bOnline, int nModuleType);
  int UpdatePortSchemaListModule(int nHostSchemaInstance, int nModuleType);
  int GetSchemaForDeviceDefinition(int nModuleType, CString csDefinition, int nHostSchemaInstance, int nPort,
                                   int bAllowEnglish, int bAllowRevisionChange, int* pnSchemaInstance,
                                   int* pbRevisionChanged);
  int UpdateTreeFromDeviceDefinitions(int nModuleType, int* pbRevisionChanged, int bAllowRevisionChange);
  int CheckPortValidation(int nModuleType);
  int UpdateUserTextFromName();
  int IsImportingOrConverting();

  // Drive databases and embedded-controller data
  int DoesDBExistV2(int nBrand, int nLanguage, int nFamily, int nConfig, int nCustom, int nMajor, int nMinor,
                    int nHostLanguage, int nHostFamily, int nHostConfig, int nHostCustom, int nHostMajor,
                    int nHostMinor, int* pbExists);
  int CreateNecessaryDatabases(int* pnResultBits);
  int CreateDatabase(HWND hParent);
  int MoveFNKData(int nSourceSchemaInstance, int nTargetSchemaInstance);
  int InitializeStaticAssembly(int nHostSchemaInstance);
  int IsEmbeddedConfigId();

  // Stored module properties, saving and loading
  int SaveDeviceDataToExtendedProperties(int* pbChanged, int nPort, int bCommit);
  int SaveNonDeviceDataToExtendedProperties(int bCommit);
  int SaveAllDataToExtendedProperties(int bImmediateCommit);
  int SetConfigObjectIntoDBMgr(int nSchemaInstance, const CString& csConfigObject);
  int GetModuleLevelDataFromExtendedProperties();
  int GetDefaultModuleData(int* pnConfigCode, int* pnRatingCode, int* pnCommModulePort, int* pnCommModuleMajor,
                           int* pnCommModuleMinor);
  int GetStoredTxqVersion(int* pnVersion);
  // A stored number or boolean read by drive_model::ReadStoredNumber; a text it refuses is the open's refusal
  // (the first one noted: m_csRefusedStoredName, m_csRefusedStoredProblem, kErrorStoredValueRefused), and
  // false. A model that refused a stored value opens nothing of the module: reading the text another way would
  // let a save write a module rebuilt from that reading over what the project stores.
  bool ReadStoredValue(const CString& csName, const CString& csText, drive_model::StoredRange range, int* pnValue);
  void RefuseStoredValue(const CString& csName, const CString& csText, const CString& csProblem);
  bool HasRefusedStoredValue() const { return !m_csRefusedStoredName.IsEmpty(); }
  // The text of error kErrorStoredValueRefused: the value, its name and what is wrong with it.
  CString RefusedStoredValueText() const;
  int CreateObjectTreeFromExtendedProperties(int* pbTreeCreated);
  int CreateObjectTreeFromExtendedPropertiesV20(int* pbTreeCreated);
  int CreateObjectTreeFromExtendedPropertiesADC();
  // 1 when the stored device data of a port the connection's data types are built from (the drive's own, whose
  // datalink parameters and static assembly fill them, or the communication module's, whose enables do) could
  // not be taken into its instance (see m_bPortStoredDataNotLoaded). Another port's device gives the types no
  // more than its parameters' names, which its database holds whatever its values.
  int HoldsDataTypeSourceNotLoaded() const;
  // 1 when the device at `nPort` of the working tree (`nModuleType` 1) is one whose stored data could not be loaded,
  // or the one at `nPort` of the cache (3) is that very device's copy, wherever the cache moved it: its instance
  // holds defaults, not what the project stores of it, so no download may write it into the drive.
  int PortHoldsDefaultsOnly(int nPort, int nModuleType) const;
  int FindFamily160Config66Port(int nModuleType);
  int GetDeviceDefinitionFromDBMgr(int nSchemaInstance, CString& csDefinition);
  int GetConfigObjectFromDBMgr(int nSchemaInstance, CString& csConfigObject);
  // The same, telling an empty config object (`pbEmpty` 1) from a failed call; 1 only for a text.
  int ReadConfigObjectFromDBMgr(int nSchemaInstance, CString& csConfigObject, int* pbEmpty);

  // ---------------------------------------------------------------------------------------------------------
  // Drive configuration (DriveConfiguration*.cpp)
  int AddNewDevice(int nModuleType, int nValue1, int nValue2);
  int AddPeripheral(int nModuleType, int nPort, int nSchemaInstance, int bFlag, const CString& csConfigObject,
                    const CcvInfo& ccvInfo);
  int AddPeripheral(int nModuleType, int nPort, const CString& csDeviceDefinition, const CString& csConfigObject,
                    int bFlag);
  int AddSafetyCard(int nModuleType, int nValue);
  // The first port the port validation offers a new safety card under the tree's drive, other than the port the
  // drive's adapter is still to take (PortOfAdapterToCome); -1 when none. The server's answer and result are
  // handed back for the caller's traces.
  int FirstPortForNewSafetyCard(int nModuleType, CString* pcsPortList, HRESULT* phr);
  // The safety card of a drive just made under the links-and-card format (a module that left the card-only one):
  // the card taken out before (its port, definition and keying), or a new one, added to the working tree after the
  // drive's adapter, its child's scripts written as for a card added before the format took it. 1 when the tree
  // holds the card.
  int AddSafetyCardToNewDrive();
  // The card the working tree holds before such a drive is made, taken out and remembered. 1 when none is left.
  int TakeOutSafetyCardBeforeNewDrive();
  int ChangeConfigCodeSameLanguage(int nPort, int nConfigCode, int* pnNewSchemaInstance, int nModuleType);
  int ChangeConfigCode(int nPort, int nConfigCode, int nLanguage, int* pnNewSchemaInstance, int nModuleType);
  int ChangeFirmwareRevisionConfigCodeLanguage(int nPort, int nMajor, int nMinor, int nConfigCode, int nLanguage,
                                               int* pnNewSchemaInstance, int nModuleType);
  int ChangeFirmwareRevisionRatingCodeLanguage(int nPort, int nMajor, int nMinor, int nRatingCode,
                                               int nRatingOptions, int nLanguage, int* pnNewSchemaInstance,
                                               int nModuleType);
  int ChangeFirmwareRevisionLanguage(int nPort, int nMajor, int nMinor, int nLanguage, int* pnNewSchemaInstance,
                                     int nModuleType);
  int ChangeFirmwareRevisionSameLanguage(int nPort, int nMajor, int nMinor, int* pnNewSchemaInstance,
                                         int nModuleType);
  int ChangeLanguageDrive(int nLanguage, int* pnNewSchemaInstance, int nModuleType);
  int ChangeLanguage(int nLanguage, int* pnNewSchemaInstance, int nModuleType, int nPort);
  int ChangePeripheralPort(int nModuleType, int nSchemaInstance, int nOldPort, int nNewPort);
  int ChangeRatingCodeSameLanguage(int nPort, int nRatingCode, int nRatingOptions, int* pnNewSchemaInstance,
                                   int nModuleType);
  int ChangeRatingCodeLanguage(int nPort, int nRatingCode, int nRatingOptions, int nLanguage,
                               int* pnNewSchemaInstance, int nModuleType);
  int ChangeRatingCodeOnlyLanguage(int nPort, int nRatingCode, int nLanguage, int* pnNewSchemaInstance,
                                   int nModuleType);
  int ChangeRatingCodeOnly(int nPort, int nRatingCode, int* pnNewSchemaInstance, int nModuleType);
  void ClearPendingChange();
  int CompareCcvInfo(int nModuleTypeA, int nModuleTypeB, int nPort, int* pnBits, int bFlag);
  int CompositeModuleCommit();
  int CopyPortConfigData(int nSourceModuleType, int nDestinationModuleType, int nPort);
  // The device at a port of the working tree or the cache took a whole configuration (the drive's by an upload, a
  // file's by an import): it holds real values now, not defaults, so the mark of its stored data not loaded ends
  // (CacheTrees.cpp).
  void EndNotLoadedMarkOfValuesTaken(int nPort, int nModuleType);
  int DeleteDeviceWithPortValidation(int nModuleType, int nValue1, int nValue2, CString& csDisplacement);
  int DeletePeripheral(int nModuleType, int nPort, int bFlag);
  int FindPortOfSchemaInstance(int nSchemaInstance, int* pnPort, int nModuleType);
  int GetAvailablePortList(CString& csPorts, int nModuleType);
  int GetCommModuleFamilyCode(int nModuleType) const;
  int GetCommModuleConfigCode(int nModuleType) const;
  int GetCommModuleMajorRev(int nModuleType) const;
  int GetCommModuleMinorRev(int nModuleType) const;
  int GetCommModuleKeyingId();
  int GetConnectedCommModulePort(int nModuleType) const;
  int GetDefaultDriveConfigAndRatingForNewRevision(int nMajor, int nMinor, int nBrand, int nLanguage, int nFamily,
                                                   int* pnConfigCode, int* pnRatingCode);
  // Kind 1 drive, 2 connected communication module, 3 peripheral; family 0, config 0, language -1 and an
  // empty key select the working tree's device of that kind.
  int GetDefaultRevision(int nDeviceKind, int* pnMajor, int* pnMinor, int nFamily, int nConfig, int nUnused,
                         int nLanguage, const CString& csDefinition);
  int GetDeviceBrandCode(int nModuleType, int nPort);
  int GetDeviceLanguageCode(int nModuleType, int nPort);
  int GetDeviceFamilyCode(int nModuleType, int nPort);
  int GetDeviceConfigCode(int nModuleType, int nPort);
  int GetMajorRevision(int nModuleType, int nPort);
  int GetMinorRevision(int nModuleType, int nPort);
  int GetDeviceRatingCode(int nModuleType, int nPort);
  int GetDeviceRatingOptions(int nModuleType, int nPort);
  int GetDriveSeries(CString& csSeries, int nModuleType);
  int GetFailedPort(int* pnPort);
  int GetHostMajorRevisionList(CString& csList, int nModuleType);
  int GetHostMinorRevisionList(int nMajor, CString& csList, int nModuleType);
  int GetHostMinorRevisionRange(int nMajor, int* pnLowest, int* pnHighest, int nModuleType);
  int GetKeyingChoices(int nPort, SAFEARRAY** ppChoices, int* pnKeyingId);
  int GetLanguagePort(int nPort, int* pnLanguage, int nModuleType);
  int GetModule5Port(IModule5** ppModule, int nPort, int bFlag);
  int GetModulePort(IModule** ppModule, int nPort, int bFlag);
  int GetPortADCSupport(int nPort, LONG* pbADCMode, LONG* pbADCEnabled, LONG* pbShutdownParentOnFault,
                        ULONG* plSafetyPassword);
  int GetPortCcvInfo(int nPort, CcvInfo& ccvInfo, int nModuleType);
  int GetPortConfigObject(int nModuleType, int nPort, CString& csConfigObject);
  int GetPortDefinition(int nModuleType, int nPort, CString& csDefinition);
  int GetPortDeviceName(int nPort, CString& csName);
  int GetTreeOfSchemaInstance(int nSchemaInstance);
  int GetValidConfigCode(int nBrand, int nLanguage, int nFamily, int nMajor, int nMinor, int* pnCode, int nCode);
  int GetValidConfigCode(const DriveIdentityRecord& record, int nMajor, int nMinor, int* pnCode);
  int GetValidConfigCode(const DriveIdentityRecord& record, int nLanguage, int nMajor, int nMinor, int* pnCode);
  int GetValidRatingCode(int nBrand, int nLanguage, int nFamily, int nConfigCode, int nMajor, int nMinor,
                         int* pnCode, int nCode);
  int GetValidRatingCode(const DriveIdentityRecord& record, int nMajor, int nMinor, int* pnCode);
  int GetValidRatingCode(const DriveIdentityRecord& record, int nLanguage, int nMajor, int nMinor, int* pnCode);
  int HasModuleInternalState();
  int IsConfigCodeValid(int nMajor, int nMinor, int nConfigCode, int* pnDefaultCode, int* pbValid,
                        int nModuleType);
  int IsDeviceDualPort(int nSchemaInstance);
  int IsNewRevisionValid(int nMajor, int nMinor, int nLanguage, int* pbValid, int nModuleType);
  int IsNewRevisionValidSameLanguage(int nMajor, int nMinor, int* pbValid, int nModuleType);
  static int IsRatingCodedDevice(int nBrand, int nLanguage, int nFamily, int nConfig);
  int IsRatingCodedPort(int nModuleType, int nPort);
  int IsRatingCodeValid(int nMajor, int nMinor, int nRatingCode, int* pnDefaultCode, int* pbValid,
                        int nModuleType);
  int IsRevisionValid(int* pbValid, int nModuleType);
  int IsSafetyLocked();
  int IsUnicastSupportedByCommModule(int nModuleType);
  int IsRevisionUnicastCapable(int nMajor, int nMinor);
  int QueryDeviceDeletion(int nModuleType, int nValue1, int nValue2);
  // The deletion request of both: 1 with the server's description of the deletion, else 0.
  int QueryDeviceDeletionText(int nModuleType, int nValue1, int nValue2, CString& csDescription);
  int RecreatePortSchemaInstance(int nPort, int nModuleType, int* pnNewSchemaInstance);
  int RefreshPortSchemaInstances(int nModuleType);
  int ReloadPeripheral(int nChildId);
  void ReportMessage(int nKind, const CString& csText);
  void ResetModulePortCache();
  int ResyncPortSchemaInstances(int nModuleType);
  int SetCommandTagName(const CString& csName);
  int SetReferenceTagName(const CString& csName);
  int SetStatusTagName(const CString& csName);
  int SetFeedbackTagName(const CString& csName);
  int SetConnectedCommModulePort(int nModuleType, int nPort);  // 0 on success, -1 on failure
  int SetKeyingChoice(int nPort, int nKeyingId);
  int SetPortADCEnables(int nPort, LONG bADCEnabled, LONG bShutdownParentOnFault, ULONG lSafetyPassword);
  int SetPortADCSupport(int nPort, LONG bADCMode, LONG bADCEnabled, LONG bShutdownParentOnFault,
                        ULONG lSafetyPassword);
  int SetPortADCSupported(int nPort, LONG bADCEnabled, LONG bShutdownParentOnFault);
  int SetPortCcvInfo(int nPort, const CcvInfo& ccvInfo, int nModuleType);
  int SetPortConfigObject(int nModuleType, int nPort, const CString& csConfigObject);
  void ShowSaveFailedWarning(IUnknown* pObject, REFIID iid);
  // The warning that a device could not be moved with what the project stores of it: that could not be stored
  // under the new port.
  void ShowPortMoveRefused(int nOldPort, int nNewPort);
  int SwapPeripheral(int nModuleType, int nPort1, int nPort2);
  int SyncCachedPorts(int bFlag);
  int UpdateADCCapabilities();
  int UpdateConnectedPortFromDBMgr(int nModuleType);
  int UpdateDBMgrFromConnectedPort(int nModuleType);
  int UpdateDeviceAttributes(int nModuleType);
  int UpdateEnglishModelDefFromModel(int nModuleType);
  int UpdateEnglishModelDefPortFromModel(int nModuleType, int nEnglishModuleType, int nPort,
                                         int* pnSchemaInstance);
  HRESULT UpdateSafetyInterface();
  int UpdateSIPeripheralsForHostChange(int nModuleType);
  int UploadCcvInfoForSchemaInstance(int nSchemaInstance);
  int UploadCcvInfoToPort(int nSchemaInstance, int nModuleType, int nPort);
  int UploadCCVFromDrive(int nSchemaInstance, int nChannel, CcvInfo& ccvInfo);
  int UploadOnlinePortCcvInfo(int nPort);
  int GetCcvInfoForSchemaInstance(int nSchemaInstance, CcvInfo& ccvInfo);
  int SetCcvInfoForSchemaInstance(int nSchemaInstance, const CcvInfo& ccvInfo);
  int ValidatePortsAndRefresh(int nModuleType);
  int GetNewConnectedCommModulePort(int nOldPort, int nFamilyCode, int nConfigCode, int nHostSchemaInstance,
                                    int* pbCreate);
  int RefreshAddedPort(int nModuleType, int nPort);
  int GetPortFromValidationText(const CString& csText, int bSingle);
  int GetDisplacedPortFromValidationText(const CString& csText);
  int WasSafetyCardAdded(const CString& csText);
  void WriteOutputMessage(const CString& csText);

  // ---------------------------------------------------------------------------------------------------------
  // Network and I/O data (NetworkIO*.cpp)
  int AddUnsolicitedRequests(int nSchemaInstance);
  int GetActiveDatalinkEnables(LONG* pbCmdRef, LONG* pbDatalinkA, LONG* pbDatalinkB, LONG* pbDatalinkC,
                               LONG* pbDatalinkD, int* pnParameter);
  int GetAddressText(CString& csAddress);
  int GetAddressType(int* pnAddressType);
  // The module's address as the host project holds it: type 1 a node number (a1 only), 2 an IP address.
  int GetAddress(int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4);
  int ParseAddressText(const CString& csText, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4);
  int GetActiveIPAddressItems(int nAddressType, int* pnSeg1, int* pnSeg2, int* pnSeg3, int* pnSeg4,
                              int* pbDiagnosticItems, int* pnStatus);
  int GetIPAddressParameters(int nAddressType, int* pnSeg1, int* pnSeg2, int* pnSeg3, int* pnSeg4, int* pnStatus);
  int GetNodeAddressParameter(int* pnParameter, int* pbHasParameter);
  int GetActualNodeAddressParameter(int* pnParameter);
  int GetBootp(int nModuleType, LONG* pbEnabled, int* pnCode);
  int SetBootp(int nModuleType, LONG bEnabled, int* pnCode);
  int GetNetAddrSel(int nModuleType, int* pnSelection, int* pnCode);
  int SetNetAddrSel(int nModuleType, int nSelection, int* pnCode);
  int GetNetAddrSrc(int nModuleType, int* pnSource, int* pnCode);
  int GetNetAddrSelMaxValue(int nModuleType, int* pnMaximum, int* pnCode);
  int GetENetIPAddress(int nModuleType, int nAddressType, int* pnAddr1, int* pnAddr2, int* pnAddr3, int* pnAddr4,
                       int* pnCode);
  int SetENetIPAddress(int nModuleType, int nAddressType, int nAddr1, int nAddr2, int nAddr3, int nAddr4,
                       int* pnCode);
  int GetCNETAddress(int nModuleType, LONG bActual, int* pnNode, int* pnCode);
  int GetCNetNodeAddress(int* pnNode, int* pbHasParameter);
  int SetCNetNodeAddress(int nNode);
  int GetDatalinkEnables(int* pnCount);
  // The adapter parameter that enables the datalinks, of the adapter found online.
  int GetDatalinkEnableParameter(int* pnParameter);
  int GetDefaultCommModulePort(int* pnPort);
  // The port the tree's drive gives its communication adapter when the tree holds none yet (as a drive built
  // without it, the card-only format's, gets it once its drive is made): the adapter's default port. -1 when the
  // tree holds its adapter or the drive takes none of its own.
  int PortOfAdapterToCome(int nModuleType);
  int GetEmbeddedDatalinks(int nIOType, int* pnCount);
  int GetEmbeddedDatalinks(int nIOType, int* pnCount, int nModuleType);
  int AssignDefaultPortName(int nModuleType, int nPort);
  int GetFennickGraftXML(int nIOType, int nFirstWord, int nRealWords, int nDintWords, CString& csXml);
  int GetGraftXML(int nIOType, const CString& csWordType, CString& csXml);
  int GetIndirectGraftXML(int nMode, int nIOType, const CString& csWordType, CString& csXml);
  int GetIOParameters(int nIOType, int* pnParameters);
  int GetSAParameters(int nIOType, int* pnParameters);
  int GetModuleTypeProductCodeList(CString& csList);
  int GetModuleTypeFiles(CStringArray& files);
  // (path, code) pairs of the known module types.
  int GetModuleTypeList(CStringArray& paths, CDWordArray& codes);
  int GetIOPieces(IXMLDOMElement* pMembers, CString& csBinaryMemberName, CString& csOtherMemberName,
                  int* pnLongestNameLength);
  CString PrefixMemberNames(IXMLDOMElement* pMember, const CString& csPrefix);
  int GetVeskXmlPath(CString& csFolder);
  // The product codes a module-type file declares; 0 when it cannot be read as one.
  int ReadModuleTypeProductCodes(const CString& csPath, CDWordArray& codes);
  int GetPeripheralMembersXML(int nIOType, const CString& csWordType, CString& csXml);
  // The member text of the device at the port from the module-type list (empty when it cannot be built).
  CString GetPortMembersXML(int nPort, const CStringArray& paths, const CDWordArray& codes, int nIOType,
                            int nModuleType);
  int GetPortTypeMembersXML(int nPort, CString& csText1, CString& csText2, CString& csText3, CString& csText4,
                            int* pnNumber);
  int GetSANumber(int* pnNumber, int nModuleType);
  int GetTypeDefinitionChoiceList(int nFamilyCode, CString& csChoices);
  int GetUsingNAT() const { return m_bUsingNAT; }
  void SetUsingNAT(int bUsingNAT) { m_bUsingNAT = bUsingNAT; }
  int IsPortOccupied(int nModuleType, int nPort, int* pbOccupied);
  // The notifier's callback, on the notifier's thread: the context is the model's key in the table of live
  // models (NotificationRouting.h); the records are copied and handled later on the model's own thread.
  static void NotificationCallback(int32_t nUnused1, int32_t nSchemaInstance, int32_t nType, int32_t nUnused2,
                                   intptr_t nContext, int32_t nCount, const QXNotifyRecord* pRecords);
  // The notifications posted to this model since the last run, handled on its thread (its hidden window's).
  void RunPostedNotifications();
  // The notifier's request record for the instance (0: the working tree's host); fails only without memory.
  int BuildNotifyRequest(void** ppRequest, int nSchemaInstance);
  int PostStatusMessage(int nStatus);
  int PostRefreshMessage();
  int RemoveUnsolicitedRequests(int nSchemaInstance);
  int RemoveUnsolicitedRequestsForPorts(int nModuleType);
  int RestartNotifications();
  int SendGeneric(int nPort, LONG bVirtual, LONG bSet, int nClass, int nInstance, int nAttribute,
                  CString& csData);
  int SetNetworkReference(int nModuleType);
  int SetNetworkStart(int nModuleType);
  // ModuleCommand 108: the online state value (0 offline) and the working tree's modified flag to set.
  int SetOnlineStatus(int nOnlineStatus, int bModified);
  int SetStaticAssemblySelection(int nConfigId);
  int StartNotifications();
  int StartDeviceStatusUpdatesL();
  int StopDeviceStatusUpdates();
  int StopNotifications();
  int SyncHostAddressToDrive(int* pbChanged);
  int UpdateDatalinksForPortDisplace(int nModuleType, const CString& csPortDisplacement);
  int UpdateSANumberFromDBMgr(int nModuleType);
  int UploadOnlineCcvInfo();
  int UpdateUnicastBasedOnCommModuleRev();
  int WriteProjectAddressToDrive();
  // The notification handlers (run on the model's thread); failures are traced and swallowed.
  void UpdateParameterValue(int nSchemaInstance, int nParameter, int nValue, int nKind);
  void UpdateLinkValue(int nSchemaInstance, int nSink, int nSource);
  void UpdateUserText(int nSchemaInstance, const CString& csText);
  void UpdateProcessDisplayData(int nSchemaInstance, int nInstance);
  int UpdateEmbeddedDataFromOnline(int nSchemaInstance);
  // The port of the working tree whose device sits at a port of the cache: the port itself where none moved there.
  int CachePortOrigin(int nPort) const;
  // Records that the device at a port of the cache came from `nOrigin` of the working tree (the port itself, or
  // a port out of range, records no move).
  void RecordCachePortOrigin(int nPort, int nOrigin);

 public:
  // ---------------------------------------------------------------------------------------------------------
  // Members. Integers are 32-bit; flags are integers holding 0 or 1.
  ULONG m_lPortSafetyPassword[kModelPortCount]{};  // kept for a device of family 160, config code 65
  // 1 for a port whose instance lacks what the project stores for it: its stored data could not be loaded, or a
  // script of it could not be read. Its instance holds defaults, so a save leaves the stored properties and
  // scripts as they are and the data types are not rebuilt from it. A new instance on the port (the device
  // removed or replaced) ends it; the device's child module moved to another port takes it along, with the
  // stored properties (ReaddressPortChildModule), and so does the device the working tree takes back from the
  // cache (m_nCacheCopyOfNotLoadedPort).
  int m_bPortStoredDataNotLoaded[kModelPortCount]{};
  // Per port of the working tree marked above when the cache was cloned from it, the cache's copy of its device
  // (0: none). The working tree taking the cache over keeps the mark where the cache still holds that very
  // instance, moved or not: the dialog changed something else, and the device holds the same defaults.
  int m_nCacheCopyOfNotLoadedPort[kModelPortCount]{};
  // The cache's copy, which its moves rearrange while the working tree keeps its own until it takes the cache over.
  ULONG m_lCachePortSafetyPassword[kModelPortCount]{};
  CString m_csImportErrors;                        // collected for IValidate while importing or converting
  CString m_csImportWarnings;
  COutputWndWriter* m_pOutputWndWriter = nullptr;  // owned; replaced by every SetIModule
  int m_bViewOpen = 0;
  int m_bPostInitInProgress = 0;
  int m_bAllowCompositeModuleCommit = 1;
  int m_bLoadingConfigScript = 0;
  int m_bWritingNewDrivesCard = 0;  // the card's port is written although its format keeps nothing of it
  // The safety card of a card-only module's definition, which has no child to hold it: its keying choice, and the
  // port and definition it is made again with once the module has its drive (AddSafetyCardToNewDrive).
  int m_nKeyingOfCardWithoutChild = -1;
  int m_nPortOfCardTakenOut = -1;
  CString m_csDefinitionOfCardTakenOut;
  int m_nOfflineLoadOption = 1;  // while 0 the safety-interface peripherals are not updated
  CString m_csCommandTagName;
  CString m_csReferenceTagName;
  CString m_csStatusTagName;
  CString m_csFeedbackTagName;
  int m_bDestroying = 0;
  int m_bResettingModel = 0;  // while a reset deletes the working tree it rebuilds from the host's child modules
  int m_bOpeningFromConfigScript = 0;
  IModule* m_pNotRefcountedIModule = nullptr;  // the host owns the module and outlives the model: no reference is kept
  CComPtr<IModule> m_pPortModules[kModelPortCount];  // the host's child module of each port, filled on demand
  int m_bPortModulesLoaded = 0;

  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDrivePeerCommunication01* m_pIQXDrivePeerCommunication = nullptr;
  IQXDriveParameter* m_pIQXDriveParameter = nullptr;
  IQXDriveVirtualParameter* m_pIQXDriveVirtualParameter = nullptr;
  IQXDriveDiagnosticItem* m_pIQXDriveDiagnosticItem = nullptr;
  IQXPortValidation* m_pIQXPortValidation = nullptr;
  IQXDriveControlWithGenericStreamAccess* m_pIQXDriveControlWithGenericStreamAccess = nullptr;

  int m_nVendorID = 0;
  int m_nProductType = 0;
  int m_nProductCode = 0;
  // Identity of the working tree's drive
  int m_nDeviceBrandCode = 0;
  int m_nDeviceFamilyCode = 0;
  int m_nDeviceConfigCode = -1;
  int m_nDeviceRatingCode = 0;
  int m_nDeviceRatingOptions = 0;
  int m_nDeviceFWMajorRev = 0;
  int m_nDeviceFWMinorRev = 0;
  int m_nDeviceLanguageCode = 0;  // from the locale
  // The plug-in version that first stored the module, as the text it is stored as: written back unchanged.
  CString m_csStoredKPLVersion;
  int m_nHostProjectVersion = -1;  // not yet asked
  int m_nStoredTxqVersion = -1;    // not yet read
  int m_nPromptImport = 0;
  int m_bUsingNAT = 0;
  int m_nStoredOption = 0;
  int m_nLocale = 0;
  CString m_csPortDeviceDefinition[kModelPortCount];
  CString m_csCachePortDeviceDefinition[kModelPortCount];
  CString m_csPortConfigObject[kModelPortCount];
  CString m_csCachePortConfigObject[kModelPortCount];
  CString m_csPortName[kModelPortCount];
  CString m_csPortDescription[kModelPortCount];
  CString m_csCachePortName[kModelPortCount];
  CString m_csCachePortDescription[kModelPortCount];
  CComBSTR m_bstrPortHLPData[kModelPortCount];
  int m_nPortHLPSize[kModelPortCount]{};
  CString m_csPortDeviceName[kModelPortCount];
  int m_nFailedPort = -1;
  CString m_csModuleName;
  // The echoes expected per port: parameters copied from the online tree into the working tree (column 0
  // ordinary, 1 the second kind) and link sinks, whose working-tree notifications are then the model's own.
  // Made at the first use (all zero), so that a model never online holds none: a third of a model's memory.
  struct OnlineEchoes {
    int parameterValue[kModelPortCount][20][2]{};
    int linkValue[kModelPortCount][20]{};
  };
  OnlineEchoes& Echoes() {
    if (!m_pOnlineEchoes) m_pOnlineEchoes = std::make_unique<OnlineEchoes>();
    return *m_pOnlineEchoes;
  }
  std::unique_ptr<OnlineEchoes> m_pOnlineEchoes;
  int m_bOnlineValuesChanged = 0;
  int m_bUsesConnectedCommModule = 0;
  int m_nPortSchemaInstance[kModelPortCount]{};
  int m_nConnectedCommModuleFamilyCode = -1;
  int m_nConnectedCommModuleConfigCode = -1;
  int m_nConnectedCommModulePort = -1;
  int m_nConnectedCommModuleMajorRev = 0;
  int m_nConnectedCommModuleMinorRev = 0;
  CString m_csTempFileName;
  // English copy of the working tree (tree 4)
  int m_nEnglishDeviceBrandCode = 0;
  int m_nEnglishDeviceLanguageCode = 0;
  int m_nEnglishDeviceFamilyCode = 0;
  int m_nEnglishDeviceConfigCode = -1;
  int m_nEnglishDeviceRatingCode = 0;
  int m_nEnglishDeviceRatingOptions = 0;
  int m_nEnglishDeviceFWMajorRev = 0;
  int m_nEnglishDeviceFWMinorRev = 0;
  CString m_csEnglishStoredKPLVersion;
  int m_nEnglishHostProjectVersion = -1;
  int m_nEnglishPortSchemaInstance[kModelPortCount]{};
  int m_nEnglishConnectedCommModuleFamilyCode = -1;
  int m_nEnglishConnectedCommModuleConfigCode = -1;
  int m_nEnglishConnectedCommModulePort = -1;
  int m_nEnglishConnectedCommModuleMajorRev = 0;
  int m_nEnglishConnectedCommModuleMinorRev = 0;
  CString m_csEnglishTempFileName;
  // Online tree (tree 2)
  int m_nOnlineDeviceBrandCode = 0;
  int m_nOnlineDeviceLanguageCode = 0;
  int m_nOnlineDeviceFamilyCode = 0;
  int m_nOnlineDeviceConfigCode = -1;
  int m_nOnlineDeviceRatingCode = 0;
  int m_nOnlineDeviceRatingOptions = 0;
  int m_nOnlineDeviceFWMajorRev = 0;
  int m_nOnlineDeviceFWMinorRev = 0;
  int m_nOnlinePortSchemaInstance[kModelPortCount]{};
  int m_nOnlineConnectedCommModuleFamilyCode = -1;
  int m_nOnlineConnectedCommModuleConfigCode = -1;
  int m_nOnlineConnectedCommModulePort = -1;
  int m_nOnlineConnectedCommModuleMajorRev = 0;
  int m_nOnlineConnectedCommModuleMinorRev = 0;
  CString m_csOnlineTempFileName;
  // Cache (tree 3)
  int m_nCacheDeviceBrandCode = 0;
  int m_nCacheDeviceLanguageCode = 0;  // the working tree's language
  int m_nCacheDeviceFamilyCode = 0;
  int m_nCacheDeviceConfigCode = -1;
  int m_nCacheDeviceRatingCode = 0;
  int m_nCacheDeviceRatingOptions = 0;
  int m_nCacheDeviceFWMajorRev = 0;
  int m_nCacheDeviceFWMinorRev = 0;
  int m_nCachePortSchemaInstance[kModelPortCount]{};
  // Per port of the cache tree, the port of the working tree its device was moved from there (kNoCachePortMove,
  // which the constructor fills in: none); a port given another device forgets it. Read and written through
  // CachePortOrigin and RecordCachePortOrigin.
  static constexpr int kNoCachePortMove = -1;
  int m_nCachePortMovedFrom[kModelPortCount]{};
  int m_nCacheConnectedCommModuleFamilyCode = -1;
  int m_nCacheConnectedCommModuleConfigCode = -1;
  int m_nCacheConnectedCommModulePort = -1;
  int m_nCacheConnectedCommModuleMajorRev = 0;
  int m_nCacheConnectedCommModuleMinorRev = 0;
  // English copy of the cache (tree 5)
  int m_nEnglishCacheDeviceBrandCode = 0;
  int m_nEnglishCacheDeviceLanguageCode = 0;
  int m_nEnglishCacheDeviceFamilyCode = 0;
  int m_nEnglishCacheDeviceConfigCode = -1;
  int m_nEnglishCacheDeviceRatingCode = 0;
  int m_nEnglishCacheDeviceRatingOptions = 0;
  int m_nEnglishCacheDeviceFWMajorRev = 0;
  int m_nEnglishCacheDeviceFWMinorRev = 0;
  int m_nEnglishCachePortSchemaInstance[kModelPortCount]{};
  int m_nEnglishCacheConnectedCommModuleFamilyCode = -1;
  int m_nEnglishCacheConnectedCommModuleConfigCode = -1;
  int m_nEnglishCacheConnectedCommModulePort = -1;
  int m_nEnglishCacheConnectedCommModuleMajorRev = 0;
  int m_nEnglishCacheConnectedCommModuleMinorRev = 0;

  int m_bIsOnline = 0;
  CString m_csSollenthPath;
  CString m_csCacheSollenthPath;
  int m_bModified = 0;
  int m_bEnglishModified = 0;
  int m_bCacheModified = 0;
  int m_bEnglishCacheModified = 0;
  int m_bModuleDataLoaded = 0;
  // The stored value the open refused (ReadStoredValue): its name as the project stores it, the text and why.
  CString m_csRefusedStoredName;
  CString m_csRefusedStoredText;
  CString m_csRefusedStoredProblem;
  int m_bNewModule = 0;
  // The drive database's notification server and notifier; the notification flags (2 requests registered, 4
  // device status updates started while they were); whether the callback is registered.
  IUnknown* m_pNotificationServer = nullptr;
  IUnknown* m_pNotifier = nullptr;
  int m_nNotificationFlags = 0;
  int m_bNotifierAdvised = 0;
  // The model's place among the live models and its hidden window, while notifications are set up.
  intptr_t m_nNotificationKey = 0;
  std::shared_ptr<drive_model::NotificationInbox> m_pNotificationInbox;
  HWND m_hNotificationWindow = nullptr;
  int m_nOnlineStatus = 0;        // the value of ModuleCommand 108 (module attribute flag 109)
  int m_nOnlineUpdateValue = 0;   // the latest device status value (module attribute 113)
  int m_bOnlineUserTextEcho = 0;  // the user text was copied from online: the working tree's echo is expected
  CString m_csFeedbackText;
  // Change flags of trees 1, 4, 3 and 5 (host configuration, communication module configuration), then the
  // third host flag of the same trees.
  int m_bHostConfigChanged = 0;
  int m_bCommModuleConfigChanged = 0;
  int m_bEnglishHostConfigChanged = 0;
  int m_bEnglishCommModuleConfigChanged = 0;
  int m_bCacheHostConfigChanged = 0;
  int m_bCacheCommModuleConfigChanged = 0;
  int m_bEnglishCacheHostConfigChanged = 0;
  int m_bEnglishCacheCommModuleConfigChanged = 0;
  int m_bThirdHostFlag = 0;
  int m_bEnglishThirdHostFlag = 0;
  int m_bCacheThirdHostFlag = 0;
  int m_bEnglishCacheThirdHostFlag = 0;
  double m_dOnlineTimeStamp = 0;
  int m_bTypeDefinitionDirty = 0;
  int m_bPostTypeDefinitionChange = 0;  // set and cleared by CDriveModuleMdlExt around type-definition changes
  int m_bValidationPending = 0;         // set by the host's validate callback, cleared after apply
  int m_bRevisionDirty = 0;
  int m_bIOConfigDirty = 0;
  int m_bRatingDirty = 0;
  int m_bFifthDirty = 0;  // the axis-assignment dirty flag
  // Kept and reported by CDriveModuleMdlExt only: the comparison state (command 118, attribute 114) and whether the
  // drive's parameters must be read again (command 124, flag 125).
  int m_nComparisonState = 0;
  int m_bParametersStale = 0;
  int m_nStaticAssemblySelection = 100;
  int m_nEmbeddedInputSize = 0;
  int m_nEmbeddedOutputSize = 0;
  CString m_csEmbeddedInputParameters;
  CString m_csEmbeddedOutputParameters;
  int m_nLastErrorCode = kModelOK;
  // The model's own writes of network parameters, not to be taken for changes made in the drive.
  int m_nPendingWriteSI[10][2]{};
  int m_nPendingWriteParameter[10][2]{};
  int m_bDBInterfacesCreated = 0;
  int m_bTreeFromDefinitions = 0;
  int m_nSupressErrorsOLD = 0;
  int m_nAssumeDefaultResponseOLD = 0;
  int m_bRevisionValid = 1;
  int m_bConfigCodeValid = 1;
  int m_bRatingCodeValid = 1;
  HWND m_hParentWindow = nullptr;
  int m_nPreInitValue = 0;
  CString m_csUserTextName;
  int m_bUserTextUpdated = 0;
  int m_bSavePending = 0;
  int m_bModelLoaded = 0;
  int m_nWritingSchemaInstance = 0;
  config_script::SignedContents m_SignedScriptContents;  // RememberSignedContent, SignAsWhenSeen

  // The address of the drive database updates that the missing-database messages name (a text of the language
  // resources, the English address when they lack it).
  static CString DatabaseUpdatesAddress();

 private:
  // The identity and connected communication module members of one tree; null pointers for another tree.
  struct TreeRecord {
    int* pnBrand = nullptr;
    int* pnLanguage = nullptr;
    int* pnFamily = nullptr;
    int* pnConfig = nullptr;
    int* pnRatingCode = nullptr;
    int* pnRatingOptions = nullptr;
    int* pnMajor = nullptr;
    int* pnMinor = nullptr;
    int* pnPortSchemaInstance = nullptr;  // kModelPortCount entries
    int* pnCommFamily = nullptr;
    int* pnCommConfig = nullptr;
    int* pnCommPort = nullptr;
    int* pnCommMajor = nullptr;
    int* pnCommMinor = nullptr;
  };
  TreeRecord Tree(int nModuleType);
  const int* PortSchemaInstances(int nModuleType) const;
  // The change flags of a tree: modified, host configuration, communication module configuration, third host
  // flag; null for tree 2 and other values.
  int* ModifiedFlag(int nModuleType);
  int* HostConfigFlag(int nModuleType);
  int* CommModuleConfigFlag(int nModuleType);
  int* ThirdHostFlag(int nModuleType);
  CString* PortNames(int nModuleType);
  CString* PortDescriptions(int nModuleType);
  // The safety passwords a tree keeps per port: the working tree's and the cache's; null for the other trees.
  ULONG* PortSafetyPasswords(int nModuleType);
  CString* StoredDefinitions(int nKind);
  // The save of a commit and, when it succeeded, the clearing of the working tree's change and dirty flags.
  int SaveAndClearChangeFlags(int bImmediateCommit);
  // A string resource of the plug-in, or the English text when the resource library lacks it.
  static CString LoadModelString(UINT nId, const char16_t* pszEnglish);
  static CString LoadModelString(const model_strings::ModelText& text);
  // The project's major version through IModuleInternal; false when the module does not say.
  bool QueryHostProjectVersion(int* pnVersion);
  // The host module's child of a port of the working tree kept in step with the port's new instance; 0 when
  // the port must be given up.
  int KeepChildModuleInStep(int nPort, int nSchemaInstance, int nOldSchemaInstance, const CString& csKey);
  // The child's electronic key brought in line with the port's device, value by value.
  int AlignChildKey(IConfigurableCIPKey2* pKey, int nPort, int nSchemaInstance, LONG nProductCode);
  // The composite commit of the module and its children, unless the module is new or being imported.
  int CommitChildModules();
  // The host module's child of a working-tree port taken out of the project now, and committed.
  int RemovePortChildModule(ICompositeModule* pComposite, int nPort, const CComBSTR& bstrPortKey);

 public:
  // How the child module of a working-tree port outlives the port's device (drive_module::ChildModuleHold): held,
  // a device removed from the port leaves its child in the project, which the next device at the port takes up
  // again (the same device put back keeps its child's id and what it stores); giving way, the held child stays until
  // the port's next device has a child of its own; released, a held child of an empty port goes at once. The
  // port's hold before the call in *pnBefore: released there means that no child of a removed device is held.
  int HoldPortChildModule(int nPort, int nHold, int* pnBefore);

 private:
  int m_nPortChildHold[kModelPortCount]{};  // drive_module::ChildModuleHold of each port
  // 1: the held child's device was removed with its stored data not loaded, so the child still stores that data; a
  // device put back into the child holds defaults over it again (m_bPortStoredDataNotLoaded).
  int m_bHeldChildStoredDataNotLoaded[kModelPortCount]{};
  // The shared body of UpdatePortSchemaList and UpdatePortSchemaListModule.
  int FillTreeFromPortList(int nHostSchemaInstance, int nModuleType, bool bModuleForm);
  // Whether two instances hold the same device: brand, family and configuration code (revisions may differ);
  // false when either is 0 or cannot be read.
  bool IsSameDevice(int nSchemaInstance, int nOtherSchemaInstance);
  // The ports 1 to 14 of the working tree whose device a port list ("port,SI,...") gives again.
  std::vector<int> PortsKeepingTheirDevice(const CString& csPortList);
  // Whether the working tree holds host `nHostSchemaInstance` and every device of its port list at its port (a
  // port whose child module the host refused is left empty by the fill).
  bool HoldsPortList(int nHostSchemaInstance);
  // The source instance's configuration object written into the target (traced under the tag); 0 when it
  // cannot be read or written, is empty, or the target finds it incompatible.
  int TransferConfigObject(int nSourceSchemaInstance, int nTargetSchemaInstance, const char16_t* pszTag);
  // The instance deleted in the server with everything below it, when it is still valid there.
  int DeleteInstanceInServer(int nSchemaInstance, const char16_t* pszTag);
  // The host module's revision made this one: the major through its type definition (applied), the minor on
  // the module, each read back; 1, or 0 with error 117.
  int ApplyHostModuleRevision(int nMajor, int nMinor, int bMajorChanged, int bMinorChanged, const char16_t* pszTag);
  // The instance made for the cache's device, with its help data and active rating; 0 with result 103.
  int CreateCacheHostInstance(int nPort, int nMajor, int nMinor, int nLanguage, int nConfigCode, int* pnRatingCode,
                              int* pnRatingOptions, int* pnResult);
  // The cache's own connected communication module at its port, created beside the cache's drive.
  int CreateCacheCommModule(int nHostSchemaInstance);
  // The instances a clone made, deleted again after it failed.
  void DeleteClonedInstances(int nHostSchemaInstance, const int* pnPortInstances);
  // The working tree's host module revision brought to that of its network port's device.
  void SyncHostRevisionToNetworkPort(int nPort);
  // The instance of a key whose database exists for the host key; 0 when there is none or it cannot be made.
  int CreateInstanceIfDatabaseExists(const CString& csKey, const CString& csHostKey, int nHostSchemaInstance,
                                     int* pnSchemaInstance);
  // The record formatted into the key, its configuration and rating codes first taken from the revision's
  // defaults when no database has the record as it stands.
  int FormatKeyForExistingDatabase(DriveIdentityRecord* pRecord, int nMajor, int nMinor, const CString& csHostKey,
                                   CString& csKey);
  // The loop over the ports of UpdateTreeFromDeviceDefinitions, inside the bracket of the server's dialogs.
  int BuildTreeFromDefinitions(int nModuleType, CString* pKeys, int nNetworkPort, int* pbRevisionChanged,
                               int bAllowRevisionChange);
  // The error message of a port of the working tree whose device has no database.
  CString MissingDatabaseMessage(int nPort);
  // The connected communication module's revision made the host module's own (new modules that reach their
  // network through it); 1/0, error 117 on failure.
  int HostRevisionToCommModuleRevision();
  // The eight identity reads of a device share one resolution: the stored key, the cached host values, the
  // drive database server, the communication module record, then the tree's fallback.
  enum class IdentityField { kBrand, kLanguage, kFamily, kConfig, kRatingCode, kRatingOptions, kMajor, kMinor };
  int ResolveDeviceIdentity(IdentityField field, int nSelector, int nPort);
  // The server's instances put at the tree's ports (the connected communication module's port first), then
  // the comm module, the ADC capabilities and the English copy brought in line; `pbChanged` says whether a
  // port changed. 0 when a port could not be read.
  int ReadPortSchemaInstancesFromServer(int nModuleType, int nCommModulePort, int* pbChanged);
  // A device the server moved from one port of a tree to another, with what the model keeps for it at its port
  // besides the instance (its change record is kept with the instance and needs no carrying): taken before the
  // tree's ports change, given to the new port after, so that a device that only moved loses nothing.
  struct MovedPortDevice {
    int nOldPort = 0;
    int nNewPort = 0;
    int nCameFrom = 0;  // the cache's record of the port the device left, this one when there is none
    ULONG lSafetyPassword = 0;
    CString csName;
    CString csDescription;
  };
  // A device the server moved keeps its child module (its UId, keying and settings): the child follows it to the
  // new port, as a move within the model does, rather than going with the old port while the new port gets a
  // child made anew; so it does into a port whose device the same change moved on (that one moves first) or
  // deleted (its child goes first). `server`: every port's instance as the server holds it, -1 where unread.
  // Each device whose child moved goes into `pMoves`, for its password, name and description to follow it. A
  // device whose stored data was not loaded and whose child cannot follow it is put back at its old port in the
  // server, and `server` says so; when the server cannot take it back, `server` marks both ports unread, so that
  // the model keeps them as they were. 1 when a device moved.
  int MoveChildModulesWithTheirDevices(int nModuleType, std::vector<int>& server,
                                       std::vector<MovedPortDevice>* pMoves);
  // The devices the server holds at another port than the tree shows them at (`server` as above).
  std::vector<MovedPortDevice> FindMovedDevices(int nModuleType, const std::vector<int>& server);
  MovedPortDevice TakeMovedDevice(int nModuleType, int nOldPort, int nNewPort);
  // Each moved device's password, name and description leave its old port of the tree and go to its new one (a
  // move in the cache leaves the working tree's as they are), and the cache records where it came from, so that
  // the working tree taking the cache over moves its child module with it.
  void FollowMovedDevices(int nModuleType, const std::vector<MovedPortDevice>& moves);
  // A device the addition of another displaced from `nOldPort` to `nNewPort` in the server, moved in the tree
  // as the server moved it (the port-by-port refresh of the new port when the tree does not show it at the old).
  // 0, with the addition at `nAddedPort` undone in the server and the tree as it was, when the device's stored
  // data was not loaded and its child module cannot follow it.
  int MoveDisplacedDevice(int nModuleType, int nOldPort, int nNewPort, int nAddedPort);
  // The server's device added at `nAddedPort` deleted and the one it displaced put back at `nOldPort`.
  void UndoDisplacingAddition(int nModuleType, int nSchemaInstance, int nOldPort, int nNewPort, int nAddedPort);
  // A move within a configuration-script project: the working tree's instance table, the host's child module
  // re-addressed to the new port, and its composite commit.
  int MovePortChildModule(int nOldPort, int nNewPort, int nSchemaInstance);
  // The first part of it: the instance table and the child re-addressed, without the capability refresh or commit.
  // Refused, with the table as it was and a box, when what a device not loaded stores cannot go under the new port.
  int ReaddressPortChildModule(int nOldPort, int nNewPort, int nSchemaInstance, const char16_t* pszTag);
  // The drive database server's device moved from one port of the tree's host to another (detached between).
  int MoveDeviceInServer(int nModuleType, int nSchemaInstance, int nFromPort, int nToPort, const char16_t* pszTag);
  // The working tree taking over a cache in which devices moved: each moved device's child follows it (below); 0
  // when the child of a device whose stored data was not loaded cannot, and the takeover stops there.
  int MoveChildModulesWithTheCacheMoves();
  // The communication module, which the module's own object holds, whose stored data was not loaded and whose
  // very copy the cache holds at `nNewPort`: the port it left, or 0 (below).
  int NotLoadedCommModuleMovedFrom(int nNewPort);
  // Before the working tree takes the cache over, what the devices whose stored data was not loaded store goes
  // under the ports the cache moved them to, whole or not at all, each move into `carried`: 0, with a box and
  // nothing changed, when it cannot; what a takeover that failed leaves carried but not followed goes back (below).
  int CarryNotLoadedStoredDataWithTheCacheMoves(std::vector<drive_model::PortPropertiesMoved>& carried);
  void PutBackWhatNoDeviceFollowed(std::vector<drive_model::PortPropertiesMoved>& carried);
  // The upstream port of the host's child module at a port of the working tree (traced failure when there is
  // none), a new address written into it, and the composite commit that re-addressed children need.
  int FindChildModulePort(int nPort, CComPtr<IPort>& port, const char16_t* pszTag);
  int WriteChildModuleAddress(IPort* pPort, int nAddress, const char16_t* pszTag);
  int CommitReaddressedChildModules(const char16_t* pszTag);
  // The steps of a revision change after the new instance was made: the old device replaced at its port (the
  // embedded-controller data moved before the removal on the rating path, after the addition otherwise), and
  // the tree brought in line with a new host revision.
  // A revision change stopped after its new instance was made: the instance deleted in the server unless the
  // port took it. Returns 0, the change's result.
  int DiscardUnheldRevisionInstance(int nModuleType, int nPort, int nNewInstance, const char16_t* pszTag);
  int ReplacePortDevice(int nModuleType, int nPort, int nOldInstance, int nNewInstance, bool bDataFirst,
                        const char16_t* pszTag);
  // The port validation takes part only when the device's rating changed with its revision.
  int FinishRevisionChange(int nModuleType, int nPort, bool bHostHadNoInstance, bool bRatingPath, bool bRatingChanged,
                           const char16_t* pszTag);
  // The peripherals without a database for the tree's new host moved to their default revision (only those
  // with an instance when `bInstancesOnly`); 0 when a definition could not be read.
  int ChangePeripheralsWithoutDatabase(int nModuleType, bool bInstancesOnly);
  // The peripherals (comm-module ports apart) that the port validation no longer accepts under the host removed,
  // each named as a warning of the module.
  int RemovePortsInvalidForHost(int nModuleType);
  // The database's name of the device type at a port ("Unknown" when it cannot be read).
  CString PortDeviceTypeName(int nModuleType, int nPort);
  // The online tree asked to answer in another language, reloaded from the new host the drive gives.
  int ChangeOnlineLanguage(int nLanguage, int* pnNewSchemaInstance, const int* pnNotedInstances);
  // The two halves of a swap: two peripherals of one host, or port 0 with the drive at another port.
  int SwapPeripheralPorts(int nModuleType, int nPort1, int nPort2, IPort* pChild1, IPort* pChild2);
  int SwapHostPort(int nModuleType, int nPort, IPort* pHostChild, IPort* pPortChild);
  int FinishSwap(int nModuleType);
  // One port of UpdateSIPeripheralsForHostChange: its device re-created for the host from its definition key,
  // or kept as a definition when none can be made. 0 on a failure that ends the update.
  int RecreatePeripheralForHost(int nModuleType, int nPort, int nHostSchemaInstance, const CString& csKey);
  void KeepPeripheralAsDefinition(int nModuleType, int nPort, const CString& csKey, const CString& csName,
                                  const CString& csConfigObject, const CComBSTR& bstrHLPData, int nHLPSize);
  // Set while UpdateSIPeripheralsForHostChange runs: the additions it makes set the comm module's revision,
  // which would start the update again for the port it is re-creating.
  int m_bUpdatingPeripheralsForHost = 0;
};
