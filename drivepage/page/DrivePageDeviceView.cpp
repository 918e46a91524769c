// The drive page's device view: the picture and texts of the selected device, the drive's status and feedback
// while online (with its alert), the transient status message while a drive tool runs, the busy animation of a
// comparison, the confirmation of changed automatic device configuration settings, and the runtime check of
// the wizards.
#include "DrivePageIds.h"
#include "PVBaseDrivePage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "services/DriveModuleCodes.h"

using namespace drivepage;

namespace {

// Shows one device of the drive, addressed by a schema instance and a port, in a set of static
// controls. UpdateDeviceView drives the work: the picture first, then the texts, then, when
// online, the drive's status. UpdateDriveStatusAndFeedback leaves the alert state in
// m_bDriveStatusAlert, which the next update of the texts reads. ShowStatusMessage sets
// m_bStatusMessageShown, and while that is set the status update blanks its two texts. Several
// controls are shown only while m_pCorrelationContainer is null. The settings confirmation and the
// runtime check stand apart and share none of this state.
constexpr unsigned kStrPortLine = 8114;        // "%d": the port
constexpr unsigned kStrNoStatus = 8133;
constexpr unsigned kStrCommPort = 8134;
constexpr unsigned kStrDeviceRevision = 8135;  // "%s": device text 6, the revision
constexpr unsigned kStrStatusAlert = 8205;
constexpr unsigned kStrRuntimeCaption = 167;
constexpr unsigned kStrRuntimeQuestion = 168;
constexpr unsigned kStrAdcEnabledDiffers = 32125;
constexpr unsigned kStrAdcShutDownDiffers = 32126;
constexpr unsigned kStrAdcChangeWarning = 32127;  // "%s": the list of what differs
constexpr unsigned kStrAdcChangeCaption = 8252;
constexpr unsigned kBusyAnimation = 200;

constexpr long kAttrBrand = 4, kDrivePageDeviceViewAttrFamily = 1, kDrivePageDeviceViewAttrConfig = 3;
constexpr long kFlagRatingCoded = 109, kFlagUserText = 1007;
constexpr long kTextUser = 14, kDrivePageDeviceViewTextName = 15, kTextDescription = 4, kTextRevision = 6, kTextRating = 31,
               kTextRatingOptions = 33, kTextStatus = 16;
constexpr LONG kStatusAlertBit = 0x10000;
constexpr COLORREF kBlue = RGB(0, 0, 150);
constexpr COLORREF kRed = RGB(255, 0, 0);
// The runtime's download page, offered when the wizards' runtime is missing.
constexpr WCHAR kRuntimeDownloadAddress[] = u"https://www.example.com/runtime-download/";

}  // namespace

// Finds the control by the index of its id in kDeviceTexts, so that table and m_deviceTexts must
// keep the same order. The result is null both for an id that isn't listed and for a control
// without a window, so callers have to test it.
CHMXStatic* CPVBaseDrivePage::DeviceText(int id) {
  for (size_t i = 0; i < std::size(kDeviceTexts); ++i)
    if (kDeviceTexts[i] == id) return m_deviceTexts[i].m_hWnd != nullptr ? &m_deviceTexts[i] : nullptr;
  return nullptr;
}

void CPVBaseDrivePage::SetDeviceText(int id, const CString& text) {
  if (CHMXStatic* control = DeviceText(id)) control->SetWindowText(text);
}

// The && chain ends at the first step that returns 0, so a device whose attributes can't be read
// gets neither new texts nor a status. Online, the result is also 0 while a status message is
// shown, because UpdateDriveStatusAndFeedback then returns 0.
int CPVBaseDrivePage::UpdateDeviceView(int schemaInstance, int port) {
  int result = 0;
  if (m_bOnlineView) {
    result = UpdateDeviceBitmap(schemaInstance) && UpdateDeviceTextData(schemaInstance, port) &&
             UpdateDriveStatusAndFeedback();
    ShowControl(kHintText, FALSE);
  } else {
    result = UpdateDeviceBitmap(schemaInstance) && UpdateDeviceTextData(schemaInstance, port);
    ShowControl(kDeviceViewAlertText, FALSE);
    ShowControl(kDeviceViewStatusText, FALSE);
  }
  // A negative port means no port line. With a port of 0 or more and a correlation container
  // present, the line is left as it was, neither written nor hidden.
  if (port < 0) {
    ShowControl(kDeviceViewPortText, FALSE);
  } else if (m_pCorrelationContainer == nullptr) {
    CString line;
    line.Format(LoadResourceText(kStrPortLine), port);
    SetDeviceText(kDeviceViewPortText, line);
    ShowControl(kDeviceViewPortText, TRUE);
  }
  return result;
}

// Returns 0 only when the schema manager is missing or refuses an attribute. A missing image
// window or a picture that doesn't load still gives 1, so UpdateDeviceView goes on to the texts.
int CPVBaseDrivePage::UpdateDeviceBitmap(int schemaInstance) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::UpdateDeviceBitmap 01";
  if (m_pIQXDriveSchemaManager == nullptr) {
    TRACE_DUMP(1, kTag, u"%s", u"ERROR: m_pIQXDriveSchemaManager is NULL");
    return 0;
  }
  LONG values[3] = {};
  const long attributes[3] = {kAttrBrand, kDrivePageDeviceViewAttrFamily, kDrivePageDeviceViewAttrConfig};
  for (size_t i = 0; i < 3; ++i) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttribute(schemaInstance, attributes[i], &values[i]);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, u"ERROR: call to GetDeviceAttribute(%d): %08X SI: %d", static_cast<int>(attributes[i]),
                 static_cast<unsigned>(hr), schemaInstance);
      return 0;
    }
  }
  if (m_wndDeviceImage.m_hWnd == nullptr) return 1;
  if (m_wndDeviceImage.LoadDeviceImage(values[0], values[1], values[2]) && m_pCorrelationContainer == nullptr)
    m_wndDeviceImage.ShowWindow(SW_SHOW);
  return 1;
}

// Reads all it needs before it writes to a control, so a failed read returns 0 with the previous
// device's texts still complete on screen instead of a mixture of two devices.
int CPVBaseDrivePage::UpdateDeviceTextData(int schemaInstance, int port) {
  constexpr WCHAR kTag[] = u"  --CPVBaseDrivePage::UpdateDeviceTextData 01";
  if (m_pIQXDriveSchemaManager == nullptr) return 0;
  auto text = [&](long id, CString& out) {
    CComBSTR value;
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceTextAttribute(schemaInstance, id, &value);
    if (FAILED(hr)) {
      TRACE_DUMP(1, kTag, u"ERROR: call to GetDeviceTextAttribute(%d): %08X SI: %d", static_cast<int>(id),
                 static_cast<unsigned>(hr), schemaInstance);
      return false;
    }
    out = value.m_str != nullptr ? CString(static_cast<const WCHAR*>(value.m_str)) : CString();
    return true;
  };
  auto flag = [&](long id, LONG& out) {
    const HRESULT hr = m_pIQXDriveSchemaManager->GetDeviceAttributeFlag(schemaInstance, id, &out);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, u"ERROR: call to GetDeviceAttributeFlag(%d): %08X SI: %d", static_cast<int>(id),
                 static_cast<unsigned>(hr), schemaInstance);
    return SUCCEEDED(hr);
  };
  CString name, text14, text4, text6, text31, text33;
  LONG userText = 0, ratingCoded = 0;
  if (!text(kDrivePageDeviceViewTextName, name) || !flag(kFlagUserText, userText)) return 0;
  // Keeps the index inside m_arrPortDeviceText: port -1 uses slot 0, and a port of kPortCount or
  // more uses the last slot.
  const int slot = port < 0 ? 0 : std::min(port, kPortCount - 1);
  if (userText) {
    // The alert flag seen here comes from an earlier status update, since UpdateDeviceView
    // refreshes the status after the texts. Outside an alert a successful read also renews the
    // stored text that an alert falls back on.
    if (m_bOnlineView && m_bDriveStatusAlert) {
      // The drive is in alert: its stored text stands, nothing is read from it.
      text14 = m_arrPortDeviceText[slot];
    } else {
      if (!text(kTextUser, text14)) return 0;
      m_arrPortDeviceText[slot] = text14;
    }
  }
  if (!text(kTextDescription, text4) || !text(kTextRevision, text6) || !flag(kFlagRatingCoded, ratingCoded)) return 0;
  if (ratingCoded && (!text(kTextRating, text31) || !text(kTextRatingOptions, text33))) return 0;
  // All five are cleared first because the branches below fill only some of them; without this a
  // device with no user text would still show the previous one's.
  for (int id : {kDeviceViewUserText, kDeviceViewNameText, kDeviceViewDescriptionText, kDeviceViewRatingText, kDeviceViewKindText}) SetDeviceText(id, u"");
  if (!text14.IsEmpty()) SetDeviceText(kDeviceViewUserText, text14);
  SetDeviceText(kDeviceViewNameText, name);
  if (ratingCoded) {
    SetDeviceText(kDeviceViewDescriptionText, text31);
    SetDeviceText(kDeviceViewRatingText, text33);
  } else {
    // The description is left out when it merely repeats the name. A name of "Drive A " trims to
    // "Drive A", so a description of "Drive A" isn't shown; the description itself is compared
    // untrimmed.
    CString trimmed = name;
    trimmed.Trim();
    if (text4 != trimmed) SetDeviceText(kDeviceViewDescriptionText, text4);
  }
  CString revision;
  revision.Format(LoadResourceText(kStrDeviceRevision), text6.GetString());
  SetDeviceText(kDeviceViewKindText, revision);
  return 1;
}

// Entering the alert look restyles only the alert text and leaves the status text alone. Leaving
// it sets both controls back to the normal font and blue.
void CPVBaseDrivePage::SetAlertLook(bool alert) {
  for (int id : {kDeviceViewStatusText, kDeviceViewAlertText}) {
    CHMXStatic* control = DeviceText(id);
    if (control == nullptr) continue;
    if (alert && id == kDeviceViewStatusText) continue;
    control->SetTextFont(10, alert ? TRUE : FALSE, FALSE, u"Verdana");
    control->SetTextColor(alert ? kRed : kBlue);
  }
}

// Returns 0 only when the status may not be shown, that is offline or during a status message. The
// later returns give 1, also with nothing selected or with an alert, which ends the update before
// the feedback is read.
int CPVBaseDrivePage::UpdateDriveStatusAndFeedback() {
  if (!m_bOnlineView || m_bStatusMessageShown) {
    for (int id : {kDeviceViewStatusText, kDeviceViewAlertText}) {
      SetDeviceText(id, u"");
      ShowControl(id, FALSE);
    }
    return 0;
  }
  const bool noContainer = m_pCorrelationContainer == nullptr;
  if (noContainer) ShowControl(kDeviceViewAlertText, TRUE);
  const CDriveTreeItemDescriptor* selected = GetSelectedTreeItemDescriptor();
  if (selected == nullptr) return 1;
  int status = 0;
  if (m_pIDriveModule == nullptr || FAILED(m_pIDriveModule->GetModuleAttribute(
                                        drive_module::kModuleWhole, drive_module::kAttrOnlineDeviceStatus, 0, &status)))
    status = 0;
  m_dStatusUpdateTime = GetCurrentTimeMs();
  // A last time of 0 means that no update has run yet, so the first one isn't counted and three
  // updates in a row add 2.
  if (m_dLastStatusUpdateTime != 0) ++m_nStatusUpdateCount;
  m_dLastStatusUpdateTime = m_dStatusUpdateTime;

  if (status & kStatusAlertBit) {
    ShowControl(kDeviceViewStatusText, FALSE);
    SetAlertLook(true);
    SetDeviceText(kDeviceViewAlertText, LoadResourceText(kStrStatusAlert));
    if (noContainer) ShowControl(kDeviceViewStatusText, TRUE);
    m_bDriveStatusAlert = 1;
    EnableToolbar();
    return 1;
  }
  // Runs on the first update after an alert. The alert sentence has to be removed here because the
  // read of the device status below may fail, and would then leave it standing.
  if (m_bDriveStatusAlert) {
    SetAlertLook(false);
    SetDeviceText(kDeviceViewStatusText, u"");
    SetDeviceText(kDeviceViewAlertText, u"");
    if (noContainer) ShowControl(kDeviceViewStatusText, TRUE);
  }
  m_bDriveStatusAlert = 0;
  EnableToolbar();

  CString text;
  bool hasText = true;
  if (selected->GetPort() == 0) {
    CComBSTR statusText;
    if (FAILED(m_pIDriveModule->GetModuleTextAttribute(drive_module::kModuleOnline, drive_module::kTextFeedbackText, 0,
                                                       &statusText)))
      statusText.Empty();
    text = statusText.m_str != nullptr ? CString(static_cast<const WCHAR*>(statusText.m_str)) : CString();
    // An empty feedback becomes the no-status text, with no units added. Otherwise "12.5" with
    // units "Hz" gives "12.5 Hz"; the inner CString copy keeps the source apart from the string
    // that Format writes to.
    if (text.IsEmpty()) text = LoadResourceText(kStrNoStatus);
    else if (!m_strFeedbackUnits.IsEmpty()) text.Format(u"%s %s", CString(text).GetString(), m_strFeedbackUnits.GetString());
  } else {
    int commPort = -1;
    ReadAttribute(drive_module::kModuleOnline, drive_module::kAttrConnectedCommPort, 0, commPort,
                  u"  --CPVBaseDrivePage::UpdateDriveStatusAndFeedback 01");
    if (selected->GetPort() == commPort) {
      text = LoadResourceText(kStrCommPort);
    } else {
      hasText = false;
      ShowControl(kDeviceViewStatusText, FALSE);
    }
  }
  if (hasText) {
    CHMXStatic* shown = DeviceText(kDeviceViewStatusText);
    CString current;
    if (shown != nullptr) shown->GetWindowText(current);
    if (shown != nullptr && current != text) shown->SetWindowText(text);
    if (noContainer) ShowControl(kDeviceViewStatusText, TRUE);
  }
  CComBSTR deviceStatus;
  if (m_pIQXDriveSchemaManager != nullptr &&
      SUCCEEDED(m_pIQXDriveSchemaManager->GetDeviceTextAttribute(m_nSelectedSchemaInstance, kTextStatus, &deviceStatus))) {
    const CString value = deviceStatus.m_str != nullptr ? CString(static_cast<const WCHAR*>(deviceStatus.m_str)) : CString();
    CHMXStatic* alert = DeviceText(kDeviceViewAlertText);
    CString current;
    if (alert != nullptr) alert->GetWindowText(current);
    if (alert != nullptr && current != value) alert->SetWindowText(value);
  }
  return 1;
}

// Calls don't nest: a flag, not a counter, records the message, so one call with FALSE ends it
// however many calls with TRUE came before. Whoever starts a tool owes that call on each way out,
// or the host window stays disabled.
void CPVBaseDrivePage::ShowStatusMessage(BOOL show, UINT stringId) {
  // The host's window that holds the page: disabled while a drive tool runs.
  const HWND topLevel = m_hWnd != nullptr ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr;
  if (show) {
    if (topLevel != nullptr) ::EnableWindow(topLevel, FALSE);
    m_bStatusMessageShown = 1;
    m_nStatusMessageId = stringId;
    ResetDeviceView();
    if (m_pCorrelationContainer == nullptr) ShowHint(LoadResourceText(stringId));
    ShowControl(kDeviceViewAlertText, FALSE);
    ShowControl(kDeviceViewStatusText, FALSE);
    return;
  }
  m_nStatusMessageId = 0;
  if (!m_bStatusMessageShown) return;
  // Cleared before Refresh, because UpdateDriveStatusAndFeedback hides both texts for as long as
  // the flag is set.
  m_bStatusMessageShown = 0;
  if (topLevel != nullptr) ::EnableWindow(topLevel, TRUE);
  static_cast<IPVChild*>(this)->Refresh();
  if (m_pCorrelationContainer == nullptr) {
    ShowControl(kDeviceViewAlertText, TRUE);
    ShowControl(kDeviceViewStatusText, TRUE);
  }
}

// ---- the busy animation of a comparison ------------------------------------------------------------------------

int CPVBaseDrivePage::CreateBusyAnimation() {
  CWnd* place = m_hWnd != nullptr ? GetDlgItem(kBusyAnimationPlace) : nullptr;
  if (place == nullptr) return 0;
  CRect rect;
  place->GetWindowRect(&rect);
  // GetWindowRect gives screen coordinates, while a child window is created in its parent's client
  // coordinates.
  ScreenToClient(&rect);
  if (!m_ctlBusyAnimation.Create(WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, rect, this, kBusyAnimationPlace)) return 0;
  m_ctlBusyAnimation.Open(kBusyAnimation);
  m_ctlBusyAnimation.Play(3, static_cast<UINT>(-1), static_cast<UINT>(-1));
  m_bBusyAnimationCreated = 1;
  return 1;
}

void CPVBaseDrivePage::StartBusyAnimation() {
  if (m_bBusyAnimationPlaying || m_ctlBusyAnimation.m_hWnd == nullptr) return;
  // The flag takes Play's result, so a start that fails can be tried again.
  m_bBusyAnimationPlaying = m_ctlBusyAnimation.Play(2, static_cast<UINT>(-1), static_cast<UINT>(-1));
}

void CPVBaseDrivePage::StopBusyAnimation() {
  if (!m_bBusyAnimationPlaying) return;
  if (m_ctlBusyAnimation.m_hWnd != nullptr) m_ctlBusyAnimation.Stop();
  m_bBusyAnimationPlaying = 0;
}

// Shows the current frame, then picks the next, running to and fro without repeating the end
// frames. With a last frame of 10 it climbs to 12, turns to 11, falls to 2 and turns to 3.
void CPVBaseDrivePage::StepBusyAnimation() {
  if (m_ctlBusyAnimation.m_hWnd != nullptr) m_ctlBusyAnimation.Seek(static_cast<UINT>(m_nBusyAnimationFrame));
  if (m_bBusyAnimationForward) {
    if (++m_nBusyAnimationFrame > m_nBusyAnimationLastFrame + 2) {
      m_nBusyAnimationFrame = m_nBusyAnimationLastFrame + 1;
      m_bBusyAnimationForward = 0;
    }
  } else if (--m_nBusyAnimationFrame < 2) {
    m_nBusyAnimationFrame = 3;
    m_bBusyAnimationForward = 1;
  }
}

// ---- automatic device configuration settings ---------------------------------------------------------------------

int CPVBaseDrivePage::ConfirmADCSettingsChange(const CString& oldSettings, const CString& newSettings) {
  // Both texts come from the auditor's side of the page; each is read by the checked reader, whose ports are
  // any port of the drive.
  std::vector<int> anyPort;
  for (int port = 0; port < kPortCount; ++port) anyPort.push_back(port);
  std::vector<AdcPortSetting> before, after;
  const AdcSettingsFault oldFault = ParseAdcSettings(oldSettings, anyPort, before);
  const AdcSettingsFault newFault = ParseAdcSettings(newSettings, anyPort, after);
  // The passwords are zeroed before the returns below, including the one for malformed texts; the
  // comparison needs only the two flags.
  for (AdcPortSetting& setting : before) setting.safetyPassword = 0;
  for (AdcPortSetting& setting : after) setting.safetyPassword = 0;
  // Malformed text on either side gives 0, the same answer as the user's No, but without a
  // question.
  if (oldFault != AdcSettingsFault::None || newFault != AdcSettingsFault::None) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePage::ConfirmADCSettingsChange 01",
               u"ERROR: settings malformed (old %d, new %d): nothing confirmed", static_cast<int>(oldFault),
               static_cast<int>(newFault));
    return 0;
  }
  // Entries are paired by position. An old entry with no counterpart counts as different in both
  // settings, so the list then has two lines. The first differing entry asks the question and its
  // answer is returned at once; later entries aren't examined.
  for (size_t i = 0; i < before.size(); ++i) {
    const bool enabledDiffers = i >= after.size() || before[i].enabled != after[i].enabled;
    const bool shutDownDiffers = i >= after.size() || before[i].shutDownParentOnFault != after[i].shutDownParentOnFault;
    if (!enabledDiffers && !shutDownDiffers) continue;
    CString list;
    if (enabledDiffers) list += LoadResourceText(kStrAdcEnabledDiffers);
    if (shutDownDiffers) {
      if (!list.IsEmpty()) list += u"\n";
      list += LoadResourceText(kStrAdcShutDownDiffers);
    }
    CString text;
    text.Format(LoadResourceText(kStrAdcChangeWarning), list.GetString());
    return MessageBox(text, LoadResourceText(kStrAdcChangeCaption), MB_ICONWARNING | MB_YESNO) == IDYES ? 1 : 0;
  }
  return 1;
}

// ---- the wizards' runtime -----------------------------------------------------------------------------------------

int CPVBaseDrivePage::IsDotNet20Installed(BOOL ask) {
  HKEY key = nullptr;
  DWORD value = 0, size = sizeof value, type = 0;
  bool installed = false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    // The size tells the query how much room the value has. The type is checked too, because a
    // value of another type could fill the same four bytes.
    installed = RegQueryValueExW(key, u"Install", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && value == 1;
    RegCloseKey(key);
  }
  if (installed) return 1;
  if (ask) {
    CWnd* owner = AfxGetMainWnd();
    const int answer = ::MessageBoxW(owner != nullptr ? owner->GetSafeHwnd() : nullptr,
                                     LoadResourceText(kStrRuntimeQuestion), LoadResourceText(kStrRuntimeCaption),
                                     MB_ICONINFORMATION | MB_YESNO);
    // Opening the page installs nothing by itself, so the result stays 0 whatever the answer.
    if (answer == IDYES) OpenHelpUrl(kRuntimeDownloadAddress);
  }
  return 0;
}
