// IDriveModule::DoCommand on drives the host added, their models bound to the drive database stand-in: every
// code's result rule and what it asks of the server, the values the store-only codes keep, and the commands of
// more than one step.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "ccv_test_support.h"
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;

constexpr int kAnyValue = INT_MIN;
constexpr int kNonZero = INT_MIN + 1;

class ModuleCommandTest : public ExtensionInHostTest {
 protected:
  ObservedExtension* Add(LONG productType = 123, std::optional<LONG> configId = {},
                         std::optional<LONG> productCode = {}) {
    ObservedExtension* ext = AddDrive(productType, configId, productCode);
    module_.Release();
    if (drive_ != nullptr) drive_->QueryInterface(IID_IDriveModule, reinterpret_cast<void**>(&module_));
    return ext;
  }
  void TearDown() override {
    module_.Release();
    ExtensionInHostTest::TearDown();
  }
  HRESULT Command(int code, int data1 = 0, int data2 = 0, int* value = nullptr, int tree = 1) {
    int ignored = -7;
    return module_->DoCommand(tree, code, data1, data2, value != nullptr ? value : &ignored);
  }
  bool ServerAsked(const std::string& operation) { return !control().Calls(operation).empty(); }
  CComPtr<IDriveModule> module_;
};

// Each code on the default drive, in code order: its result, its value, and one operation it asks of the drive
// database server ("" when it asks none). Then, while the server refuses every call, the codes whose result
// is the model operation's (1/0) fail and those that always answer S_OK still do.
TEST_F(ModuleCommandTest, EveryCodeFollowsItsResultRule) {
  ASSERT_NE(Add(), nullptr);
  // The rule of the result: the model operation's 1/0, S_OK whatever it did, or an unassigned code.
  enum Rule { kOneZero, kAlwaysOk, kUnassigned };
  struct Row {
    int code;
    int data1;
    int data2;
    Rule rule;
    HRESULT hr;
    int value;
    const char* operation;  // null: not checked
    // While the server refuses every call (checked for the codes that ask it): E_FAIL where the model
    // operation gives 0, S_OK where the code always answers S_OK or the operation still succeeds (no cache
    // left to take over after a refused clone, no port change described, the server objects made again).
    HRESULT refusedHr = S_OK;
  };
  const Row rows[] = {
      {100, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {101, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {102, 0, 0, kOneZero, S_OK, 0, "GetDeviceDefinition", E_FAIL},
      {103, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {104, 0, 0, kOneZero, S_OK, kNonZero, "CreateSchemaInstance", E_FAIL},
      {105, 0, 0, kOneZero, S_OK, 0, "CompareDevices"},
      {107, 0, 0, kOneZero, S_OK, kAnyValue, "GetConfigCodeList", E_FAIL},
      {109, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {112, 1, 0, kAlwaysOk, S_OK, 0, ""},
      {113, 1, 0, kAlwaysOk, S_OK, 0, ""},
      {119, 1, 0, kAlwaysOk, S_OK, 0, ""},
      {120, 0, 0, kOneZero, S_OK, 0, "GetDeviceDefinition", E_FAIL},
      {121, 0, 0, kOneZero, S_OK, 0, nullptr},
      {122, 0, 0, kAlwaysOk, S_OK, 0, "GetParameterValue"},
      {123, 1, 0, kAlwaysOk, S_OK, 0, ""},
      {125, 0, 0, kOneZero, S_OK, 0, ""},
      {127, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {128, 0, 0, kAlwaysOk, S_OK, 1033, ""},
      {129, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {130, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {134, 0, 0, kAlwaysOk, S_OK, 21, ""},
      {136, 3, 1, kOneZero, S_OK, kAnyValue, "GetRatingCodeList", E_FAIL},
      {137, 0, 0, kAlwaysOk, S_OK, 1, "GetPortSchemaInstance"},
      {138, 0, 0, kAlwaysOk, S_OK, 1, "GetDeviceDefinition"},
      {140, 5, 0, kOneZero, S_OK, 0, "SetGenericData", E_FAIL},
      {142, 0, 0, kAlwaysOk, S_OK, 1, ""},
      {146, 0, 0, kOneZero, S_OK, 0, "GetGenericData", E_FAIL},
      {152, 0, 0, kOneZero, S_OK, 0, "GetPortChangeDescription"},
      {153, 5, 0, kOneZero, S_OK, kNonZero, "ExternalCreateSchemaInstanceV2", E_FAIL},
      {156, 0, 0, kOneZero, S_OK, 0, "SetLocale"},
      {158, 3, 1, kOneZero, S_OK, 0, "GetConfigCodeList", E_FAIL},
      {159, 0, 0, kAlwaysOk, S_OK, 1, "GetDeviceDefinition"},
      {162, 0, 0, kOneZero, S_OK, 0, nullptr},  // the stored port data back into the tree (test below)
      {163, 0, 0, kAlwaysOk, S_OK, -1, "GetDeviceAttribute"},
      {165, 0, 0, kAlwaysOk, S_OK, 1, "GetPortSchemaInstance"},
      {166, 0, 0, kAlwaysOk, S_OK, 1, ""},
      {167, 0, 0, kAlwaysOk, S_OK, -1, ""},
      {169, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {170, 0, 0, kAlwaysOk, S_OK, 3, "GetRevisionList"},
      {171, 0, 0, kAlwaysOk, S_OK, 1, "GetRevisionList"},
      {175, 0, 0, kAlwaysOk, S_OK, 1, "CanAddNewDevice"},
      {176, 5, 0, kAlwaysOk, S_OK, 0, "DeleteDeviceFromPort"},
      {177, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {178, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {180, 0, 0, kOneZero, E_FAIL, 0, ""},  // port 0 has no child module to hold
      {181, 4, 1, kAlwaysOk, E_INVALIDARG, 0, ""},  // the cache alone records where a device came from
      {182, 0, 0, kAlwaysOk, S_OK, 0, ""},  // no port whose stored data was not loaded
      {183, 0, 0, kUnassigned, E_FAIL, 0, ""},
      {99, 0, 0, kUnassigned, E_FAIL, 0, ""},
      // The rest, in an order that leaves the trees the earlier rows need.
      {108, 0, 0, kOneZero, S_OK, 0, ""},
      {110, 3, 5, kOneZero, E_FAIL, 0, ""},  // no cache tree (the clone above went into the working tree)
      {114, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {115, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {116, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {117, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {118, 4, 0, kAlwaysOk, S_OK, 0, ""},
      {124, 1, 0, kAlwaysOk, S_OK, 0, ""},
      {126, 1, 0, kAlwaysOk, S_OK, 0, ""},
      {132, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {133, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {139, 0, 0, kOneZero, S_OK, 0, nullptr},
      // Offline, the CCV information cannot be read from the drive.
      {141, 1002, 5, kOneZero, E_FAIL, 0, "GetGenericData", E_FAIL},
      {143, 0, 0, kOneZero, E_FAIL, 0, "Connect", E_FAIL},  // offline: the drive cannot be reached
      {145, 0, 0, kOneZero, S_OK, 0, ""},
      {147, 0, 0, kOneZero, S_OK, 0, ""},
      {148, 0, 0, kOneZero, E_FAIL, 0, ""},  // no failed device
      {149, 0, 0, kOneZero, E_FAIL, 0, ""},
      {150, 0, 0, kOneZero, S_OK, 0, nullptr},
      {151, 1002, 0, kOneZero, E_FAIL, 0, "GetGenericData", E_FAIL},
      {154, 0, 0, kAlwaysOk, S_OK, 0, ""},
      {157, 1, 0, kOneZero, S_OK, 0, nullptr},
      {160, 0, 0, kOneZero, E_FAIL, 0, ""},  // no online tree
      {161, 0, 0, kOneZero, E_FAIL, 0, ""},
      {168, 0, 0, kAlwaysOk, S_OK, 0, ""},
      // The model's own HRESULT, passed through.
      {172, 0, 0, kOneZero, E_FAIL, 0, "GetDeviceAttribute", E_FAIL},
      {111, 0, 0, kOneZero, S_OK, 0, nullptr},
      {106, 0, 0, kOneZero, S_OK, 0, nullptr},
      {131, 0, 0, kOneZero, S_OK, 0, nullptr},
      {144, 0, 0, kOneZero, E_FAIL, kNonZero, ""},  // no online tree: the model says so in its bits
      {164, 0, 0, kAlwaysOk, S_OK, kAnyValue, nullptr},
      {173, 0, 0, kAlwaysOk, S_OK, kAnyValue, nullptr},
      {179, 0, 0, kAlwaysOk, S_OK, kAnyValue, nullptr},
  };
  for (bool refusing : {false, true}) {
    if (refusing) control().AddFault({.hr = E_FAIL, .times = -1});
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.code) + (refusing ? " refused" : ""));
      control().ClearCalls();
      int value = -7;
      const HRESULT hr = Command(row.code, row.data1, row.data2, &value);
      if (refusing) {
        if (row.rule == kUnassigned) { EXPECT_EQ(hr, E_FAIL); }
        else if (row.operation != nullptr && *row.operation != '\0') { EXPECT_EQ(hr, row.refusedHr); }
        continue;
      }
      EXPECT_EQ(hr, row.hr);
      if (row.value == kNonZero)
        EXPECT_NE(value, 0);
      else if (row.value != kAnyValue)
        EXPECT_EQ(value, row.value);
      if (row.operation != nullptr && *row.operation == '\0') { EXPECT_TRUE(control().Calls().empty()); }
      if (row.operation != nullptr && *row.operation != '\0') { EXPECT_TRUE(ServerAsked(row.operation)); }
    }
  }
  control().ClearFaults();
  EXPECT_EQ(module_->DoCommand(1, 101, 0, 0, nullptr), E_POINTER);
}

// The port of the working tree a device of the cache came from: its own until a move is recorded, the one
// recorded (read back as the cache's attribute), its own again once recorded so; the cache's ports alone.
TEST_F(ModuleCommandTest, ACachePortsOriginIsRecordedAndReadBack) {
  ASSERT_NE(Add(), nullptr);
  const auto origin = [this](int port, int tree = 3) {
    int value = -7;
    const HRESULT hr = module_->GetModuleAttribute(tree, 138, port, &value);
    return SUCCEEDED(hr) ? value : static_cast<int>(hr);
  };
  EXPECT_EQ(origin(4), 4);
  EXPECT_EQ(Command(181, 4, 1, nullptr, 3), S_OK);
  EXPECT_EQ(origin(4), 1);
  EXPECT_EQ(origin(1), 1);
  EXPECT_EQ(Command(181, 4, 4, nullptr, 3), S_OK);
  EXPECT_EQ(origin(4), 4);
  struct Refused {
    int tree;
    int port;
    int from;
  };
  for (const Refused& refused : {Refused{1, 4, 1}, Refused{3, 15, 1}, Refused{3, -1, 1}, Refused{3, 4, 15},
                                 Refused{3, 4, -1}}) {
    SCOPED_TRACE(std::to_string(refused.tree) + " " + std::to_string(refused.port) + " " + std::to_string(refused.from));
    EXPECT_EQ(Command(181, refused.port, refused.from, nullptr, refused.tree), E_INVALIDARG);
  }
  EXPECT_EQ(origin(4), 4);
  EXPECT_EQ(origin(4, 1), E_INVALIDARG);
  EXPECT_EQ(origin(15), E_INVALIDARG);
}

// The codes that only store their data keep it where the model's other readers find it.
TEST_F(ModuleCommandTest, StoreOnlyCodesKeepTheirData) {
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  CDriveInterface& model = ext->Model();
  ASSERT_EQ(Command(114, 1), S_OK);
  ASSERT_EQ(Command(115, 1), S_OK);
  ASSERT_EQ(Command(116, 1), S_OK);
  ASSERT_EQ(Command(117, 1), S_OK);
  ASSERT_EQ(Command(154, 1), S_OK);
  EXPECT_EQ(model.IsTypeDefinitionDirty() + model.IsRevisionDirty() + model.IsIOConfigDirty() + model.IsRatingDirty() +
                model.IsAxisAssignmentDirty(),
            5);
  ASSERT_EQ(Command(118, 9), S_OK);
  int value = 0;
  EXPECT_EQ(module_->GetModuleAttribute(1, 114, 0, &value), S_OK);
  EXPECT_EQ(value, 9);
  ASSERT_EQ(Command(124, 1), S_OK);
  LONG flag = 0;
  EXPECT_EQ(module_->GetModuleAttributeFlag(1, 125, 0, 0, &flag), S_OK);
  EXPECT_EQ(flag, 1);

  // 126 refuses an option other than 1 unless its second datum is 0.
  struct OptionCase {
    int data1, data2;
    HRESULT hr;
    int stored;
  };
  const OptionCase options[] = {{5, 1, E_FAIL, 0}, {5, 0, S_OK, 5}, {1, 7, S_OK, 1}};
  for (const OptionCase& c : options) {
    SCOPED_TRACE(std::to_string(c.data1) + "," + std::to_string(c.data2));
    EXPECT_EQ(Command(126, c.data1, c.data2), c.hr);
    EXPECT_EQ(Command(127, 0, 0, &value), S_OK);
    EXPECT_EQ(value, c.stored);
  }
  for (int expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(Command(142, 0, 0, &value), S_OK);
    EXPECT_EQ(value, expected);
  }
  // 159 saves with composite commits allowed and puts the caller's setting back.
  model.SetAllowCompositeModuleCommit(0);
  EXPECT_EQ(Command(159, 0, 1, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(model.m_bAllowCompositeModuleCommit, 0);
  // 158 finds the defaults of a listed revision but hands none back.
  value = -7;
  EXPECT_EQ(Command(158, 3, 1, &value), S_OK);
  EXPECT_EQ(value, 0);
}

// 162 follows the rebuild of the tree from the device definitions in a project with automatic device
// configuration (the drive page's database creation): the ports' stored values go back into that tree, which
// keeps its instances and definitions.
TEST_F(ModuleCommandTest, StoredPortDataGoBackIntoTheTreeAsItIs) {
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  CDriveInterface& model = ext->Model();
  ASSERT_EQ(model.IsConfigScriptSupported(), 1);  // the port layout
  std::vector<int> instances;
  for (int port = 0; port < kModelPortCount; ++port) instances.push_back(model.GetPortSchemaInstance(port, kTreeWorking));
  ASSERT_GT(instances[0], 0);
  const CcvInfo stored = ccv_test::ChannelOneValue(41);
  ASSERT_EQ(model.SetPortCcvInfo(0, stored, kTreeWorking), 1);
  ASSERT_EQ(model.SaveAllDataToExtendedProperties(0), 1);
  // What a rebuild leaves: the port's values are the new instance's own again.
  ASSERT_EQ(model.SetPortCcvInfo(0, CcvInfo(), kTreeWorking), 1);
  CcvInfo cleared;
  model.GetPortCcvInfo(0, cleared, kTreeWorking);
  ASSERT_NE(cleared, stored);
  CString definition;
  ASSERT_EQ(model.GetPortDefinition(kTreeWorking, 0, definition), 1);
  control().ClearCalls();

  int value = -7;
  EXPECT_EQ(Command(162, 0, 0, &value), S_OK);
  CcvInfo now;
  model.GetPortCcvInfo(0, now, kTreeWorking);
  EXPECT_EQ(now, stored);
  for (int port = 0; port < kModelPortCount; ++port)
    EXPECT_EQ(model.GetPortSchemaInstance(port, kTreeWorking), instances[port]) << port;
  CString after;
  ASSERT_EQ(model.GetPortDefinition(kTreeWorking, 0, after), 1);
  EXPECT_EQ(after, definition);
  for (const auto& call : control().Calls())
    EXPECT_EQ(call.operation.find("Create"), std::string::npos) << call.operation;
  // The configuration the port's script keeps went back into the port's device.
  const auto written = control().Calls("SetGenericData");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front().inputs.at(0), std::to_string(instances[0]));
}

TEST_F(ModuleCommandTest, ResetFollowsTheModelAndVersion19WritesNoScript) {
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(Command(155), S_OK);
  control().AddFault({.hr = E_FAIL, .times = -1});
  EXPECT_EQ(Command(155), E_FAIL);
  control().ClearFaults();

  // The default project is of a version that keeps no configuration scripts: 157 writes nothing.
  host::Runtime().log.Clear();
  ext->Model().m_nHostProjectVersion = 19;
  EXPECT_EQ(Command(157, 1), S_OK);
  EXPECT_EQ(Count("IModule5.get_ConfigScript"), 0u);
}

TEST_F(ModuleCommandTest, RepairsOfAFailedDeviceNeedAFailedPort) {
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  CDriveInterface& model = ext->Model();
  model.m_nFailedPort = -1;
  for (int code : {148, 149}) {
    SCOPED_TRACE(code);
    control().ClearCalls();
    int value = -7;
    EXPECT_EQ(Command(code, 0, 0, &value), E_FAIL);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(control().Calls().empty());
  }
}

// 149 gives the device whose creation failed the default revision of its database, written in the key's own
// form: two bytes for kind 0, major x 100 + minor for kind 1 (the keys of product types 110 and 128). The
// device is then made from the key, at the new revision.
class FailedDeviceRepairTest : public ModuleCommandTest, public testing::WithParamInterface<int> {};

TEST_P(FailedDeviceRepairTest, WritesTheDefaultRevisionInTheKeysForm) {
  const WORD kind = static_cast<WORD>(GetParam());
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  CDriveInterface& model = ext->Model();
  // The adapter's key, as the stored definition of an empty port whose device could not be made.
  CString key;
  ASSERT_TRUE(model.GetPortDefinition(kTreeWorking, 5, key));
  DriveIdentityRecord record{};
  ASSERT_TRUE(ParseDriveIdentity(key, &record));
  record.nProductKind = kind;
  CDriveInterface::SetIdentityRevision(&record, 9, 9);
  ASSERT_TRUE(FormatDriveIdentity(&record, key));
  const int port = 6;
  ASSERT_EQ(model.GetPortSchemaInstance(port, kTreeWorking), 0);
  model.m_csPortDeviceDefinition[port] = key;
  model.m_nFailedPort = port;
  int major = 0, minor = 0;
  ASSERT_TRUE(model.GetDefaultRevision(3, &major, &minor, record.nFamilyCode, record.nConfigCode, 0, -1, CString()));

  EXPECT_EQ(Command(149), S_OK);
  EXPECT_NE(model.GetPortSchemaInstance(port, kTreeWorking), 0);
  EXPECT_EQ(model.GetMajorRevision(kTreeWorking, port), major);
  EXPECT_EQ(model.GetMinorRevision(kTreeWorking, port), minor);
}

INSTANTIATE_TEST_SUITE_P(KeyKinds, FailedDeviceRepairTest, testing::Values(0, 1));

// 135 writes the tree's major revision through the type definition and applies it: the change event the host
// fires inside the apply is the object's own and is ignored; the configuration script is written again. A
// host revision that cannot be read is traced and the command still succeeds, writing nothing.
TEST_F(ModuleCommandTest, TypeDefinitionRevisionFollowsTheWorkingTree) {
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  const int major = ext->Model().GetMajorRevision(kTreeWorking, 0);
  Answer("IModule", "get_MajorRevision", {"7"});
  ext->TypeDefinitionChangePending() = 0;
  host::Runtime().log.Clear();
  EXPECT_EQ(Command(135), S_OK);
  ASSERT_FALSE(CallsOf("ITypeDefinition").empty());
  EXPECT_EQ(CallsOf("ITypeDefinition")[0], "put_MajorRevision(" + std::to_string(major) + ")");
  EXPECT_TRUE(InOrder({"ITypeDefinition.put_MajorRevision", "IModuleDefinitionApply.ApplyTypeDefinition",
                       "IModule5.get_ConfigScript"}));
  EXPECT_EQ(ext->TypeDefinitionChangePending(), 0);
  EXPECT_EQ(ext->SkipNextTypeDefinitionChange(), 0);

  host::Runtime().faults.Clear();
  Fail("IModule", "get_MinorRevision");
  host::Runtime().log.Clear();
  EXPECT_EQ(Command(135), S_OK);
  EXPECT_EQ(Count("IModuleDefinitionApply.ApplyTypeDefinition"), 0u);
  EXPECT_EQ(Count("ITypeDefinition.put_MajorRevision"), 0u);
}

// 121: a module that reaches its network through a connected comm module takes that module's revision.
TEST_F(ModuleCommandTest, TypeRedefinitionTakesTheCommModulesRevision) {
  ObservedExtension* ext = Add(127, 10);
  ASSERT_NE(ext, nullptr);
  ASSERT_EQ(ext->Model().UsesConnectedCommModule(), 1);
  const int port = ext->Model().GetConnectedCommModulePort(kTreeWorking);
  const int major = ext->Model().GetMajorRevision(kTreeWorking, port);
  ASSERT_NE(major, ext->Model().GetMajorRevision(kTreeWorking, 0));
  Answer("IModule", "get_MajorRevision", {"7"});
  host::Runtime().log.Clear();
  EXPECT_EQ(Command(121), S_OK);
  const std::vector<std::string> writes = CallsOf("ITypeDefinition");
  EXPECT_NE(std::find(writes.begin(), writes.end(), "put_MajorRevision(" + std::to_string(major) + ")"), writes.end());
  EXPECT_TRUE(InOrder({"ITypeDefinition.put_MajorRevision", "IModuleDefinitionApply.ApplyTypeDefinition"}));
}

// 174 deletes through the port validation (data 2 the port) and repairs the datalinks; when the repair
// fails, its value is 0 and composite commits are allowed again. S_OK either way.
class DeleteDeviceCommandTest : public ModuleCommandTest, public testing::WithParamInterface<bool> {};

TEST_P(DeleteDeviceCommandTest, RepairsDatalinksOrGivesZero) {
  const bool repairFails = GetParam();
  ObservedExtension* ext = Add();
  ASSERT_NE(ext, nullptr);
  const int port = ext->Model().GetConnectedCommModulePort(kTreeWorking);
  control().ClearCalls();
  // Without the product type the data types cannot be judged and the repair cannot run.
  if (repairFails) Fail("IModule", "get_ProductType", "", 0);
  int value = -7;
  EXPECT_EQ(Command(174, 0, port, &value), S_OK);
  EXPECT_TRUE(ServerAsked("DeleteDeviceFromPort"));
  EXPECT_EQ(value, repairFails ? 0 : 1);
  EXPECT_EQ(ext->Model().m_bAllowCompositeModuleCommit, repairFails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Repair, DeleteDeviceCommandTest, testing::Bool());

}  // namespace
