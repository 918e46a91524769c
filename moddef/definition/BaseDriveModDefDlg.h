// The dialog base of every drive family's definition dialog: the drive model of the edited module
// (IDriveModule), its own drive database server objects, the identity and validity of the drive, the cache tree
// the dialog edits, and the flags of pending changes that OK turns into questions and model commands. The
// revision and keying choices and both grids are its directed controls.
#pragma once
#include <array>
#include <optional>

#include "ModDefCore/ModDefLabel.h"
#include "PVComponents/LongCOMOperation.h"
#include "controls/ElectronicKeyingComboBox.h"
#include "controls/MajorRevComboBox.h"
#include "controls/MinorRevComboBox.h"
#include "controls/ModDataGrid.h"
#include "controls/ModDefGrid.h"
#include "definition/BaseModDefDlg.h"
#include "definition/ModDefIds.h"
#include "drivedb/DriveDb.h"
#include "kpl/grid/grid.h"
#include "services/IDriveModule.h"
#include "sync/SyncToDriveButton.h"

struct RatingListEntry;  // an entry of the rating code list, made with the code lists

// The locked look of a data grid cell: the grid kit's code of the system button-face colour (index 15).
inline constexpr COLORREF kGridButtonFace = 15 | 0xEF000000;

class CBaseDriveModDefDlg : public CBaseModDefDlg, public CLongCOMOperation, public IModDataGridOwner {
  DECLARE_DYNAMIC(CBaseDriveModDefDlg)

 public:
  CBaseDriveModDefDlg(UINT templateId, CWnd* parent);
  ~CBaseDriveModDefDlg() override;

  // ---- virtual operations, in their order -----------------------------------------------------------------------
  // A cell of the module data grid changed; the families that edit data in the grid override it.
  BOOL OnParameterChange(long row, long column, int* result, int flags) override;
  void OnGridClickedButton(long row, long column, int flags) override;
  virtual BOOL UpdateIOControls();
  virtual BOOL UpdateRevisionChangeFlag();
  virtual BOOL UpdateCacheForRevisionChange(BOOL* changed);
  virtual BOOL UpdateCacheForConfigCodeChange(BOOL* changed);
  virtual BOOL UpdateMajorRevisionControl();
  virtual BOOL UpdateMinorRevisionControl(int majorRevision);
  // Reads the identity and validity of the drive of tree `moduleType` into the members; the first successful
  // call also reads whether the module is new and whether the parent locks its definition.
  virtual BOOL LoadDeviceAttributes(int moduleType);
  virtual BOOL ApplyNetworkSettings(BOOL checkOnly);
  // What OK itself sets in the drive's data, written into the cache tree by OK right before it copies the
  // cache into the working tree, so that the commit of this OK stores it; the base sets nothing.
  virtual void WriteOKChoicesToCache() {}

  // ---- the drive database objects, identity and the cache tree ---------------------------------------------------
  // Creates the six required server objects that are missing (and the optional port validation object) while
  // the drive database is available. 1 on success or without database; 0 after a failed creation, which is
  // explained and leaves the dialog without database access.
  BOOL CreateDriveDBInterfaces();
  void ReleaseDriveDBInterfaces();
  // Clones the working tree into the cache tree the dialog edits, with its English copy, and finds the cache's
  // connected communication module. 1 when the cache exists afterwards.
  BOOL CreateWorkingObjectTree();
  // Shows the drive model's last error when it reports database errors.
  void CheckAndDisplayDBErrors();
  // Whether the module is new in the project; FALSE when that cannot be read.
  BOOL IsNewModule();
  // The configuration id of the edited type definition, kept in m_lConfigID (kept as it was, with a trace,
  // when it cannot be read).
  long GetConfigID();
  void SetConfigID(long id);
  // 2 when the module has a connection of index 2, else 0.
  int GetConnectionIndex();
  // Whether the drive reaches its network through a communication port of its own.
  BOOL HasCommPort();
  // Puts "<text 139>\n\n<operation>" into the error text, sets the error state and refreshes the controls.
  void ShowErrorExplanation(const CString& operation);
  // The explanation's text for a failed operation: the heading, then the operation.
  static CString ErrorExplanationText(const CString& operation);

  // ---- OK: confirmation and the copy of the cache tree ------------------------------------------------------------
  // Asks whether the pending changes are to be applied: TRUE when nothing is pending or the answer is Yes; FALSE
  // with m_bOKRefused set otherwise (also when the question cannot be asked).
  BOOL ConfirmDriveChanges();
  // Sets m_bConfigCodeChanged when the working and the cache tree differ in their configuration code.
  BOOL UpdateConfigCodeChangeFlag();
  // A choice taken back is no change: when the cache tree holds what the working tree holds (every port's
  // device definition, configuration object, name and description, and the drive's rating), the changes made
  // on the way there are dropped; then the pending properties and the edited definition that hold the module's
  // own values (CModDefDlg::SettleChanges). What OK asks about and stores is what is left.
  void SettleChanges();
  // TRUE when every port of the cache tree answers what the same port of the working tree answers.
  BOOL CacheMatchesWorking();
  // Copies the cache tree into the working tree and marks its dirty kinds; a failure is explained.
  BOOL UpdateWorkingFromCache();
  // Deletes the cache tree when there is one.
  BOOL DeleteObjectCache();

  // ---- network reference and start settings of a drive port of the cache tree (port 0: the drive itself) ------
  // Rewrites a reference (start) setting that does not point at the connected communication module's port and
  // sets m_bNetworkReferenceChanged (m_bNetworkStartChanged); a dry run (checkOnly) marks without writing. A
  // setting of 0 is left alone, and so is a reference of port 15 in families 72 to 74.
  void ApplyNetworkReference(int port, BOOL checkOnly);
  void ApplyNetworkStart(int port, BOOL checkOnly);
  // Whether the setting already points at the network port; a new module in its first opening answers its
  // reference capability (generic data 3024) and a consistent start. FALSE when a read fails.
  void IsNetworkReferenceConsistent(int port, BOOL* consistent);
  void IsNetworkStartConsistent(int port, BOOL* consistent);
  // Whether the drive's reference (start) choice can change what OK stores: only a setting that OK would rewrite
  // to the network port (not 0, not the network port already, not port 15 of a family 72 to 74 reference). OK
  // applies only the network choice and has no other value to write, so the cell of any other setting is shown
  // but not offered. FALSE when the setting cannot be read.
  BOOL CanChangeNetworkReference(int port);
  BOOL CanChangeNetworkStart(int port);
  // The drive's reference check cell of the standard and the rating dialogs is offered when the drive can take
  // its reference from the network (generic data 3024) and the choice can change what OK stores.
  BOOL IsNetworkReferenceCellOffered();
  // The data grid's reference check box at (row, column), with the family's `frame` (its borders): labelled,
  // checked at opening when the drive's reference is already the network's. OK applies the reference when the
  // box is offered and checked, in its check-only run as in the real one.
  void InitNetworkReferenceCell(ROWCOL row, ROWCOL column, CGXStyle frame);
  // Offers the box or shows it read-only, as IsNetworkReferenceCellOffered says.
  void UpdateNetworkReferenceCell();
  // Whether the reference check box is there, offered and checked.
  BOOL IsNetworkReferenceCellChecked();

  // ---- control states, explanation and default tags --------------------------------------------------------------
  // Check box 281 checked and shown, text 8288 in static 1031 shown; both hidden for configuration 0x1000075.
  void InitializeOptionControls();
  // Reads the controller mode: TRUE when it could be read, *online TRUE for modes 1 to 6. A failure is
  // explained.
  BOOL IsControllerOnline(BOOL* online);
  // Writes the drive's predefined tags 100 to 103 into the data grid (nothing for a Fennick drive).
  BOOL UpdateDefaultTags();
  // Shows in 213 why the definition cannot be changed now, or hides it when nothing stands in the way.
  BOOL UpdateExplanation();
  // The host module's controller safety information; FALSE when the module does not answer it.
  BOOL GetControllerSafetyInfo(int* isSafetyController, int* controllerMajorRevision);
  BOOL CanChangeModuleDefinition() override;

  // ---- the module data grid's cells (control 221) ------------------------------------------------------------------
  // Whether a cell written now gets the locked look: invalid revision or error state, or an existing module
  // whose parent locks its definition or whose definition may not be changed now.
  BOOL IsGridEditingLocked();
  BOOL SetGridRangeReadOnly(const CGXRange& range);
  // Applies `style` to the range under the editing rule.
  BOOL ApplyGridCellStyle(const CGXRange& range, CGXStyle style);
  // Writes a value under the editing rule; an open editor of the cell shows it too.
  BOOL SetGridCellValue(ROWCOL row, ROWCOL column, const CString& value);
  // The cell's text: the editor's (uncommitted) text for the current cell, else the stored value.
  CString GetGridCellText(ROWCOL row, ROWCOL column);
  // "name - number" (or "number - name" while 273 is unchecked) of a parameter of the tag schema instance.
  BOOL SetParameterNameCell(ROWCOL row, ROWCOL column, int parameter);

  // ---- configuration and rating code lists (the choice 1000) -------------------------------------------------------
  // Reads the configuration code list of the loaded revision into m_csCodeList.
  BOOL LoadConfigList();
  BOOL LoadRatingList();
  // Fills the choice with the rating list's entries and selects the drive's present rating (or applies the
  // first line). An invalid revision leaves the choice empty.
  BOOL LoadRatingCodeSelectionComboBox();
  // Appends the entry (ownership passes to the dialog) at the end of the rating list; 0 for a null entry.
  BOOL AppendRatingListEntry(RatingListEntry* entry);
  CString FormatRatingText(const RatingListEntry& entry);
  // Whether the cache tree's revision takes `code` (every code does in a rating-coded dialog).
  BOOL IsNewConfigCodeValid(int code, BOOL* valid);
  // The configuration code choice changed: moves the cache tree to the chosen code.
  void OnSelchangeCbConfigCode();

  // ---- command and status word translation -----------------------------------------------------------------------
  // Translates an English tag name into the drive's language; 1 when the word is final (translated, or English
  // tags are shown), 0 with the word unchanged otherwise.
  BOOL TranslateCommandStatusWord(CString& word);
  BOOL GetCommandAndStatusPath(CString& path);
  BOOL isMSXMLInstalled();

  // ---- the director and the dialog -------------------------------------------------------------------------------
  HRESULT UpdateControls() override;
  HRESULT Notify(int value) override;
  HRESULT OnMajorRevChange() override;
  HRESULT OnMinorRevChange() override;
  HRESULT OnElecKeyingChange() override;
  HRESULT OnFieldChange(int field) override;
  // ---- the host's events ------------------------------------------------------------------------------------------
  STDMETHODIMP TessarStateChanged(LONG mode) override;
  STDMETHODIMP ModuleStatusChanged() override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP DataChanged() override;
  STDMETHODIMP ModuleDefinitionChanged() override;
  STDMETHODIMP Reverted() override;
  STDMETHODIMP DirtyStateChanged() override;
  STDMETHODIMP ModuleDeleted() override;
  BOOL OnInitDialog() override;
  // The host is told of a change also when OK committed changes of the drive's data it asked about: those reach
  // the stored module without passing through the definition or the properties.
  BOOL IsDirty() override;
  BOOL HasCommittedChanges() override { return m_bDriveChangesCommitted; }
  BOOL OKFoundNoDevice() override { return m_bOKFoundNoDevice; }

  // ---- revision validity and the S3 safety options ------------------------------------------------------------------
  // Whether the drive model knows (major, minor) as a revision of the drive; 0 only when it cannot be asked.
  BOOL IsNewRevisionValid(int major, int minor, BOOL* valid);
  // The S3 safety options: a major revision above 12 on a safety controller of revision 30 or later, the
  // controller offline, and a family 144 drive of configuration 8 or 12.
  BOOL CheckS3SafetyOptionsSupported();
  // After the S3 options were offered and no longer hold: the safety card goes and configuration 115 is set; the
  // configuration id it replaced is kept for RestoreSetupAfterS3Withdrawal.
  void CheckSetupOptionsForS3Safety();
  // After a major revision change: where the S3 options were withdrawn in this opening and are offered again,
  // the module's card comes back into the cache tree (PutBackSafetyCard) and with it the configuration id
  // the withdrawal replaced; while the card cannot come back, configuration 115 stays.
  void RestoreSetupAfterS3Withdrawal();
  BOOL LoadConfigCodeSelectionComboBox();

  // ---- the safety card in a port of the drive in the cache tree ----------------------------------------------------
  // Removes the device at `port` of the cache tree through the port validation object; TRUE only when the server
  // answered (an empty answer: nothing was displaced).
  BOOL RemoveSafetyCard(int port);
  // The card the module holds copied back into the cache tree at its own port (definition, values, help data,
  // configuration-change record, name and description) when that port of the cache is free and the drive keeps
  // the module's revision: the port, or 0 when there is none to put back or the copy fails (a copy made is
  // deleted again).
  int PutBackModuleSafetyCard();
  // The module holds a safety card (in the links-and-card format) and the cache tree the dialog edits holds none:
  // OK removes it.
  bool RemovesModuleSafetyCard();
  // The card's removal when the S3 options are withdrawn and its return when they are offered again. A dialog
  // that keeps its own record of the card (its port, its flags, the links to its parameters) overrides both to
  // keep that record in step with the cache tree; by default RemoveSafetyCard and PutBackModuleSafetyCard.
  virtual BOOL TakeOutSafetyCard(int port) { return RemoveSafetyCard(port); }
  virtual int PutBackSafetyCard() { return PutBackModuleSafetyCard(); }
  // After the cache tree's ports changed: the cache is marked modified and its port list read again; 0 when the
  // list cannot be read.
  int RefreshPortSchemaList(int cachedSchemaInstance);

  // ---- revision choices ----------------------------------------------------------------------------------------------
  // Fills both revision choices: from the host lists for a valid revision, else only the loaded revision (with
  // the revision list box and the control states).
  BOOL InitializeRevisionControls();
  // The revision choices from the host module (majors from 13 on, minors 1 to 10), for the safety card
  // configuration.
  BOOL InitializeRevisionControlsFromModule();
  BOOL LoadRevisionList();

  // ---- the dialog's commands: database creation, web update, revision list, synchronisation, import ---------------
  // Offers the maker's firmware web-update page: *declined 1 for No; Yes opens the page. TRUE either way.
  BOOL OfferWebUpdate(int* declined);
  // Asks, then creates the drive's databases from the drive online: TRUE when declined (*declined 1) or created,
  // FALSE when the creation failed or the server did not create them.
  BOOL CreateDatabaseFromDrive(int* declined);
  void OnCreateDB();
  // A revision chosen in the revision list box moves the cache tree to it.
  void OnDblclkLbRevisionList();
  void OnSync();
  // Imports a drive file the user chooses, then refreshes the choices it changes.
  void OnImportDriveFile();
  // The drive file import: at opening, when the module was made from a drive file, and on command.
  BOOL ImportIfNeededAtStart();
  // `path` may name no file: the user is then asked for one. 1 when the file was imported.
  BOOL ImportIfNeeded(const CString& path);
  // Loads both trees' devices into the comparison arrays (side 0 the project, side 1 the file).
  BOOL LoadTopologyData(int projectInstance, int fileInstance);
  // Sets the difference bits of each port; 0 (after the mismatch message) when the file holds another drive
  // family. The last argument is not used.
  BOOL CompareImportTopology(int projectInstance, int fileInstance, int* unused);
  BOOL DisplayDriveMismatchError(int projectInstance, int fileInstance);
  // Chooses the port that takes the communication module, then runs the import dialog; 0 when nothing was
  // imported.
  BOOL ResolveAndReplaceImportTree(int fileInstance);
  // After the import dialog: the ports revalidated, the type redefined, and the model committed (online) or the
  // project's copy updated (offline, an existing module).
  BOOL CommitImportedDefinition();
  // Commits the model when it must be before the profile is applied, then applies the module's profile.
  BOOL UpdateArchive();

 protected:
  // Writes the RPI and the unicast setting read at opening into the module's connection for the configuration
  // chosen, or, while the module does not have that connection yet (the host makes a configuration's connections
  // when it applies the definition handed back), back into the connection they were read from.
  BOOL WriteConnectionSettings();
  // Puts back what WriteConnectionSettings replaced, when it wrote anything.
  void RestoreConnectionSettings();
  DECLARE_MESSAGE_MAP()

  void DoDataExchange(CDataExchange* dx) override;
  // The modal loop's idle message: the labels follow their controls on the first idle message of a period.
  LRESULT OnKickIdle(WPARAM idleCount, LPARAM);
  void OnCommandWithoutAction() {}
  void OnWebUpdateCommand() { OfferWebUpdate(nullptr); }
  void OnOK() override;
  void OnCancel() override;
  // OK on a module without a drive device, nothing changed: ended as Cancel ends, the caller told it was OK.
  void EndOKFoundNoDevice() {
    m_bOKFoundNoDevice = 1;
    OnCancel();
  }

  static constexpr int kImportEntries = 30;

  bool m_bS3SafetyOptionsSupported = false;
  std::array<int, kImportEntries> m_nImportSchemaInstance{};
  std::array<CString, kImportEntries> m_csImportDefinition;
  std::array<int, kImportEntries> m_nImportMajorRevision{};
  std::array<int, kImportEntries> m_nImportMinorRevision{};
  std::array<int, kImportEntries> m_nImportMismatch{};  // ports 0 to 14 only
  // The import port chosen for the import dialog, and whether the port validation chose it.
  int m_nImportPort = 0;
  BOOL m_bImportPortByValidation = 0;
  // Declared before the controls so that it goes after them: the members go in reverse order of declaration.
  CComPtr<IDriveModule> m_spIDriveModule;
  CModDefLabel m_lblRevision;
  CMajorRevComboBox m_cbMajorRevision;
  CMinorRevComboBox m_cbMinorRevision;
  CModDefLabel m_lblElectronicKeying;
  CElectronicKeyingComboBox m_cbElectronicKeying;
  CStatic m_stcExplanation;
  // The field names start under the keying label, the values under the keying choice.
  CModDefGrid m_gridModDef{moddef_ids::kKeyingLabel, moddef_ids::kKeyingChoice};
  CModDataGrid m_gridModData;
  CSyncToDriveButton m_btnSyncToDrive;
  int m_nGridParkColumn = 1;
  int m_nGridValueColumn = 2;
  int m_nGridRowCount = 2;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDrivePeerCommunication01* m_pIQXDrivePeerCommunication01 = nullptr;
  IQXDriveParameter* m_pIQXDriveParameter = nullptr;
  IQXDriveVirtualParameter* m_pIQXDriveVirtualParameter = nullptr;
  IQXRatingTable* m_pIQXRatingTable = nullptr;
  IQXPortValidation* m_pIQXPortValidation = nullptr;
  IModule* m_pIModule = nullptr;  // the director's module, borrowed
  int m_nDeviceBrandCode = 1;
  int m_nDeviceLanguageCode = -1;
  int m_nDeviceFamilyCode = -1;
  int m_nDeviceConfigCode = -1;
  int m_nMajorRevision = 0;
  int m_nMinorRevision = 0;
  int m_nDeviceRatingCode = -1;
  int m_nDeviceRatingOptions = -1;
  BOOL m_bIsControllerOnline = 0;
  BOOL m_bDefinitionEditable = 0;
  CWnd* m_pConfigCodeComboBox = nullptr;
  RatingListEntry* m_pRatingList = nullptr;
  CString m_csCodeList;
  CString m_csRatingCodeList;
  BOOL m_bCodeListLoaded = 0;
  BOOL m_bRatingCodeListLoaded = 0;
  BOOL m_bUsesRatingCode = 0;
  BOOL m_bIsNewModule = 0;
  BOOL m_bIsTolvarDrive = 0;
  BOOL m_bIsFennick = 0;
  BOOL m_bIsMultiDrive = 0;
  BOOL m_bErrorState = 0;
  BOOL m_bDBErrorsExist = 0;
  BOOL m_bIsValidRevision = 0;
  BOOL m_bIsValidConfigCode = 0;
  BOOL m_bIsValidRatingCode = 0;
  BOOL m_bRevisionChanged = 0;
  BOOL m_bConfigCodeChanged = 0;
  BOOL m_bRatingCodeChanged = 0;
  BOOL m_bDatatypesChanged = 0;
  BOOL m_bDatalinksChanged = 0;
  BOOL m_bEmbeddedIOChanged = 0;
  BOOL m_bPortMoved = 0;
  BOOL m_bSafetyCardChanged = 0;
  BOOL m_bSafetyCardAdded = 0;
  BOOL m_bSafetyCardKeyingChanged = 0;
  // The lines of the question at OK naming a revision or port of the card-only format's card that the card made in
  // its place could not keep; empty where it kept them, or the user has since chosen that value.
  CString m_csCardRevisionNotKept;
  CString m_csCardPortNotKept;
  int m_nSafetyCardPort = -1;
  int m_nSafetyCardKeyingID = -2;
  int m_nCachedSchemaInstance = 0;
  int m_nCachedEnglishSchemaInstance = 0;
  BOOL m_bEnglishTagsShown = 1;
  int* m_pnTagSchemaInstance = nullptr;
  int m_nCommModuleSchemaInstance = 0;
  BOOL m_bCommModuleDualPort = 0;
  BOOL m_bInMinorRevChange = 0;
  BOOL m_bFourRowTagLayout = 0;
  BOOL m_bTagCellsCovered = 0;
  BOOL m_bParentLocksDefinition = 0;
  long m_lOriginalConfigID = 0;
  long m_lPreviousConfigID = 0;
  long m_lSelectedConfigID = 0;
  long m_lConfigID = 0;
  BOOL m_bIsSafetyLocked = 0;
  long m_lRPI = 0;
  VARIANT_BOOL m_bEtherNetUnicast = 0;
  std::array<CString, 4> m_csDefaultTag;
  BOOL m_bDeviceAttributesLoaded = 0;
  CString m_csErrorSource;
  BOOL m_bOKRefused = 0;
  // Set when an OK, or an import, committed changes of the drive's data into the working tree and the module.
  BOOL m_bDriveChangesCommitted = 0;
  // OK ended the dialog as Cancel does: the module has no drive device, and nothing had changed.
  BOOL m_bOKFoundNoDevice = 0;
  // Set when an import changed the working tree of a module new in the project offline: nothing is committed
  // until OK (a Cancel drops it), and an OK tells the host the module changed.
  BOOL m_bImportedUncommitted = 0;
  BOOL m_bDriveDBAvailable = 0;
  int m_nNetworkReferenceData = 0;
  // The reference check box of the data grid (InitNetworkReferenceCell); row 0 when the family has none.
  ROWCOL m_nReferenceCellRow = 0, m_nReferenceCellColumn = 0;
  BOOL m_bNetworkReferenceDataRead = 0;
  BOOL m_bNetworkReferenceChanged = 0;
  BOOL m_bNetworkStartChanged = 0;
  BOOL m_bSyncedToDrive = 0;
  // The module's data types were already dirty when the dialog opened: OK makes them again whatever was chosen.
  BOOL m_bDatatypesDirtyAtOpen = 0;
  BOOL m_bDatabaseCreated = 0;
  int m_nOpenSequence = 0;
  // Whether the connection's RPI and unicast setting were read at opening: OK writes back only what it read.
  BOOL m_bRPIRead = 0;
  BOOL m_bEtherNetUnicastRead = 0;
  // The module connection they were read from.
  LONG m_lSettingsConnectionRead = 0;
  // What the connection OK wrote the settings into held before, so that an OK refused after that write takes
  // it back: a refused OK stores nothing, though the connection written may be another than the one read.
  struct ConnectionSettingsBefore {
    CComPtr<IConnection> connection;  // null when OK has written nothing since it last began
    LONG rpi = 0;
    BOOL rpiRead = 0;
    VARIANT_BOOL unicast = 0;
    BOOL unicastRead = 0;
  } m_connectionBeforeOK;
  // The drive's configuration code that had no database and that the code choice replaced by the first code
  // listed; -1 when none was replaced.
  int m_nReplacedConfigCode = -1;
  // The host's catalogue holds no major revision of the card-only safety format: the revision choice offers the
  // module's own alone, and the explanation says that no other can be chosen.
  BOOL m_bNoOtherCardOnlyMajor = 0;
  // Set while ShowErrorExplanation refreshes the controls: that refresh explains nothing itself, so that a
  // failing explanation cannot raise the error explanation again.
  BOOL m_bExplainingError = 0;
  // Set while OK runs, while a synchronisation with the drive runs, and when the family's drive has virtual
  // parameters (the families set the last).
  BOOL m_bInOK = 0;
  BOOL m_bSyncInProgress = 0;
  BOOL m_bUsesVirtualParameters = 0;

  // The revision choices' selections (FALSE without one) and the minor choice's commit to the property cache.
  BOOL SelectedMinorRevision(int* minor);
  BOOL SelectedMajorRevision(int* major);
  BOOL CommitMinorRevisionChoice();

 private:
  // The connected communication module of the cache tree and its port kind; 0 when it cannot be read.
  BOOL ReadConnectedCommModule(const WCHAR* method);
  // Binds the directed controls that DoDataExchange subclassed to the dialog and sets up both grids.
  void ConnectDirectedControls();
  // Calls into the directed controls (revision and keying choices, field grid); a control the template lacks
  // is traced and the call fails (a selection: none).
  BOOL FillMajorRevisionChoice(const CString& list, int selected);
  BOOL FillMinorRevisionChoice(const CString& list, int selected);
  BOOL CommitMajorRevisionChoice();
  // After the cache tree changed: the identity, the revision and code choices, the field grid and the
  // explanation, stopping at the first failure.
  BOOL RebuildFromCache();
  // The rating or the configuration code choice, as the dialog uses one.
  BOOL LoadCodeChoice();
  // The field grid is enabled exactly when the code is valid and the parent does not lock the definition.
  void EnableFieldGridByState();
  HRESULT RefreshKeyingChoiceFromCache();
  void AllowFieldGridEdits(BOOL allow);
  void EnableFieldGrid(BOOL enable);
  HRESULT UpdateFieldGridCells();
  void TraceSchemaInstance(const WCHAR* event);
  // One network setting of a drive port as read: the network port, the port's schema instance, the setting's
  // value and its data text (written back with a new value).
  struct NetworkSetting {
    int commPort = 0;
    int schemaInstance = 0;
    LONG value = -1;
    CComBSTR data;
  };
  BOOL ReadNetworkSetting(const WCHAR* method, int port, LONG readType, NetworkSetting& setting);
  // The rule of ApplyNetworkSetting: a setting OK leaves as it is.
  static BOOL LeavesNetworkSetting(const NetworkSetting& setting, BOOL acceptPortFifteen);
  void ApplyNetworkSetting(const WCHAR* method, int port, BOOL checkOnly, LONG readType, LONG writeType,
                           BOOL acceptPortFifteen, BOOL& changedFlag);
  BOOL IsFirstOpeningOfNewModule() const;
  // Reads `attribute` of the working and of the cache tree; a failure is explained.
  BOOL ReadTreeAttributes(const WCHAR* method, int attribute, int* working, int* cache);
  // The flags of drive changes (revision, codes, data types, network settings, safety card, datalinks...).
  BOOL HasPendingDriveChanges() const;
  // A module definition change or a drive change.
  BOOL IsAnyChangePending() const;
  // The texts of the pending drive changes, each on a line of its own, in their order.
  CString ChangeTexts();
  // The confirmation question; TRUE only for Yes.
  BOOL AskToApplyChanges();
  // Keeps the dialog open after a failed OK step (explained when `explain`: with the module's own words for what
  // failed, `moduleReason`, when it gave some) and allows composite commits again.
  void RefuseOK(BOOL explain, const CString& moduleReason = CString());
  // The configuration or rating code choice (control 1000), or null.
  HWND CodeChoice() const;
  // A configuration code the drive database refused (line `refused` of `choice`): the choice shows the drive's
  // configuration again and a box says what was refused and what to do.
  void RefuseConfigCodeChange(HWND choice, LRESULT refused);
  // The dialog works on the model's cache tree `cache` and its English copy from now on.
  void TakeCacheTree(const WCHAR* method, int cache);
  // Empties the choice, then frees the rating list that its lines point into.
  void FreeRatingList();
  // The grid object of the module data grid (control 221), or null (traced) while there is none.
  CGXGridCore* DataGridCore(const WCHAR* operation);
  // Opening steps: a failure explained (FALSE), a failure that sets the error state and refreshes the I/O
  // controls after its trace (none for null), the data grid's layout, the data types warning, and the RPI and
  // unicast setting of the module's connection.
  BOOL ExplainOpeningFailure();
  BOOL FailOpeningStep(int step, const WCHAR* trace);
  void SetUpDataGrid();
  void CheckDatatypes();
  void ReadConnectionSettings();
  // The module connection whose RPI and unicast setting the dialog reads at opening: a Fennick drive's by its
  // configuration (SettingsConnectionOfConfig), any other drive's GetConnectionIndex (the module's connection 2,
  // which exists exactly under the link-and-card format 0x1000074).
  LONG SettingsConnectionIndex();
  // The connection that holds those settings under configuration `configId`: 3 for a Fennick drive of
  // configuration 102 or 107, 0 for any other Fennick drive, else 2 under the link-and-card format 0x1000074
  // (its safety connection) and 0 under any other. OK writes them there for the configuration it applies.
  LONG SettingsConnectionOfConfig(long configId) const;
  // Puts icon `icon` of the dialog's resources into the icon static `control`.
  void ShowIconInControl(int control, UINT icon);
  // Traces that `operation` found no window for the control it works on (the family's template lacks it).
  void TraceMissingControl(const WCHAR* operation);
  // Sets the configuration id the S3 options call for in the type definition, and the field grid follows.
  void SetS3ConfigID(long configId);
  // The first withdrawal of the S3 options in this opening not yet taken back: the configuration id it replaced
  // and whether a card was taken out of the cache tree.
  struct S3Withdrawal {
    long configId = 0;
    bool cardRemoved = false;
  };
  std::optional<S3Withdrawal> m_s3Withdrawal;
};
