/*
 * Connects the dialog's controls to the setters of the base page, which read the controls
 * themselves, write to the drive model and commit. The handlers drop the setters' results because
 * refusals are shown or undone on the page by the base. The three source buttons share one
 * handler, as SetIPConfig finds out which is checked.
 */
#include "PVPageDrivePortConfig.h"

#include "PortConfigIds.h"

using namespace portconfig;

IMPLEMENT_DYNCREATE(CPVPageDrivePortConfig, CPVBaseDrivePortConfigPage)

BEGIN_MESSAGE_MAP(CPVPageDrivePortConfig, CPVBaseDrivePortConfigPage)
  ON_NOTIFY(IPN_FIELDCHANGED, kIpAddressCtrl, &CPVPageDrivePortConfig::OnIpAddressChanged)
  ON_NOTIFY(IPN_FIELDCHANGED, kSubnetMaskCtrl, &CPVPageDrivePortConfig::OnSubnetMaskChanged)
  ON_NOTIFY(IPN_FIELDCHANGED, kGatewayCtrl, &CPVPageDrivePortConfig::OnGatewayChanged)
  ON_BN_CLICKED(kSourceFirstRadio, &CPVPageDrivePortConfig::OnSourceClicked)
  ON_BN_CLICKED(kSourceSecondRadio, &CPVPageDrivePortConfig::OnSourceClicked)
  ON_BN_CLICKED(kSourceThirdRadio, &CPVPageDrivePortConfig::OnSourceClicked)
  ON_BN_CLICKED(kUsingNatCheck, &CPVPageDrivePortConfig::OnUsingNatClicked)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPVPageDrivePortConfig::CPVPageDrivePortConfig() : CPVBaseDrivePortConfigPage(kPageTemplate) {}

CPVPageDrivePortConfig::~CPVPageDrivePortConfig() = default;

void CPVPageDrivePortConfig::OnIpAddressChanged(NMHDR*, LRESULT* result) {
  SetIPAddress();
  *result = 0;
}

void CPVPageDrivePortConfig::OnSubnetMaskChanged(NMHDR*, LRESULT* result) {
  SetSubnetMaskAddress();
  *result = 0;
}

void CPVPageDrivePortConfig::OnGatewayChanged(NMHDR*, LRESULT* result) {
  SetGatewayAddress();
  *result = 0;
}

void CPVPageDrivePortConfig::OnSourceClicked() { SetIPConfig(); }

void CPVPageDrivePortConfig::OnUsingNatClicked() {
  // The drive's own address can be typed only while translation is on. If the model then refuses
  // the switch, SetUsingNAT sets both the box and this field back to what is stored.
  if (CWnd* address = GetDlgItem(kIpAddressCtrl)) address->EnableWindow(IsDlgButtonChecked(kUsingNatCheck) == BST_CHECKED);
  SetUsingNAT();
}

void CPVPageDrivePortConfig::OnSize(UINT type, int cx, int cy) {
  CPVBaseDrivePortConfigPage::OnSize(type, cx, cy);
  CWnd* frame = GetDlgItem(kStretchedFrame);
  // A size message can arrive while the dialog is being created, before its controls exist.
  if (frame == nullptr) return;
  CRect rect;
  frame->GetWindowRect(&rect);
  // GetWindowRect answers in screen coordinates, while MoveWindow expects those of the parent's
  // client area.
  ScreenToClient(&rect);
  CRect client;
  GetClientRect(&client);
  // Equal margins left and right.
  rect.right = client.Width() - rect.left;
  // With a left edge of 10 in a client area 400 wide, the right edge lands at 390; the other three
  // edges stay.
  frame->MoveWindow(&rect, TRUE);
}
