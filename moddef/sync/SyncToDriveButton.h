// The drive definition dialog's "Sync to drive" button: it locates the drive on the network through the drive
// database's path browser, reads the drive's device tree online, compares its identity with the module and
// rebuilds the dialog's cache tree (and its English copy) from it. The dialog handles the button's command and
// asks the button for the result afterwards.
#pragma once

#include "PVComponents/LongCOMOperation.h"
#include "drivedb/DriveDb.h"
#include "host/PanelFramework.h"
#include "kpl/afx.h"
#include "services/IDriveModule.h"
#include "sync/SyncPortNames.h"

class CSyncToDriveButton : public CButton {
 public:
  // The synchronisation procedures the button chooses between.
  enum class Procedure { Full, Partial, MultiDrive, Fennick };

  CSyncToDriveButton() = default;
  ~CSyncToDriveButton() override;
  CSyncToDriveButton(const CSyncToDriveButton&) = delete;
  CSyncToDriveButton& operator=(const CSyncToDriveButton&) = delete;

  // Binds the module and the dialog's drive database objects (which the dialog keeps owning) and reads the
  // module's kind: multi-drive, product code and type, embedded controller.
  void Initialize(IDriveModule* module, IQXDriveSchemaManager* schemaManager, IQXDriveDBManager* dbManager,
                  IQXDrivePeerCommunication01* peerCommunication, IQXDriveParameter* parameter,
                  IQXDriveVirtualParameter* virtualParameter, CLongCOMOperation* longOperation);
  // The dialog manager the button's boxes register with while they are open (the dialog's lock manager, so that
  // a revert of the module closes them); without one they are shown on their own.
  void SetBoxManager(IPVDlgManager* manager) { m_pBoxManager = manager; }
  // One synchronisation; a failure is reported in a box unless the user ended it.
  void SyncAndReport();
  // Whether the last synchronisation succeeded.
  BOOL WasSynced() const { return m_nLastResult; }
  // Whether the last synchronisation that succeeded left the cache tree other than the module stores it: a
  // partial match that found the project and the drive alike changes nothing, so there is nothing to apply.
  BOOL ChangedTheDefinition() const { return m_bChangedTheDefinition; }
  // One synchronisation: 1 on success; 0 with the failure message set, or with the report suppressed.
  int OnClicked();

  // The drive's path: the module's stored one unless `browse`, else (or when there is none) the user's choice
  // in the path browser. 1 with the path, or 0 with the failure message set (or the report suppressed).
  BOOL GetValidSollenthPath(CString& path, BOOL browse);
  // Reads the drive at `path` online into the model's online tree; 1 with the online host set.
  BOOL LoadOnlineTree(const CString& path, int kind);
  // Whether the cache tree's communication module has this family and configuration.
  BOOL ConnectedCommModuleMatches(int family, int configuration);
  // The port of `host` where the communication module of this family and configuration sits, or the port it
  // is to be added at (*add 1); 0 when it can neither be found nor placed.
  int GetNewConnectedCommModulePort(int port, int family, int configuration, int host, int* add);

  // Device attributes of a schema instance; -1 when they cannot be read.
  int GetFamilyCode(int si);
  int GetLanguageCode(int si);
  int GetConfigCode(int si);
  int GetBrandCode(int si);
  int GetMajorRev(int si);
  int GetMinorRev(int si);
  int GetRatingCode(int si);
  int GetRatingOptions(int si);

  // What the last press left behind, for the dialog and its tests.
  const CString& FailureMessage() const { return m_csFailureMessage; }
  BOOL ReportSuppressed() const { return m_bReportSuppressed; }
  BOOL IsFullSync() const { return m_bFullSync; }
  BOOL KeepsProjectDatalinks() const { return m_bKeepProjectDatalinks; }
  BOOL OnlineDeviceRefused() const { return m_bOnlineDeviceRefused; }
  int OnlineHost() const { return m_nOnlineHost; }

 protected:
  // The procedures; each answers 1 when it synchronised. Virtual so that a test can stand in for them.
  virtual int FullSync();
  virtual int PartialSync();
  virtual int MultiDriveSync();
  virtual int FennickSync(BOOL full);
  // Takes the drive's node data and peripherals into the cache without uploading values.
  int RefreshCacheFromDrive();

  // The port names and descriptions the dialog showed when the synchronisation began.
  sync_port_names::ShownPortTexts m_shownPortTexts;

  // The project's datalinks kept across a synchronisation that keeps them: saved before, restored after; 1
  // success, 0 with message 8007 (both do nothing and answer 0 unless the project's datalinks are kept).
  int SaveDatalinks();
  int RestoreDatalinks();
  // The save or the restore: the embedded controller's links first, then the kind the drive's datalinks are of.
  int RunDatalinkOperation(int (CSyncToDriveButton::*embeddedController)(),
                           int (CSyncToDriveButton::*parameterValues)(), int (CSyncToDriveButton::*standard)());
  // The save and restore of each datalink kind: standard lists and enables, the communication module's
  // parameter values (lists 50 and 51), the embedded controller's static assembly. 1 success, 0 failure.
  int StdDatalinkSave();
  int StdDatalinkLoad();
  int EEDatalinkSave();
  int EEDatalinkLoad();
  int FNKDatalinkSave();
  int FNKDatalinkLoad();
  // The online drive's standard datalinks into both caches; `refresh` 1 rebuilds the cache from the drive first.
  int GetDatalinkDifferences(int refresh);
  // Rebuilds the cache from the drive for the drives whose datalinks are parameter values.
  int UploadDatalinkEnables();
  // The online drive's static-assembly number and links into both caches.
  int GetStaticAssemblyDifferences();

  // Keeps the first resource text of a failure (a later one replaces it).
  void SetFailureMessage(UINT id);
  // A warning box owned by the button, through the box manager when there is one.
  void ShowWarning(const CString& text, const CString& caption);

 private:
  int ReadDeviceAttribute(int si, LONG attribute, const WCHAR* reader);
  // The full or partial question; FALSE when the press ends here.
  BOOL AskFullOrPartial();
  int RunProcedure();
  // Puts the project's language back on the new cache; FALSE when not even language 0 can be set.
  BOOL RestoreLanguage(int language);
  LONG WindowHandle() const;

  // The steps the procedures share (SyncProcedures.cpp).
  // Reads the port texts the dialog shows before the cache is rebuilt; FALSE, with the failure set, where it
  // cannot.
  BOOL ReadShownPortTexts(const WCHAR* method);
  // The drive's databases made sure of; FALSE ends the synchronisation (with the report suppressed when the
  // user declined a database). Sets the cache language.
  BOOL CheckDatabases(const WCHAR* method);
  // The online drive's communication module: it must be the project's.
  BOOL IdentifyOnlineCommModule(const WCHAR* method);
  // A new cache (and its English copy) for the online drive's revision and code; the creation's status out.
  HRESULT BuildCache(int* status);
  // The project's communication module in the cache tree: port, family and configuration.
  BOOL ReadProjectCommModule(const WCHAR* method, int* port, int* family, int* configuration);
  // The communication module followed to its port on the drive (added there when missing), the cache tree
  // rebuilt from the new host and the English cache host read again.
  BOOL TakeOverNewHost(const WCHAR* method, int newHost, int port, int family, int configuration);
  // Whether the cache tree holds a device other than the working tree's at any port; TRUE when it cannot be told.
  BOOL CacheDiffersFromWorking();
  // The rule the drive file import keeps too: a safety option card on the drive (a port of `host`) goes only into
  // the module's format that holds one. FALSE, with the failure message naming the card's port, when the drive
  // holds a card the module's format has no place for.
  BOOL SafetyCardFitsFormat(const WCHAR* method, int host);
  // The upload flags the profile's "AllowConfigObjectUpload" selects.
  LONG UploadFlags() const;
  // The datalink lists 10 to 13 and 20 to 23 in the order they are written for the drive's family.
  void DatalinkListOrder(int (&lists)[8]);
  // The communication module's instance in tree `tree`; FALSE when it cannot be read.
  BOOL ReadCommModuleInstance(const WCHAR* method, int tree, int* instance);
  // The parameter object of the communication module's kind (attribute 506: 3 virtual).
  BOOL ReadsVirtualParameters(const WCHAR* method, int instance, BOOL* isVirtual);
  HRESULT GetParameter(BOOL isVirtual, int si, int parameter, LONG* value);
  HRESULT SetParameter(BOOL isVirtual, int si, int parameter, LONG value);
  // The values of the parameters a parameter list (50 or 51) of `instance` names; FALSE on a failure.
  BOOL SaveParameterList(int instance, BOOL isVirtual, int list, int (&values)[16]);
  BOOL LoadParameterList(int instance, int englishInstance, BOOL isVirtual, int list, const int (&values)[16]);
  // One list of `from` copied to the cache host and the English cache host.
  BOOL CopyDatalinkList(const WCHAR* method, int from, int list);
  // A list written to the cache host and, when there is one, the English cache host.
  BOOL WriteDatalinkList(const WCHAR* method, int list, int value, const CString& text);

 protected:
  CComPtr<IDriveModule> m_spIDriveModule;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  IQXDrivePeerCommunication01* m_pIQXDrivePeerCommunication01 = nullptr;
  IQXDriveParameter* m_pIQXDriveParameter = nullptr;
  IQXDriveVirtualParameter* m_pIQXDriveVirtualParameter = nullptr;
  CLongCOMOperation* m_pLongOperation = nullptr;
  IPVDlgManager* m_pBoxManager = nullptr;  // borrowed
  BOOL m_bIsFennick = 0;
  BOOL m_bIsMultiDrive = 0;
  BOOL m_bFullSync = 0;
  BOOL m_bKeepProjectDatalinks = 0;
  BOOL m_bOnlineDeviceRefused = 0;
  BOOL m_bReportSuppressed = 0;
  BOOL m_bSupportsRatingTable = 0;
  int m_nOnlineHost = 0;
  int m_nCacheHost = 0;
  int m_nEnglishCacheHost = 0;
  int m_nProductCode = 0;
  int m_nProductType = 0;
  CString m_csFailureMessage;
  CString m_csSollenthPath;
  BOOL m_nLastResult = 0;
  BOOL m_bChangedTheDefinition = 0;
  // The language the caches are built in: 0 when the database of the user's language is missing, else -1
  // (the drive database's choice).
  int m_nCacheLanguage = -1;
  // The definition key of the project's communication module, as the procedures read it from the cache.
  CString m_csCommModuleDefinition;

  // The project's datalinks kept across a synchronisation that keeps them.
  int m_anDatalinkEnables[4] = {};
  int m_anFirstListSetValues[4] = {};
  CString m_acsFirstListSet[4];  // lists 10 to 13
  int m_anSecondListSetValues[4] = {};
  CString m_acsSecondListSet[4];  // lists 20 to 23
  int m_anInputLinkParameters[16] = {};
  int m_anOutputLinkParameters[16] = {};
  int m_nActiveStaticAssembly = 0;
  int m_nList5Value = 0;
  CString m_csList5;
  int m_nList6Value = 0;
  CString m_csList6;
  // The standard save found the enables unreadable and kept nothing: the restore then writes nothing either.
  BOOL m_bStdDatalinkSaveSkipped = 0;
};
