// The worker's Modbus mapping check and its last two phases over the drive database stand-in: the mapping of a
// communication module and the node addresses of the drives behind it (a network of its own), the port devices
// read from Drive1 and compared, and the differences corrected by upload into the project or download into
// the simulated drive; the questions answered through the UI driver.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "support/IOCheckWorkerBed.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {
namespace {

// A communication module (family 20: mapping parameters 14 to 28) and drives of family 9 (node address 124)
// at positions 0 and 2; position 3 holds a family without a node address parameter.
constexpr char16_t kModbusNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='Comm' path='sim:comm' template='DRV20' family='20' config='1' rev='3.1' lang='0'"
    u"        languages='0 4'>"
    u"  <Param n='14' value='41'/> <Param n='24' value='1'/> <Param n='25' value='9'/> <Param n='26' value='3'/>"
    u"  <Param n='27' value='4'/> <Param n='28' value='5'/>"
    u" </Drive>"
    u" <Drive name='N0' path='sim:n0' template='DRV09' family='9' config='0' rev='1.1' lang='0' languages='0'>"
    u"  <Param n='124' value='4'/>"
    u" </Drive>"
    u" <Drive name='N2' path='sim:n2' template='DRV09' family='9' config='0' rev='1.1' lang='0' languages='0'>"
    u"  <Param n='124' value='6'/>"
    u" </Drive>"
    u" <Drive name='N3' path='sim:n3' template='DRV20' family='20' config='1' rev='3.1' lang='0' languages='0 4'>"
    u"  <Param n='124' value='8'/>"
    u" </Drive>"
    u"</DeviceNetwork>";

class CorrelationCorrection : public IOCheckTest {
 protected:
  // One port record of the worker: its instances and family codes, its difference bits.
  struct PortSetting {
    int port;
    LONG project, drive;
    int projectFamily, driveFamily;
    int differences = 0;
  };
  // Runs `step` on the worker's thread with the port records, the upload flags and the trees set; keeps the
  // settled flags, the changes-applied flag and the progress it left.
  void RunStep(BOOL (IOCheckWorker::*step)(), const std::vector<PortSetting>& ports,
               const std::function<void(kpl::test::WindowView)>& answer = nullptr, UINT templateId = 0) {
    shown_ = RunCheck(
        [&](IOCheckWorker& worker) {
          worker.m_nOnlineHostSI = online_;
          worker.m_nProjectHostSI = project_;
          worker.m_bUsesCommModule = usesCommModule_ ? TRUE : FALSE;
          worker.m_bProductCode125 = productCode125_ ? TRUE : FALSE;
          worker.m_nProjectCommModuleSI = projectComm_;
          worker.m_nOnlineCommModuleSI = onlineComm_;
          worker.m_bPortUpload.fill(FALSE);
          for (const PortSetting& p : ports) {
            CorrelationPortInfo& record = worker.m_PortInfo[p.port];
            record.m_nProjectSchemaInstance = p.project;
            record.m_nDriveSchemaInstance = p.drive;
            record.m_nProjectFamilyCode = p.projectFamily;
            record.m_nDriveFamilyCode = p.driveFamily;
            record.m_nPortDifferences = p.differences;
            record.m_strDriveDeviceName = u"Drive 20";
            worker.m_bPortUpload[p.port] = upload_.count(p.port) != 0 ? TRUE : FALSE;
            worker.m_bPortSettled[p.port] = settled_.count(p.port) != 0 ? TRUE : FALSE;
          }
          const BOOL result = (worker.*step)();
          settledAfter_.clear();
          for (int port = 0; port < kCorrelationPortCount; ++port)
            if (worker.m_bPortSettled[port]) settledAfter_.push_back(port);
          changesApplied_ = worker.m_bChangesApplied;
          percent_ = worker.m_pStatus->GetProgress().nPercent;
          return result;
        },
        answer, templateId != 0 ? templateId : kTemplateIODifferences);
  }
  // The values of one logged operation's input at `index`, in call order.
  std::vector<std::string> Input(const char* operation, size_t index) {
    std::vector<std::string> values;
    for (const auto& inputs : Inputs(operation)) values.push_back(inputs.at(index));
    return values;
  }
  // The model's DoCommand calls of one command, without their results.
  std::vector<std::string> ModelCommands(int command) {
    std::vector<std::string> calls;
    const std::string middle = ", " + std::to_string(command) + ", ";
    for (const std::string& call : model_.Calls())
      if (call.rfind("DoCommand(", 0) == 0 && call.find(middle) != std::string::npos)
        calls.push_back(call.substr(0, call.find(" ->")));
    return calls;
  }
  static void Press(kpl::test::WindowView page, int control) {
    // Sent as the button's notification: the page acts on it whether or not the button is enabled.
    SendMessageW(page.hwnd(), WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page.hwnd(), control)));
  }

  LONG online_ = 0, project_ = 0, projectComm_ = 0, onlineComm_ = 0;
  bool usesCommModule_ = true, productCode125_ = false;
  std::set<int> upload_, settled_;
  int shown_ = 0;
  std::vector<int> settledAfter_;
  BOOL changesApplied_ = FALSE;
  int percent_ = 0;
};

// ---- the Modbus mapping

class ModbusMapping : public CorrelationCorrection {
 protected:
  void SetUp() override {
    CorrelationCorrection::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(kModbusNetwork, &error)) << error;
    ASSERT_EQ(parameters_.CoCreateInstance(CLSID_QXDriveParameter), S_OK);
    onlineComm_ = OnlineHost("sim:comm");
    projectComm_ = Create(20, 1, 3, 1);
    const int values[] = {1, 9, 3, 4, 5};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 24 + i, values[i]), S_OK);
    ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 14, 41), S_OK);
    for (int position : {0, 2}) {
      nodeProject_[position] = Create(9, 0, 1, 1);
      nodeOnline_[position] = OnlineHost(position == 0 ? "sim:n0" : "sim:n2");
      ASSERT_EQ(parameters_->SetParameterValue(nodeProject_[position], 124, position == 0 ? 4 : 6), S_OK);
    }
    nodeProject_[3] = Create(20, 1, 3, 1);
    nodeOnline_[3] = OnlineHost("sim:n3");
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {127});
  }
  void TearDown() override {
    parameters_.Release();
    CorrelationCorrection::TearDown();
  }
  // Positions 0 and 2 with drives of family 9 on both sides, 1 only in the project, 3 of family 20.
  std::vector<PortSetting> Positions() const {
    return {{0, nodeProject_[0], nodeOnline_[0], 9, 9},
            {1, nodeProject_[0], 0, 9, 0},
            {2, nodeProject_[2], nodeOnline_[2], 9, 9},
            {3, nodeProject_[3], nodeOnline_[3], 20, 20}};
  }
  // The parameters each read touched, as "instance:parameter".
  std::vector<std::string> ReadParameters() {
    std::vector<std::string> read;
    for (const auto& inputs : Inputs("GetParameterValue")) read.push_back(inputs.at(0) + ":" + inputs.at(1));
    return read;
  }

  CComPtr<IQXDriveParameter> parameters_;
  LONG nodeProject_[4] = {}, nodeOnline_[4] = {};
};

TEST_F(ModbusMapping, OnlyAKnownProductTypeWithACommunicationModuleIsRead) {
  struct Case {
    const char* name;
    bool usesCommModule;
    int productType;
    BOOL result;
    int firstParameter;  // 0: nothing is read
  };
  const Case cases[] = {{"no communication module", false, 127, TRUE, 0},
                        {"product type 127", true, 127, TRUE, 24},
                        {"product type 136", true, 136, TRUE, 14},
                        {"another product type", true, 130, FALSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usesCommModule_ = c.usesCommModule;
    model_.Answer("GetModuleAttribute(1, 128, 0)", S_OK, {c.productType});
    RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions(), [](kpl::test::WindowView page) { page.escape(); }, kTemplateModbusMapping);
    EXPECT_EQ(shown_, 0);
    EXPECT_EQ(Result(), c.result);
    const std::vector<std::string> read = ReadParameters();
    if (c.firstParameter == 0) {
      EXPECT_TRUE(read.empty());
      continue;
    }
    ASSERT_GE(read.size(), 10u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(read[2 * i], std::to_string(projectComm_) + ":" + std::to_string(c.firstParameter + i));
      EXPECT_EQ(read[2 * i + 1], std::to_string(onlineComm_) + ":" + std::to_string(c.firstParameter + i));
    }
    EXPECT_TRUE(Inputs("SetParameterValue").empty());
  }
}

TEST_F(ModbusMapping, EqualValuesAskNothingAndPositionsWithoutANodeParameterAreNotRead) {
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions());
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(shown_, 0);
  EXPECT_EQ(changesApplied_, FALSE);
  const std::vector<std::string> read = ReadParameters();
  const std::vector<std::string> nodes(read.begin() + 10, read.end());
  EXPECT_EQ(nodes, (std::vector<std::string>{std::to_string(nodeProject_[0]) + ":124",
                                             std::to_string(nodeOnline_[0]) + ":124",
                                             std::to_string(nodeProject_[2]) + ":124",
                                             std::to_string(nodeOnline_[2]) + ":124"}));
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
}

TEST_F(ModbusMapping, DifferencesAreShownAndOnlyTheDifferingDriveValuesGoIntoTheProject) {
  ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 25, 7), S_OK);
  ASSERT_EQ(parameters_->SetParameterValue(nodeProject_[0], 124, 3), S_OK);
  ASSERT_EQ(parameters_->SetParameterValue(nodeProject_[3], 124, 2), S_OK);  // no node address: left alone
  std::vector<std::u16string> texts;
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions(), [&](kpl::test::WindowView page) {
    for (int control : {kCtrlPageText1, kCtrlPageText2, kCtrlPageText3, kCtrlPageText4})
      texts.push_back(page.control(control).text());
    page.press(IDOK);
  }, kTemplateModbusMapping);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"3,6", u"4,6", u"1,7,3,4,5", u"1,9,3,4,5"}));
  const auto writes = Inputs("SetParameterValue");
  EXPECT_EQ(writes, (std::vector<std::vector<std::string>>{{std::to_string(projectComm_), "25", "9"},
                                                           {std::to_string(nodeProject_[0]), "124", "4"}}));
  EXPECT_EQ(changesApplied_, TRUE);
  LONG value = 0;
  ASSERT_EQ(parameters_->GetParameterValue(nodeProject_[3], 124, 0, &value), S_OK);
  EXPECT_EQ(value, 2);
}

TEST_F(ModbusMapping, AStoppedQuestionOrAFailedReadWritesNothing) {
  ASSERT_EQ(parameters_->SetParameterValue(projectComm_, 25, 7), S_OK);
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions(), [](kpl::test::WindowView page) { page.escape(); }, kTemplateModbusMapping);
  EXPECT_EQ(Result(), FALSE);
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
  EXPECT_EQ(changesApplied_, FALSE);

  control().AddFault({.operation = "GetParameterValue", .hr = E_FAIL, .times = -1});
  RunStep(&IOCheckWorker::BuiltVerifyModbusMapping, Positions());
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(shown_, 0);
  EXPECT_TRUE(Inputs("SetParameterValue").empty());
}

}  // namespace
}  // namespace compare_test
