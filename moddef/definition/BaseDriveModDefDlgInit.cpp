// Opening the drive definition dialog: the drive model and its state, the drive database objects, the cache
// tree, the controls filled from them, and the connection values OK writes back. Every failure leaves the dialog
// open; most explain themselves in the error text.
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "definition/BaseDriveModDefDlg.h"
#include "definition/BaseDriveTrace.h"
#include "definition/ModDefIds.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

namespace {

using basedrive_trace::Hex;

constexpr const WCHAR* kMethod = u"OnInitDialog";
constexpr const WCHAR* kOpeningOperation = u"CBaseDriveModDefDlg::OnInitDialog()";
// These two values are passed to AreDatatypesDirty() as its first argument, so each run of
// CheckDatatypes() asks once for input and once for output.
constexpr int kInputData = 1, kOutputData = 2;
constexpr UINT kDatatypesWarningText = 8290, kDatatypesWarningCaption = 8289;
constexpr UINT kNameColumnHeading = 132, kValueColumnHeading = 133;
constexpr int kBaseDriveModDefDlgInitS3FamilyCode = 144, kS3ConfigA = 8, kS3ConfigB = 12;

// Builds the prefix of a trace line from a step number, padded to two digits: step 5 gives "
// --CBaseDriveModDefDlg::OnInitDialog 05". Several messages may share a step, so the number marks
// a stage of the opening and not a single line.
CString BaseDriveModDefDlgInitTag(int step) {
  CString tag;
  tag.Format(u"  --CBaseDriveModDefDlg::%s %02d", kMethod, step);
  return tag;
}

}  // namespace

// Shows whatever text m_csErrorSource holds at this moment, so the caller must have set it to its
// own operation or reason first. The fixed FALSE lets a caller leave OnInitDialog() with one
// return statement.
BOOL CBaseDriveModDefDlg::ExplainOpeningFailure() {
  ShowErrorExplanation(m_csErrorSource);
  return FALSE;
}

// Ends the opening without an explanation box of its own. The error state is set before
// UpdateIOControls() so that the refresh already runs under it. A null trace means that no trace
// line is written for the step.
BOOL CBaseDriveModDefDlg::FailOpeningStep(int step, const WCHAR* trace) {
  if (trace != nullptr) TRACE_DUMP(1, BaseDriveModDefDlgInitTag(step), "%s", trace);
  m_bErrorState = 1;
  UpdateIOControls();
  return FALSE;
}

// Gives the data grid its fixed look, column widths and headings. Without a live window or a
// parameter object it does nothing, so the opening can go on without the grid.
void CBaseDriveModDefDlg::SetUpDataGrid() {
  if (m_gridModData.m_hWnd == nullptr || !::IsWindow(m_gridModData.m_hWnd) || m_gridModData.GetParam() == nullptr)
    return;
  CGXGridParam* param = m_gridModData.GetParam();
  // A grid with the read-only lock on refuses style and value changes to read-only cells, even
  // from code. The lock is therefore lifted for the whole setup and put back as the last step; a
  // return added in between would leave the grid unlocked.
  param->SetLockReadOnly(FALSE);
  param->EnableSelection(0);
  param->GetProperties()->SetMarkColHeader(FALSE);
  param->EnableTrackColWidth(24);
  CGXFont bold;
  bold.SetBold(TRUE);
  m_gridModData.ChangeColHeaderStyle(CGXStyle().SetFont(bold).SetEnabled(FALSE));
  // The standard style is the base for every cell, so cells are static and read-only unless a
  // style of their own says otherwise, as InitNetworkReferenceCell() does for its check box.
  m_gridModData.ChangeStandardStyle(CGXStyle()
                                        .SetReadOnly(TRUE)
                                        .SetControl(GX_IDS_CTRL_STATIC)
                                        .SetInterior(kGridButtonFace));
  m_gridModData.HideCols(0, 0);
  m_gridModData.SetCurrentCell(1, static_cast<ROWCOL>(m_nGridParkColumn));
  // The style of the first heading cell is read back, given an explicit horizontal alignment and
  // then spread over row 0 up to the value column, so that the headings look alike.
  CGXStyle header;
  m_gridModData.GetStyleRowCol(0, 1, header);
  header.SetIncludeHorizontalAlignment(TRUE);
  m_gridModData.SetStyleRange(CGXRange(0, 1, 0, static_cast<ROWCOL>(m_nGridValueColumn)), header);
  CRect client;
  m_gridModData.GetClientRect(&client);
  // The column count is the divisor of the next line, so it is kept at 1 or more. With a client
  // width of 303 and two columns the result is (303 - 3) / 2 - 1 = 149 for each column.
  const int columns = m_nGridValueColumn > 0 ? m_nGridValueColumn : 1;
  const int width = (client.Width() - 3) / columns - 1;
  // A very narrow client area gives a width of zero or less; the columns then keep the widths they
  // have.
  if (width > 0) m_gridModData.SetColWidth(1, static_cast<ROWCOL>(m_nGridValueColumn), width);
  m_gridModData.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nGridParkColumn)),
                              LoadResourceText(kNameColumnHeading));
  m_gridModData.SetValueRange(CGXRange(0, static_cast<ROWCOL>(m_nGridValueColumn)),
                              LoadResourceText(kValueColumnHeading));
  param->SetLockReadOnly(TRUE);
}

// Asks the drive module about both directions and shows one warning at most. A direction whose
// query fails is traced and counted as not changed, so a failed call alone never raises the
// warning.
void CBaseDriveModDefDlg::CheckDatatypes() {
  LONG inputDirty = 0, outputDirty = 0;
  HRESULT hr = m_spIDriveModule->AreDatatypesDirty(kInputData, &inputDirty);
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(15), "ERROR: Call to AreDatatypesDirty(%d): %08X", kInputData, Hex(hr));
    inputDirty = 0;
  }
  hr = m_spIDriveModule->AreDatatypesDirty(kOutputData, &outputDirty);
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(15), "ERROR: Call to AreDatatypesDirty(%d): %08X", kOutputData, Hex(hr));
    outputDirty = 0;
  }
  // Changed input data warns in either controller mode, changed output data only while the
  // controller is offline. With input 0 and output 1 an online dialog stays silent, while an
  // offline one shows the message.
  if (inputDirty == 0 && (outputDirty == 0 || m_bIsControllerOnline)) return;
  OwnedMessageBox(LoadResourceText(kDatatypesWarningText), LoadResourceText(kDatatypesWarningCaption),
                  MB_ICONWARNING | MB_OK);
  // Both marks are set only together with the warning, so output data that was passed over because
  // the controller is online leaves them as they were.
  m_bDatatypesChanged = 1;
  m_bDatatypesDirtyAtOpen = 1;
}

// Reads the packet interval and the unicast choice from the module's connection. Each value has
// its own read mark, set only after its call succeeded, so that a value held by the dialog can be
// told from one that really came from the connection.
void CBaseDriveModDefDlg::ReadConnectionSettings() {
  IModule* module = GetModule();
  CComPtr<IConnection> connection;
  const LONG index = SettingsConnectionIndex();
  HRESULT hr = module != nullptr ? module->get_ConnectionInterface(index, &connection) : E_POINTER;
  // A call that succeeds without delivering an interface is turned into a failure here, so that
  // the code below can use the pointer without a further test.
  if (SUCCEEDED(hr) && connection == nullptr) hr = E_POINTER;
  // Without the connection there is nothing to read, and OK writes nothing back.
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(24), "ERROR: Failed to create IConnection: %08X", Hex(hr));
    return;
  }
  // The index is kept only once the connection is in hand, so it names the connection the values
  // below belong to.
  m_lSettingsConnectionRead = index;
  // A failed interval read does not end the function: the unicast choice is independent of it and
  // is still read.
  LONG rpi = 0;
  hr = connection->get_RPI(&rpi);
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(24), "ERROR: Failed call to get_RPI(): %08X", Hex(hr));
  } else {
    m_lRPI = rpi;
    m_bRPIRead = 1;
  }
  // The unicast choice is reached only through IConnection3. A connection that does not offer this
  // interface gets the value 0, and the read mark is not set.
  CComPtr<IConnection3> connection3;
  hr = connection->QueryInterface(IID_IConnection3, reinterpret_cast<void**>(&connection3));
  if (SUCCEEDED(hr) && connection3 == nullptr) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(24), "ERROR: Failed to create IConnection3: %08X", Hex(hr));
    m_bEtherNetUnicast = 0;
    return;
  }
  VARIANT_BOOL unicast = 0;
  hr = connection3->get_EtherNetUnicast(&unicast);
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(24), "ERROR: Failed call to get_EtherNetUnicast(): %08X", Hex(hr));
    return;
  }
  // A true VARIANT_BOOL is -1 and not 1, and it is stored as it comes, so this value should be
  // tested against zero and not compared with TRUE.
  m_bEtherNetUnicast = unicast;
  m_bEtherNetUnicastRead = 1;
}

// Runs the opening in an order where later steps use the results of earlier ones: drive module,
// state flags, database objects, controls, cache tree, connection values. The card-only format
// takes a shorter route that needs no database objects. Returning FALSE does not close the dialog;
// in MFC it only tells Windows not to set the default focus.
BOOL CBaseDriveModDefDlg::OnInitDialog() {
  m_csErrorSource = kOpeningOperation;
  if (!CModDefDlg::OnInitDialog()) {
    m_csErrorSource = u"CBaseModDefDlg::OnInitDialog()";
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(1), "ERROR: failed CBaseModDefDlg::OnInitDialog()");
    return ExplainOpeningFailure();
  }
  // A failed read of the controller mode is only traced at this point; the second read further
  // down ends the opening if it fails.
  BOOL online = 0;
  if (!IsControllerOnline(&online)) TRACE_DUMP(1, BaseDriveModDefDlgInitTag(2), "ERROR: Call to IsControllerOnline()");
  m_bIsControllerOnline = online;
  // The controller mode's read names itself as the operation under way; the opening is again.
  m_csErrorSource = kOpeningOperation;
  // The condition is taken as (offline or new module) ? TRUE : FALSE, so only an existing module
  // on an online controller has a definition that cannot be edited.
  m_bDefinitionEditable = !m_bIsControllerOnline || IsNewModule() ? TRUE : FALSE;

  m_pIModule = GetModule();
  if (m_pIModule == nullptr) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(4), "ERROR: Could not get pointer to IModule: %08X", Hex(E_POINTER));
    return ExplainOpeningFailure();
  }
  // The query writes straight into the smart pointer, so an interface held from before has to be
  // released first or its reference would be lost.
  m_spIDriveModule.Release();
  HRESULT hr = m_pIModule->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&m_spIDriveModule));
  if (SUCCEEDED(hr) && m_spIDriveModule == nullptr) hr = E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(5), "ERROR: Could not get pointer to IDriveModule: %08X", Hex(hr));
    return ExplainOpeningFailure();
  }
  int ignored = 0;
  // A failure of this command is traced and the opening goes on, unlike the safety lock query
  // below, which ends it.
  hr =
      m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdUpdateUserTextFromName, 0, 0, &ignored);
  if (FAILED(hr))
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(6), "ERROR: calling DoCommand(%d): %08X",
               drive_module::kCmdUpdateUserTextFromName, Hex(hr));
  int locked = 0;
  // Cleared before the query, so that a failed call does not leave the lock state of an earlier
  // opening behind.
  m_bIsSafetyLocked = 0;
  hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdProjectSafetyLocked, 0, 0, &locked);
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(7), "ERROR: Call to DoCommand(%d, %d): %08X", drive_module::kModuleWorking,
               drive_module::kCmdProjectSafetyLocked, Hex(hr));
    return ExplainOpeningFailure();
  }
  m_bIsSafetyLocked = locked;
  int sequence = 0;
  // IsFirstOpeningOfNewModule() compares this number with 1 to decide how the network reference
  // and start settings begin. When the command fails, the previous number stays.
  if (SUCCEEDED(
          m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdNextSequence, 0, 0, &sequence)))
    m_nOpenSequence = sequence;

  // All three copies start equal. The current one also decides, through safetyCardConfig below,
  // which route the rest of the opening takes.
  m_lConfigID = GetConfigID();
  m_lOriginalConfigID = m_lConfigID;
  m_lPreviousConfigID = m_lConfigID;
  m_s3Withdrawal.reset();
  m_bDriveDBAvailable = 0;
  LONG available = 0;
  hr = m_spIDriveModule->GetModuleAttributeFlag(drive_module::kModuleWorking, drive_module::kFlagDatabaseObjectsCreated,
                                                0, 0, &available);
  if (FAILED(hr)) {
    TRACE_DUMP(1, BaseDriveModDefDlgInitTag(10), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
               drive_module::kModuleWorking, drive_module::kFlagDatabaseObjectsCreated, Hex(hr));
    return FALSE;
  }
  m_bDriveDBAvailable = available != 0 ? TRUE : FALSE;

  m_pConfigCodeComboBox = GetDlgItem(moddef_ids::kCodeChoice);
  ConnectDirectedControls();
  SetUpDataGrid();
  CreateDriveDBInterfaces();
  if (m_bDriveDBAvailable) {
    if (!LoadDeviceAttributes(drive_module::kModuleWorking))
      return FailOpeningStep(14, u"ERROR: LoadDeviceAttributes() failed");
  } else {
    // Without the database objects neither the revision nor the code can be confirmed, so both are
    // marked invalid. The opening still goes on, because the full route below has yet to fetch the
    // reason from the model, and the card-only route can finish without the database.
    m_bIsValidRevision = 0;
    m_bIsValidConfigCode = 0;
    m_bErrorState = 1;
  }
  const bool safetyCardConfig = m_lConfigID == device_codes::kFormatCardOnly;
  // The controller mode is read a second time just before CheckDatatypes(), whose decision about
  // output data depends on it.
  if (!m_bIsFennick && !safetyCardConfig) {
    if (!IsControllerOnline(&online)) return FALSE;
    m_bIsControllerOnline = online;
    CheckDatatypes();
  }
  m_btnSyncToDrive.Initialize(m_spIDriveModule, m_pIQXDriveSchemaManager, m_pIQXDriveDBManager,
                              m_pIQXDrivePeerCommunication01, m_pIQXDriveParameter, m_pIQXDriveVirtualParameter, this);
  m_btnSyncToDrive.SetBoxManager(&LockManager());
  InitializeOptionControls();

  if (!safetyCardConfig) {
    // A tree that cannot be built ends the opening only when the database was available. Otherwise
    // the code falls through to the branch that asks the model why the data is not loaded.
    if (m_bDriveDBAvailable && !CreateWorkingObjectTree())
      return FailOpeningStep(17, u"ERROR: CreateWorkingObjectTree() failed");
    ImportIfNeededAtStart();
    if (!m_bDriveDBAvailable) {
      // Two calls are needed: the first gives the last error code, the second turns that code into
      // text. If either fails there is no reason to show, and the opening ends with a trace line
      // only.
      int error = 0;
      CComBSTR text;
      hr = m_spIDriveModule->GetModuleAttribute(drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, 0,
                                                &error);
      if (SUCCEEDED(hr))
        hr = m_spIDriveModule->GetModuleTextAttribute(drive_module::kModuleWorking, drive_module::kTextErrorText, error,
                                                      &text);
      if (FAILED(hr)) {
        TRACE_DUMP(1, BaseDriveModDefDlgInitTag(17), "ERROR: Call to GetModuleAttributeFlag(%d, %d): %08X",
                   drive_module::kModuleWorking, drive_module::kAttrLastErrorCode, Hex(hr));
        return FALSE;
      }
      m_csErrorSource = CString(text.m_str != nullptr ? static_cast<const WCHAR*>(text.m_str) : u"");
      // The model's text for no error ("Module OK"), or none, is no reason to show.
      if (error == drive_module::kErrorNone || m_csErrorSource.IsEmpty())
        m_csErrorSource = LoadResourceText(moddef_ids::kStrDriveDataNotLoaded);
      return ExplainOpeningFailure();
    }
    if (!InitializeRevisionControls()) return FailOpeningStep(17, u"ERROR: InitializeRevisionControls() failed");
    // A list of codes is loaded only for a valid revision and a single drive. Whether it holds
    // rating codes or configuration codes depends on m_bUsesRatingCode, and only one of the two
    // loaders runs.
    if (m_bIsValidRevision && !m_bIsMultiDrive) {
      if (m_bUsesRatingCode) {
        if (!LoadRatingCodeSelectionComboBox())
          return FailOpeningStep(17, u"ERROR: LoadRatingCodeSelectionComboBox() failed");
      } else if (!LoadConfigCodeSelectionComboBox()) {
        return FailOpeningStep(17, nullptr);
      }
    }
    if (!UpdateDefaultTags()) return FailOpeningStep(17, u"ERROR: UpdateDefaultTags() failed");
  } else {
    // The card-only route builds no working object tree; its cache is a clone of the working
    // module. The opening cannot go on without that clone, while a failed update of the English
    // model is only traced.
    hr = m_spIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCloneWorkingToCache, 0, 0,
                                     &ignored);
    if (FAILED(hr)) {
      m_csErrorSource = kOpeningOperation;
      TRACE_DUMP(1, BaseDriveModDefDlgInitTag(18), "ERROR: Call to DoCommand(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kCmdCloneWorkingToCache, Hex(hr));
      return ExplainOpeningFailure();
    }
    hr = m_spIDriveModule->DoCommand(drive_module::kModuleCache, drive_module::kCmdUpdateEnglishModelDef, 0, 0,
                                     &ignored);
    if (FAILED(hr))
      TRACE_DUMP(1, BaseDriveModDefDlgInitTag(18),
                 "ERROR: failed to create English Clone, Call to DoCommand(%d, %d): %08X", drive_module::kModuleCache,
                 drive_module::kCmdUpdateEnglishModelDef, Hex(hr));
    // The choices come from the host's revision lists here, because this route may run without the
    // drive database.
    InitializeRevisionControlsFromModule();
  }

  // Both the family and the configuration code must match: 144 with 8 or 12 qualifies, 144 with 9
  // does not.
  const bool s3Drive =
      m_nDeviceFamilyCode == kBaseDriveModDefDlgInitS3FamilyCode && (m_nDeviceConfigCode == kS3ConfigA || m_nDeviceConfigCode == kS3ConfigB);
  if (s3Drive) {
    m_gridModDef.SetForceAllowEdit(TRUE);
    m_bS3SafetyOptionsSupported = CheckS3SafetyOptionsSupported() ? true : false;
    AllowFieldGridEdits(m_bS3SafetyOptionsSupported ? TRUE : FALSE);
  } else {
    m_gridModDef.SetForceAllowEdit(FALSE);
  }
  UpdateExplanation();
  RefreshKeyingChoiceFromCache();
  // An invalid configuration code does not disable the grid for the card-only format, but a lock
  // by the parent applies to every format.
  if ((!m_bIsValidConfigCode && !safetyCardConfig) || m_bParentLocksDefinition) EnableFieldGrid(FALSE);
  if (!m_bDriveDBAvailable && !safetyCardConfig) return FALSE;

  hr = AdviseForEvents();
  if (FAILED(hr)) TRACE_DUMP(1, BaseDriveModDefDlgInitTag(23), "ERROR: calling AdviseForEvents: %08X", Hex(hr));
  ReadConnectionSettings();
  // Tracking starts only after the controls and the connection values have been filled, so that
  // the opening's own changes are made before it. The failure returns above never reach this call.
  EnableDirtyTracking();
  if (!m_bErrorState && m_bIsValidRevision) CheckAndDisplayDBErrors();
  return TRUE;
}
