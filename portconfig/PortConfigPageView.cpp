// Filling the port configuration page from the drive model: the refresh on activation and controller state
// changes (UpdatePageView), and the host's clear-dirty event, which refreshes with a few differences.
#include "PVBaseDrivePortConfigPage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "PortConfigIds.h"
#include "host/Module.h"
#include "services/DriveModuleCodes.h"

using namespace portconfig;

namespace {

// The product type of the drive with an embedded controller: the controller reaches it at the module's address
// and it keeps no Ethernet settings of its own.
constexpr int kEmbeddedControllerDrive = 125;

// Four decimal numbers 0 to 255 separated by dots, nothing else.
bool ParseOctets(const CString& text, Octets& octets) {
  Octets parsed{};
  size_t field = 0;
  int digits = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const WCHAR c = text[i];
    if (c >= u'0' && c <= u'9') {
      parsed[field] = parsed[field] * 10 + (c - u'0');
      if (++digits > 3 || parsed[field] > 255) return false;
    } else if (c == u'.' && digits > 0 && field < 3) {
      ++field;
      digits = 0;
    } else {
      return false;
    }
  }
  if (field != 3 || digits == 0) return false;
  octets = parsed;
  return true;
}

}  // namespace

bool CPVBaseDrivePortConfigPage::ReadHostAddressText(CString& text, const WCHAR* tag) {
  IPVParent* parent = GetIPVParent();
  IUnknown* module = nullptr;  // lent by the parent
  HRESULT hr = parent != nullptr ? parent->GetIModule(&module) : E_POINTER;
  CComPtr<ITopology> topology;
  if (SUCCEEDED(hr)) hr = module != nullptr ? module->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology)) : E_POINTER;
  CComPtr<IPort> port;
  if (SUCCEEDED(hr)) hr = topology->get_Port(&port);
  CComBSTR address;
  if (SUCCEEDED(hr)) hr = port != nullptr ? port->get_Address(&address) : E_POINTER;
  if (FAILED(hr)) {
    TRACE_DUMP(1, tag, u"ERROR: Call to the module's port address: %08X", static_cast<unsigned>(hr));
    return false;
  }
  text = address.m_str != nullptr ? CString(address.m_str) : CString();
  return true;
}

bool CPVBaseDrivePortConfigPage::ReadHostModuleAddress(Octets& octets, const WCHAR* tag) {
  CString text;
  if (!ReadHostAddressText(text, tag)) return false;
  if (!ParseOctets(text, octets)) {
    TRACE_DUMP(1, tag, u"ERROR: The module's address \"%s\" is no IP address", static_cast<const WCHAR*>(text));
    return false;
  }
  return true;
}

bool CPVBaseDrivePortConfigPage::ShowDriveWithoutPortSettings(const WCHAR* tag) {
  Octets moduleAddress{};
  if (m_nProductType != kEmbeddedControllerDrive || !ReadHostModuleAddress(moduleAddress, tag)) return false;
  SetDlgItemText(kModuleAddressText, ModuleAddressText(moduleAddress));
  ShowAddress(kIpAddressCtrl, moduleAddress);
  EnableInputs(FALSE);
  ShowMessage(LoadResourceText(kNoPortSettingsText));
  return true;
}

bool CPVBaseDrivePortConfigPage::ShowDriveWithoutIpAddress(const WCHAR* tag) {
  CString address;
  Octets octets{};
  if (!ReadHostAddressText(address, tag) || address.IsEmpty() || ParseOctets(address, octets)) return false;
  CString text;
  text.Format(LoadResourceText(kNoIpAddressFormat), static_cast<const WCHAR*>(address));
  EnableInputs(FALSE);
  ShowMessage(text);
  return true;
}

void CPVBaseDrivePortConfigPage::SourceButtonsByValue(int buttons[3]) const {
  buttons[0] = kSourceFirstRadio;
  buttons[1] = m_nProductType == 152 ? kSourceThirdRadio : kSourceSecondRadio;
  buttons[2] = m_nProductType == 152 ? kSourceSecondRadio : kSourceThirdRadio;
}

void CPVBaseDrivePortConfigPage::ShowSelection(int selection) {
  int checked = kSourceFirstRadio;
  if (selection == 2) checked = kSourceSecondRadio;
  else if (selection == (m_nProductType == 152 ? 1 : 3)) checked = kSourceThirdRadio;
  for (int id : {kSourceFirstRadio, kSourceSecondRadio, kSourceThirdRadio})
    CheckDlgButton(id, id == checked ? BST_CHECKED : BST_UNCHECKED);
}

void CPVBaseDrivePortConfigPage::ShowBootp(LONG bootp) {
  const int checked = bootp != 0 ? kSourceSecondRadio : kSourceFirstRadio;
  for (int id : {kSourceFirstRadio, kSourceSecondRadio, kSourceThirdRadio})
    CheckDlgButton(id, id == checked ? BST_CHECKED : BST_UNCHECKED);
}

bool CPVBaseDrivePortConfigPage::EnableEditableInputs(const WCHAR* tag) {
  if (m_bInputsWithheld) {
    m_bInputsWithheld = false;
    EnableInputs(TRUE);
  }
  auto enable = [this](int id, BOOL on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
  };
  // The drive's own address is edited only while the controller reaches it through address translation.
  enable(kIpAddressCtrl, IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED);
  enable(kSubnetMaskCtrl, TRUE);
  enable(kGatewayCtrl, TRUE);
  if (!UsesAddressSelection()) {
    enable(kSourceFirstRadio, TRUE);
    enable(kSourceSecondRadio, TRUE);
    enable(kSourceThirdRadio, FALSE);
    return true;
  }
  int maximum = 0;
  if (FAILED(ReadSelectionMax(maximum, tag))) return false;
  int buttons[3];
  SourceButtonsByValue(buttons);
  // Buttons the rule does not name keep their state.
  if (maximum < 0) {
    enable(buttons[0], FALSE);
  } else if (maximum == 0) {
    enable(buttons[0], TRUE);
    enable(buttons[1], FALSE);
  } else if (maximum == 1) {
    enable(buttons[0], TRUE);
    enable(buttons[1], TRUE);
    enable(buttons[2], FALSE);
  } else {
    for (int id : buttons) enable(id, TRUE);
  }
  return true;
}

void CPVBaseDrivePortConfigPage::ShowModelUnavailable(const WCHAR* tag) {
  int code = 0;
  CString message;
  EnableInputs(FALSE);
  m_bInputsWithheld = true;
  const bool codeRead = SUCCEEDED(ReadAttribute(drive_module::kAttrLastErrorCode, code, tag));
  if (codeRead && code == drive_module::kErrorNone) {
    // The model says nothing went wrong (its text is "Module OK"), which is no reason to show for a page it
    // cannot fill.
    ShowMessage(LoadResourceText(kDataNotLoadedText));
  } else if (codeRead && code != 0 && SUCCEEDED(ReadErrorText(code, message, tag)) && !message.IsEmpty()) {
    ShowMessage(message);
  } else {
    ShowMessage(LoadResourceText(kNoAddressText));
  }
}

bool CPVBaseDrivePortConfigPage::ControllerModeAllowsEdits(const WCHAR* tag, bool* modeKnown) {
  *modeKnown = true;
  LONG newModule = 0;
  ReadFlag(drive_module::kFlagNewModule, newModule, tag);
  BOOL online = FALSE;
  if (!IsControllerOnline(&online)) {
    // Without the controller's mode the page cannot tell whether the drive may be edited: it is not, and the
    // message area says why rather than leaving every input disabled without a word.
    *modeKnown = false;
    EnableInputs(FALSE);
    ShowMessage(LoadResourceText(kControllerModeUnknownText));
    return false;
  }
  if (online && newModule == 0) EnableInputs(FALSE);
  return !online || newModule != 0;
}

HRESULT CPVBaseDrivePortConfigPage::UpdatePageView() {
  if (m_hWnd == nullptr) return S_FALSE;
  if (m_pIDriveModule == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 01", u"ERROR: No drive model: %08X",
               static_cast<unsigned>(E_NOINTERFACE));
    EnableInputs(FALSE);
    ShowMessage(LoadResourceText(kNoAddressText));
    return S_OK;
  }
  // 1. A model without its data or with database errors: its own message instead of the inputs, or, when that
  // cannot be had, the page's own (the inputs must not stay editable over a model without data).
  if (!m_bDefaultDataLoaded || m_bDBErrorsExist) {
    ShowModelUnavailable(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 02");
    return S_OK;
  }
  // 2. A firmware revision the model does not know.
  LONG revisionKnown = 1;
  ReadFlag(drive_module::kFlagRevisionValid, revisionKnown, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 04", 1);
  if (revisionKnown == 0) {
    int major = 0, minor = 0;
    ReadAttribute(drive_module::kAttrMajorRevision, major, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 05");
    ReadAttribute(drive_module::kAttrMinorRevision, minor, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 06");
    ShowMessage(RevisionNotRecognizedText(major, minor));
    EnableInputs(FALSE);
    return S_OK;
  }
  // 3. Address translation.
  LONG usingNat = 0;
  if (FAILED(ReadUsingNat(usingNat, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 07"))) {
    ShowModelUnavailable(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 07");
    return S_OK;
  }
  CheckDlgButton(kUsingNatCheck, usingNat != 0 ? BST_CHECKED : BST_UNCHECKED);
  // 4. The address the controller uses for the module.
  Octets moduleAddress{};
  if (FAILED(ReadAddress(4, moduleAddress, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 08"))) {
    if (ShowDriveWithoutPortSettings(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 14")) return S_OK;
    if (ShowDriveWithoutIpAddress(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 15")) return S_OK;
    ShowMessage(LoadResourceText(kNoAddressText));
    EnableInputs(FALSE);
    return S_OK;
  }
  SetDlgItemText(kModuleAddressText, ModuleAddressText(moduleAddress));
  // 5. The drive's address, mask and gateway; a failed read ends the refresh. What the page shows from here is
  // what the model holds: no refused change is left to write.
  m_nUnwrittenTypes = 0;
  const int controls[] = {kIpAddressCtrl, kSubnetMaskCtrl, kGatewayCtrl};
  for (int type = 1; type <= 3; ++type) {
    Octets octets{};
    if (FAILED(ReadAddress(type, octets, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 09"))) {
      ShowModelUnavailable(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 09");
      return S_OK;
    }
    ShowAddress(controls[type - 1], octets);
  }
  // 6. The address source.
  if (UsesAddressSelection()) {
    int selection = 0;
    if (FAILED(ReadSelection(selection, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 10"))) {
      ShowModelUnavailable(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 10");
      return S_OK;
    }
    ShowSelection(selection);
  } else {
    LONG bootp = 0;
    if (FAILED(ReadBootp(bootp, u"  --CPVBaseDrivePortConfigPage::UpdatePageView 11"))) {
      ShowModelUnavailable(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 11");
      return S_OK;
    }
    ShowBootp(bootp);
  }
  // 7., 8. Online, a module that is not new in the project is not edited.
  bool modeKnown = true;
  if (ControllerModeAllowsEdits(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 12", &modeKnown)) {
    if (!EnableEditableInputs(u"  --CPVBaseDrivePortConfigPage::UpdatePageView 13")) return S_OK;
  }
  // 9.
  if (modeKnown) HideMessage();
  return S_OK;
}

STDMETHODIMP CPVBaseDrivePortConfigPage::ClearDirty() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (m_hWnd == nullptr) return CPVPanelEnum::ClearDirty();
  if (m_pIDriveModule == nullptr) {
    TRACE_DUMP(1, u"  --CPVBaseDrivePortConfigPage::ClearDirty 01", u"ERROR: No drive model: %08X",
               static_cast<unsigned>(E_NOINTERFACE));
    EnableInputs(FALSE);
    ShowMessage(LoadResourceText(kNoAddressText));
    return CPVPanelEnum::ClearDirty();
  }
  if (!m_bDefaultDataLoaded || m_bDBErrorsExist) {
    ShowModelUnavailable(u"  --CPVBaseDrivePortConfigPage::ClearDirty 02");
    return CPVPanelEnum::ClearDirty();
  }
  LONG usingNat = 0;
  ReadUsingNat(usingNat, u"  --CPVBaseDrivePortConfigPage::ClearDirty 04");
  CheckDlgButton(kUsingNatCheck, usingNat != 0 ? BST_CHECKED : BST_UNCHECKED);
  Octets moduleAddress{};
  if (FAILED(ReadAddress(4, moduleAddress, u"  --CPVBaseDrivePortConfigPage::ClearDirty 05")) &&
      (ShowDriveWithoutPortSettings(u"  --CPVBaseDrivePortConfigPage::ClearDirty 16") ||
       ShowDriveWithoutIpAddress(u"  --CPVBaseDrivePortConfigPage::ClearDirty 17")))
    return CPVPanelEnum::ClearDirty();
  m_nUnwrittenTypes = 0;
  SetDlgItemText(kModuleAddressText, ModuleAddressText(moduleAddress));
  // Without address translation the drive's address field shows the address the controller uses.
  Octets address = moduleAddress;
  if (usingNat != 0) ReadAddress(1, address, u"  --CPVBaseDrivePortConfigPage::ClearDirty 06");
  ShowAddress(kIpAddressCtrl, address);
  Octets mask{}, gateway{};
  ReadAddress(2, mask, u"  --CPVBaseDrivePortConfigPage::ClearDirty 07");
  ShowAddress(kSubnetMaskCtrl, mask);
  ReadAddress(3, gateway, u"  --CPVBaseDrivePortConfigPage::ClearDirty 08");
  ShowAddress(kGatewayCtrl, gateway);
  if (UsesAddressSelection()) {
    int selection = 0;
    if (FAILED(ReadSelection(selection, u"  --CPVBaseDrivePortConfigPage::ClearDirty 09"))) return S_OK;
    ShowSelection(selection);
  } else {
    LONG bootp = 0;
    ReadBootp(bootp, u"  --CPVBaseDrivePortConfigPage::ClearDirty 10");
    ShowBootp(bootp);
  }
  bool modeKnown = true;
  if (ControllerModeAllowsEdits(u"  --CPVBaseDrivePortConfigPage::ClearDirty 11", &modeKnown)) {
    if (!EnableEditableInputs(u"  --CPVBaseDrivePortConfigPage::ClearDirty 12")) return S_OK;
  }
  if (!modeKnown) return CPVPanelEnum::ClearDirty();
  HideMessage();
  // The revision check comes last here.
  LONG revisionKnown = 1;
  ReadFlag(drive_module::kFlagRevisionValid, revisionKnown, u"  --CPVBaseDrivePortConfigPage::ClearDirty 13", 1);
  if (revisionKnown == 0) {
    int major = 0, minor = 0;
    ReadAttribute(drive_module::kAttrMajorRevision, major, u"  --CPVBaseDrivePortConfigPage::ClearDirty 14");
    ReadAttribute(drive_module::kAttrMinorRevision, minor, u"  --CPVBaseDrivePortConfigPage::ClearDirty 15");
    ShowMessage(RevisionNotRecognizedText(major, minor));
    EnableInputs(FALSE);
  }
  return CPVPanelEnum::ClearDirty();
}
