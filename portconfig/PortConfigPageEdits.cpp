// The user's changes on the port configuration page, each written to the drive model and committed at once. An
// address, mask or gateway that no drive can use with the other two (see AddressRules.h) stays on the page
// unwritten, with the message area saying why and what the drive keeps, so that the model never holds a
// half-typed or contradictory setting; the change that makes the three hold writes what was left and commits.
#include "PVBaseDrivePortConfigPage.h"
#include "PVComponents/TextUtilities.h"
#include "PVComponents/TraceLog.h"
#include "PortConfigIds.h"
#include "services/DriveModuleCodes.h"

using namespace portconfig;

namespace {

constexpr int kAddressControls[] = {kIpAddressCtrl, kSubnetMaskCtrl, kGatewayCtrl};  // by address type 1 to 3

CString OctetsText(const Octets& octets) {
  CString text;
  text.Format(u"%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
  return text;
}

}  // namespace

HRESULT CPVBaseDrivePortConfigPage::WriteAddressChange(int type, const WCHAR* tag) {
  // Called from the page's window messages: the refusal's texts are the plug-in's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  m_nUnwrittenTypes |= 1u << type;
  const Octets address = ReadAddressControl(kIpAddressCtrl);
  const Octets mask = ReadAddressControl(kSubnetMaskCtrl);
  const Octets gateway = ReadAddressControl(kGatewayCtrl);
  const SettingsJudgement judgement =
      JudgeSettings(address, mask, gateway, IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED);
  if (judgement.problem != SettingsProblem::kNone) {
    const Octets octets = ReadAddressControl(kAddressControls[type - 1]);
    TRACE_DUMP(1, tag, u"Address type %d not written: %d.%d.%d.%d is not a usable value", type, octets[0], octets[1],
               octets[2], octets[3]);
    ShowMessage(RefusalText(type, judgement, tag));
    return S_FALSE;
  }
  // The settings hold: this change and the refused ones before it that it completes. A change back to what the
  // drive holds writes nothing: each write gives the adapter's configuration a new signature.
  int refusedType = 0;
  const bool wrote = WriteUnwrittenChanges(tag, refusedType);
  if (refusedType != 0) {
    // The model refused a write: nothing is committed, the page says what the drive keeps, and the change stays
    // unwritten for the next one to try again.
    ShowMessage(RefusalText(refusedType, SettingsJudgement(), tag));
    return E_FAIL;
  }
  if (wrote) Commit(tag);
  HideMessage();
  return S_OK;
}

bool CPVBaseDrivePortConfigPage::WriteUnwrittenChanges(const WCHAR* tag, int& refusedType) {
  bool wrote = false;
  refusedType = 0;
  for (int type = 1; type <= 3; ++type) {
    const unsigned bit = 1u << type;
    if ((m_nUnwrittenTypes & bit) == 0) continue;
    const Octets shown = ReadAddressControl(kAddressControls[type - 1]);
    Octets stored{};
    if (SUCCEEDED(ReadAddress(type, stored, tag)) && stored == shown) {
      m_nUnwrittenTypes &= ~bit;
      continue;
    }
    if (FAILED(WriteAddress(type, shown, tag))) {
      if (refusedType == 0) refusedType = type;
      continue;
    }
    m_nUnwrittenTypes &= ~bit;
    wrote = true;
  }
  return wrote;
}

CString CPVBaseDrivePortConfigPage::RefusalText(int type, const SettingsJudgement& judgement, const WCHAR* tag) {
  const unsigned names[] = {kAddressName, kMaskName, kGatewayName};
  auto name = [&](int addressType) { return LoadResourceText(names[addressType - 1]); };
  auto shown = [&](int addressType) { return OctetsText(ReadAddressControl(kAddressControls[addressType - 1])); };
  CString refused, reason, kept;
  if (type != 0) refused.Format(LoadResourceText(kNotStoredFormat), name(type), shown(type));
  const int at = judgement.type;
  switch (judgement.problem) {
    case SettingsProblem::kNotHost:
      reason.Format(LoadResourceText(kNotHostFormat), name(at), shown(at));
      break;
    case SettingsProblem::kNetworkAddress:
      reason.Format(LoadResourceText(kNetworkAddressFormat), name(at), shown(at), shown(2));
      break;
    case SettingsProblem::kBroadcastAddress:
      reason.Format(LoadResourceText(kBroadcastAddressFormat), name(at), shown(at), shown(2));
      break;
    case SettingsProblem::kMaskNotContiguous:
      reason.Format(LoadResourceText(kMaskNotContiguousFormat), shown(2));
      break;
    case SettingsProblem::kGatewayOutsideSubnet:
      reason.Format(LoadResourceText(kGatewayOutsideFormat), shown(3), shown(1), shown(2));
      break;
    case SettingsProblem::kGatewayIsAddress:
      reason.Format(LoadResourceText(kGatewayIsAddressFormat), shown(3));
      break;
    case SettingsProblem::kNone:
      break;
  }
  // What the drive holds, as the model answers it now.
  Octets stored[3] = {};
  for (int storedType = 1; storedType <= 3; ++storedType) ReadAddress(storedType, stored[storedType - 1], tag);
  kept.Format(LoadResourceText(kStoredFormat), OctetsText(stored[0]), OctetsText(stored[1]), OctetsText(stored[2]));
  CString text;
  for (const CString* line : {&refused, &reason, &kept}) {
    if (line->IsEmpty()) continue;
    if (!text.IsEmpty()) text += u"\n";
    text += *line;
  }
  return text;
}

HRESULT CPVBaseDrivePortConfigPage::SetIPAddress() {
  return WriteAddressChange(1, u"  --CPVBaseDrivePortConfigPage::SetIPAddress 01");
}

HRESULT CPVBaseDrivePortConfigPage::SetSubnetMaskAddress() {
  return WriteAddressChange(2, u"  --CPVBaseDrivePortConfigPage::SetSubnetMaskAddress 01");
}

HRESULT CPVBaseDrivePortConfigPage::SetGatewayAddress() {
  return WriteAddressChange(3, u"  --CPVBaseDrivePortConfigPage::SetGatewayAddress 01");
}

HRESULT CPVBaseDrivePortConfigPage::SetIPConfig() {
  constexpr const WCHAR* kTag = u"  --CPVBaseDrivePortConfigPage::SetIPConfig 01";
  auto checked = [this](int id) { return IsDlgButtonChecked(id) == BST_CHECKED; };
  int detail = 0;
  HRESULT hr = m_pIDriveModule != nullptr ? S_OK : E_NOINTERFACE;
  if (UsesAddressSelection()) {
    const int third = m_nProductType == 152 ? 1 : 3;
    const int value = checked(kSourceSecondRadio) ? 2 : checked(kSourceThirdRadio) ? third : (m_nProductType == 152 ? 0 : 1);
    if (SUCCEEDED(hr)) hr = m_pIDriveModule->SetNetAddrSel(drive_module::kModuleWorking, value, &detail);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, u"ERROR: Call to SetNetAddrSel(%d): %08X", static_cast<int>(drive_module::kModuleWorking),
                 static_cast<unsigned>(hr));
  } else {
    if (SUCCEEDED(hr))
      hr = m_pIDriveModule->SetBootp(drive_module::kModuleWorking, checked(kSourceSecondRadio) ? 1 : 0, &detail);
    if (FAILED(hr))
      TRACE_DUMP(1, kTag, u"ERROR: Call to SetBootp(%d): %08X", static_cast<int>(drive_module::kModuleWorking),
                 static_cast<unsigned>(hr));
  }
  if (FAILED(hr)) {
    ShowStoredSource(kTag);
    return hr;
  }
  Commit(kTag);
  return hr;
}

void CPVBaseDrivePortConfigPage::ShowStoredSource(const WCHAR* tag) {
  if (UsesAddressSelection()) {
    int selection = 0;
    if (SUCCEEDED(ReadSelection(selection, tag))) ShowSelection(selection);
  } else {
    LONG bootp = 0;
    if (SUCCEEDED(ReadBootp(bootp, tag))) ShowBootp(bootp);
  }
}

void CPVBaseDrivePortConfigPage::ShowStoredNat(const WCHAR* tag) {
  LONG usingNat = 0;
  if (SUCCEEDED(ReadUsingNat(usingNat, tag))) CheckDlgButton(kUsingNatCheck, usingNat != 0 ? BST_CHECKED : BST_UNCHECKED);
  Octets address{};
  if (SUCCEEDED(ReadAddress(1, address, tag))) ShowAddress(kIpAddressCtrl, address);
  if (CWnd* control = GetDlgItem(kIpAddressCtrl))
    control->EnableWindow(IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED);
}

void CPVBaseDrivePortConfigPage::KeepOwnAddress(const Octets& moduleAddress, const WCHAR* tag) {
  Octets own{};
  if (FAILED(ReadAddress(1, own, tag))) return;
  // Switched off and on again, the first copy is still the one to undo.
  if (m_bOwnAddressKept && own == m_copiedModuleAddress) return;
  m_ownAddress = own;
  m_copiedModuleAddress = moduleAddress;
  m_bOwnAddressKept = true;
}

bool CPVBaseDrivePortConfigPage::RestoreOwnAddress(const WCHAR* tag) {
  if (!m_bOwnAddressKept) return true;
  m_bOwnAddressKept = false;
  Octets stored{};
  // A drive that no longer holds the copy had its address set since: that one stays.
  if (FAILED(ReadAddress(1, stored, tag)) || stored != m_copiedModuleAddress || stored == m_ownAddress) return true;
  ShowAddress(kIpAddressCtrl, m_ownAddress);
  if (FAILED(WriteAddress(1, m_ownAddress, tag))) {
    m_nUnwrittenTypes |= 1u << 1;  // shown, not stored: the next change that holds tries it again
    return false;
  }
  m_nUnwrittenTypes &= ~(1u << 1);
  return true;
}

HRESULT CPVBaseDrivePortConfigPage::SetUsingNAT() {
  // Called from the page's window messages: a message's texts are the plug-in's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  constexpr const WCHAR* kTag = u"  --CPVBaseDrivePortConfigPage::SetUsingNAT 01";
  const bool usingNat = IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED;
  if (!usingNat) {
    // Without translation the drive is reached at the address the controller uses for it. When that cannot be
    // read, the drive's address is left as it is rather than overwritten with nothing. The drive's own address
    // is kept so that switching NAT on again gives it back.
    Octets moduleAddress{};
    if (SUCCEEDED(ReadAddress(4, moduleAddress, kTag))) {
      KeepOwnAddress(moduleAddress, kTag);
      if (FAILED(WriteAddress(1, moduleAddress, kTag))) {
        // Without the module address the drive could not be reached untranslated: it keeps translation.
        m_bOwnAddressKept = false;
        ShowStoredNat(kTag);
        ShowMessage(RefusalText(0, SettingsJudgement(), kTag));
        return E_FAIL;
      }
      ShowAddress(kIpAddressCtrl, moduleAddress);
      m_nUnwrittenTypes &= ~(1u << 1);
    } else {
      TRACE_DUMP(1, kTag, u"The drive's address is not written: the module address cannot be read%s", u"");
    }
  }
  HRESULT hr = m_pIDriveModule != nullptr ? m_pIDriveModule->SetUsingNAT(usingNat ? 1 : 0) : E_NOINTERFACE;
  if (FAILED(hr)) {
    TRACE_DUMP(1, kTag, u"ERROR: Call to SetUsingNAT(%d): %08X", usingNat ? 1 : 0, static_cast<unsigned>(hr));
    // The drive keeps translation as it was, and with it its own address.
    if (!usingNat) RestoreOwnAddress(kTag);
    ShowStoredNat(kTag);
    ShowMessage(RefusalText(0, SettingsJudgement(), kTag));
    return hr;
  }
  const bool ownAddressRestored = !usingNat || RestoreOwnAddress(kTag);
  // The drive's address changed with it: the three settings are judged again. Changes refused before that now
  // hold are written with this commit; a gateway the new address leaves outside its subnet is said.
  SettingsJudgement judgement;
  int refusedType = 0;
  if (!usingNat) {
    judgement = JudgeSettings(ReadAddressControl(kIpAddressCtrl), ReadAddressControl(kSubnetMaskCtrl),
                              ReadAddressControl(kGatewayCtrl));
    if (judgement.problem == SettingsProblem::kNone) WriteUnwrittenChanges(kTag, refusedType);
  }
  Commit(kTag);
  if (!ownAddressRestored) ShowMessage(RefusalText(1, SettingsJudgement(), kTag));
  else if (refusedType != 0) ShowMessage(RefusalText(refusedType, judgement, kTag));
  else if (judgement.problem != SettingsProblem::kNone) ShowMessage(RefusalText(0, judgement, kTag));
  else if (!usingNat) HideMessage();
  return S_OK;
}
