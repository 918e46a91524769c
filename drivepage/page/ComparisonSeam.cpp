// The plug-in's own comparison engines behind the page's seam.
#include "ComparisonSeam.h"

#include <atomic>

#include "PVComponents/PropPageRegistration.h"
#include "PVComponents/TraceLog.h"
#include "common/CorrelationIntake.h"
#include "comparison/DoCorrelationDlg.h"
#include "worker/CorrelationWorker.h"
#include "worker/CorrelationContainer.h"
#include "worker/CorrelationPageMessages.h"
#include "worker/CorrelationRequests.h"

namespace drivepage {
namespace {

// The comparison threads run the plug-in's code after the page that started them may have closed: each keeps
// the plug-in loaded while its object lives. Whoever must know that none of their code runs any more waits
// for the thread itself (CCorrelationRunControl), not for its object.
class ModuleLockedWorker : public CCorrelationWorker {
 public:
  ModuleLockedWorker(HWND pageWnd, CCorrelationStatus* status, DWORD driveModuleCookie, const CString& drivePath)
      : CCorrelationWorker(pageWnd, status, driveModuleCookie, drivePath) {
    LockModule();
  }
  ~ModuleLockedWorker() override { UnlockModule(); }
};

class ModuleLockedCorrelationDlg : public CDoCorrelationDlg {
 public:
  explicit ModuleLockedCorrelationDlg(const ComparisonThreadStart& start)
      : CDoCorrelationDlg(start.page, start.online, CString(), start.schemaManagerCookie, start.driveModuleCookie,
                          start.mode, start.port) {
    // Set before the thread is created, so the thread's code cannot run without it.
    SetCardPortKeepsNothing(start.cardPortKeepsNothing);
    LockModule();
  }
  ~ModuleLockedCorrelationDlg() override { UnlockModule(); }
};

// The end of a thread that could not be watched is never seen: traced, so that a page waiting in vain says why.
void WatchComparisonThread(CCorrelationRunControl& control, const CWinThread& thread) {
  // A failed watch is only traced; the comparison itself still goes ahead.
  if (!control.WatchThread(thread.m_hThread))
    TRACE_DUMP(1, u"  --ComparisonEngines::WatchComparisonThread 01",
               u"ERROR: no handle of the comparison thread %u: %u", static_cast<unsigned>(thread.m_nThreadID),
               static_cast<unsigned>(GetLastError()));
}

// What the page holds of a running thread. It shares the control object and copies the id, so it
// stays usable after the thread's object has deleted itself.
class PlugInComparisonThreadRun : public IComparisonThreadRun {
 public:
  PlugInComparisonThreadRun(DWORD threadId, std::shared_ptr<CCorrelationRunControl> control)
      : m_threadId(threadId), m_control(std::move(control)) {}
  DWORD ThreadId() const override { return m_threadId; }
  void RequestStop() override { m_control->RequestStop(); }
  // The handle belongs to the shared control, so a caller that waits on it must keep this run
  // alive until the wait is over.
  HANDLE EndEvent() const override { return m_control->EndEvent(); }

 private:
  DWORD m_threadId;
  std::shared_ptr<CCorrelationRunControl> m_control;
};

// The engines' container with workers that keep the plug-in loaded; it keeps the end of the last one.
class PlugInCorrelationContainer : public CorrelationContainer {
 public:
  using CorrelationContainer::CorrelationContainer;
  // Null until the first worker has been created. A later worker replaces the stored run, but a
  // caller's own copy of the earlier one stays valid.
  std::shared_ptr<IComparisonThreadRun> LastWorker() const { return m_lastWorker; }

 protected:
  // Overridden so that the container's workers are of the kind that holds the module lock; they
  // report into this container's status object.
  CCorrelationWorker* NewWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& drivePath) override {
    return new ModuleLockedWorker(pageWnd, GetStatus(), driveModuleCookie, drivePath);
  }
  void OnWorkerCreated(CCorrelationWorker& worker) override {
    // Each worker gets a new control, so the end signalled for an earlier worker cannot be
    // mistaken for the end of this one.
    auto end = std::make_shared<CCorrelationRunControl>();
    WatchComparisonThread(*end, worker);
    m_lastWorker = std::make_shared<PlugInComparisonThreadRun>(worker.m_nThreadID, std::move(end));
  }

 private:
  std::shared_ptr<IComparisonThreadRun> m_lastWorker;
};

// Adapts the engine's container to the page's interface, mostly by forwarding. The container is a
// direct member, so deleting the adapter destroys the container with it, while a run obtained from
// WorkerRun lives on.
class PlugInComparisonContainer : public IComparisonContainer {
 public:
  explicit PlugInComparisonContainer(ICorrelationPageSite& page) : m_container(page) {}
  // Kept apart from the constructor because making the window can fail; CreateContainer calls it
  // once and hands the page only a container for which it succeeded.
  bool Create(CWnd* parent) { return m_container.Create(kCorrelationContainerTemplate, parent) != FALSE; }
  std::shared_ptr<IComparisonThreadRun> WorkerRun() override { return m_container.LastWorker(); }

  CWnd* Window() override { return &m_container; }
  BOOL StartWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& path) override {
    return m_container.StartWorker(pageWnd, driveModuleCookie, path);
  }
  void CheckModuleStatus() override { m_container.CheckModuleStatus(); }
  void ShowConnectStatusText(const CString& text) override { m_container.ShowConnectStatusText(text); }
  // The number is the engine's own state value, so the order of that enumeration must keep
  // matching the numbers documented at the interface.
  int StatusState() override { return static_cast<int>(m_container.GetStatus()->State()); }
  BOOL WorkerRunning() override { return m_container.GetStatus()->IsBusy(); }
  CorrelationContainer* Container() { return &m_container; }

 private:
  PlugInCorrelationContainer m_container;
};

class PlugInComparisonEngines : public IComparisonEngines {
 public:
  std::unique_ptr<IComparisonContainer> CreateContainer(ICorrelationPageSite& page) override {
    auto container = std::make_unique<PlugInComparisonContainer>(page);
    if (!container->Create(page.PageWindow())) {
      TRACE_DUMP(1, u"  --ComparisonEngines::CreateContainer 01", u"ERROR: the comparison container was not created");
      // Returning here also destroys the adapter that was just built, so the caller has nothing to
      // clean up.
      return nullptr;
    }
    return container;
  }

  // Passes each message to its handler and translates the answer for the page. The handlers are
  // called even when no container is shown, with a null pointer, because what a message hands over
  // must be freed in that case too.
  ComparisonMessageOutcome HandleMessage(IComparisonContainer* shown, UINT message, WPARAM wparam,
                                         LPARAM lparam) override {
    namespace handle = correlation_page_messages;
    // The page's containers are all made here.
    CorrelationContainer* container =
        shown != nullptr ? static_cast<PlugInComparisonContainer*>(shown)->Container() : nullptr;
    // The defaults mean nothing to do: result 0, no worker to start, not finished. The ended and
    // progress messages leave them untouched.
    ComparisonMessageOutcome outcome;
    switch (message) {
      case WM_CORRELATION_ENDED:
        handle::OnEnded(container, wparam, lparam);
        break;
      case WM_CORRELATION_START:
        // Here the presence of a path matters, not its content. An empty string still asks the
        // page to start a worker, which then finds the drive itself; no value at all means no
        // start. The worker is started by the page, not here.
        if (std::optional<CString> path = handle::OnStart(container, wparam, lparam)) {
          outcome.startWorker = true;
          outcome.path = *path;
        }
        break;
      case WM_CORRELATION_PROGRESS:
        handle::OnProgress(container, wparam);
        break;
      case WM_CORRELATION_FINISHED:
        outcome.finished = handle::OnFinished(container, wparam) != FALSE;
        break;
      case WM_CORRELATION_QUESTION:
        // The one message whose result carries an answer; for the others the result stays 0.
        outcome.result = handle::OnQuestion(container, wparam, lparam);
        break;
      default:
        break;
    }
    return outcome;
  }

  // Needed when the page's window goes away, since messages still queued for it will no longer
  // reach HandleMessage, where their contents would be freed.
  void DropMessagesFor(HWND page) override {
    const int dropped = correlation_intake::DropParcelsFor(page);
    if (dropped > 0)
      TRACE_DUMP(2, u"  --ComparisonEngines::DropMessagesFor 01", u"%d comparison message(s) left unhandled", dropped);
  }

  // Creates the thread suspended, prepares everything that needs its object, and only then lets it
  // run. The caller receives a run that shares the thread's control, or null if the thread could
  // not be created.
  std::shared_ptr<IComparisonThreadRun> StartComparisonThread(const ComparisonThreadStart& start) override {
    auto* thread = new ModuleLockedCorrelationDlg(start);
    TRACE_DUMP(2, u"  --CPVBaseDrivePage::DoCorrelation 01", u"CDoCorrelationDlg Constructor complete. Calling CreateThread()");
    // Held until its priority is set and its id and end are taken: once running it may end and delete itself.
    if (!thread->CreateThread(CREATE_SUSPENDED)) {
      // The thread never ran, so it cannot delete itself and must be deleted here, which also
      // gives back the module lock taken in its constructor.
      delete thread;
      return nullptr;
    }
    TRACE_DUMP(2, u"  --CPVBaseDrivePage::DoCorrelation 03", u"Finished with call to CreateThread()");
    thread->SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    // The control is the thread's own, unlike the one made for a container's worker, so a stop
    // requested through the run arrives at the object the thread itself holds.
    WatchComparisonThread(*thread->RunControl(), *thread);
    auto run = std::make_shared<PlugInComparisonThreadRun>(thread->m_nThreadID, thread->RunControl());
    // The last use of `thread`: from here on the object may be gone at any moment, so new steps
    // that need it belong above this line.
    thread->ResumeThread();
    return run;
  }
};

// A borrowed pointer, null while the plug-in's own engines are in use. It is atomic so that it can
// be exchanged while another thread reads it.
std::atomic<IComparisonEngines*> g_installedComparisonEngines{nullptr};

}  // namespace

// The choice is made anew on each call. After an exchange the next call sees the new engines,
// while a reference obtained earlier still leads to the former ones, so callers should not keep
// it.
IComparisonEngines& ComparisonEngines() {
  static PlugInComparisonEngines plugInEngines;
  IComparisonEngines* installed = g_installedComparisonEngines.load();
  return installed != nullptr ? *installed : plugInEngines;
}

void InstallComparisonEngines(IComparisonEngines* engines) { g_installedComparisonEngines.store(engines); }

}  // namespace drivepage
