// The drive module's property page: a panel with a tool bar, the device tree, the device view and the page's
// state and hint texts. It reaches the drive model only through IDriveModule, registers that interface and its
// own drive database schema manager in the Global Interface Table for the comparison threads, and decides after
// each activation, refresh and controller state change what it can show.
//
// The page's work is spread over files by theme: DrivePageLifecycle.cpp (the host's calls and events),
// DrivePageWindow.cpp (the window, its messages and the drive database objects), DrivePageToolBar.cpp (the
// tool bar and the automatic device configuration auditor), DrivePageState.cpp (the state evaluation),
// DrivePageTree.cpp and DrivePageDeviceView.cpp (the device tree and the device view), DrivePageServices.cpp
// (small services the others share), DrivePageComparison.cpp (the comparisons' start and progress),
// DrivePageTransfers.cpp (upload, download, database creation), DrivePagePopUpMenu.cpp (the device tree's
// pop-up menu), DrivePageWizards.cpp (the drive tools' wizards), DrivePageLaunchers.cpp,
// DrivePageEmbeddedLogic.cpp and DrivePageToolNotices.cpp (the drive tools, the embedded logic editor and their
// windows' notices), DrivePageDeviceProperties.cpp (a device's properties), DrivePagePeripherals.cpp and
// DrivePageNodeFiles.cpp (peripheral export, import and delete with the node file dialogs),
// DrivePageFileImport.cpp (the drive file import).
// Every failure is traced to Dump_Tarnwick.txt; the user sees only the page's texts and the boxes named.
#pragma once
#include <memory>
#include <vector>

#include "AdcSettingsText.h"
#include "ComparisonSeam.h"
#include "DeviceImageCtrl.h"
#include "DrivePageIds.h"
#include "PVComponents/DriveTreeItemDescriptor.h"
#include "PVComponents/HMXStatic.h"
#include "PVComponents/LongCOMOperation.h"
#include "PVComponents/PVPanelEnum.h"
#include "PVComponents/TreeControl.h"
#include "drivedb/DriveDb.h"
#include "kpl/com/git.h"
#include "services/IDriveModule.h"

class CPVBaseDrivePage : public CPVPanelEnum, public CLongCOMOperation {
  DECLARE_DYNCREATE(CPVBaseDrivePage)

 public:
  CPVBaseDrivePage();
  explicit CPVBaseDrivePage(UINT templateId);
  ~CPVBaseDrivePage() override;

  // ---- IPVChild (DrivePageLifecycle.cpp) -------------------------------------------------------------------------
  STDMETHODIMP Init(IPVParent* parent) override;
  STDMETHODIMP Save() override;
  STDMETHODIMP Refresh() override;
  STDMETHODIMP ClearDirty() override;
  STDMETHODIMP HandleValidationError(LONG a, LONG b, LONG c) override;
  STDMETHODIMP PostModDefChange() override;
  STDMETHODIMP OnActivate() override;
  STDMETHODIMP OnDeactivate() override;
  // ---- IPVEventHandler2 ------------------------------------------------------------------------------------------
  STDMETHODIMP TessarStateChanged(LONG mode) override;
  STDMETHODIMP ModuleStatusChanged() override;
  STDMETHODIMP DataChanged() override;

  // ---- lifecycle services ----------------------------------------------------------------------------------------
  BOOL IsControllerOnline(BOOL* online);
  HRESULT UpdateForTessarStateChanged();
  // The 16 cached module statuses (index 0 the drive, 1 to 15 the ports), or an empty list when they cannot be had.
  std::vector<int> GetPortModuleStatusList(BOOL refresh);
  void EnableTimer(BOOL enable, UINT id);

  // ---- window and tool bar (DrivePageWindow.cpp, DrivePageToolBar.cpp) ------------------------------------------
  BOOL CreateDriveDBInterfaces();
  void EnableToolbar();
  void TB_OnADCAudit();

  // ---- state evaluation (DrivePageState.cpp) ----------------------------------------------------------------------
  BOOL OnActivateUpdate();
  BOOL CheckValidState(int* valid);
  BOOL UpdateArchive();
  BOOL InitializeFeedbackUnits();
  BOOL ShowDriveUnavailable();
  void ResetDeviceView();

  // ---- shared services (DrivePageServices.cpp) -------------------------------------------------------------------
  int CreateTreeImageLists();
  void InitStatusFonts();
  int CreateGlobalInterfaceTable();
  int IsMultiDrive();
  BOOL IsCorrelationComplete(int* complete);

  // ---- comparison (DrivePageComparison.cpp) -------------------------------------------------------------------------
  BOOL DoCorrelation(BOOL online, int mode);
  BOOL StartWorkerCorrelation(const CString& path);
  void StartCorrelationIfOnline();
  void ShowCorrelationContainer(BOOL show);
  void HidePagePanes();
  void ShowPagePanes();
  void PollCorrelationState();
  // ---- embedded logic editor and tool window notices --------------------------------------------------------------
  void TB_OnDeviceTessar();
  // The editor reported (0x593, 0x594): its result is taken over for the device it was opened on.
  LRESULT OnEditorReport(WPARAM wParam, LPARAM lParam);
  LRESULT OnChildWindowUpdates(WPARAM wParam, LPARAM lParam);
  // ---- peripherals -------------------------------------------------------------------------------------------------
  BOOL OnImport();
  BOOL OnExport();
  BOOL OnAddPeripheral();
  BOOL DeletePeripheral(int port, BOOL confirm);
  BOOL DeleteSelectedPeripheral();
  // The question before a peripheral is deleted, with its name and port: true when the user answered Yes.
  bool ConfirmPeripheralDeletion(CString deviceName, int port);
  // The same question for the device the model could not create (the page's delete button); true also when there
  // is none, as the model then deletes nothing.
  bool ConfirmFailedPeripheralDeletion();
  // The box of an export that wrote nothing: the file and why.
  void ReportFileNotExported(const CString& path, const CString& reason);
  // The box of a change the host refused to apply to the project, under the operation's caption.
  void ReportHostDidNotApply(UINT caption);
  // Replace and Move of the pop-up menu: the page does neither itself; it says how the user does it instead.
  void ExplainPeripheralCommand(UINT command);
  BOOL GetPortDeviceDataTexts(int port, int* instance, CString* first, CString* second);
  // ---- drive tool launchers ----------------------------------------------------------------------------------------
  int OnParameterListEditor(int view);
  int OnDiagnosticItems();
  int OnFaultEventAlarm();
  int OnDataLinks();
  int OnNVS();
  int OnVeltrane();
  int OnFennick();
  int OnDiagrams();
  int OnParameterDialog();
  int OnWebUpdate();
  // The notices of the tools' windows: one of them was updated or closed (0x8315), the diagrams closed (0x8316).
  LRESULT OnDiagramClosed(WPARAM wParam, LPARAM lParam);
  // ---- device properties, upload, download, database ---------------------------------------------------------------
  int OnDeviceProperties(int mode, BOOL newDevice, int port, int schemaInstance);
  int OnUploadAll();
  int OnUploadPort();
  int OnDownloadAll();
  int OnDownloadPort();
  int OnCreateDatabase();
  // Whether the drive database holds the module's drive (its stored definition key); FALSE when that cannot be
  // asked.
  BOOL DriveDatabaseExists(BOOL* exists);
  // ---- wizards ------------------------------------------------------------------------------------------------------
  int PopulateWizards(CMenu* menu, int schemaInstance, int embeddedConfiguration);
  int OnLaunchWizard(UINT menuId);
  int OnWizardBrowser();
  int SaveDBServerUIFlags();
  int DisableDBServerUI();
  int RestoreDBServerUIFlags();
  // One wizard offered in the last populated menu: menu id 45031 + its index in m_vecWizardMenuItems.
  struct WizardMenuItem {
    CString AssyFile;
    CString ClassName;
    CString Description;
    CString Operation;
    UINT menuId = 0;
    int schemaInstance = 0;
  };
  // ---- node files --------------------------------------------------------------------------------------------------
  int OnFileOpen(CString* path);
  int OnFileSaveAs(CString* path, CString* extension, int filterSelector);
  int IsImportFileCompatible(int projectSchemaInstance, int importSchemaInstance);
  // ---- device tree and pop-up menu ---------------------------------------------------------------------------------
  int UpdateTreeView(int* selectedSchemaInstance, int* selectedPort);
  int UpdateDriveTreeView(int* selectedSchemaInstance, int* selectedPort);
  int UpdateArchiveTreeView(int* selectedSchemaInstance, int* selectedPort);
  HTREEITEM AddPortToTreeView(int schemaInstance, int port, int mismatch);
  int UpdatePortSecurityStates();
  int SelectPortInTreeView(int port);
  int GetDiagramInterface(int schemaInstance, int workingSchemaInstance);
  CDriveTreeItemDescriptor* GetSelectedTreeItemDescriptor();
  CDriveTreeItemDescriptor* GetTreeItemDescriptor(HTREEITEM item);
  CDriveTreeItemDescriptor* FindTreeItemDescriptor(int schemaInstance, int file, int group, int diagnostic);
  HTREEITEM FindPortItem(int schemaInstance);
  int GetSelectedPort();
  int GetSelectedSchemaInstance();
  CString GetPortItemText(int schemaInstance);
  void SetItemStateImage(HTREEITEM item, int index);
  void GetPopUpMenuKindOfSelection(int x, int y);
  int ShowPopUpMenu(int kind, int x, int y, BOOL commFlag);
  int CanAddPeripheral();
  int ExecutePopUpMenuCommand(UINT command);
  int GetSupportFlagsForPopUpMenu(int* diagItems, int* nvs, int* veltrane, int* drvTxq, int* lowInterface, int* classicDL,
                                  int* newModule, int* activeFE, int* commModule);
  // ---- device view, drive status, page services ---------------------------------------------------------------------
  int UpdateDeviceView(int schemaInstance, int port);
  int UpdateDeviceBitmap(int schemaInstance);
  int UpdateDeviceTextData(int schemaInstance, int port);
  int UpdateDriveStatusAndFeedback();
  void ShowStatusMessage(BOOL show, UINT stringId);
  int CreateBusyAnimation();
  void StartBusyAnimation();
  void StopBusyAnimation();
  void StepBusyAnimation();
  int ConfirmADCSettingsChange(const CString& oldSettings, const CString& newSettings);
  int IsDotNet20Installed(BOOL ask);
  // ---- drive file import (DrivePageFileImport.cpp) ---------------------------------------------------------------
  int LoadTopologyData(int projectSchemaInstance, int fileSchemaInstance);
  int DisplayDriveMismatchError(int projectSchemaInstance, int fileSchemaInstance, int fromCheck);
  int ResolveAndReplaceImportTree(int fileSchemaInstance);

 protected:
  // ---- MFC window side (DrivePageWindow.cpp) ----------------------------------------------------------------------
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnPbDeletePeripheral();
  afx_msg void OnTvnSelchangedDeviceTree(NMHDR* notify, LRESULT* result);
  afx_msg void OnDeviceTreeRightClick(NMHDR* notify, LRESULT* result);
  afx_msg void OnDeviceTreeDoubleClick(NMHDR* notify, LRESULT* result);
  afx_msg void OnDeviceTreeCustomDraw(NMHDR* notify, LRESULT* result);
  afx_msg void OnToolBarDropDown(NMHDR* notify, LRESULT* result);
  afx_msg BOOL OnToolTipNeedText(UINT id, NMHDR* notify, LRESULT* result);
  afx_msg void OnUpdateFaultEventAlarm(CCmdUI* command);
  afx_msg void OnCmdWizardBrowser();
  afx_msg void OnCmdFaultEventAlarm();
  afx_msg void OnCmdDownloadAll();
  afx_msg void OnCmdDeviceProperties();
  afx_msg void OnCmdUploadAll();
  afx_msg void OnCmdCreateDatabase();
  afx_msg void OnCmdEmbeddedLogic();
  afx_msg void OnCmdAdcAuditor();
  afx_msg LRESULT OnLoadWizardDll(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnExecutePopupCommand(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDriveFeedbackUpdated(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDriveStateNotice(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  // ---- helpers ------------------------------------------------------------------------------------------------------
  // Guarded model reads: out values start at 0, a failure is traced with the tag and answered.
  HRESULT ReadAttribute(int tree, int attribute, int data, int& value, const WCHAR* tag);
  HRESULT ReadFlag(int tree, int flag, int data1, int data2, int& value, const WCHAR* tag);
  HRESULT RunCommand(int tree, int command, int data1, int data2, int& value, const WCHAR* tag);
  // The tree whose device views the page shows: online (2) in the online view, else working (1).
  int SelectedTree() const { return m_bOnlineView ? 2 : 1; }
  // Shows `text` in 7501 with icon 9026 in 266 (both only while no comparison container is shown).
  void ShowHint(const CString& text);
  void ShowControl(int id, BOOL show);
  // Whether the resource library holds the icon.
  static bool IconExists(int id);
  // The page's window handle as the 32-bit id the drive model and the database server take.
  int WindowId() const { return static_cast<int>(reinterpret_cast<intptr_t>(m_hWnd)); }
  // Creates one drive database object into `member` unless it is there; FALSE traced with `failureText`.
  template <class Interface>
  BOOL CreateDatabaseObject(Interface*& member, REFCLSID clsid, const WCHAR* failureText);
  BOOL RegisterInTable(IUnknown* object, REFIID iid, DWORD& cookie);
  BOOL ApplyHostProfile(const WCHAR* createTag, const WCHAR* applyTag);
  // The device properties' accepted changes carried into the model (the port follows a move); FALSE after a
  // failure, with composite commits allowed again.
  BOOL AcceptDeviceProperties(BOOL newDevice, bool adcSupported, const CString& resultText, int* port,
                              bool writeAdcSettings, bool passwordChanged, bool keyingChanged, LONG keying,
                              LONG adcEnabled, LONG failDriveConnection, ULONG safetyValue);
  bool ReadAdcSettings(const std::vector<int>& ports, std::vector<drivepage::AdcPortSetting>& settings);
  // The module statuses of the module's children by port number (helpers of GetPortModuleStatusList).
  BOOL ReadChildModuleStatuses();
  BOOL ReadChildModuleStatus(IUnknown* child);
  // ---- device view helpers (DrivePageDeviceView.cpp) ----
  // The bound text control of that id (1011, 1003, 1030, 1041, 1027, 1028, 1012, 1007), or null.
  CHMXStatic* DeviceText(int id);
  void SetDeviceText(int id, const CString& text);
  // The drive status texts in their alert look (red, bold) or their normal one.
  void SetAlertLook(bool alert);
  // ---- device tree helpers (DrivePageTree.cpp) ----
  // The selected entry of a tree before its rebuild (all -1 when nothing was selected).
  struct TreeSelection {
    int schemaInstance = -1;
    int port = -1;
    int file = -1;
    int group = -1;
    int diagnostic = -1;
  };
  // Remembers the selection, hands out its instance and port, and empties the tree and the descriptors.
  TreeSelection StartRebuild(int* selectedSchemaInstance, int* selectedPort, const WCHAR* tag);
  // One item with a new descriptor (owned by the list even when the item cannot be made); null on failure.
  HTREEITEM InsertItemWithDescriptor(const CString& text, int image, HTREEITEM parent, HTREEITEM after,
                                     int schemaInstance, int port, int file, int mismatch);
  HTREEITEM InsertRootItem(int hostSchemaInstance);
  // Selects the remembered entry again, else port 0's first parameter list; 0 when neither exists.
  int RestoreSelection(HTREEITEM portZero, const TreeSelection& selection, const WCHAR* tag);
  BOOL AddPortChildren(HTREEITEM item, int schemaInstance, int port, int mismatch, bool treeHasHost, bool isDrive,
                       bool diagnostics);
  // Closes and releases the diagram wrapper (and its status message); a wrapper that throws is kept, traced.
  void ReleaseDiagramWrapper(const WCHAR* tag);
  // The comparison's side of the page's life (DrivePageComparison.cpp).
  // Deletes the shown container, which closes its run; its worker ends by itself and is remembered until then.
  void DestroyCorrelationContainer();
  // The page goes away: waits for every worker of its containers to end, as QuitCorrelationThread waits.
  void WaitForCorrelationWorkers();
  // Asks a held comparison thread to stop and waits for its end, serving sent messages, at most 30 s on the
  // platform clock; FALSE (traced) when it is still running then. The thread is forgotten either way.
  BOOL QuitCorrelationThread();
  void PassStatusToCorrelationContainer(const CString& text);
  void EnableCorrelationTimer(BOOL enable);
  // Whether the worker of a shown comparison container runs.
  BOOL CorrelationWorkerRunning();
  // Enables the device tree and shows the device picture (unless a comparison container is shown).
  void ShowDeviceViews();
  // One of the page-driven comparison's five messages.
  LRESULT OnCorrelationMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // A fresh drive schema manager in place of the page's, also in the Global Interface Table.
  BOOL ReplaceSchemaManager();
  // The comparison state of the model as the poll shows it (-1 when it cannot be read).
  int ReadComparisonState();
  // ---- launcher helpers (DrivePageLaunchers.cpp) ----
  // The selected device's schema instance and port; 0 (traced) without a selection or for instance 0.
  int SelectedToolDevice(const char* launcher, int* schemaInstance, int* port);
  // The port's working instance when the model keeps that option (kCmdGetStoredOption of the working tree answers
  // 1), else 0.
  int WorkingSchemaInstanceOfPort(const char* launcher, int port, int* working);
  // The module name (of the shown tree) and the project file path; a null pointer skips that text.
  int ReadToolTexts(const char* launcher, CString* moduleName, CString* projectPath);
  int ReadToolPortAndHost(const char* launcher, int schemaInstance, int* port, int* host);
  // Online with the drive status alert: the information box with `textId`, and true.
  bool ToolBlockedByAlert(UINT textId);
  // The application's main window as the 32-bit id the drive database server takes.
  static int MainWindowId();
  // ---- pop-up menu helpers (DrivePagePopUpMenu.cpp) ----
  // What GetSupportFlagsForPopUpMenu read, with the page's state the greying rules also use.
  struct PopUpMenuState {
    int diagItems = 0, nvs = 0, veltrane = 0, drvTxq = 0, lowInterface = 0, classicDL = 0, newModule = 0, activeFE = 0,
        commModule = 0;
    int embedded = 0;
    int schemaInstance = 0;
    bool portsFree = false;  // Ports read and not empty
    int state = 0;           // the comparison state; -1 when it could not be read
  };
  // The pop-up kind of a tree image (-1: no menu at all, the image of bitmap 7009).
  int PopUpMenuKindOfImage(int image) const;
  void GreyModuleMenu(CMenu& menu, const PopUpMenuState& state);
  void GreyPeripheralMenu(CMenu& menu, const PopUpMenuState& state, BOOL commFlag);
  void GreyHostMenu(CMenu& menu, const PopUpMenuState& state, bool withHostRules, CMenu* veltraneSource);
  // The configuration id of the module's current type definition (0 when the host does not answer).
  int ModuleConfigId();
  // Whether the module's format keeps no configuration of its safety card's port (the safety configuration).
  bool CardPortKeepsNothing();
  // Whether a device of this family and configuration is the safety card the module's format holds: the format
  // names the card, so only the definition (choosing another format) removes it; the page deletes it nowhere.
  bool IsCardOfTheModuleFormat(long family, long config);
  // ---- wizard helpers (DrivePageWizards.cpp) ----
  // Save, disable, launch, wait 100 ms, restore: the settings are restored on every way out once the disable
  // began, and nothing is launched when they could not be saved. 1 when the wizard was launched.
  int LaunchWizardWithServerUIOff(IWizardBrowseGantrell* browser, int schemaInstance, const CString& assyFile,
                                  const CString& className, const WCHAR* failureTag);
  // ---- transfer helpers (DrivePageTransfers.cpp) ----
  // The schema manager's upload mask: with the configuration object unless the profile forbids it.
  LONG UploadMask();
  // Reads one port's device from its online instance into the working tree (steps of both uploads).
  BOOL UploadPortFromOnline(int port, int onlineSchemaInstance, const WCHAR* tag);
  // The box that names the ports ("3, 5") an upload could not read, whose values stay the project's.
  void ReportPortsNotUploaded(const CString& ports);
  // Reloads the tool bar from another resource; FALSE traced when it does not load.
  BOOL LoadToolBarResource(int resourceId, const WCHAR* tag);

  // ---- members, in the order of their description ----------------------------------------------------------------
  CToolBar m_wndToolBar;
  int m_nToolBarResourceId = 0;
  BOOL m_bInToolTipRelay = 0;
  std::unique_ptr<drivepage::IComparisonContainer> m_pCorrelationContainer;
  IUnknown* m_pNotRefcountedIModule = nullptr;
  CComPtr<IPVParent> m_pIPVParent;
  CComPtr<IDriveModule> m_pIDriveModule;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDriveFileOperations* m_pIQXDriveFileOperations = nullptr;
  IQXDriveFileGroup* m_pIQXDriveFileGroup = nullptr;
  IQXDriveParameter* m_pIQXDriveParameter = nullptr;
  IQXDriveParmProperties* m_pIQXDriveParmProperties = nullptr;
  IQXDriveDiagramWrapper* m_pIQXDriveDiagramWrapper = nullptr;
  IQXDeviceFNKAccess* m_pIQXDeviceFNKAccess = nullptr;
  IQXAdcAuditorWizardWrapper* m_pIQXAdcAuditorWizardWrapper = nullptr;
  CTreeControl* m_pDeviceTree = nullptr;
  CTreeControl m_wndDeviceTree;  // the window m_pDeviceTree names
  // launcher state
  int m_nParmPropertiesSchemaInstance = 0;
  // image lists and image indices of the device tree
  CImageList m_ilDeviceTree;
  CImageList m_ilDeviceTreeState;
  int m_anTreeImage[14] = {};
  int m_anTreeStateImage[6] = {};
  int m_bHostInBootMode = 0;
  int m_anPortModuleStatus[drivepage::kModuleStatusEntries];
  CDeviceImageCtrl m_wndDeviceImage;
  CHMXStatic m_stateText;            // 7500
  CHMXStatic m_deviceTexts[8];       // 1011, 1003, 1030, 1041, 1027, 1028, 1012, 1007
  CHMXStatic m_correlationStateText; // 7556
  CHMXStatic m_unboundTexts[2];      // the two texts not bound to template controls
  CTypedPtrList<CPtrList, CDriveTreeItemDescriptor*> m_lstTreeItemDescriptors{10};
  int m_nSelectedSchemaInstance = 0;
  int m_nSelectedPort = 0;
  // device view texts
  CString m_arrPortDeviceText[drivepage::kPortCount];
  BOOL m_bDriveStatusAlert = 0;
  double m_dStatusUpdateTime = 0;
  double m_dLastStatusUpdateTime = 0;
  int m_nStatusUpdateCount = 0;
  BOOL m_bOnlineView = 0;
  UINT_PTR m_nCorrelationTimer = 0;
  CString m_strFeedbackUnits;
  CString m_strNodeFileFolder;  // the folder of the last node file chosen, where the next dialog starts
  BOOL m_bIsControllerOnline = 0;
  BOOL m_bIsNewModule = 0;
  IGlobalInterfaceTable* m_pIGlobalInterfaceTable = nullptr;
  DWORD m_dwSchemaManagerCookie = 0;
  DWORD m_dwDriveModuleCookie = 0;
  // The running comparison thread as the page keeps it (its id and end, never its object), or null.
  std::shared_ptr<drivepage::IComparisonThreadRun> m_pCorrelationThread;
  // The workers of deleted containers that may still run: they use the page's drive model until they end.
  std::vector<std::shared_ptr<drivepage::IComparisonThreadRun>> m_endingCorrelationWorkers;
  BOOL m_bCorrelationDone = 1;
  BOOL m_bIsProductCode125 = 0;
  CAnimateCtrl m_ctlBusyAnimation;
  BOOL m_bBusyAnimationCreated = 0;
  BOOL m_bBusyAnimationPlaying = 0;
  int m_nBusyAnimationFrame = 2;
  int m_nBusyAnimationLastFrame = 12;
  BOOL m_bBusyAnimationForward = 1;
  BOOL m_bDriveDatabaseAvailable = 0;
  int m_nCommLossTimeoutSec = 60;
  BOOL m_bRegisteredForNotifications = 0;
  int m_nFNKDataCount = 0;
  CComBSTR m_bstrFNKData;
  // The device the embedded logic editor was opened on, with the data above: its report goes to this device
  // even when the selection moved meanwhile. Until an editor was opened a report is ignored.
  bool m_bFNKEditorOpened = false;
  int m_nFNKSchemaInstance = 0;
  int m_nFNKPort = 0;
  BOOL m_bStatusMessageShown = 0;
  UINT m_nStatusMessageId = 0;
  BOOL m_bArchiveUpdated = 0;
  BOOL m_bUnavailableShown = 0;
  // Whether the host refused the page's last ApplyHostProfile: a step that applies again learns whether the
  // project took its change after all.
  bool m_bLastHostApplyRefused = false;
  // What the page-driven comparison's container asks of the page.
  class ComparisonSite : public ICorrelationPageSite {
   public:
    explicit ComparisonSite(CPVBaseDrivePage& page) : m_page(page) {}
    CWnd* PageWindow() override { return &m_page; }
    std::vector<int> GetPortModuleStatusList() override { return m_page.GetPortModuleStatusList(TRUE); }
    CComPtr<IDriveModule> GetPageDriveModule() override { return m_page.m_pIDriveModule; }

   private:
    CPVBaseDrivePage& m_page;
  };
  ComparisonSite m_comparisonSite{*this};
  // The wizards of the last populated menu, and the drive database server's UI settings before a launch.
  std::vector<WizardMenuItem> m_vecWizardMenuItems;
  int m_nSupressErrorsOLD = 0;
  int m_nAssumeDefaultResponseOLD = 0;
  // The two trees of a drive file import (0 the project's, 1 the file's) by port, and the differences the
  // compatibility check found per port (bits 1 brand, 2 language, 4 family, 8 configuration code, 16 major and 32
  // minor revision).
  int m_nTopologySI[2][drivepage::kPortCount] = {};
  CString m_strTopologyDefinition[2][drivepage::kPortCount];
  int m_nTopologyMajorRev[2][drivepage::kPortCount] = {};
  int m_nTopologyMinorRev[2][drivepage::kPortCount] = {};
  int m_anPortMismatchFlags[drivepage::kPortCount] = {};
  // The command the page last posted to itself with WM_EXECUTE_POPUP_COMMAND (-1 none): only that one is run.
  int m_nPendingPopupCommand = -1;
};
