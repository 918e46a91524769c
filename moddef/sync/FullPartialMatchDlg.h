// The question before a synchronisation with the drive: a full match (the definition rebuilt from the drive, its
// values uploaded) or a partial one (revision, code and language brought in line), whether the drive's datalinks
// replace the project's, and whether configuration objects are uploaded (a setting kept for every later
// synchronisation, written as soon as it is clicked).
#pragma once
#include "kpl/afx.h"

class CFullPartialMatchDlg : public CDialog {
  DECLARE_DYNAMIC(CFullPartialMatchDlg)

 public:
  // The dialog's results besides IDCANCEL.
  static constexpr int kFullMatch = 101, kPartialMatch = 102, kFullKeepDatalinks = 103, kPartialKeepDatalinks = 104;

  CFullPartialMatchDlg();
  void AllowPartialMatch(int allowed) { m_bPartialAllowed = allowed; }
  void ShowDatalinksOption(int shown) { m_bDatalinksOptionShown = shown; }

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnFullMatch();
  void OnPartialMatch();
  void OnAllowConfigObjectUpload();

 private:
  // `match` when the drive's datalinks are taken (or the option is hidden), else `keep`.
  int ResultKeepingDatalinks(int match, int keep);

  int m_bPartialAllowed = 1;
  int m_bDatalinksOptionShown = 1;
  int m_bAllowConfigObjectUpload = 1;
};
