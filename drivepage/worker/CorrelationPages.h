// The question pages of the page-driven comparison: small child dialogs that the container shows, one per
// question of the worker. A page shows its record, writes the user's answer into it and wakes the worker.
// Every page ends through one path that sets the status's event, so no key or button leaves the worker
// waiting: Esc acts as the container's Cancel, Enter presses the page's default button when it has one and
// does nothing otherwise. A page that goes before it answered sets the event as well.
#pragma once
#include <memory>

#include "drivedb/DriveDbPorts.h"
#include "kpl/afx.h"
#include "kpl/com.h"
#include "worker/CorrelationRequests.h"
#include "worker/CorrelationStatus.h"

class CorrelationContainer;

// Templates
inline constexpr UINT kTemplateDiffsFound = 9062;
inline constexpr UINT kTemplateTempPeripheral = 9064;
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
inline constexpr UINT kMsgLanguageNotUsable = 8220;
inline constexpr UINT kMsgLanguageDiffers = 8214;
inline constexpr UINT kMsgLanguageNotInDrive = 8221;
inline constexpr UINT kMsgUseDriveLanguage = 8216;
inline constexpr UINT kMsgChangeDriveLanguage = 8217;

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
