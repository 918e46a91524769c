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
  if (WriteUnwrittenChanges(tag)) Commit(tag);
  HideMessage();
  return S_OK;
}

bool CPVBaseDrivePortConfigPage::WriteUnwrittenChanges(const WCHAR* tag) {
  bool wrote = false;
  for (int type = 1; type <= 3; ++type) {
    if ((m_nUnwrittenTypes & (1u << type)) == 0) continue;
    const Octets shown = ReadAddressControl(kAddressControls[type - 1]);
    Octets stored{};
    if (SUCCEEDED(ReadAddress(type, stored, tag)) && stored == shown) continue;
    WriteAddress(type, shown, tag);
    wrote = true;
  }
  m_nUnwrittenTypes = 0;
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
  return (type != 0 ? refused + u"\n" : CString()) + reason + u"\n" + kept;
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
  Commit(kTag);
  return hr;
}

HRESULT CPVBaseDrivePortConfigPage::SetUsingNAT() {
  // Called from the page's window messages: a message's texts are the plug-in's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  constexpr const WCHAR* kTag = u"  --CPVBaseDrivePortConfigPage::SetUsingNAT 01";
  const bool usingNat = IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED;
  if (!usingNat) {
    // Without translation the drive is reached at the address the controller uses for it. When that cannot be
    // read, the drive's address is left as it is rather than overwritten with nothing.
    Octets moduleAddress{};
    if (SUCCEEDED(ReadAddress(4, moduleAddress, kTag))) {
      ShowAddress(kIpAddressCtrl, moduleAddress);
      WriteAddress(1, moduleAddress, kTag);
      m_nUnwrittenTypes &= ~(1u << 1);
    } else {
      TRACE_DUMP(1, kTag, u"The drive's address is not written: the module address cannot be read%s", u"");
    }
  }
  if (m_pIDriveModule != nullptr) m_pIDriveModule->SetUsingNAT(usingNat ? 1 : 0);
  // The drive's address changed with it: the three settings are judged again. Changes refused before that now
  // hold are written with this commit; a gateway the new address leaves outside its subnet is said.
  SettingsJudgement judgement;
  if (!usingNat) {
    judgement = JudgeSettings(ReadAddressControl(kIpAddressCtrl), ReadAddressControl(kSubnetMaskCtrl),
                              ReadAddressControl(kGatewayCtrl));
    if (judgement.problem == SettingsProblem::kNone) WriteUnwrittenChanges(kTag);
  }
  Commit(kTag);
  if (judgement.problem != SettingsProblem::kNone) ShowMessage(RefusalText(0, judgement, kTag));
  else if (!usingNat) HideMessage();
  return S_OK;
}
