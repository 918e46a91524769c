// The question before a wizard runs: an icon, a text that says whether the drive is online, OK, Cancel and
// Help. Only OK launches.
#pragma once
#include "kpl/afx.h"

class CWizardLaunchConfirmDlg : public CDialog {
 public:
  CWizardLaunchConfirmDlg(CWnd* parent, BOOL online);

 protected:
  BOOL OnInitDialog() override;

 private:
  BOOL m_bOnline;
};
