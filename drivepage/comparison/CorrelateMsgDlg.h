// The mismatch message dialogs of the comparison thread: where the module is, the drive's network address, two
// detail lines chosen by the caller, and a message and answers that each dialog picks from a few flags. They
// run modally on the comparison thread with the drive page's window as parent.
#pragma once
#include "kpl/afx.h"

inline constexpr int kCtrlMainMessage = 289;
inline constexpr int kCtrlIcon = 290;
inline constexpr int kCtrlLanguageHeading = 291;
inline constexpr int kCtrlUploadSa = 7502;
inline constexpr int kCtrlDownloadSa = 7552;
inline constexpr int kCtrlLocation = 7570;
inline constexpr int kCtrlDriveAddress = 7571;
inline constexpr int kCtrlDetail1 = 7580;
inline constexpr int kCtrlDetail2 = 7581;
inline constexpr int kCtrlDetail3 = 7582;
inline constexpr int kCtrlConnectionPort = 7582;
inline constexpr int kCtrlLanguageWriteToDrive = 7584;
inline constexpr int kCtrlLanguageKeepShowDrive = 7585;
inline constexpr int kCtrlLanguageKeepShowProject = 7586;
inline constexpr int kCtrlNodeProject = 7589;
inline constexpr int kCtrlNodeDrive = 7590;
inline constexpr int kCtrlHelp = 57670;

// The answers of CStaticAssyDiffDlg's own buttons.
inline constexpr int kStaticAssyUpload = 2000;
inline constexpr int kStaticAssyDownload = 1000;

class CBaseCorrelateMsgDlg : public CDialog {
 public:
  CBaseCorrelateMsgDlg(UINT templateId, CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                       const CString& driveAddress, const CString& detail1, const CString& detail2, int limit = 0);

  BOOL OnInitDialog() override;

 protected:
  // Control 289 shows the message; the close-only form hides OK and relabels Cancel, so IDCANCEL is the only
  // answer.
  void ShowMessage(UINT message, bool closeOnly = false);
  void SetItemText(int id, const CString& text);
  void EnableItem(int id, BOOL enable);

  CString m_strLocation;
  CString m_strDriveAddress;
  CString m_strDetail1;
  CString m_strDetail2;
  BOOL m_bOnline;
  BOOL m_bHasNetworkPortDevice;
  int m_nLimit;
};

class CDriveTypeMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveTypeMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                        const CString& driveAddress, const CString& detail1, const CString& detail2);
  BOOL OnInitDialog() override;
};

class CDriveRevisionMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveRevisionMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                            const CString& driveAddress, const CString& detail1, const CString& detail2, int limit);
  BOOL OnInitDialog() override;
};

class CCommModuleMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CCommModuleMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                         const CString& driveAddress, const CString& detail1, const CString& detail2);
  BOOL OnInitDialog() override;
};

class CConnectionPortMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CConnectionPortMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                             const CString& driveAddress, const CString& detail1, const CString& detail2,
                             const CString& portText);
  BOOL OnInitDialog() override;

 private:
  CString m_strPortText;
};

class CDriveStateErrorDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveStateErrorDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                      const CString& driveAddress, const CString& detail1, const CString& detail2, int status,
                      BOOL download);
  BOOL OnInitDialog() override;

 private:
  int m_nStatus;
  BOOL m_bDownload;
};

class CDriveConfigurationMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveConfigurationMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                                 const CString& driveAddress, const CString& detail1, const CString& detail2,
                                 int limit);
  BOOL OnInitDialog() override;
};

class CActiveConfigurationMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CActiveConfigurationMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                                  const CString& driveAddress, const CString& detail1, const CString& detail2);
  BOOL OnInitDialog() override;
};

// D: the drive's language can be used; E: the project may take it over.
class CDriveLanguageMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveLanguageMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                            const CString& driveAddress, const CString& detail1, const CString& detail2,
                            BOOL languageUsable, BOOL projectMayChange);
  BOOL OnInitDialog() override;

 private:
  BOOL m_bLanguageUsable;
  BOOL m_bProjectMayChange;
};

// Online: three choices (the drive's language in the project, the project's language in the drive, the drive's
// language changed); Choice() after DoModal: 1, 2, 3, or 0 for none.
class CDriveLanguageMismatchOnlineDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveLanguageMismatchOnlineDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                                  const CString& driveAddress, const CString& detail1, const CString& detail2,
                                  const CString& languageA, const CString& languageB, BOOL flagF, BOOL flagG,
                                  BOOL flagH);
  BOOL OnInitDialog() override;
  int Choice() const { return m_nChoice; }

 protected:
  afx_msg void OnChoiceClicked();
  DECLARE_MESSAGE_MAP()

 private:
  void TakeChoice();

  CString m_strLanguageA;
  CString m_strLanguageB;
  BOOL m_bFlagF;
  BOOL m_bFlagG;
  BOOL m_bFlagH;
  int m_nChoice = 0;
};

class CDriveNodeMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CDriveNodeMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                        const CString& driveAddress, const CString& detail1, const CString& detail2,
                        const CString& projectNode, const CString& driveNode);
  BOOL OnInitDialog() override;

 private:
  CString m_strProjectNode;
  CString m_strDriveNode;
};

// The adapter's configured address differs from the project's: the run stops, a line per differing address
// ("IP address: project X, drive Y (in use Z)").
class CNetworkAddressMismatchDlg : public CBaseCorrelateMsgDlg {
 public:
  CNetworkAddressMismatchDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                             const CString& driveAddress, const std::vector<CString>& differences);
  BOOL OnInitDialog() override;

 private:
  std::vector<CString> m_differences;
};

// S: the drive cannot take the project's static assembly now.
class CStaticAssyDiffDlg : public CBaseCorrelateMsgDlg {
 public:
  CStaticAssyDiffDlg(CWnd* parent, BOOL online, BOOL hasNetworkPortDevice, const CString& location,
                     const CString& driveAddress, const CString& detail1, const CString& detail2, BOOL flagS);
  BOOL OnInitDialog() override;

 protected:
  virtual void OnUpload();
  virtual void OnDownload();
  afx_msg void OnUploadClicked() { OnUpload(); }
  afx_msg void OnDownloadClicked() { OnDownload(); }
  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_bFlagS;
};
