// A drive page standing in for the real one in the page-driven comparison's tests: a window on the test's thread
// that receives the worker's five messages and handles them as the page does, shows the container in place of
// its panes, starts workers, and answers the container's questions about the drive's port modules as the test
// scripts. Its IDriveModule is registered in the Global Interface Table by the test bed; the page gets the
// cookie.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "kpl/afx.h"
#include "services/DriveModuleCodes.h"
#include "worker/CorrelationContainer.h"
#include "worker/CorrelationMessageIntake.h"
#include "worker/CorrelationPageMessages.h"
#include "worker/CorrelationPageSite.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {

class TestDrivePage : public ICorrelationPageSite, public CLongCOMOperation {
 public:
  // How the page makes its container (tests give one whose workers run scripted phases).
  using ContainerFactory = std::function<std::unique_ptr<CorrelationContainer>(ICorrelationPageSite&)>;

  TestDrivePage(IDriveModule* model, DWORD driveModuleCookie, ContainerFactory factory)
      : cookie(driveModuleCookie), m_model(model), m_factory(std::move(factory)) {
    static const ATOM registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &TestDrivePage::WindowProc;
      wc.lpszClassName = u"TestDrivePage";
      return RegisterClassW(&wc);
    }();
    (void)registered;
    m_hWnd = CreateWindowExW(0, u"TestDrivePage", u"Drive page", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TestDrivePage() override { Destroy(); }

  // The page goes away: its container first (which closes the run), then whatever its queue still holds.
  void Destroy() {
    m_container.reset();
    if (m_hWnd == nullptr) return;
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    correlation_intake::DropParcelsFor(m_hWnd);
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
  }

  HWND Hwnd() const { return m_hWnd; }
  CorrelationContainer* Container() const { return m_container.get(); }

  // ---- ICorrelationPageSite
  CWnd* PageWindow() override { return CWnd::FromHandle(m_hWnd); }
  std::vector<int> GetPortModuleStatusList() override { return moduleStatuses; }
  CLongCOMOperation* PageLongOperation() override { return this; }
  CComPtr<IDriveModule> GetPageDriveModule() override {
    return CComPtr<IDriveModule>(statusModel != nullptr ? statusModel : m_model);
  }

  LRESULT StartWorkerCorrelation(const CString& path) {
    int ignored = 0;
    m_model->DoCommand(drive_module::kModuleWhole, drive_module::kCmdStoreCorrelationState, 0, 0, &ignored);
    ShowCorrelationContainer(TRUE);
    m_container->CheckModuleStatus();
    m_container->StartWorker(m_hWnd, cookie, path);
    ++workersStarted;
    return 1;
  }
  void ShowCorrelationContainer(BOOL show) {
    if (!show) {
      m_container.reset();
      return;
    }
    auto container = m_factory(*this);
    container->Create(kCorrelationContainerTemplate, PageWindow());
    container->ShowWindow(SW_SHOW);
    m_container = std::move(container);  // the older container goes, closing its run
  }
  void ModuleStatusChanged() {
    if (m_container) m_container->CheckModuleStatus();
  }

  // Scripted by the test
  std::vector<int> moduleStatuses{0};
  IDriveModule* statusModel = nullptr;  // the model the container asks about the ports (null: the page's)
  DWORD cookie = 0;                     // set by the constructor; a test may name another
  bool holdQuestions = false;           // questions stay unanswered, as while a page shows them
  // What the page did
  int workersStarted = 0;
  int archiveUpdates = 0;
  int progressUpdates = 0;
  int questionsHeld = 0;
  int startsHandled = 0;
  std::vector<LRESULT> questionResults;

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* page = reinterpret_cast<TestDrivePage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (page != nullptr && message >= WM_CORRELATION_ENDED && message <= WM_CORRELATION_QUESTION)
      return page->OnCorrelationMessage(message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  LRESULT OnCorrelationMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    namespace handle = correlation_page_messages;
    CorrelationContainer* container = m_container.get();
    switch (message) {
      case WM_CORRELATION_ENDED:
        handle::OnEnded(container, wparam, lparam);
        return 0;
      case WM_CORRELATION_START:
        if (auto path = handle::OnStart(container, wparam, lparam)) {
          ++startsHandled;
          return StartWorkerCorrelation(*path);
        }
        return 0;
      case WM_CORRELATION_PROGRESS:
        if (handle::OnProgress(container, wparam)) ++progressUpdates;
        return 0;
      case WM_CORRELATION_FINISHED:
        if (handle::OnFinished(container, wparam)) {
          ++archiveUpdates;
          ShowCorrelationContainer(FALSE);
        }
        return 0;
      default:
        if (holdQuestions && container != nullptr) {
          // As a page showing the question and not yet answering (the worker keeps its own record).
          CorrelationMessageIntake intake(wparam, lparam);
          if (intake.IsFor(container->GetStatus())) {
            ++questionsHeld;
            return 1;
          }
        }
        questionResults.push_back(handle::OnQuestion(container, wparam, lparam));
        return questionResults.back();
    }
  }

  IDriveModule* m_model;
  ContainerFactory m_factory;
  HWND m_hWnd = nullptr;
  std::unique_ptr<CorrelationContainer> m_container;
};

}  // namespace compare_test
