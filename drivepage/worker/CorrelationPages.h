// The question pages of the page-driven comparison: small child dialogs that the container shows, one per
// question of the worker. A page shows its record, writes the user's answer into it and wakes the worker.
// Every page ends through one path that sets the status's event, so no key or button leaves the worker
// waiting: Esc acts as the container's Cancel, Enter presses the page's default button when it has one and
// does nothing otherwise. A page that goes before it answered sets the event as well.
#pragma once
#include <memory>

#include "common/LanguageChoiceTexts.h"
#include "drivedb/DriveDbPorts.h"
#include "kpl/afx.h"
#include "kpl/com.h"
#include "kpl/grid/core.h"
#include "worker/CorrelationPageSite.h"
#include "worker/CorrelationRequests.h"
#include "worker/CorrelationStatus.h"

class CorrelationContainer;

// Templates
inline constexpr UINT kTemplateConnect = 9050;
inline constexpr UINT kTemplateDiffsFound = 9062;
inline constexpr UINT kTemplateTempPeripheral = 9064;
inline constexpr UINT kTemplateIODifferences = 9065;
inline constexpr UINT kTemplateIPDifferences = 9066;
inline constexpr UINT kTemplateEnableDifferences = 9067;
inline constexpr UINT kTemplateCNETDifferences = 9068;
inline constexpr UINT kTemplateLanguageMismatch = 9069;
inline constexpr UINT kTemplateModbusMapping = 9070;

// Controls
inline constexpr int kCtrlDiffsUpload = 7561;
inline constexpr int kCtrlDiffsDownload = 7605;
inline constexpr int kCtrlDiffsCompare = 7553;
inline constexpr int kCtrlDiffsText = 7637;
inline constexpr int kCtrlPageIcon = 267;
inline constexpr int kCtrlPageText1 = 7580;
inline constexpr int kCtrlPageText2 = 7581;
inline constexpr int kCtrlLanguageChoice1 = 7584;
inline constexpr int kCtrlLanguageChoice2 = 7585;
inline constexpr int kCtrlLanguageChoice3 = 7586;
inline constexpr int kCtrlPageText3 = 7589;
inline constexpr int kCtrlPageText4 = 7590;
inline constexpr int kCtrlAddressContinue = 7607;
inline constexpr int kCtrlPeripheralContinue = 7608;
inline constexpr int kCtrlPeripheralText = 7609;
inline constexpr int kCtrlAddressValue1 = 7620;  // to 7630
inline constexpr int kCtrlAddressDifferences = 7632;
inline constexpr int kCtrlProjectNode = 7633;
inline constexpr int kCtrlDriveNode = 7634;
inline constexpr int kCtrlDriveActualNode = 7635;
inline constexpr int kCtrlLanguagePageHeading = 7639;
// The page's own Cancel button (Esc is the container's Cancel).
inline constexpr int kCtrlPageCancel = 7641;
inline constexpr int kCtrlIOGrid = 221;
inline constexpr int kCtrlIOModuleName = 7570;
inline constexpr int kCtrlIODrivePath = 7571;
inline constexpr int kCtrlIOProjectAssemblyLabel = 7613;
inline constexpr int kCtrlIODriveAssemblyLabel = 7614;
inline constexpr int kCtrlIOProjectAssembly = 7616;
inline constexpr int kCtrlIODriveAssembly = 7617;
inline constexpr int kCtrlIOContinue = 7561;
inline constexpr int kCtrlConnectButton = 7553;
inline constexpr int kCtrlConnectHint = 7636;
inline constexpr int kCtrlConnectReason = 7638;
inline constexpr int kCtrlConnectStatus = 7502;

// Texts
inline constexpr UINT kMsgDownloadNotAllowed = 193;
inline constexpr UINT kMsgUploadNotAllowed = 194;
inline constexpr UINT kMsgNeitherAllowed = 195;
inline constexpr UINT kMsgReportTitleProject = 8182;
inline constexpr UINT kMsgReportTitleDrive = 8183;
inline constexpr UINT kMsgPeripheralMissingInDrive = 179;
inline constexpr UINT kMsgPeripheralMissingInProject = 180;
inline constexpr UINT kMsgPeripheralDiffers = 181;
inline constexpr UINT kMsgPeripheralRevisionDiffers = 182;
inline constexpr UINT kMsgProjectAddressDiffers = 188;
inline constexpr UINT kMsgDriveAddressPending = 189;
inline constexpr UINT kMsgAssignmentDiffers = 190;
inline constexpr UINT kMsgIOHeadingParameter = 8046;
inline constexpr UINT kMsgIOHeadingDrive = 184;
inline constexpr UINT kMsgIOHeadingProject = 8166;
inline constexpr UINT kMsgIOHeadingOnline = 8167;
// The connect page: why a browse for the drive's path gave none (with one of 8284-8287).
inline constexpr UINT kMsgBrowseFailed = 196;
// What Continue on the I/O differences page writes, by the question's list code.
inline constexpr UINT kMsgIOContinueDatalinks = 8298;
inline constexpr UINT kMsgIOContinueValues = 8299;
inline constexpr UINT kMsgIOContinueAssembly = 8300;

// The I/O differences grid has at least this many rows, filled or not.
inline constexpr int kIODifferencesMinRows = 12;

class CCorrelationQuestionPage : public CDialog {
 public:
  CCorrelationQuestionPage(UINT templateId, CWnd* container, CCorrelationStatus* status,
                           std::shared_ptr<CorrelationRequest> request);
  ~CCorrelationQuestionPage() override;

  BOOL IsAnswered() const { return m_bAnswered; }
  UINT TemplateId() const { return m_nTemplate; }
  // A page whose window could not be made: it goes without acting on the run (its container reports it).
  void Abandon() { m_bAnswered = TRUE; }

 protected:
  // Enter: the default button's command, when the page has a default button other than OK.
  void OnOK() override;
  // Esc: the container's Cancel.
  void OnCancel() override;
  // The one way a page ends: hides it and wakes the worker (the answer fields are written before).
  void Finish();
  template <class T>
  T& Request() const {
    return static_cast<T&>(*m_pRequest);
  }

  CCorrelationStatus* m_pStatus;
  std::shared_ptr<CorrelationRequest> m_pRequest;
  CWnd* m_pContainer;

 private:
  UINT m_nTemplate;
  BOOL m_bAnswered = FALSE;
};

class CDiffsFoundDlg : public CCorrelationQuestionPage {
 public:
  // Makes the compare report object; without it the Compare button does nothing.
  CDiffsFoundDlg(CCorrelationStatus* status, std::shared_ptr<CorrelationRequest> request, CWnd* container);

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnUpload();
  afx_msg void OnDownload();
  afx_msg void OnCompare();
  DECLARE_MESSAGE_MAP()

 private:
  CComPtr<IQXDriveCompare> m_pCompare;
};

class CorrelationContainer;

class CCorrelationIODifferencesPage : public CCorrelationQuestionPage {
 public:
  CCorrelationIODifferencesPage(CCorrelationStatus* status, std::shared_ptr<CorrelationRequest> request,
                                CorrelationContainer* container);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg void OnContinue();
  DECLARE_MESSAGE_MAP()

 private:
  void SetUpGrid();
  void FillGrid();

  CGXGridWnd m_Grid;
  CorrelationContainer* m_pIOContainer;
  int m_nRowCount;
  int m_nColCount = 3;
  int m_nHeadingColumn1 = 1;
  int m_nHeadingColumn2 = 2;
  int m_nHeadingColumn3 = 3;
};

// Kinds 8 and 9: the run ended; the user may browse for the drive and start again. The page answers no
// question (the worker is gone), and copies what it shows: the ending record is the drive page's.
class CCorrelationConnectPage : public CDialog {
 public:
  CCorrelationConnectPage(HWND pageWnd, CCorrelationStatus* status, const CString& reason,
                          CLongCOMOperation* longOperation, IDriveModule* driveModule, CWnd* container);

  // A module status text beside the icon; an empty text hides both.
  void SetStatusText(const CString& text);
  void ShowConnectControls(BOOL show);

 protected:
  BOOL OnInitDialog() override;
  // Enter and Esc leave the page as it is: it ends with its container.
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnConnect();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowReason(UINT detail);

  CLongCOMOperation* m_pLongOperation;
  CCorrelationStatus* m_pStatus;
  CWnd* m_pContainer;
  CString m_strDrivePath;
  CComPtr<IDriveModule> m_pIDriveModule;
  CString m_strReason;
  HWND m_hPageWnd;
};

class CLanguageMismatchPage : public CCorrelationQuestionPage {
 public:
  CLanguageMismatchPage(CWnd* container, CCorrelationStatus* status, std::shared_ptr<CorrelationRequest> request)
      : CCorrelationQuestionPage(kTemplateLanguageMismatch, container, status, std::move(request)) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChoice();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()
};

class CActiveDatalinkEnableDifferencesPage : public CCorrelationQuestionPage {
 public:
  CActiveDatalinkEnableDifferencesPage(CWnd* container, CCorrelationStatus* status,
                                       std::shared_ptr<CorrelationRequest> request)
      : CCorrelationQuestionPage(kTemplateEnableDifferences, container, status, std::move(request)) {}

 protected:
  BOOL OnInitDialog() override;
  // Resets the adapter and answers whether the user or the reset gave up.
  void OnOK() override;
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()
};

class CTempPeriphDlg : public CCorrelationQuestionPage {
 public:
  CTempPeriphDlg(std::shared_ptr<CorrelationRequest> request, CCorrelationStatus* status, CWnd* container)
      : CCorrelationQuestionPage(kTemplateTempPeripheral, container, status, std::move(request)) {}

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnContinue();
  DECLARE_MESSAGE_MAP()
};

class CCorrelationIPDifferencesPage : public CCorrelationQuestionPage {
 public:
  CCorrelationIPDifferencesPage(std::shared_ptr<CorrelationRequest> request, CCorrelationStatus* status,
                                CWnd* container)
      : CCorrelationQuestionPage(kTemplateIPDifferences, container, status, std::move(request)) {}

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnContinue();
  DECLARE_MESSAGE_MAP()
};

class CCorrelationCNETDifferencesPage : public CCorrelationQuestionPage {
 public:
  CCorrelationCNETDifferencesPage(std::shared_ptr<CorrelationRequest> request, CCorrelationStatus* status,
                                  CWnd* container)
      : CCorrelationQuestionPage(kTemplateCNETDifferences, container, status, std::move(request)) {}

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnContinue();
  DECLARE_MESSAGE_MAP()
};

class CModbusMappingMismatchPage : public CCorrelationQuestionPage {
 public:
  CModbusMappingMismatchPage(CWnd* container, CCorrelationStatus* status, std::shared_ptr<CorrelationRequest> request)
      : CCorrelationQuestionPage(kTemplateModbusMapping, container, status, std::move(request)) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};
