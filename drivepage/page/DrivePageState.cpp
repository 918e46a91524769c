// What the drive page can show after each activation, refresh, clear and controller state change: the model's
// error, a hint (new module online, pending changes, invalid revision or configuration), the start of the
// comparison, or the device views of the working or the online tree; the one-time write of the module's pending
// changes to the project, and the drive's feedback units.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DeviceCodes.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

namespace {

constexpr DWORD kCorrelationStartDelayMs = 200;
constexpr COLORREF kGreen = RGB(0, 255, 0);

}  // namespace

// Returns the page to its blank look: texts emptied, hint, image and delete button hidden, tree
// disabled. CheckValidState starts with it, so each of its early exits leaves a blank view plus
// the hint it has set. ShowDeviceViews brings the tree and the image back.
void CPVBaseDrivePage::ResetDeviceView() {
  if (m_hWnd != nullptr) {
    if (m_stateText.m_hWnd != nullptr) {
      m_stateText.SetWindowText(LoadResourceText(kStrStateReset));
      m_stateText.SetBkColor(GetSysColor(COLOR_BTNFACE));
    }
    if (m_correlationStateText.m_hWnd != nullptr) m_correlationStateText.SetWindowText(u"");
    for (CHMXStatic& text : m_deviceTexts)
      if (text.m_hWnd != nullptr) text.SetWindowText(u"");
    SetDlgItemText(kHintText, u"");
    for (int id : {kHintText, kHintIcon, kDeletePeripheralButton}) ShowControl(id, FALSE);
    if (m_wndDeviceImage.m_hWnd != nullptr) m_wndDeviceImage.ShowWindow(SW_HIDE);
    if (m_pDeviceTree != nullptr && m_wndToolBar.m_hWnd != nullptr) m_pDeviceTree->EnableWindow(FALSE);
  }
  // Stands outside the window test because EnableToolbar checks its own window. It reads the
  // page's flags afresh, so a flag that should affect the buttons has to be set before this method
  // is called.
  EnableToolbar();
}

BOOL CPVBaseDrivePage::ShowDriveUnavailable() {
  // Set before the reset, whose EnableToolbar call reads this flag to switch buttons off. The hint
  // has to come after the reset, which would empty and hide it.
  m_bUnavailableShown = 1;
  ResetDeviceView();
  ShowHint(LoadResourceText(kStrDriveUnavailable));
  return TRUE;
}

// Brings the page up to date in a fixed order: check the state, write pending changes once, take
// over the controller's state, then rebuild the tree and the device view. Most failures up to the
// rebuild end in the drive-unavailable display, which returns TRUE; some model failures return
// FALSE and leave the display as it is.
BOOL CPVBaseDrivePage::OnActivateUpdate() {
  // Cleared before CheckValidState, because the tool bar updates made inside it would otherwise
  // still see the flag from an earlier activation.
  m_bUnavailableShown = 0;
  int valid = 0;
  // Two answers come back. FALSE means the state could not be determined and leads to the
  // drive-unavailable display. TRUE with valid at 0 means that the page already shows its reason,
  // so nothing further is read or written.
  if (!CheckValidState(&valid)) return ShowDriveUnavailable();
  EnableToolbar();
  if (!valid) return TRUE;

  int modelOnline = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagOnline, 0, 0, modelOnline,
                      u"  --CPVBaseDrivePage::OnActivateUpdate 01")))
    return ShowDriveUnavailable();
  // The model pointer needs no test here: ReadFlag above cannot succeed without it. Composite
  // commits are held off from this point and allowed again just before the one made below.
  m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  LONG adcSupported = 0;
  HRESULT hr = m_pIDriveModule->ADCSupportedTxq(&adcSupported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnActivateUpdate 01.1", u"ERROR: getting ADCSupportedTxq: %08X ",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  // Runs until one pass has succeeded with the model online. If neither flag is set there is
  // nothing to write, written stays TRUE and the pass counts as done. With modified at 1, the
  // write goes through the composite commit if ADCSupportedTxq answered nonzero, otherwise through
  // the host's Apply.
  if (!m_bArchiveUpdated && modelOnline) {
    int modified = 0, typeDefinitionDirty = 0;
    if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0, modified,
                        u"  --CPVBaseDrivePage::OnActivateUpdate 01.2")) ||
        FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagTypeDefinitionDirty, 0, 0, typeDefinitionDirty,
                        u"  --CPVBaseDrivePage::OnActivateUpdate 01.3")))
      return FALSE;
    BOOL written = TRUE;
    if (modified || typeDefinitionDirty) {
      if (adcSupported) {
        m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
        hr = m_pIDriveModule->CompositeModuleCommit();
        if (FAILED(hr)) {
          TRACE_DUMP(1, u"  --CPVBaseDrivePage::OnActivateUpdate 01.4", u"ERROR:  CompositeModuleCommit: %08X ",
                     static_cast<unsigned>(hr));
          return FALSE;
        }
      } else {
        written = ApplyHostProfile(u"  --CPVBaseDrivePage::OnActivateUpdate 01.5",
                                   u"  --CPVBaseDrivePage::OnActivateUpdate 01.6");
      }
    }
    // Only a write that succeeded counts: a failed one is tried again at the next activation.
    if (written) m_bArchiveUpdated = 1;
  }

  BOOL controllerOnline = 0;
  if (!IsControllerOnline(&controllerOnline)) return ShowDriveUnavailable();
  int ignored = 0;
  RunCommand(drive_module::kModuleWorking, drive_module::kCmdUpdateUserTextFromName, 0, 0, ignored,
             u"  --CPVBaseDrivePage::OnActivateUpdate 01.7");
  int embeddedControllerDrive = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagEmbeddedControllerDrive, 0, 0,
                      embeddedControllerDrive, u"  --CPVBaseDrivePage::OnActivateUpdate 02")))
    return FALSE;
  m_bIsProductCode125 = embeddedControllerDrive;

  // Compared before m_bOnlineView is overwritten in the next statement; afterwards the change
  // could no longer be seen.
  const BOOL changed = m_bOnlineView != controllerOnline;
  m_bOnlineView = controllerOnline;
  if (!m_bOnlineView && m_pCorrelationContainer != nullptr) ShowPagePanes();
  // Sent only when the page switches between online and offline, not at each activation. Its
  // failure is traced and does not stop the update.
  if (changed)
    RunCommand(drive_module::kModuleOnline, drive_module::kCmdSetParametersStale, 1, 0, ignored,
               u"  --CPVBaseDrivePage::OnActivateUpdate 00.05");
  // While a comparison container is present, the tree and the device view behind it are not
  // rebuilt, and the notification timer is not started from here.
  if (m_pCorrelationContainer != nullptr) return TRUE;

  if (!UpdateTreeView(nullptr, nullptr) || !UpdateDeviceView(m_nSelectedSchemaInstance, m_nSelectedPort))
    return ShowDriveUnavailable();
  // The timer starts only in the online view and only after the feedback units could be read. A
  // failure there shows the drive as unavailable and leaves the timer alone.
  if (m_bOnlineView) {
    if (!InitializeFeedbackUnits()) return ShowDriveUnavailable();
    EnableTimer(TRUE, kNotificationTimer);
  }
  return TRUE;
}

// Decides what the page may show, testing in order of precedence; the first condition that applies
// sets its hint and ends the method. The result is FALSE only when something could not be read or
// the tool bar has no window. valid, which may be null, becomes 1 when the device views may be
// used, or when a comparison was started.
BOOL CPVBaseDrivePage::CheckValidState(int* valid) {
  ResetDeviceView();
  if (valid != nullptr) *valid = 0;
  m_bIsNewModule = 0;
  // The card-only safety format builds no drive model: a module of it that holds no drive says so, and starts no
  // comparison it cannot run.
  int drive = 0;
  // The drive attribute is read for this format alone, as the first operand cuts the test short
  // for others. A failed read is treated like a module without a drive: it gives the hint, not a
  // FALSE.
  if (ModuleConfigId() == device_codes::kFormatCardOnly &&
      (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, drive,
                            u"  --CPVBaseDrivePage::CheckValidState 00.0")) ||
       drive == 0)) {
    ShowHint(LoadResourceText(kStrCardOnlyFormat));
    return TRUE;
  }
  int error = 0;
  // Two kinds of failure meet here. If the attribute cannot be read, the method fails; if it is
  // read and holds an error code, the model's own text for that code becomes the hint and the
  // method succeeds with valid at 0.
  if (FAILED(ReadAttribute(SelectedTree(), drive_module::kAttrLastErrorCode, 0, error,
                           u"  --CPVBaseDrivePage::CheckValidState 00.1")))
    return FALSE;
  if (error != drive_module::kErrorNone) {
    // These two errors concern a peripheral, so the delete button is offered, but only while the
    // controller is offline and no comparison container is present.
    if (error == drive_module::kErrorPeripheralNotCreated || error == drive_module::kErrorPeripheralDatabaseMissing)
      ShowControl(kDeletePeripheralButton, !m_bIsControllerOnline && m_pCorrelationContainer == nullptr);
    CComBSTR errorText;
    const HRESULT hr =
        m_pIDriveModule->GetModuleTextAttribute(SelectedTree(), drive_module::kTextErrorText, error, &errorText);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::CheckValidState 00.2",
                 u"ERROR: Call to GetModuleTextAttribute(%d, %d): %08X", SelectedTree(), drive_module::kTextErrorText,
                 static_cast<unsigned>(hr));
      return FALSE;
    }
    CString text;
    // A successful call may still leave the string null, which is how a BSTR can say "empty".
    // Format needs a real pointer, so an empty literal takes its place.
    text.Format(LoadResourceText(kStrModelError), static_cast<const WCHAR*>(errorText != nullptr ? errorText : u""));
    ShowHint(text);
    return TRUE;
  }

  BOOL controllerOnline = 0;
  if (!IsControllerOnline(&controllerOnline)) return FALSE;
  int isNew = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagNewModule, 0, 0, isNew,
                      u"  --CPVBaseDrivePage::CheckValidState 01")))
    return FALSE;
  m_bIsNewModule = isNew;

  // Each path in this block returns, so the checks for pending changes, revision and configuration
  // below apply only while the controller is offline.
  if (controllerOnline) {
    int complete = 0;
    if (!IsCorrelationComplete(&complete)) return FALSE;
    if (m_bIsNewModule) {
      ShowHint(LoadResourceText(kStrNewModuleOnline));
      return TRUE;
    }
    if (!complete && m_pCorrelationContainer == nullptr) {
      // Blocks the calling thread for 200 ms before the comparison is started.
      Sleep(kCorrelationStartDelayMs);
      StartCorrelationIfOnline();
      // Without a container the drive-unavailable state stands.
      if (valid != nullptr) *valid = m_pCorrelationContainer != nullptr ? 1 : 0;
      return TRUE;
    }
    // An incomplete comparison gets this far only if its container already exists, since the block
    // above returns otherwise. The message just informs: the views are still shown and valid
    // becomes 1.
    if (!complete && !CorrelationWorkerRunning())
      MessageBox(LoadResourceText(kStrNoWorker), LoadResourceText(kStrInformationCaption), MB_ICONINFORMATION);
    if (m_stateText.m_hWnd != nullptr) {
      m_stateText.SetWindowText(LoadResourceText(kStrStateOnline));
      m_stateText.SetBkColor(kGreen);
    }
    // Needed again although the reset at the top has already updated the buttons: m_bIsNewModule
    // has been read from the model since then, and the download button depends on it.
    EnableToolbar();
    ShowDeviceViews();
    if (valid != nullptr) *valid = 1;
    return TRUE;
  }

  // A new module skips this test and goes straight on to the revision and configuration checks.
  if (!m_bIsNewModule) {
    struct DirtyFlag {
      int flag;
      const WCHAR* tag;
    };
    const DirtyFlag dirtyFlags[] = {
        {drive_module::kFlagTypeDefinitionDirty, u"  --CPVBaseDrivePage::CheckValidState 02"},
        {drive_module::kFlagRevisionDirty, u"  --CPVBaseDrivePage::CheckValidState 03.1"},
        {drive_module::kFlagIoConfigDirty, u"  --CPVBaseDrivePage::CheckValidState 03"},
        {drive_module::kFlagRatingDirty, u"  --CPVBaseDrivePage::CheckValidState 04"}};
    bool pending = false;
    // The loop does not stop at the first flag that is set. A later flag that cannot be read
    // therefore makes the method fail even when an earlier one already called for the hint.
    for (const DirtyFlag& dirty : dirtyFlags) {
      int set = 0;
      if (FAILED(ReadFlag(drive_module::kModuleWorking, dirty.flag, 0, 0, set, dirty.tag))) return FALSE;
      pending = pending || set != 0;
    }
    if (pending) {
      ShowHint(LoadResourceText(kStrChangesPending));
      return TRUE;
    }
  }
  // Runs for single-drive modules only. An empty text at the end means no complaint. The
  // configuration is looked at only if the revision is valid, so a module with both faults shows
  // the revision hint first and the configuration hint once the revision is right.
  if (!IsMultiDrive()) {
    int revisionValid = 1;
    if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagRevisionValid, 0, 0, revisionValid,
                        u"  --CPVBaseDrivePage::CheckValidState 05")))
      return FALSE;
    CString text;
    if (!revisionValid) {
      int major = 0, minor = 0;
      if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrMajorRevision, 0, major,
                               u"  --CPVBaseDrivePage::CheckValidState 06")) ||
          FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrMinorRevision, 0, minor,
                               u"  --CPVBaseDrivePage::CheckValidState 07")))
        return FALSE;
      text.Format(LoadResourceText(kStrRevisionInvalid), major, minor);
    } else {
      int configValid = 0;
      if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagConfigCodeValid, 0, 0, configValid,
                          u"  --CPVBaseDrivePage::CheckValidState 08")))
        return FALSE;
      if (!configValid) {
        int config = 0;
        if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrConfigCode, 0, config,
                                 u"  --CPVBaseDrivePage::CheckValidState 09")))
          return FALSE;
        TRACE_DUMP(2, u"  --CPVBaseDrivePage::CheckValidState 09", u"Selected Config Code: %d", config);
        text = LoadResourceText(kStrConfigurationInvalid);
      }
    }
    if (!text.IsEmpty()) {
      ShowHint(text);
      return TRUE;
    }
  }
  EnableToolbar();
  // The device views need the tool bar. Without its window the page is blanked again and the
  // caller gets a failure instead of a hint.
  if (m_wndToolBar.m_hWnd == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::CheckValidState 10", u"%s", u"ERROR: ToolBar has no window");
    ResetDeviceView();
    return FALSE;
  }
  int host = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, host,
                           u"  --CPVBaseDrivePage::CheckValidState 09")))
    return FALSE;
  ShowDeviceViews();
  if (valid != nullptr) *valid = 1;
  return TRUE;
}

// The tree is enabled in either case, while the image stays hidden as long as a comparison
// container is present.
void CPVBaseDrivePage::ShowDeviceViews() {
  if (m_pDeviceTree != nullptr) m_pDeviceTree->EnableWindow(TRUE);
  if (m_wndDeviceImage.m_hWnd != nullptr && m_pCorrelationContainer == nullptr) m_wndDeviceImage.ShowWindow(SW_SHOW);
}

// Writes the model's pending changes to the project in two steps: commit the working model if it
// was modified, then store it through the composite commit or the host's Apply. A new module has
// nothing written and reports success.
BOOL CPVBaseDrivePage::UpdateArchive() {
  if (m_bIsNewModule) return TRUE;
  int modified = 0, typeDefinitionDirty = 0;
  if (FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagModified, 0, 0, modified,
                      u"  --CPVBaseDrivePage::UpdateArchive 01")) ||
      FAILED(ReadFlag(drive_module::kModuleWorking, drive_module::kFlagTypeDefinitionDirty, 0, 0, typeDefinitionDirty,
                      u"  --CPVBaseDrivePage::UpdateArchive 01.1")))
    return FALSE;
  // Composite commits stay off while the model commits its own changes and are allowed again
  // afterwards. Once that step is passed they remain allowed, even when there turns out to be
  // nothing to store.
  m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
  LONG adcSupported = 0;
  HRESULT hr = m_pIDriveModule->ADCSupportedTxq(&adcSupported);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::UpdateArchive 1.2", u"ERROR: getting ADCSupportedTxq: %08X ",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  int ignored = 0;
  if (modified) {
    hr = m_pIDriveModule->DoCommand(drive_module::kModuleWorking, drive_module::kCmdCommitModel, 0, 0, &ignored);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::UpdateArchive 02", u"ERROR: Call to DoCommand(%d, %d): %08X",
                 drive_module::kModuleWorking, drive_module::kCmdCommitModel, static_cast<unsigned>(hr));
      m_pIDriveModule->SetAllowCompositeModuleCommit(FALSE);
      return FALSE;
    }
  }
  m_pIDriveModule->SetAllowCompositeModuleCommit(TRUE);
  if (!modified && !typeDefinitionDirty) return TRUE;
  // A changed type definition goes through the host's Apply whether or not ADCSupportedTxq
  // answered yes. With modified 1, typeDefinitionDirty 0 and adcSupported 1 the composite commit
  // below is used; change either of the last two and this branch is taken.
  if (!adcSupported || typeDefinitionDirty) {
    if (!ApplyHostProfile(u"  --CPVBaseDrivePage::UpdateArchive 03", u"  --CPVBaseDrivePage::UpdateArchive 04"))
      return FALSE;
    // Sent only after the host has accepted the changes, so a refused Apply leaves without
    // touching this state. The outcome of the command is the outcome of the whole write.
    return SUCCEEDED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdSetTypeDefinitionDirty, 0, 0, ignored,
                                u"  --CPVBaseDrivePage::UpdateArchive 05"));
  }
  hr = m_pIDriveModule->CompositeModuleCommit();
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::UpdateArchive 06", u"ERROR:  CompositeModuleCommit: %08X ",
               static_cast<unsigned>(hr));
    return FALSE;
  }
  return TRUE;
}

// Finds the units in three steps: the device's schema instance from the selected tree, the number
// of its feedback parameter from the schema manager, and that parameter's units. Each step needs
// the result of the one before.
BOOL CPVBaseDrivePage::InitializeFeedbackUnits() {
  int host = 0;
  if (FAILED(ReadAttribute(SelectedTree(), drive_module::kAttrDriveSchemaInstance, 0, host,
                           u"  --CPVBaseDrivePage::InitializeFeedbackUnits 01")))
    return FALSE;
  LONG parameter = 0;
  HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                   ? m_pIQXDriveSchemaManager->GetDeviceAttribute(host, kDeviceAttrFeedbackParameter, &parameter)
                   : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::InitializeFeedbackUnits 02", u"ERROR: Call to GetDeviceAttribute(%d): %08X SI: %d",
               static_cast<int>(kDeviceAttrFeedbackParameter), static_cast<unsigned>(hr), host);
    return FALSE;
  }
  // A device without a feedback parameter is no error. The units are emptied so that those of a
  // device shown earlier do not remain.
  if (parameter == 0) {
    m_strFeedbackUnits.Empty();
    return TRUE;
  }
  // The call delivers the parameter's full set of attributes at once; of these only units is kept.
  // The CComBSTR variables free the strings at return.
  CComBSTR name, units, description, defaultText;
  LONG defaultValue = 0, minimum = 0, decimals = 0, multiplier = 0, access = 0, dataType = 0;
  ULONG maximum = 0;
  hr = m_pIQXDriveParameter != nullptr
           ? m_pIQXDriveParameter->GetParameterAttributesFull(host, parameter, &name, &units, &description, &defaultText,
                                                               &defaultValue, &minimum, &maximum, &decimals,
                                                               &multiplier, &access, &dataType)
           : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::InitializeFeedbackUnits 03", u"ERROR: Call to GetDeviceAttribute(%d %d): %08X",
               host, static_cast<int>(parameter), static_cast<unsigned>(hr));
    return FALSE;
  }
  // CString makes its own copy, so the member outlives the local string. A parameter with no units
  // string gives an empty text.
  m_strFeedbackUnits = units != nullptr ? CString(static_cast<const WCHAR*>(units)) : CString();
  return TRUE;
}
