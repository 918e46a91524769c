// The drive page the host creates: CPVBaseDrivePage on dialog template 101.
#pragma once
#include "PVBaseDrivePage.h"

class CPVPageDrive : public CPVBaseDrivePage {
  DECLARE_DYNCREATE(CPVPageDrive)

 public:
  CPVPageDrive();
  ~CPVPageDrive() override;
};
