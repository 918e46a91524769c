// The drive definition dialog's "Sync to drive" button: it locates the drive on the network through the drive
// database's path browser, reads the drive's device tree online, compares its identity with the module and
// rebuilds the dialog's cache tree (and its English copy) from it. The dialog handles the button's command and
// asks the button for the result afterwards.
#pragma once

#include "PVComponents/LongCOMOperation.h"
#include "drivedb/DriveDb.h"
#include "kpl/afx.h"
#include "services/IDriveModule.h"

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
  // One synchronisation; a failure is reported in a box unless the user ended it.
  void SyncAndReport();
  // Whether the last synchronisation succeeded.
  BOOL WasSynced() const { return m_nLastResult; }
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
  // Keeps the first resource text of a failure (a later one replaces it).
  void SetFailureMessage(UINT id);

 private:
  int ReadDeviceAttribute(int si, LONG attribute, const WCHAR* reader);
  // The full or partial question; FALSE when the press ends here.
  BOOL AskFullOrPartial();
  int RunProcedure();
  // Puts the project's language back on the new cache; FALSE when not even language 0 can be set.
  BOOL RestoreLanguage(int language);
  LONG WindowHandle() const;

 protected:
  CComPtr<IDriveModule> m_spIDriveModule;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  IQXDrivePeerCommunication01* m_pIQXDrivePeerCommunication01 = nullptr;
  IQXDriveParameter* m_pIQXDriveParameter = nullptr;
  IQXDriveVirtualParameter* m_pIQXDriveVirtualParameter = nullptr;
  CLongCOMOperation* m_pLongOperation = nullptr;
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
  // The project's datalinks kept across a synchronisation that keeps them: the kind of the saved links, and the
  // two saved list texts.
  int m_nSavedDatalinkKind = 0;
  CString m_csSavedDatalinkList1;
  CString m_csSavedDatalinkList2;
};
