// Comparison engines of the tests' own, installed in the plug-in in place of its engines: containers that are
// plain child windows recording what the page asks of them, a message handling that answers as the engines do
// for the current run, and comparison threads that end on WM_QUIT (or, when told, never until released).
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ComparisonSeam.h"
#include "kpl/kpltest.h"
#include "kpl/test/clock.h"
#include "worker/CorrelationRequests.h"

namespace tarnwick_test {

using drivepage::ComparisonMessageOutcome;
using drivepage::ComparisonThreadStart;
using drivepage::IComparisonContainer;
using drivepage::IComparisonEngines;
using drivepage::IComparisonThreadRun;

// A comparison thread of the test: a thread with a message queue that ends on WM_QUIT unless told to ignore it
// (then it ends when the test lets it go).
class FakeComparisonThread : public IComparisonThreadRun {
 public:
  explicit FakeComparisonThread(bool endsOnQuit)
      : m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_thread = std::thread([this, endsOnQuit] {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
      {
        std::lock_guard<std::mutex> started(m_mutex);
        m_id = GetCurrentThreadId();
      }
      m_started.notify_all();
      if (endsOnQuit) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        }
        quitSeen = true;
      } else {
        WaitForSingleObject(m_release, INFINITE);
      }
      SetEvent(m_ended);
    });
    m_started.wait(lock, [this] { return m_id != 0; });
  }
  ~FakeComparisonThread() override {
    SetEvent(m_release);
    PostThreadMessageW(m_id, WM_QUIT, 0, 0);
    m_thread.join();
    CloseHandle(m_ended);
    CloseHandle(m_release);
  }
  DWORD ThreadId() const override { return m_id; }
  void RequestStop() override { stopRequested = true; }
  HANDLE EndEvent() const override { return m_ended; }

  std::atomic<bool> stopRequested{false};
  std::atomic<bool> quitSeen{false};

 private:
  HANDLE m_ended;
  HANDLE m_release;
  std::mutex m_mutex;
  std::condition_variable m_started;
  DWORD m_id = 0;
  std::thread m_thread;
};

struct EngineRecord;

// A container of the test: a plain child window of the page.
class FakeContainer : public IComparisonContainer {
 public:
  FakeContainer(EngineRecord& record, HWND page);
  ~FakeContainer() override;
  CWnd* Window() override { return &m_window; }
  BOOL StartWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& path) override;
  void CheckModuleStatus() override;
  void ShowConnectStatusText(const CString& text) override;
  int StatusState() override { return 0; }
  BOOL WorkerRunning() override { return workerRunning; }
  std::shared_ptr<IComparisonThreadRun> WorkerRun() override { return nullptr; }
  BOOL workerRunning = TRUE;

 private:
  EngineRecord& m_record;
  CWnd m_window;
};

struct WorkerStart {
  HWND page;
  DWORD cookie;
  std::u16string path;
  int64_t at;  // platform clock
};

struct EngineRecord {
  int containersMade = 0;
  int containersLive = 0;
  int moduleStatusChecks = 0;
  int pagesDestroyed = 0;
  std::vector<WorkerStart> workers;
  std::vector<std::u16string> connectTexts;
  std::vector<UINT> messages;
  std::vector<ComparisonThreadStart> threadStarts;
  std::vector<std::shared_ptr<FakeComparisonThread>> threads;
};

inline FakeContainer::FakeContainer(EngineRecord& record, HWND page) : m_record(record) {
  m_window.Attach(CreateWindowExW(0, u"STATIC", u"container", WS_CHILD, 0, 0, 10, 10, page, nullptr, nullptr, nullptr));
  ++m_record.containersMade;
  ++m_record.containersLive;
}
inline FakeContainer::~FakeContainer() {
  --m_record.containersLive;
  ::DestroyWindow(m_window.Detach());
}
inline BOOL FakeContainer::StartWorker(HWND pageWnd, DWORD driveModuleCookie, const CString& path) {
  m_record.workers.push_back({pageWnd, driveModuleCookie, path.GetString(), kpl::test::Clock::now()});
  return TRUE;
}
inline void FakeContainer::CheckModuleStatus() { ++m_record.moduleStatusChecks; }
inline void FakeContainer::ShowConnectStatusText(const CString& text) { m_record.connectTexts.emplace_back(text.GetString()); }

class FakeEngines : public IComparisonEngines {
 public:
  std::unique_ptr<IComparisonContainer> CreateContainer(ICorrelationPageSite& page) override {
    if (refuseContainers) return nullptr;
    return std::make_unique<FakeContainer>(record, page.PageWindow()->GetSafeHwnd());
  }
  // As the engines answer for the current run: a start names its path, a finish closes the container, a
  // question without a container is refused.
  ComparisonMessageOutcome HandleMessage(IComparisonContainer* container, UINT message, WPARAM, LPARAM) override {
    record.messages.push_back(message);
    ComparisonMessageOutcome outcome;
    if (container == nullptr) {
      if (message == WM_CORRELATION_QUESTION) outcome.result = E_FAIL;
      return outcome;
    }
    if (message == WM_CORRELATION_START) {
      outcome.startWorker = true;
      outcome.path = u"restart path";
    }
    outcome.finished = message == WM_CORRELATION_FINISHED;
    if (message == WM_CORRELATION_QUESTION) outcome.result = 1;
    return outcome;
  }
  void DropMessagesFor(HWND) override { ++record.pagesDestroyed; }
  std::shared_ptr<IComparisonThreadRun> StartComparisonThread(const ComparisonThreadStart& start) override {
    record.threadStarts.push_back(start);
    if (refuseThreads) return nullptr;
    auto thread = std::make_shared<FakeComparisonThread>(threadsEndOnQuit);
    record.threads.push_back(thread);
    return thread;
  }

  EngineRecord record;
  bool refuseContainers = false;
  bool refuseThreads = false;
  bool threadsEndOnQuit = true;
};

// The tests' own build of the plug-in: the shipped one with the export through which a test installs engines.
inline std::string ComparisonSeamBuild() { return TARNWICK_SEAM_BIN_DIR; }

// Installs the engines in the loaded plug-in for as long as it lives; null when the plug-in has no way to (the
// shipped build has none: a test's fixture installs ComparisonSeamBuild()).
class InstalledComparisonEngines {
 public:
  InstalledComparisonEngines(HMODULE plugIn, IComparisonEngines* engines)
      : m_install(reinterpret_cast<void (*)(IComparisonEngines*)>(GetProcAddress(plugIn, "TarnwickUseComparisonEngines"))) {
    if (m_install != nullptr) m_install(engines);
  }
  ~InstalledComparisonEngines() {
    if (m_install != nullptr) m_install(nullptr);
  }
  InstalledComparisonEngines(const InstalledComparisonEngines&) = delete;
  InstalledComparisonEngines& operator=(const InstalledComparisonEngines&) = delete;
  explicit operator bool() const { return m_install != nullptr; }

 private:
  void (*m_install)(IComparisonEngines*);
};

}  // namespace tarnwick_test
