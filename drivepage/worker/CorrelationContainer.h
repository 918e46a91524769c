// The child dialog the drive page shows in place of its panes while a page-driven comparison runs: it owns the
// run's status, starts the worker, shows the worker's progress, shows one question or ending at a time, and
// watches the drive's port modules (a run whose modules are not ready stops, and starts again once they are).
// All of it runs on the page's user-interface thread.
#pragma once
#include <memory>

#include "kpl/afx.h"
#include "worker/CorrelationPageSite.h"
#include "worker/CorrelationRequests.h"
#include "worker/CorrelationStatus.h"

class CCorrelationWorker;
class CCorrelationQuestionPage;
class CCorrelationConnectPage;

inline constexpr UINT kCorrelationContainerTemplate = 9049;
inline constexpr int kCtrlCorrelationCaption = 0xFFFF;
inline constexpr int kCtrlCorrelationArea = 7603;
inline constexpr int kCtrlCorrelationProgress = 7602;
inline constexpr int kCtrlCorrelationDetail = 7604;
inline constexpr int kCtrlCorrelationCancel = 7561;

class CorrelationContainer : public CDialog {
 public:
  explicit CorrelationContainer(ICorrelationPageSite& page);
  ~CorrelationContainer() override;

  CCorrelationStatus* GetStatus() const { return m_pStatus; }
  BOOL IsRestartArmed() const { return m_bRestartArmed; }

  // Starts a worker for this container's status; FALSE when its thread could not be started.
  BOOL StartWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& drivePath);
  void UpdateProgress();
  // Shows the page of one question or ending: 1 when a page is shown, else 0 or E_FAIL.
  LRESULT ShowRequestPage(CCorrelationStatus* status, const std::shared_ptr<CorrelationRequest>& request);
  void ShowProgressControls(int command);
  void CheckModuleStatus();
  void ShowConnectStatusText(const CString& text);
  void StopWithReason(const CString& text) { m_pStatus->StopWithReason(text); }
  void StopForModuleStatus() { m_pStatus->StopForModuleStatus(); }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnCancelButton();
  // The worker of one run (tests give one whose phases they script).
  virtual CCorrelationWorker* NewWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& drivePath);
  // The worker's thread exists but has not run yet: the last moment at which its object may be read.
  virtual void OnWorkerCreated(CCorrelationWorker& /*worker*/) {}
  DECLARE_MESSAGE_MAP()

 private:
  // A question that no page shows stops the run, so that no phase goes on with an answer nobody gave.
  LRESULT QuestionNotShown(CCorrelationStatus* status, LRESULT result);
  void ShowEndedBox(const CorrelationEndedRequest& ended, UINT caption);
  // The page of a question of kinds 1 to 7 and 10; null when the kind has no page or it could not be made.
  std::unique_ptr<CCorrelationQuestionPage> CreateQuestionPage(CCorrelationStatus* status,
                                                               const std::shared_ptr<CorrelationRequest>& request,
                                                               BOOL& full);
  void ShowPage(std::unique_ptr<CDialog> page, BOOL full);
  // The page of an ending of kind 8 or 9; FALSE when it could not be made.
  BOOL ShowConnectPage(CCorrelationStatus* status, const CorrelationEndedRequest& ended);

  std::unique_ptr<CDialog> m_pCurrentPage;
  // The current page when it is the connect page, else null.
  CCorrelationConnectPage* m_pConnectPage = nullptr;
  ICorrelationPageSite& m_page;
  CProgressCtrl m_Progress;
  CCorrelationStatus* m_pStatus;
  BOOL m_bRestartArmed = FALSE;
};
