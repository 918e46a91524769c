// The bed of the comparison thread's transfer tests: Drive1 online with its adapter at port 5, a project tree
// of the same drive offline (its adapter at a port the test names), the thread started as the page starts it
// with its port phases scripted to the records the test fills, and its dialogs answered through the UI driver.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "comparison/CorrelationDifferencesDlg.h"
#include "kpl/test/faults.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {

class TransferRuns : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    threadEntries_ = JournalEntries("thread");
    formatEntries_ = JournalEntries("format");
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    ASSERT_NO_FATAL_FAILURE(PrepareDrive());
    ASSERT_NO_FATAL_FAILURE(ReadDriveOnline(onlineHost_, onlineAdapter_));
    ASSERT_NO_FATAL_FAILURE(MakeProject(5));
  }
  // What the drive holds before its online tree is read.
  virtual void PrepareDrive() {}
  void TearDown() override {
    // No run's thread ended by an exception, and every message's inserts fitted its text.
    EXPECT_EQ(JournalEntries("thread"), threadEntries_);
    EXPECT_EQ(JournalEntries("format"), formatEntries_);
    parameters_.Release();
    ComparisonThread::TearDown();
  }
  static size_t JournalEntries(const char* category) {
    const std::vector<kpl::test::JournalEntry> journal = kpl::test::journal();
    return static_cast<size_t>(std::count_if(journal.begin(), journal.end(),
                                             [&](const kpl::test::JournalEntry& e) { return e.category == category; }));
  }

  // The project's drive with its adapter at `adapterPort`, both trees answered by the model, and the records
  // the scripted port phases leave (nothing different until the test says so).
  void MakeProject(int adapterPort) {
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &projectHost_), S_OK);
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 0, 0, 32, 0, 2, 2, projectHost_, &projectAdapter_),
              S_OK);
    ASSERT_EQ(schemaManager_->AddAdapterPort(projectHost_, adapterPort, projectAdapter_, nullptr), S_OK);
    ScriptTree(3, projectHost_, adapterPort, projectAdapter_);
    ScriptTree(2, onlineHost_, 5, onlineAdapter_);
    script_.portsScripted = true;
    script_.cacheSI = static_cast<int>(projectHost_);
    script_.onlineSI = static_cast<int>(onlineHost_);
    script_.commModulePort = 5;
    for (int port = 0; port < kCorrelationPortCount; ++port) script_.ports[static_cast<size_t>(port)].m_nPort = port;
    Record(0, projectHost_, onlineHost_, 20, 1);
    Record(adapterPort, projectAdapter_, adapterPort == 5 ? onlineAdapter_ : 0, 0, 32);
    if (adapterPort != 5) Record(5, 0, onlineAdapter_, 0, 32);
  }
  void ScriptTree(int tree, LONG host, int port, LONG device) {
    const std::string t = std::to_string(tree);
    model_.Answer("GetModuleAttribute(" + t + ", 101, 0)", S_OK, {static_cast<int>(host)});
    for (int p = 0; p < kCorrelationPortCount; ++p)
      model_.Answer("GetModuleAttribute(" + t + ", 102, " + std::to_string(p) + ")", S_OK,
                    {static_cast<int>(p == 0 ? host : p == port ? device : 0)});
  }
  void Record(int port, LONG project, LONG drive, int family, int config) {
    CorrelationPortInfo& record = script_.ports[static_cast<size_t>(port)];
    record.m_nProjectSchemaInstance = static_cast<int>(project);
    record.m_nDriveSchemaInstance = static_cast<int>(drive);
    record.m_nDevicePresent = project > 0 ? 1 : 0;
    record.m_nProjectFamilyCode = project > 0 ? family : -1;
    record.m_nProjectConfigCode = project > 0 ? config : -1;
    record.m_nDriveFamilyCode = drive > 0 ? family : -1;
    record.m_nDriveConfigCode = drive > 0 ? config : -1;
  }

  // A comparison run (mode 2) whose differences dialog answers `button` with the detail box clear, after
  // `whileAsked` ran in it.
  void RunCompare(int button, BOOL online = TRUE, std::function<void()> whileAsked = nullptr) {
    duringDialog_ = [button, whileAsked](kpl::test::Session& session) {
      if (session.info().templateId != kDifferencesTemplate) return;
      if (whileAsked) whileAsked();
      session.press(button);
    };
    control().ClearCalls();
    Run(script_, online, kModeCompare);
  }
  std::vector<std::string> ServerCalls(const std::string& operation) {
    std::vector<std::string> calls;
    for (const drivedb::test::CallRecord& call : control().Calls(operation)) {
      std::string line = call.operation;
      for (const std::string& input : call.inputs) line += " " + input;
      calls.push_back(line);
    }
    return calls;
  }
  size_t IndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no call " << prefix;
    return calls.size();
  }
  std::vector<UINT> Templates() {
    std::vector<UINT> templates;
    for (const kpl::test::ModalInfo& box : Boxes()) templates.push_back(box.templateId);
    return templates;
  }
  int32_t DeviceValue(const std::string& path, int parameter) {
    int32_t value = -99;
    EXPECT_EQ(network().ReadParameter(path, parameter, value), devicesim::Status::Ok);
    return value;
  }
  std::string AdapterPath() const { return std::string(kDrivePath) + "#5"; }

  RunScript script_;
  size_t threadEntries_ = 0, formatEntries_ = 0;
  CComPtr<IQXDriveParameter> parameters_;
  LONG onlineHost_ = 0, onlineAdapter_ = 0, projectHost_ = 0, projectAdapter_ = 0;
};

// The drive's output C1 differs from the project's.
class TransferRunsWithLinks : public TransferRuns {
 protected:
  // Output C1 of the drive differs from the project's.
  void PrepareDrive() override { ASSERT_EQ(network().ScriptParameter(kDrivePath, 304, 77), devicesim::Status::Ok); }
};

}  // namespace compare_test
