// The thread of one page-driven comparison: it takes the drive page's IDriveModule from the Global Interface
// Table, creates its own drive database server objects, runs the comparison phases in order and ends with
// OnOK (the model takes the results, WM_CORRELATION_FINISHED) or OnCancel (the temporary trees are dropped,
// WM_CORRELATION_ENDED with the reason). It shares only the CCorrelationStatus with the page, talks to the
// page only by posted messages and waits only for a question's answer and for the pauses between retries of a
// rejected call. The object deletes itself when its thread ends.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "PVComponents/LongCOMOperation.h"
#include "common/CorrelationPortRecords.h"
#include "common/CorrelationRecords.h"
#include "drivedb/DriveDbCore.h"
#include "drivedb/DriveDbPorts.h"
#include "kpl/afx.h"
#include "kpl/com/git.h"
#include "services/IDriveModule.h"
#include "worker/CorrelationRequests.h"
#include "worker/CorrelationStatus.h"

// One project value to write into a parameter of an online instance.
struct OnlineParameterWrite {
  int nInstance = 0;
  int nParameter = 0;
  int32_t nValue = 0;
};

class CCorrelationWorker : public CWinThread, public CLongCOMOperation {
 public:
  // The answers of the differences question.
  static constexpr int kCorrectByUpload = 0;
  static constexpr int kCorrectByDownload = 1;
  // Where the progress of the last two phases starts.
  static constexpr int kUploadAllPercent = 65;
  static constexpr int kCorrectDiffsPercent = 85;
  // A rejected call is repeated this many times at most, after a pause each.
  static constexpr int kRejectedCallRetries = 10;
  static constexpr DWORD kRejectedCallPauseMs = 500;

  CCorrelationWorker(HWND pageWnd, CCorrelationStatus* status, DWORD driveModuleCookie, const CString& drivePath);
  ~CCorrelationWorker() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  virtual void OnOK();
  virtual void OnCancel();

  // ---- every IDriveModule call of the worker, repeated while the page's thread rejects it
  HRESULT DoCommand(int tree, int command, int data1, int data2, int* result);
  HRESULT ADCSupportedTxq(LONG* supported);
  HRESULT SetAllowCompositeModuleCommit(LONG allow);
  HRESULT CompositeModuleCommit();
  HRESULT DeletePeripheral(int tree, int port);
  HRESULT GetModuleAttributeFlag(int tree, int attribute, int data1, int data2, LONG* flag);
  HRESULT GetModuleAttribute(int tree, int attribute, int data, int* value);
  HRESULT GetAddressType(int* type);
  HRESULT GetCNETAddress(int tree, LONG actual, int* node, int* status);
  HRESULT GetIPAddress(int tree, int addressType, int* a1, int* a2, int* a3, int* a4, int* status);
  HRESULT GetNetAddrSrc(int tree, int* source, int* status);
  HRESULT GetNetAddrSel(int tree, int* selection, int* status);
  HRESULT GetBootp(int tree, LONG* bootp, int* status);
  HRESULT GetModuleTextAttribute(int tree, int attribute, int data, BSTR* text);
  HRESULT SetModuleTextAttribute(int tree, int attribute, BSTR text);
  HRESULT LoadObjectTree(int type, int hostSchemaInstance, int connectedCommPort);
  HRESULT GetActiveDatalinkEnables(LONG* cmdRef, LONG* a, LONG* b, LONG* c, LONG* d, int* status);
  HRESULT ChangeLanguageDrive(int tree, int language, int* newSchemaInstance);
  HRESULT GetPortADCSupport(int port, LONG* supported, LONG* enabled, LONG* shutdownParent, ULONG* password);
  HRESULT SendGeneric(int port, LONG isVirtual, LONG isSet, int cipClass, int instance, int attribute, BSTR* data);
  HRESULT GetUsingNAT(LONG* usingNat);

  // Opens the drive at the worker's path in the drive database server and lets the model load the online tree;
  // a failure stops the run with its reason.
  BOOL LoadOnlineTree();

  // The port's upload flag from the model's configuration-change comparison; FALSE (traced) when it fails.
  BOOL UpdatePortCCVData(int port);
  // Clears the port's upload flag when the project's stored device signature equals the device's; TRUE without
  // reading for a port that does not both support and enable automatic device configuration.
  BOOL CompareADCSignature(int port);

 protected:
  BOOL SetupCorrelation();
  BOOL Process();
  void PostSetupError();

  // ---- phases, in the order Process runs them; each TRUE goes on
  virtual BOOL Process_Initialize();
  virtual BOOL Process_LocateDrive();
  virtual BOOL Process_VerifyConfiguration();
  virtual BOOL Process_VerifyData();
  virtual BOOL UploadALL();
  virtual BOOL Process_CorrectDiffs();
  // ---- steps of the phases above
  virtual BOOL UpdateAllPortsCCVData();
  virtual BOOL Subprocess_VerifyData_Configuration();
  virtual BOOL Subprocess_VerifyTessarData_VerifyModbusMapping();
  virtual BOOL Subprocess_VerifyIOConnectionData();
  BOOL Subprocess_LocateDrive_GetDrivePath();
  BOOL Subprocess_LocateDrive_SetupOnlineInfo();
  BOOL Subprocess_LocateDrive_VerifyConnectionAddress();
  // The drive path the project holds for the module; TRUE with a non-empty one, also kept as the cache tree's
  // module text.
  BOOL GetValidSollenthPath(CString& path);
  // The cache tree cloned from the working tree; sets no reason.
  BOOL LoadOfflineTree();

  // ---- configuration verification
  // Whether the drive's parameter databases exist in English and in the workstation's language, created from
  // the drive when one is missing; `databaseFlags` tells what is still missing or that the user declined.
  // FALSE when a call fails or the drive's identity cannot be read.
  BOOL CreateNeededDatabases(int& databaseFlags);
  // Fills the port's record from both trees and marks how its devices differ; FALSE only when a call fails.
  BOOL VerifyPortDevice(int port);
  // What the server holds for one instance's device (type text, definition, codes, revision).
  BOOL GetPortInfo(int schemaInstance, correlation_records::PortDeviceValues& device);
  // Lets the user dismiss the differences only a temporary peripheral causes; ends the run at a real one.
  BOOL SettleTemporaryPeripherals();
  // The drive path as questions show it: from its first "!" on, readable where it decodes.
  static CString DisplayDrivePath(const CString& drivePath);

  // ---- the drive's identity, state and language
  BOOL VerifyDriveMatches();
  BOOL VerifyDriveState();
  BOOL VerifyDriveLanguage();
  static BOOL GetLanguageName(LCID locale, CString& name);
  // One value, flag or text of an instance; FALSE (traced under `tag`) when the server fails.
  BOOL ServerDeviceValue(const WCHAR* tag, int schemaInstance, LONG attribute, int& value);
  BOOL ServerDeviceFlag(const WCHAR* tag, int schemaInstance, LONG flag, BOOL& value);
  BOOL ServerDeviceText(const WCHAR* tag, int schemaInstance, LONG attribute, CString& text);

  // ---- the communication module and the I/O connection
  BOOL VerifyCommModuleMatches();
  BOOL VerifyConnectedCommModule();
  BOOL VerifyIOConnectionData();
  BOOL VerifyMultiDriveIOConnectionData();
  // One module attribute; FALSE (traced under `tag`) when the model fails.
  BOOL ReadModuleValue(const WCHAR* tag, int tree, int attribute, int data, int& value);

  // ---- static assembly and port differences
  // The project's active static assembly and link lists against the drive's; after the question the
  // project's are written into the online instance.
  BOOL CheckStaticAssemblyDifferences();
  // Compares one link list; appends a row per differing entry and sets `linksDiffer`.
  BOOL GetSAParamDiffs(BOOL& linksDiffer, int list, CorrelationRows& rows, int& rowCount);
  BOOL ApplyOfflineStaticAssemblyDataToOnline(int list);
  // Ends the run with the text of every port whose devices differ in a way the run cannot settle.
  BOOL ShowPortDifferencesMessage();
  // Whether only temporary peripherals (or nothing) sit at the port on either side.
  BOOL IsTempPeriphPort(int port) const;
  static BOOL IsTempPeriphDevice(int familyCode, int configCode);
  // The name of a static assembly number.
  static CString StaticAssemblyName(int number);

  // ---- datalinks and enables
  BOOL CheckDatalinkDifferences();
  BOOL CompareDatalinkDiffs(int list, CorrelationRows& rows, int& rowCount);
  BOOL CompareDatalinkEnableDiffs(CorrelationRows& rows, int& rowCount);
  BOOL AddDatalinkEnableDiff(int index, CorrelationRows& rows, int& rowCount);
  BOOL ApplyOfflineDatalinksToOnline(int list);
  BOOL ApplyOfflineDatalinkEnablesToOnline();
  BOOL CheckActiveDatalinkEnableDifferences();
  BOOL CheckDatalinkDifferencesEmbeddedEthernet();
  BOOL CompareEENetDiffs(int list, CorrelationRows& rows, int& rowCount, std::vector<OnlineParameterWrite>& writes);
  BOOL ApplyOfflineValuesToOnline(std::vector<OnlineParameterWrite> writes);

  // Whether an online instance (0: the drive) refuses writes now; when it does, the run stops with its state
  // as reason.
  BOOL WritesBlocked(const WCHAR* tag, int onlineInstance = 0);
  // Whether the project's device at a port of a tree holds its defaults in place of what the project stores of it
  // (its stored data was not loaded): what it holds is nothing the user set, so it is never written into the drive.
  BOOL ProjectPortHoldsDefaults(int port, int tree);
  // Those of `ports` whose project device holds its defaults, in the order given (callers name each port once).
  std::vector<int> PortsHoldingDefaults(const std::vector<int>& ports, int tree);
  void ShowPortsNotDownloaded(const std::vector<int>& ports);
  // The page window, or this thread's main window: the owner of the server's transfer windows.
  HWND TransferOwner();

  // ---- the Modbus mapping (a module reached through a communication module)
  // The parameter holding a drive's node address for its family; 0 for a family without one.
  static int GetNodeAddressParameter(int familyCode);

  // ---- upload and correction of the ports that differ
  // The request flags of a port's upload: without the configuration object for the families that never carry
  // one and when the profile's "AllowConfigObjectUpload" (read now) is not 1.
  LONG UploadRequestFlags(int port) const;
  // A port offered for correction: its devices match, both sides hold one and it is not settled.
  BOOL IsCorrectionCandidate(int port) const;
  // Which directions the user may choose now: the controller mode, the project's safety lock and embedded
  // configuration for an upload, the drive's state (read again) for a download. FALSE when a read fails.
  BOOL CorrectionDirections(BOOL& uploadAllowed, BOOL& downloadAllowed);
  // The project takes the drive's configuration of the port.
  virtual BOOL CorrectPortByUpload(int port);
  // An upload takes the drive's devices as well: a peripheral the project holds at a port where the drive has
  // none (set aside for the run at its question) leaves the project, as bringing the port devices in line does.
  BOOL RemoveProjectOnlyPeripherals();
  // The drive takes the project's configuration of the port; refused when the drive refuses writes now.
  virtual BOOL CorrectPortByDownload(int port, BOOL allowConfigObject);
  // The progress percent and detail shown next.
  void ShowProgressStep(int percent, const CString& detail);

  // The caption (a string id) and percent of the step now running, shown by the page.
  void ShowProgress(UINT caption, int percent);
  // Posts the question and waits for its answer: FALSE when the run stopped before or while it waited.
  virtual BOOL AskQuestion(const std::shared_ptr<CorrelationRequest>& request);
  // Hands the page an ending record (kinds 8, 9 and 11).
  void PostEnded(int kind, const CString& reason);
  BOOL PostToPage(UINT message, LPARAM parcel);

  // Given by the constructor
  HWND m_hPageWnd = nullptr;
  CCorrelationStatus* m_pStatus = nullptr;
  DWORD m_dwDriveModuleCookie = 0;
  CString m_strDrivePath;

  // Set up
  BOOL m_bRatingCoded = FALSE;
  BOOL m_bProductGroup = FALSE;
  CComPtr<IGlobalInterfaceTable> m_pGlobalInterfaceTable;
  CComPtr<IDriveModule> m_pIDriveModule;
  CComPtr<IQXDriveSchemaManager> m_pIQXDriveSchemaManager;
  CComPtr<IQXDriveDBManager> m_pIQXDriveDBManager;
  CComPtr<IQXDrivePeerCommunication01> m_pIQXDrivePeerCommunication01;
  CComPtr<IQXDriveParameter> m_pIQXDriveParameter;
  CComPtr<IQXDriveVirtualParameter> m_pIQXDriveVirtualParameter;
  CComPtr<IQXDriveCompare> m_pIQXDriveCompare;

  // Trees and instances the phases make and find
  int m_nProjectHostSI = 0;
  int m_nOnlineHostSI = 0;
  int m_nProjectCommModuleSI = 0;
  int m_nOnlineCommModuleSI = 0;
  int m_nWorkingCommModuleSI = 0;
  int m_nCommModulePort = 0;
  BOOL m_bChangesApplied = FALSE;
  BOOL m_bUsesCommModule = FALSE;
  BOOL m_bProductCode125 = FALSE;
  BOOL m_bDriveFaulted = FALSE;
  // The drive's status word and what it and the NVS flag say about writes into the drive.
  int m_nDriveStatus = 0;
  BOOL m_bDriveRunning = FALSE;
  BOOL m_bDriveNvsBlocked = FALSE;

  std::array<CorrelationPortInfo, kCorrelationPortCount> m_PortInfo{};
  ConnectedCommModuleInfo m_CommModuleInfo;
  std::array<BOOL, kCorrelationPortCount> m_bPortSettled{};
  std::array<BOOL, kCorrelationPortCount> m_bPortUpload{};
  std::array<int, 6> m_nDriveState{};
  CString m_strReadableDrivePath;
  CString m_strModuleName;

 private:
  template <class... Params, class... Args>
  HRESULT Retry(HRESULT (IDriveModule::*method)(Params...), Args... args);
  BOOL VerifyNodeAddress(std::shared_ptr<CorrelationRequest>& question);
  BOOL VerifyIPAddress(std::shared_ptr<CorrelationRequest>& question);
  BOOL ReadIPText(int tree, int addressType, CString& text);

  BOOL m_bComInitialized = FALSE;
};
