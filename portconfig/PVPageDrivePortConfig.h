// The port configuration page the host creates: the behaviour of CPVBaseDrivePortConfigPage on dialog template
// 9004, with the messages of its controls.
#pragma once
#include "PVBaseDrivePortConfigPage.h"

class CPVPageDrivePortConfig : public CPVBaseDrivePortConfigPage {
  DECLARE_DYNCREATE(CPVPageDrivePortConfig)

 public:
  CPVPageDrivePortConfig();
  ~CPVPageDrivePortConfig() override;

 protected:
  afx_msg void OnIpAddressChanged(NMHDR* notify, LRESULT* result);
  afx_msg void OnSubnetMaskChanged(NMHDR* notify, LRESULT* result);
  afx_msg void OnGatewayChanged(NMHDR* notify, LRESULT* result);
  afx_msg void OnSourceClicked();
  afx_msg void OnUsingNatClicked();
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};
