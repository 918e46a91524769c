// The comparison the drive page starts for an upload, a download or a comparison with the drive online: a
// user-interface thread that runs the whole comparison phase by phase, asks the user through modal dialogs
// parented to the page's window, changes the drive model only through IDriveModule, stores its progress as the
// model's comparison state (which the page polls) and deletes itself when its thread ends.
//
// The starter keeps the run's control (RunControl) to ask for a stop and to wait for the end (it gives the
// control the thread's handle before the thread runs); it does not touch the object after starting its thread.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "PVComponents/LongCOMOperation.h"
#include "comparison/CorrelationRunControl.h"
#include "common/CorrelationRecords.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"
#include "kpl/com/git.h"
#include "services/IDriveModule.h"

class CIOConfigDifferencesDlg;
class CIOEEnetDriveConfigDiffDlg;
class CIOFennickConfigDiffDlg;
class CIOMultiDriveConfigDiffDlg;
class CIOStdDriveConfigDiffDlg;

// What a run does (m_nMode).
enum CorrelationMode : int {
  kModeUploadAll = 0,
  kModeDownload = 1,
  kModeCompare = 2,
  kModeUploadPort = 3,
  kModeDownloadPort = 4,
};

class CDoCorrelationDlg : public CWinThread, public CLongCOMOperation {
 public:
  CDoCorrelationDlg(CWnd* page, BOOL onlineCorrelation, const CString& sollenthPath, DWORD schemaManagerCookie,
                    DWORD driveModuleCookie, int mode, int port);
  ~CDoCorrelationDlg() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  virtual void OnOK();
  virtual void OnCancel();

  std::shared_ptr<CCorrelationRunControl> RunControl() const { return m_pRunControl; }
  // Whether the module's format keeps no configuration of its safety card's port, so that no upload may take
  // the card's values (transfer_rules::PortTheUploadCannotKeep); set by the starter before the thread runs.
  void SetCardPortKeepsNothing(bool keepsNothing) { m_bCardPortKeepsNothing = keepsNothing; }

 protected:
  BOOL SetupCorrelation();
  BOOL Process();
  BOOL ReportFailure();
  // A phase that fails: its own reason in m_strFailureText, else `message` (FailsIfEmpty), or `message` whatever
  // it holds (Fails), shown once; FALSE.
  BOOL FailsIfEmpty(UINT message);
  BOOL Fails(UINT message);
  // Between phases: a requested stop ends the run through OnCancel, without a message (TRUE then).
  BOOL StoppedBetweenPhases();
  // ---- Process's phases, in their order: each TRUE goes on, FALSE ends the run (its message shown).
  BOOL ReadRunFlagsAndPath();
  BOOL LoadOnlineTreePhase();
  BOOL LoadOfflineTreePhase();
  BOOL CreateMissingDatabases();
  BOOL VerifyDriveAndAdapter();
  BOOL ComparePortsAndIOData(bool selectedPort);
  BOOL UpdateChangeValuePhase();
  BOOL AcceptsPortDifferencesOnline();
  BOOL MatchProjectPortsToDrive();
  BOOL ShowIODifferencesOfBusyDrive();
  BOOL ChooseTransfer();
  BOOL RunChosenTransfer();
  BOOL UpdatePortCCVData(int port);

  // ---- phases (each TRUE goes on, FALSE stops; one that knows why puts the message into m_strFailureText)
  virtual BOOL GetValidSollenthPath(CString& path, BOOL browse);
  virtual BOOL LoadOnlineTree();
  virtual BOOL LoadOfflineTree();
  virtual BOOL VerifyDriveMatches();
  virtual BOOL VerifyDriveState();
  virtual BOOL VerifyDriveLanguage();
  // The datalink and enable phases of a drive without a connected communication module; each TRUE when the
  // comparison went through (the result in the difference flags), FALSE when a call failed.
  virtual BOOL GetDatalinkDifferences();
  virtual BOOL GetDatalinkDifferenceEmbeddedEthernet();
  virtual BOOL GetEnableDifferences();
  // The adapter reset dialog for the connected adapter: TRUE unless the drive did not come back.
  virtual BOOL ResetCommAdapter();
  virtual BOOL VerifyCommModuleMatches();
  virtual BOOL VerifyConnectedCommModule();
  // The address the drive's adapter is configured with against the module's in the project: TRUE when they
  // agree (or the module has none to compare); FALSE when a read failed, or after the dialog that names the
  // differing addresses, the run stopped (the project's adapter takes its address from the module, so neither
  // direction could settle it).
  BOOL VerifyConfiguredAddress();
  virtual BOOL VerifyIOConnectionData();
  // Which of the drive's I/O connections is the user's to compare: none (classic datalinks, which the drive
  // fixes), the embedded-EtherNet datalink parameters, or an adapter's datalink lists and enables.
  enum class IOConnectionKind { kClassicDatalinks, kEmbeddedEthernet, kAdapterDatalinks };
  BOOL ReadIOConnectionKind(IOConnectionKind& kind);
  // The devices of one port (0 to 14) of the cache and online trees, recorded in its port record; FALSE only
  // when a read fails.
  BOOL VerifyPortDevice(int port);
  virtual BOOL VerifyPortDevices(BOOL update);
  // The cache tree's port devices brought into line with the recorded differences: in an upload (m_nDirection
  // 0) the drive's devices added or put in place of the project's and those the drive lacks removed, in both
  // directions the drive's revisions.
  BOOL ResolvePortDifferences();
  // An upload takes the drive's devices: each peripheral the project holds at a port where the drive has none
  // leaves the cache tree, as bringing the port devices in line with the drive does. FALSE when the model refuses.
  BOOL RemoveProjectOnlyPeripherals();
  virtual BOOL UpdateAllPortsCCVData();
  // Where the ports differ only in their configuration-change values (every value otherwise known), reads each such
  // port's values from the drive and compares them with the project's: a port whose values are all equal does not
  // differ and takes the drive's record, as the worker settles it. FALSE when a step fails.
  virtual BOOL SettleChangeValueDifferences();
  virtual BOOL ComparePortFamilies();
  // The box that lists each port whose devices differ, drive and project side, followed by `reason` (a text id, 0 for
  // none): what the run does about them.
  virtual BOOL ShowPortDifferencesMessage(UINT reason);
  virtual BOOL GetStaticAssemblyDifferences();
  virtual BOOL GetSAIOConfigDifferences();
  // The display name of a static assembly number ("Unrecognized" for one not known).
  static CString StaticAssemblyName(int number);
  virtual BOOL UploadALL();
  virtual BOOL DownloadALL();
  virtual BOOL UploadAllDetailed();
  virtual BOOL DownloadALLDetailed();
  // The node addresses of a multi-drive connection (the module's five and those of the devices at ports 0 to
  // 4) copied from the drive into the project, asking first when told to.
  BOOL VerifyDriveNodeMatches(BOOL ask);
  // The node address parameter of a device family, 0 for a family that has none.
  static int GetNodeAddressParameter(int family);
  // A communication module's type text (device text 15), the multi-drive suffix added where the text lacks it.
  BOOL ModuleTypeText(int si, int family, int config, CString& text);
  // The name of the workstation language of a locale (English for one not listed); always TRUE.
  BOOL GetLanguageName(LCID locale, CString& name);
  // The enable values as the download shows them.
  static uint32_t PowerOfTwo(unsigned n);
  static CString FormatBinaryByte(int value);

  // ---- dialogs this thread opens itself
  virtual void ShowDriveStateError(UINT firstText, UINT secondText, int status);
  // The differences dialog of mode 2: IDOK upload, IDNO download, else cancelled; *detailed the check box.
  virtual int ShowDifferencesDialog(BOOL* detailed);
  // The I/O configuration differences dialogs; each answers whether Process goes on.
  virtual BOOL ShowEmbeddedControllerIODifferences();
  virtual BOOL ShowMultiDriveIODifferences(BOOL* hostConfigChanged);
  virtual BOOL ShowEmbeddedEthernetIODifferences();
  virtual BOOL ShowStandardIODifferences(BOOL withLongOperation);
  // ---- the transfers that end a run with differences
  enum class TransferKind { kUploadAll, kDownloadAll, kUploadDetailed, kDownloadDetailed };
  // How the transfers' stage shows an I/O configuration differences dialog: modally, only when its windowless
  // transfer did not go through, or modally for information only.
  enum class IoDialogForm { kModal, kSilentTry, kInformationOnly };
  // The connected communication module's revision found online carried into the cache tree.
  BOOL CarryCommModuleRevision(TransferKind kind);
  // The I/O configuration differences stage of a transfer; FALSE stops the run.
  BOOL RunIOConfigurationStage(TransferKind kind);
  // The drive's active datalink enables shown against the configured ones; OK resets the adapter.
  BOOL CheckActiveDatalinkEnables();
  // After a download of the communication adapter's port alone: the same check, when the adapter now holds
  // enables it does not run; FALSE stops the run (a reset that did not bring the drive back).
  BOOL CheckActiveEnablesAfterAdapterDownload();
  // Node addresses and, for the whole transfers, the port differences settled; *done when nothing is left.
  BOOL PrepareTransferPorts(TransferKind kind, BOOL* done);
  BOOL UploadPortConfiguration(int port);
  // The port whose values neither upload may take into the project, from the port records as they stand; -1
  // for none.
  int UploadRefusedPort() const;
  BOOL DownloadPortConfiguration(int port);
  // Whether the drive takes a download now; when not, the drive-state dialog has told the user why.
  BOOL DriveTakesDownload();
  BOOL RunDetailedTransfer(BOOL download);
  // A dialog run in `form`; FALSE when it was closed with Cancel (or a stop was requested).
  BOOL RunIODialog(CIOConfigDifferencesDlg& dialog, IoDialogForm form, BOOL upload);
  // The multi-drive dialog's results taken over; FALSE when it left a port of the cache tree emptied.
  BOOL TakeMultiDriveResults(const CIOMultiDriveConfigDiffDlg& dialog);
  std::unique_ptr<CIOStdDriveConfigDiffDlg> MakeStandardIODialog(CLongCOMOperation* longOperation, BOOL listed);
  std::unique_ptr<CIOEEnetDriveConfigDiffDlg> MakeEmbeddedEthernetIODialog();
  std::unique_ptr<CIOFennickConfigDiffDlg> MakeEmbeddedControllerIODialog();
  std::unique_ptr<CIOMultiDriveConfigDiffDlg> MakeMultiDriveIODialog();
  // A message box on the page's window (the UI driver answers it in tests); IDCANCEL without one when a stop
  // was requested.
  int PageMessageBox(const CString& text, const CString& caption, UINT type);

  // The starter asked for a stop, or a WM_QUIT posted to this thread waits (a modal loop that saw one posts it
  // again for the loops outside).
  BOOL StopRequested() const;

  // The calls the thread makes on the model, traced when they fail.
  BOOL StoreState(int state);
  BOOL DriveModuleFlag(int tree, int attribute, int data1, int data2, BOOL& flag);
  BOOL DriveModuleCommand(int tree, int command, int data1, int data2, int* result = nullptr);
  BOOL ReadModuleLocation();
  // The drive path as tree 3's module text (a failure is only traced).
  BOOL StoreCacheModuleText(const CString& path);
  // The online host instance of the drive at m_strSollenthPath, the server's windows parented to `window`.
  HRESULT CreateOnlineInstance(LONG window, LONG* si);
  void DeriveDriveAddress();

  // Given by the constructor. The page belongs to the user-interface thread: this thread uses only its window
  // handle, taken at construction.
  CWnd* m_pPage;
  HWND m_hPageWnd;
  BOOL m_bOnlineCorrelation;
  CString m_strSollenthPath;
  DWORD m_dwSchemaManagerCookie;
  DWORD m_dwDriveModuleCookie;
  int m_nMode;
  int m_nPort;
  bool m_bCardPortKeepsNothing = false;

  // Interfaces, released in ExitInstance
  CComPtr<IGlobalInterfaceTable> m_pGlobalInterfaceTable;
  CComPtr<IDriveModule> m_pIDriveModule;
  CComPtr<IQXDriveSchemaManager> m_pIQXDriveSchemaManager;
  CComPtr<IQXDriveParameter> m_pIQXDriveParameter;
  CComPtr<IQXDriveVirtualParameter> m_pIQXDriveVirtualParameter;

  // Facts read at the start
  BOOL m_bRatingCodedDrive = FALSE;
  BOOL m_bListedProductCode = FALSE;
  BOOL m_bProductCode125 = FALSE;
  BOOL m_bUsesConnectedCommModule = FALSE;
  BOOL m_bRevisionValid = FALSE;
  BOOL m_bConfigCodeValid = FALSE;
  BOOL m_bHasNetworkPortDevice = FALSE;

  // Trees
  int m_nOnlineSI = 0;
  int m_nOnlineCommPortSI = 0;
  int m_nCacheSI = 0;
  int m_nCacheCommPortSI = 0;
  BOOL m_bPathFromModule = FALSE;

  // Records
  std::array<CorrelationPortInfo, kCorrelationPortCount> m_PortInfo{};
  ConnectedCommModuleInfo m_CommModuleInfo;
  std::array<int, kCorrelationPortCount> m_nPortCcvDifferences{};
  int m_nCommModulePort = 0;

  // Drive state
  int m_nDriveStatus = 0;
  BOOL m_bStatusBit17 = FALSE;  // the drive is faulted
  BOOL m_bStatusBit18 = FALSE;  // the drive's non-volatile storage refuses downloads (device flag 2023)
  BOOL m_bStatusBit19 = FALSE;  // status bit 0x80000, read and kept
  BOOL m_bStatusBit1 = FALSE;   // the drive is running

  // Differences found
  BOOL m_bPortsChanged = FALSE;
  BOOL m_bPortDeviceDifferences = FALSE;
  BOOL m_bPortIdentityDifferences = FALSE;
  BOOL m_bCcvDifferences = FALSE;
  BOOL m_bDatalinkDifferences = FALSE;
  BOOL m_bEnableDifferences = FALSE;
  BOOL m_bActiveEnableDifferences = FALSE;
  BOOL m_bSAIOConfigDifferences = FALSE;
  BOOL m_bStaticAssemblyDifferences = FALSE;
  int m_nEnableParameter = 0;
  int m_nActiveEnableParameter = 0;

  // Changes made
  BOOL m_bRevisionChanged = FALSE;
  BOOL m_bRatingChanged = FALSE;
  BOOL m_bDriveConfigChanged = FALSE;
  // The drive's configuration code, or rating code and options, the user took into the project's drive in this
  // run (-1: none). The working tree keeps the project's own until the run ends, so a second identity check (after
  // the language question re-created the drive) holds the drive against what was taken, not asking again.
  int m_nTakenConfigCode = -1;
  int m_nTakenRatingCode = -1;
  int m_nTakenRatingOptions = -1;
  BOOL m_bPeripheralsAdded = FALSE;
  BOOL m_bPeripheralRevisionChanged = FALSE;
  BOOL m_bCommPortChanged = FALSE;
  BOOL m_bCommModuleConfigChanged = FALSE;
  BOOL m_bHostConfigChanged = FALSE;
  BOOL m_bStaticAssemblyChanged = FALSE;

  // Outcome
  int m_nDirection = -1;
  BOOL m_bUserCancelled = FALSE;
  BOOL m_bSucceeded = TRUE;
  CString m_strFailureText;
  CString m_strModuleLocation;
  CString m_strDriveAddress;

 private:
  std::shared_ptr<CCorrelationRunControl> m_pRunControl;
  BOOL m_bComInitialized = FALSE;
};
