// The page-driven comparison run as the drive page runs it, over the bed: the test drive page with a container
// whose workers run the phases of later work as the test scripts them (each writes down its name and the
// progress shown so far, and may run a hook on the worker's thread), the recording model answering every call
// of a standard drive offline, and a UI driver that notes each box and answers OK.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PVComponents/TextUtilities.h"
#include "support/CompareTestBed.h"
#include "support/TestDrivePage.h"
#include "worker/CorrelationPages.h"
#include "worker/CorrelationWorker.h"

namespace compare_test {

class ScriptedWorker;

// What scripted runs do and saw; owned by the test, outlives the self-deleting workers.
struct WorkerScript {
  // Hooks by phase name, run on the worker's thread in place of the phase; their answer is the phase's.
  std::map<std::string, std::function<BOOL(ScriptedWorker&)>> hooks;
  std::mutex lock;
  std::vector<std::string> phases;              // in order
  std::vector<CorrelationProgress> progress;    // the progress shown when each phase was entered
  std::atomic<int> ended{0};                    // workers whose object is gone
};

class ScriptedWorker : public CCorrelationWorker {
 public:
  ScriptedWorker(WorkerScript& script, HWND page, CCorrelationStatus* status, DWORD cookie, const CString& path)
      : CCorrelationWorker(page, status, cookie, path), m_script(script) {}
  ~ScriptedWorker() override { ++m_script.ended; }

  // What hooks use.
  using CCorrelationWorker::AskQuestion;
  using CCorrelationWorker::m_bChangesApplied;
  using CCorrelationWorker::m_bPortUpload;
  using CCorrelationWorker::m_bProductGroup;
  using CCorrelationWorker::m_nOnlineHostSI;
  using CCorrelationWorker::m_nProjectHostSI;
  using CCorrelationWorker::m_pStatus;
  using CCorrelationWorker::m_strDrivePath;
  using CCorrelationWorker::m_PortInfo;
  using CCorrelationWorker::m_bPortSettled;
  // The built last two phases, for runs that script only the phases before them.
  BOOL BuiltUploadALL() { return CCorrelationWorker::UploadALL(); }
  BOOL BuiltProcessCorrectDiffs() { return CCorrelationWorker::Process_CorrectDiffs(); }

 protected:
  BOOL Phase(const std::string& name, const std::function<BOOL()>& built = nullptr) {
    std::function<BOOL(ScriptedWorker&)> hook;
    {
      std::lock_guard<std::mutex> hold(m_script.lock);
      m_script.phases.push_back(name);
      m_script.progress.push_back(m_pStatus->GetProgress());
      auto found = m_script.hooks.find(name);
      if (found != m_script.hooks.end()) hook = found->second;
    }
    if (hook) return hook(*this);
    return built ? built() : TRUE;
  }
  BOOL Process_Initialize() override {
    return Phase("Process_Initialize", [this] { return CCorrelationWorker::Process_Initialize(); });
  }
  BOOL Process_LocateDrive() override { return Phase("Process_LocateDrive"); }
  BOOL UpdateAllPortsCCVData() override { return Phase("UpdateAllPortsCCVData"); }
  BOOL Subprocess_VerifyData_Configuration() override { return Phase("Subprocess_VerifyData_Configuration"); }
  BOOL Subprocess_VerifyTessarData_VerifyModbusMapping() override { return Phase("VerifyModbusMapping"); }
  BOOL Subprocess_VerifyIOConnectionData() override { return Phase("Subprocess_VerifyIOConnectionData"); }
  BOOL UploadALL() override { return Phase("UploadALL"); }
  BOOL Process_CorrectDiffs() override { return Phase("Process_CorrectDiffs"); }

 private:
  WorkerScript& m_script;
};

class ScriptedContainer : public CorrelationContainer {
 public:
  ScriptedContainer(ICorrelationPageSite& page, WorkerScript& script) : CorrelationContainer(page), m_script(script) {}

 protected:
  CCorrelationWorker* NewWorker(HWND page, DWORD cookie, const CString& path) override {
    return new ScriptedWorker(m_script, page, GetStatus(), cookie, path);
  }

 private:
  WorkerScript& m_script;
};

class CorrelationWorkerTest : public CompareTestBed {
 protected:
  CorrelationWorkerTest() { withProject_ = false; }
  void SetUp() override {
    CompareTestBed::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ScriptStandardDriveOffline());
    kpl::test::driver().clear();
    kpl::test::driver().install([this](kpl::test::Session& session) {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.push_back(session.info());
      session.answer(IDOK);
    });
    drivePage_ = std::make_unique<TestDrivePage>(&model_, driveModuleCookie_, [this](ICorrelationPageSite& site) {
      return std::unique_ptr<CorrelationContainer>(new ScriptedContainer(site, script_));
    });
  }
  void TearDown() override {
    drivePage_.reset();
    kpl::test::driver().clear();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
    CompareTestBed::TearDown();
  }

  // Starts a run as the page does and serves it until its worker is gone and the page handled its messages.
  void Run() {
    const int before = script_.ended.load();
    drivePage_->StartWorkerCorrelation(CString());
    WaitForWorkers(before + 1);
  }
  void WaitForWorkers(int ended) {
    ASSERT_TRUE(kpl::test::driver().pumpUntil([&] { return script_.ended.load() >= ended; }, 20000));
    PumpPending();
  }
  // Handles what the page's queue holds now.
  static void PumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  std::vector<std::string> Phases() {
    std::lock_guard<std::mutex> hold(script_.lock);
    return script_.phases;
  }
  std::vector<kpl::test::ModalInfo> Boxes() {
    std::lock_guard<std::mutex> hold(boxesLock_);
    return boxes_;
  }
  // The model's calls that end or drop a run's trees, without their results.
  std::vector<std::string> EndingCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : model_.Calls())
      if ((call.rfind("DoCommand(", 0) == 0 && call.find(", 118, ") == std::string::npos &&
           call.find(", 126, ") == std::string::npos) ||
          call.rfind("SetAllow", 0) == 0 || call.rfind("Composite", 0) == 0)
        calls.push_back(call.substr(0, call.find(" ->")));
    return calls;
  }
  // The reason the container's connect page shows, or "<no connect page>".
  static std::u16string ConnectReason() {
    const kpl::test::WindowView page = kpl::test::driver().find(kTemplateConnect);
    if (!page.exists()) return u"<no connect page>";
    return page.control(kCtrlConnectReason).text();
  }
  static std::u16string Text(UINT id) { return std::u16string(static_cast<LPCWSTR>(LoadResourceText(id))); }

  WorkerScript script_;
  std::unique_ptr<TestDrivePage> drivePage_;
  std::mutex boxesLock_;
  std::vector<kpl::test::ModalInfo> boxes_;
};

}  // namespace compare_test
