// The question that ends a comparison which found differences: upload from the drive, download to the drive
// or cancel, each with or without choosing the ports one by one. Download is not offered while the drive
// cannot take one.
#pragma once
#include "kpl/afx.h"

inline constexpr UINT kDifferencesTemplate = 9007;
inline constexpr int kCtrlDifferencesMessage = 7563;
inline constexpr int kCtrlDifferencesDetailed = 263;
inline constexpr int kCtrlDifferencesUpload = 7553;
inline constexpr int kCtrlDifferencesDownload = 7562;
inline constexpr int kCtrlDifferencesCancel = 7561;
inline constexpr int kCtrlDifferencesHelp = 7579;

// The answers of GetChoice.
enum DifferencesChoice : int { kChoiceUpload = 0, kChoiceDownload = 1, kChoiceCancel = 2 };

class CCorrelationDifferencesDlg : public CDialog {
 public:
  CCorrelationDifferencesDlg(CWnd* parent, BOOL statusBit18, BOOL statusBit1);

  BOOL OnInitDialog() override;
  int GetChoice() const { return m_nChoice; }
  BOOL GetDetailed() const { return m_bDetailed; }

 protected:
  afx_msg void OnUpload();
  afx_msg void OnDownload();
  afx_msg void OnCancelChoice();
  afx_msg void OnHelpChoice();
  DECLARE_MESSAGE_MAP()

 private:
  void Answer(int choice);

  // Esc and the close box end the dialog with IDCANCEL and leave the cancel answer.
  int m_nChoice = kChoiceCancel;
  BOOL m_bDetailed = FALSE;
  BOOL m_bStatusBit18;
  BOOL m_bStatusBit1;
};
