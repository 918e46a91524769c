// The worker's I/O checks run as the drive page runs them, one check per run: the test sets the worker's tree
// instances and calls the check on the worker's thread; its questions go to the container's real pages, which
// the test answers through the UI driver. What the check answered and the run's stop reason are kept.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "kpl/test/grid_view.h"
#include "support/CorrelationWorkerBed.h"
#include "worker/CorrelationPages.h"

namespace compare_test {

class IOCheckWorker;

struct IOCheckOutcome {
  std::mutex lock;
  std::function<BOOL(IOCheckWorker&)> check;
  BOOL result = -1;
  CString reason;
  CorrelationState state = kCorrelationRunning;
};

class IOCheckWorker : public ScriptedWorker {
 public:
  IOCheckWorker(WorkerScript& script, IOCheckOutcome& outcome, HWND page, CCorrelationStatus* status, DWORD cookie,
                const CString& path)
      : ScriptedWorker(script, page, status, cookie, path), m_outcome(outcome) {}

  using CCorrelationWorker::AddDatalinkEnableDiff;
  using CCorrelationWorker::ApplyOfflineValuesToOnline;
  using CCorrelationWorker::CheckActiveDatalinkEnableDifferences;
  using CCorrelationWorker::CheckDatalinkDifferences;
  using CCorrelationWorker::CheckDatalinkDifferencesEmbeddedEthernet;
  using CCorrelationWorker::CheckStaticAssemblyDifferences;
  using CCorrelationWorker::m_nCommModulePort;
  using CCorrelationWorker::m_nOnlineCommModuleSI;
  using CCorrelationWorker::m_nProjectCommModuleSI;
  using CCorrelationWorker::m_nWorkingCommModuleSI;
  using CCorrelationWorker::ShowPortDifferencesMessage;
  using CCorrelationWorker::CreateNeededDatabases;
  using CCorrelationWorker::VerifyPortDevice;
  using CCorrelationWorker::VerifyDriveMatches;
  using CCorrelationWorker::VerifyDriveState;
  using CCorrelationWorker::VerifyDriveLanguage;
  using CCorrelationWorker::VerifyCommModuleMatches;
  using CCorrelationWorker::VerifyConnectedCommModule;
  using CCorrelationWorker::VerifyIOConnectionData;
  using CCorrelationWorker::VerifyMultiDriveIOConnectionData;
  using CCorrelationWorker::m_bUsesCommModule;
  using CCorrelationWorker::m_bProductCode125;
  using CCorrelationWorker::m_bRatingCoded;
  using CCorrelationWorker::m_bDriveFaulted;
  using CCorrelationWorker::m_bDriveRunning;
  using CCorrelationWorker::m_bDriveNvsBlocked;
  using CCorrelationWorker::m_CommModuleInfo;
  using CCorrelationWorker::m_strModuleName;
  using CCorrelationWorker::m_strReadableDrivePath;
  // The built steps that the scripted worker's phases stand in for.
  BOOL BuiltVerifyDataConfiguration() { return CCorrelationWorker::Subprocess_VerifyData_Configuration(); }
  BOOL BuiltVerifyIOConnectionData() { return CCorrelationWorker::Subprocess_VerifyIOConnectionData(); }
  BOOL BuiltUpdateAllPortsCCVData() { return CCorrelationWorker::UpdateAllPortsCCVData(); }
  BOOL BuiltVerifyModbusMapping() { return CCorrelationWorker::Subprocess_VerifyTessarData_VerifyModbusMapping(); }

 protected:
  BOOL Process_LocateDrive() override {
    std::function<BOOL(IOCheckWorker&)> check;
    {
      std::lock_guard<std::mutex> hold(m_outcome.lock);
      check = m_outcome.check;
    }
    const BOOL result = check ? check(*this) : FALSE;
    std::lock_guard<std::mutex> hold(m_outcome.lock);
    m_outcome.result = result;
    m_pStatus->GetState(m_outcome.reason, m_outcome.state);
    return FALSE;  // the run ends after the check
  }

 private:
  IOCheckOutcome& m_outcome;
};

class IOCheckContainer : public CorrelationContainer {
 public:
  IOCheckContainer(ICorrelationPageSite& page, WorkerScript& script, IOCheckOutcome& outcome)
      : CorrelationContainer(page), m_script(script), m_outcome(outcome) {}

 protected:
  CCorrelationWorker* NewWorker(HWND page, DWORD cookie, const CString& path) override {
    return new IOCheckWorker(m_script, m_outcome, page, GetStatus(), cookie, path);
  }

 private:
  WorkerScript& m_script;
  IOCheckOutcome& m_outcome;
};

class IOCheckTest : public CorrelationWorkerTest {
 protected:
  void SetUp() override {
    CorrelationWorkerTest::SetUp();
    if (HasFatalFailure()) return;
    drivePage_ = std::make_unique<TestDrivePage>(&model_, driveModuleCookie_, [this](ICorrelationPageSite& site) {
      return std::unique_ptr<CorrelationContainer>(new IOCheckContainer(site, script_, outcome_));
    });
    ShowWindow(drivePage_->Hwnd(), SW_SHOW);
  }

  // Runs `check` on a worker's thread; each page of `templateId` it shows is handed to `answer` (which must
  // answer it). Answers the number of such pages shown.
  int RunCheck(const std::function<BOOL(IOCheckWorker&)>& check,
               const std::function<void(kpl::test::WindowView)>& answer = nullptr,
               UINT templateId = kTemplateIODifferences) {
    {
      std::lock_guard<std::mutex> hold(outcome_.lock);
      outcome_.check = check;
      outcome_.result = -1;
      outcome_.reason.Empty();
      outcome_.state = kCorrelationRunning;
    }
    control().ClearCalls();
    const int ended = script_.ended.load();
    drivePage_->StartWorkerCorrelation(CString());
    int shown = 0;
    HWND answered = nullptr;  // a page stays up until the next one replaces it
    for (;;) {
      bool pageUp = false;
      const bool served = kpl::test::driver().pumpUntil(
          [&] {
            const kpl::test::WindowView page = kpl::test::driver().find(templateId);
            pageUp = page.exists() && page.hwnd() != answered && IsWindowVisible(page.hwnd());
            return pageUp || script_.ended.load() > ended;
          },
          20000);
      EXPECT_TRUE(served);
      if (!served || !pageUp) break;
      ++shown;
      answered = kpl::test::driver().find(templateId).hwnd();
      if (answer) answer(kpl::test::driver().find(templateId));
      else drivePage_->Container()->GetStatus()->Cancel();
      PumpPending();
    }
    WaitForWorkers(ended + 1);
    return shown;
  }
  // The I/O page's grid rows with a text in any of columns 1 to 3, as those three texts.
  static std::vector<std::vector<std::u16string>> IOGridRows(kpl::test::WindowView page) {
    const kpl::test::GridView grid = page.control(kCtrlIOGrid).grid();
    std::vector<std::vector<std::u16string>> rows;
    for (ROWCOL row = 1; row <= grid.rows(); ++row) {
      std::vector<std::u16string> cells = {grid.cell(row, 1).value, grid.cell(row, 2).value, grid.cell(row, 3).value};
      if (cells != std::vector<std::u16string>(3)) rows.push_back(cells);
    }
    return rows;
  }
  CorrelationState State() {
    std::lock_guard<std::mutex> hold(outcome_.lock);
    return outcome_.state;
  }
  BOOL Result() {
    std::lock_guard<std::mutex> hold(outcome_.lock);
    return outcome_.result;
  }
  std::u16string Reason() {
    std::lock_guard<std::mutex> hold(outcome_.lock);
    return std::u16string(outcome_.reason.GetString());
  }
  // The server's calls of one operation in the last run, each as its inputs.
  std::vector<std::vector<std::string>> Inputs(const char* operation) {
    std::vector<std::vector<std::string>> inputs;
    for (const drivedb::test::CallRecord& call : control().Calls(operation)) inputs.push_back(call.inputs);
    return inputs;
  }
  LONG OnlineHost(const char* path) {
    CComBSTR text(kpl::Utf16FromUtf8(path).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, text, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(aux);
    return si;
  }

  // An offline instance; with a host, added to it at `port`.
  LONG Create(LONG family, LONG config, LONG major, LONG minor, LONG host = 0, LONG port = 5) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, family, config, 0, major, minor, host, &si), S_OK);
    if (host != 0) { EXPECT_EQ(schemaManager_->AddAdapterPort(host, port, si, nullptr), S_OK); }
    return si;
  }
  // The shipped drives and adapters as one data file, with one change to the drives.
  void LoadDrivesWith(const std::string& from, const std::string& to) {
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB" / "DriveDBData";
    const auto read = [&](const char* file) {
      std::stringstream text;
      text << std::ifstream(folder / file).rdbuf();
      return text.str();
    };
    std::string xml = read("10-drives.xml");
    const std::string adapters = read("20-adapters.xml");
    const size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, from.size(), to);
    const std::string root = "<DriveDBStandIn version=\"1\">", end = "</DriveDBStandIn>";
    const size_t body = adapters.find(root), close = xml.rfind(end);
    ASSERT_NE(body, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    xml.insert(close, adapters.substr(body + root.size(), adapters.rfind(end) - body - root.size()));
    std::string error;
    ASSERT_TRUE(control().LoadData(xml, &error)) << error;
  }

  IOCheckOutcome outcome_;
};

}  // namespace compare_test
