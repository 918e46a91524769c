// The drive page's tool bar: which of its eight buttons a user may press in the page's present state, the
// resource that shows whether automatic device configuration is enabled on a port, and the automatic device
// configuration auditor that the tool bar launches.
#include <algorithm>
#include <cstring>

#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

namespace {

// Compared with the mode GetTessarMode reports: at this value the auditor opens read-only without
// the model being asked about locks.
constexpr int kReadOnlyControllerMode = 4;

// The settings text carries safety passwords: its storage is overwritten before it is let go.
void Wipe(CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) text.SetAt(i, u' ');
  text.Empty();
}

void Wipe(CComBSTR& text) {
  // SysStringLen counts characters, not bytes, hence the factor: 10 characters are 20 bytes to
  // clear. It has to happen before Empty, which frees the string.
  if (text.m_str != nullptr) std::memset(text.m_str, 0, SysStringLen(text.m_str) * sizeof(WCHAR));
  text.Empty();
}

// Zeroes the passwords of the settings it guards when it goes, whichever way the caller leaves.
class PasswordWipe {
 public:
  // Keeps a reference, not a copy, so it clears what the vector holds at the moment the guard
  // goes, including entries added after its construction. The vector must be declared before its
  // guard, so that it is destroyed after it.
  explicit PasswordWipe(std::vector<AdcPortSetting>& settings) : settings_(settings) {}
  PasswordWipe(const PasswordWipe&) = delete;
  PasswordWipe& operator=(const PasswordWipe&) = delete;
  ~PasswordWipe() {
    for (AdcPortSetting& setting : settings_) setting.safetyPassword = 0;
  }

 private:
  std::vector<AdcPortSetting>& settings_;
};

}  // namespace

BOOL CPVBaseDrivePage::LoadToolBarResource(int resourceId, const WCHAR* tag) {
  if (!m_wndToolBar.LoadToolBar(static_cast<UINT>(resourceId))) {
    TRACE_DUMP(1, tag, u"%s", u"Error: Failed to load ToolBar");
    return FALSE;
  }
  // Recorded only after a successful load, so EnableToolbar compares against the bar really loaded
  // and tries again at its next call if a load failed.
  m_nToolBarResourceId = resourceId;
  TRACE_DUMP(2, tag, u"ToolBar resource %d loaded", resourceId);
  // A reloaded bar gets its buttons anew: the wizard button keeps its arrow.
  const int index = m_wndToolBar.CommandToIndex(kCmdWizardBrowser);
  // The new style is joined to the present one so the button keeps its other style bits. A
  // negative index means this bar has no wizard button.
  if (index >= 0) m_wndToolBar.SetButtonStyle(index, m_wndToolBar.GetButtonStyle(index) | BTNS_DROPDOWN);
  return TRUE;
}

// Works in three steps: collect the conditions, pick the tool bar resource, then set the buttons.
// The states are applied last because loading another resource replaces the buttons. The early
// returns leave the buttons as they were.
void CPVBaseDrivePage::EnableToolbar() {
  if (m_wndToolBar.m_hWnd == nullptr || !::IsWindow(m_wndToolBar.m_hWnd)) return;
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::EnableToolbar 01";

  // Condition C: the page shows a device, the model and the comparison are settled, and nothing holds the page.
  BOOL common = m_nSelectedSchemaInstance > 0;
  LONG embeddedLogic = 0;
  // The schema manager is asked only if a device is selected. If it cannot answer, the shared
  // condition falls and embeddedLogic goes back to 0, in case the failed call wrote to it.
  if (common) {
    const HRESULT hr = m_pIQXDriveSchemaManager != nullptr
                           ? m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(m_nSelectedSchemaInstance,
                                                                               kDeviceFlagEmbeddedLogic, &embeddedLogic)
                           : E_POINTER;
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, u"ERROR: calling GetDeviceAttributeFlag: %08X ", static_cast<unsigned>(hr));
      common = FALSE;
      embeddedLogic = 0;
    }
  }
  int complete = 0;
  BOOL online = 0;
  // If the first call fails the second is not made, so online stays 0 and the code below follows
  // the offline path with the shared condition already off.
  if (!IsCorrelationComplete(&complete) || !IsControllerOnline(&online)) common = FALSE;
  int driveInstance = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, driveInstance,
                           u"  --CPVBaseDrivePage::EnableToolbar 09")))
    common = FALSE;
  int comparisonState = 0;
  // Only the states 0, 8 and 9 let the shared condition stand; a state of 3, for example, switches
  // off each button that depends on it.
  if (FAILED(ReadAttribute(drive_module::kModuleWhole, drive_module::kAttrCorrelationState, 0, comparisonState,
                           u"  --CPVBaseDrivePage::EnableToolbar 02")) ||
      (comparisonState != 0 && comparisonState != 8 && comparisonState != 9))
    common = FALSE;
  // These are the page's own flags. ShowDriveUnavailable, for one, sets m_bUnavailableShown before
  // it resets the view, so that this line takes effect in the same pass.
  if (m_bDriveStatusAlert || m_bStatusMessageShown || m_bUnavailableShown || !m_bCorrelationDone) common = FALSE;
  if (online && !complete) common = FALSE;

  int embedded = 0;
  // Asked only while online. Offline, embedded stays 0 and does not hold back the upload and
  // properties buttons.
  if (online && FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0, embedded,
                                  u"  --CPVBaseDrivePage::EnableToolbar 03")))
    return;
  // Port numbers start at 0, so -1 stands for "no port". It has to be set again after a failed
  // read, because ReadAttribute leaves 0 there, which would pass for the first port.
  int commPort = -1;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0, commPort,
                           u"  --CPVBaseDrivePage::EnableToolbar 10")))
    commPort = -1;
  LONG adcSupported = 0;
  HRESULT hr = m_pIDriveModule != nullptr ? m_pIDriveModule->ADCSupportedTxq(&adcSupported) : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::EnableToolbar 04", u"ERROR: getting ADCSupportedTxq: %08X ",
               static_cast<unsigned>(hr));
    return;
  }

  // The auditor value A: the communication module and the drive both do automatic device configuration.
  LONG commModuleAdc = 0, driveAdc = 0;
  BOOL auditor = FALSE;
  // Asks about the communication module first, at the port it is connected to, then about the
  // drive. With commModuleAdc 1 and driveAdc 0 the result is FALSE.
  if (commPort >= 0 && adcSupported && m_pIQXDriveSchemaManager != nullptr) {
    int commInstance = 0;
    if (SUCCEEDED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, commPort,
                                commInstance, u"  --CPVBaseDrivePage::EnableToolbar 11")) &&
        SUCCEEDED(
            m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(commInstance, kDeviceFlagCommModuleAdc, &commModuleAdc)))
      auditor = commModuleAdc != 0;
    if (SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(driveInstance, kDeviceFlagDriveAdc, &driveAdc)))
      auditor = auditor && driveAdc != 0;
  }

  const BOOL notEmbedded = !embedded;
  // One row for each button with its condition. Download needs the controller offline and the
  // fault button needs it online, so the two are not enabled together. Creating a database does
  // not use the shared condition: it tests the page's flags itself and works without a selected
  // device.
  const std::pair<int, BOOL> states[] = {
      {kCmdDownloadAll, common && !online && !m_bIsNewModule && driveInstance != 0},
      {kCmdUploadAll, common && notEmbedded},
      {kCmdDeviceProperties, common && m_nSelectedPort >= 0 && m_nSelectedSchemaInstance > 0 && notEmbedded},
      {kCmdFaultEventAlarm, common && online},
      {kCmdWizardBrowser, common && driveInstance != 0},
      {kCmdEmbeddedLogic, common && embeddedLogic != 0},
      {kCmdCreateDatabase, m_bDriveDatabaseAvailable && m_bCorrelationDone && !m_bStatusMessageShown &&
                               !m_bDriveStatusAlert && !m_bOnlineView},
      {kCmdAdcAuditor, common && auditor},
  };

  // Otherwise the bar already loaded is kept. The model pointer can be used without a test, since
  // ADCSupportedTxq has succeeded through it above.
  if (commModuleAdc == 1 && driveAdc == 1) {
    BOOL anyEnabled = FALSE;
    // Stops at the first enabled port, as one is enough to choose the resource. A port that cannot
    // be read counts as not enabled.
    for (int port = 0; port < kPortCount && !anyEnabled; ++port) {
      LONG mode = 0, enabled = 0, shutDown = 0;
      ULONG password = 0;
      if (SUCCEEDED(m_pIDriveModule->GetPortADCSupport(port, &mode, &enabled, &shutDown, &password)) && enabled)
        anyEnabled = TRUE;
      // The call hands out the password together with the flag wanted here, so it is cleared right
      // after each port.
      password = 0;
    }
    const int resource = anyEnabled ? kToolBarResourceAdcEnabled : kToolBarResource;
    // Reloads only when the wanted resource differs from the present one, since this method runs
    // at many state changes. After a failed load the buttons are left alone.
    if (resource != m_nToolBarResourceId && !LoadToolBarResource(resource, u"  --CPVBaseDrivePage::EnableToolbar 05"))
      return;
  }
  CToolBarCtrl& control = m_wndToolBar.GetToolBarCtrl();
  for (const auto& [command, enable] : states) control.EnableButton(command, enable ? TRUE : FALSE);
}

// Either fills settings with one entry for each port, in the order of ports, and returns true, or
// leaves it empty and returns false. Callers need not handle a partial list.
bool CPVBaseDrivePage::ReadAdcSettings(const std::vector<int>& ports, std::vector<AdcPortSetting>& settings) {
  settings.clear();
  for (int port : ports) {
    AdcPortSetting setting;
    setting.port = port;
    LONG mode = 0;
    const HRESULT hr = m_pIDriveModule->GetPortADCSupport(port, &mode, &setting.enabled, &setting.shutDownParentOnFault,
                                                          &setting.safetyPassword);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnADCAudit 07", u"ERROR: Call to GetPortADCSupport(%d): %08X", port,
                 static_cast<unsigned>(hr));
      // Must come before clear, which drops the entries without overwriting their memory.
      for (AdcPortSetting& read : settings) read.safetyPassword = 0;
      settings.clear();
      return false;
    }
    settings.push_back(setting);
  }
  return true;
}

void CPVBaseDrivePage::TB_OnADCAudit() {
  // The sequence is: read the drive and its ports, let the auditor edit the settings as text,
  // confirm, parse, write them port by port, then save. Up to the first SetPortADCSupport call
  // each exit leaves the port settings as they were.
  int working = 0, commPort = 0, onlineInstance = 0;
  if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrDriveSchemaInstance, 0, working,
                           u"  --CPVBaseDrivePage::TB_OnADCAudit 01")) ||
      FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrConnectedCommPort, 0, commPort,
                           u"  --CPVBaseDrivePage::TB_OnADCAudit 02")))
    return;
  // Offline the online instance stays 0 and is passed to the auditor like that.
  if (m_bOnlineView && FAILED(ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrDriveSchemaInstance, 0,
                                            onlineInstance, u"  --CPVBaseDrivePage::TB_OnADCAudit 03")))
    return;
  LONG mode = 0;
  HRESULT hr = GetTessarMode(&mode);
  if (FAILED(hr)) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnADCAudit 04", u"ERROR: Call to GetTessarMode(): %08X",
               static_cast<unsigned>(hr));
    return;
  }
  // The questions are asked in turn, and each only while the answer is still 0: the controller's
  // mode, then the project's safety lock, then the embedded configuration. One yes is enough to
  // open the auditor read-only.
  int readOnly = mode == kReadOnlyControllerMode ? 1 : 0;
  if (!readOnly) {
    if (FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdProjectSafetyLocked, 0, 0, readOnly,
                          u"  --CPVBaseDrivePage::TB_OnADCAudit 05")))
      return;
    if (!readOnly && FAILED(RunCommand(drive_module::kModuleWorking, drive_module::kCmdEmbeddedConfiguration, 0, 0,
                                       readOnly, u"  --CPVBaseDrivePage::TB_OnADCAudit 06")))
      return;
    // The commands may answer with any nonzero number. The auditor is handed 0 or 1, so an answer
    // of 5 becomes 1.
    readOnly = readOnly != 0 ? 1 : 0;
  }

  std::vector<int> ports;
  for (int port = 0; port < kPortCount; ++port) {
    int instance = 0;
    if (FAILED(ReadAttribute(drive_module::kModuleWorking, drive_module::kAttrPortSchemaInstance, port, instance,
                             u"  --CPVBaseDrivePage::TB_OnADCAudit 07")))
      return;
    // A port with schema instance 0 is left out. Instances 120, 0 and 75 at ports 0, 1 and 2 give
    // the list 0, 2.
    if (instance != 0) ports.push_back(port);
  }
  std::vector<AdcPortSetting> sent;
  if (!ReadAdcSettings(ports, sent)) return;
  const PasswordWipe wipeSent(sent);  // kept until the end: they are what a failed apply puts back
  // The settings exist twice as text: this one is kept to show the user what changes, while the
  // copy below is handed to the auditor, which may replace it.
  CString oldSettings = FormatAdcSettings(sent);
  CComBSTR settings(static_cast<const WCHAR*>(oldSettings));
  LONG changed = 0;
  hr = m_pIQXAdcAuditorWizardWrapper != nullptr
           ? m_pIQXAdcAuditorWizardWrapper->RunAuditor(WindowId(), working, working, onlineInstance, &settings, commPort,
                                                       readOnly, &changed)
           : E_POINTER;
  // A failure and an unchanged result end the same way, with nothing written; only the failure is
  // traced.
  if (FAILED(hr) || !changed) {
    if (FAILED(hr))
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnADCAudit 08", u"ERROR: calling RunAuditor: %08X ",
                 static_cast<unsigned>(hr));
    Wipe(settings);
    Wipe(oldSettings);
    return;
  }
  CString newSettings(settings.m_str != nullptr ? static_cast<const WCHAR*>(settings.m_str) : u"");
  Wipe(settings);
  // The user is asked only while the controller is online. Offline the changes count as confirmed.
  const BOOL confirmed = !m_bIsControllerOnline || ConfirmADCSettingsChange(oldSettings, newSettings);
  Wipe(oldSettings);
  std::vector<AdcPortSetting> returned;
  const PasswordWipe wipeReturned(returned);
  // Unconfirmed settings are not parsed. Their fault is None merely as a filler, which is why the
  // test of confirmed below has to come before the test of fault.
  const AdcSettingsFault fault = confirmed ? ParseAdcSettings(newSettings, ports, returned) : AdcSettingsFault::None;
  // Wiped here, ahead of both exits below, so that neither has to do it.
  Wipe(newSettings);
  if (!confirmed) return;
  if (fault != AdcSettingsFault::None) {
    // Never the text itself: it holds the passwords.
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnADCAudit 09", u"ERROR: the auditor's settings are malformed (%d): none applied",
               static_cast<int>(fault));
    return;
  }
  // All or nothing: the ports are written one by one, so a port the model refuses has those written before it,
  // and the refused port itself, which may have taken part of its settings, put back as they were read.
  size_t applied = 0;
  // After the loop, applied is the number of ports accepted and, if one was refused, also the
  // index of that port. Equal to the size, it means that each port was accepted.
  for (; applied < returned.size(); ++applied) {
    const AdcPortSetting& setting = returned[applied];
    hr = m_pIDriveModule->SetPortADCSupport(setting.port, setting.enabled, setting.shutDownParentOnFault,
                                             setting.safetyPassword);
    if (FAILED(hr)) {
      TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnADCAudit 10", u"ERROR: Call to SetPortADCSupport(%d): %08X",
                 setting.port, static_cast<unsigned>(hr));
      break;
    }
  }
  if (applied < returned.size()) {
    const int refusedPort = returned[applied].port;
    bool restored = true;
    // The bound includes the refused port. If the second of three ports is refused, applied is 1
    // and the entries 0 and 1 are put back, while the third was not touched.
    for (size_t i = 0; i <= applied; ++i) {
      // The old settings are found by port number, so the order in which the auditor returned the
      // ports does not matter.
      const auto old = std::find_if(sent.begin(), sent.end(),
                                    [&](const AdcPortSetting& read) { return read.port == returned[i].port; });
      if (old == sent.end()) continue;
      hr = m_pIDriveModule->SetPortADCSupport(old->port, old->enabled, old->shutDownParentOnFault,
                                               old->safetyPassword);
      if (FAILED(hr)) {
        TRACE_DUMP(1, u"  --CPVBaseDrivePage::TB_OnADCAudit 12",
                   u"ERROR: Call to SetPortADCSupport(%d) putting the settings back: %08X", old->port,
                   static_cast<unsigned>(hr));
        // The refused port may refuse its old settings as well: what it took of the new ones is unknown.
        if (i < applied) restored = false;
      }
    }
    CString text;
    // The choice of message depends on the ports before the refused one: if one of them could not
    // be put back, the user is told that the settings were applied in part.
    text.Format(LoadResourceText(restored ? kStrAdcAuditNotApplied : kStrAdcAuditPartlyApplied).GetString(),
                refusedPort);
    MessageBox(text, LoadResourceText(kStrUploadChangedPortCaption), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  int ignored = 0;
  // Reached only when each returned port was accepted, so a mixture of old and new settings is not
  // saved from here. A failed save is traced and not reported to the user.
  RunCommand(drive_module::kModuleWhole, drive_module::kCmdSaveWithCompositeCommit, 0, 1, ignored,
             u"  --CPVBaseDrivePage::TB_OnADCAudit 11");
  // The auditor may have enabled or disabled a port, which can call for the other tool bar
  // resource as well as new button states.
  EnableToolbar();
}
