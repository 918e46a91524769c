// The user's changes on the port configuration page, each written to the drive model and committed at once. An
// address, mask or gateway that no drive can use (see AddressRules.h) stays on the page unwritten, so that the
// model never holds a half-typed address; the change that completes it is written and committed.
#include "PVBaseDrivePortConfigPage.h"
#include "PVComponents/TraceLog.h"
#include "PortConfigIds.h"
#include "services/DriveModuleCodes.h"

using namespace portconfig;

HRESULT CPVBaseDrivePortConfigPage::WriteAddressChange(int type, int controlId, bool valid, const WCHAR* tag) {
  const Octets octets = ReadAddressControl(controlId);
  if (!valid) {
    TRACE_DUMP(1, tag, u"Address type %d not written: %d.%d.%d.%d is not a usable value", type, octets[0], octets[1],
               octets[2], octets[3]);
    return S_FALSE;
  }
  WriteAddress(type, octets, tag);
  Commit(tag);
  return S_OK;
}

HRESULT CPVBaseDrivePortConfigPage::SetIPAddress() {
  const bool valid = IsValidAddress(ReadAddressControl(kIpAddressCtrl), ReadAddressControl(kSubnetMaskCtrl));
  return WriteAddressChange(1, kIpAddressCtrl, valid, u"  --CPVBaseDrivePortConfigPage::SetIPAddress 01");
}

HRESULT CPVBaseDrivePortConfigPage::SetSubnetMaskAddress() {
  const bool valid = IsValidMask(ReadAddressControl(kSubnetMaskCtrl));
  return WriteAddressChange(2, kSubnetMaskCtrl, valid, u"  --CPVBaseDrivePortConfigPage::SetSubnetMaskAddress 01");
}

HRESULT CPVBaseDrivePortConfigPage::SetGatewayAddress() {
  const bool valid = IsValidGateway(ReadAddressControl(kGatewayCtrl), ReadAddressControl(kIpAddressCtrl),
                                    ReadAddressControl(kSubnetMaskCtrl));
  return WriteAddressChange(3, kGatewayCtrl, valid, u"  --CPVBaseDrivePortConfigPage::SetGatewayAddress 01");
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
  constexpr const WCHAR* kTag = u"  --CPVBaseDrivePortConfigPage::SetUsingNAT 01";
  const bool usingNat = IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED;
  if (!usingNat) {
    // Without translation the drive is reached at the address the controller uses for it. When that cannot be
    // read, the drive's address is left as it is rather than overwritten with nothing.
    Octets moduleAddress{};
    if (SUCCEEDED(ReadAddress(4, moduleAddress, kTag))) {
      ShowAddress(kIpAddressCtrl, moduleAddress);
      WriteAddress(1, moduleAddress, kTag);
    } else {
      TRACE_DUMP(1, kTag, u"The drive's address is not written: the module address cannot be read%s", u"");
    }
  }
  if (m_pIDriveModule != nullptr) m_pIDriveModule->SetUsingNAT(usingNat ? 1 : 0);
  Commit(kTag);
  return S_OK;
}
