// The drive model's ports bound to the host stand-in's real drive module and to the drive database server
// stand-in: the host's child modules kept in step with the working tree's ports, the filling of a tree from a
// host's port list, and the import or conversion question put to the host.
#include <fstream>
#include <iterator>

#include "CallLog.h"
#include "Catalogue.h"
#include "PVComponents/TraceLog.h"
#include "Project.h"
#include "model_fixture.h"
#include "scripted_port_list.h"

namespace {

class HostBoundModelTest : public model_test::BoundModelFixture {
 protected:
  void SetUp() override {
    BoundModelFixture::SetUp();
    host::Runtime().log.Clear();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = GetCurrentThreadId();
    project_ = std::make_unique<host::Project>();
  }
  void TearDown() override {
    model_.reset();
    if (project_) project_->Close();
    project_.reset();
    host::Runtime().faults.Clear();
    host::Runtime().uiThread = 0;
    g_bDumpDebugData = 0;
    BoundModelFixture::TearDown();
  }

  // The model bound to a drive module "Drive1" of the host's project (product type 123, not new).
  CDriveInterface& HostBoundModel() {
    const host::ModuleType* type = host::Catalogue::Builtin().Find(123);
    EXPECT_NE(type, nullptr);
    drive_ = host::Module::Create(*project_, host::ModuleKind::Drive, type, nullptr);
    drive_->SetUId(project_->TakeUId());
    drive_->working.name = u"Drive1";
    drive_->ApplyConnectionLayout();
    drive_->RebuildConnectionObjects();
    project_->modules.push_back(drive_);
    CComPtr<IModule> module;
    EXPECT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    model_ = std::make_unique<CDriveInterface>();
    EXPECT_EQ(model_->SetIModule(module), 1);
    host::Runtime().log.Clear();
    return *model_;
  }

  // A child of the drive at `port`, made and added the way the host's own project loading leaves one.
  void AddChildAt(int port) {
    CComPtr<IUnknown> child;
    ASSERT_EQ(drive_->CreateChildModule(1, 0, 0, &child), S_OK);
    CComPtr<ITopology> topology;
    ASSERT_EQ(child->QueryInterface(IID_ITopology, reinterpret_cast<void**>(&topology)), S_OK);
    CComPtr<IPort> upstream;
    ASSERT_EQ(topology->get_Port(&upstream), S_OK);
    CComBSTR address(kpl::Utf16FromUtf8(std::to_string(port)).c_str());
    ASSERT_EQ(upstream->put_Address(address), S_OK);
    ASSERT_EQ(drive_->AddChildModule(child), S_OK);
    host::Runtime().log.Clear();
  }

  // The composite-module calls the host saw, in order.
  static std::vector<std::string> ChildModuleCalls() {
    std::vector<std::string> calls;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      if (record.iface == "ICompositeModule") calls.push_back(record.method + "(" + record.args + ")");
    return calls;
  }

  LONG NewAdapter(CDriveInterface& model) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &si), S_OK);
    return si;
  }

  // The plug-in's trace file switched on for the test, and its text read back.
  void TraceToFile() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane Zovuvorire\\Common", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string folder = u"C:\\Trace";
    ASSERT_EQ(RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    CreateDirectoryW(u"C:\\Trace", nullptr);
    CreateDirectoryW(u"C:\\Trace\\Components", nullptr);
    g_nDebugLogLevel = 3;
    g_bDumpDebugData = 1;
  }
  std::string TraceText() {
    CloseTraceLogFiles();
    std::ifstream in(root_.path() + "/C/Trace/Components/Dump_Olbrecht.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;  // the file is UTF-16LE; the traces checked here are ASCII
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i + 1] == 0) text += bytes[i];
    return text;
  }

  std::unique_ptr<host::Project> project_;
  CComPtr<host::Module> drive_;
};

TEST_F(HostBoundModelTest, TheWorkingTreesPortsKeepTheHostsChildModulesInStep) {
  enum Setup { kPlain, kVersion19, kNetworkPort, kOtherTree, kDestroying, kChildAtPort, kRemoveFails, kNoComposite };
  struct Case {
    const char* name;
    Setup setup;
    bool occupied;      // the port holds an instance before
    bool newInstance;   // the call puts an instance (else 0)
    std::vector<std::string> calls;
    bool keepsInstance;
    bool childRemains;
  } cases[] = {
      {"version-19 project", kVersion19, false, true, {}, true, false},
      {"the network port", kNetworkPort, false, true, {}, true, false},
      {"a tree other than the working tree", kOtherTree, false, true, {}, true, false},
      {"the same instance with no key", kPlain, false, false, {}, false, false},
      {"while the model is destroyed", kDestroying, true, false, {}, false, true},
      {"instance 0", kChildAtPort, true, false, {"RemoveChildModule(\"5\")"}, false, false},
      {"a failed removal", kRemoveFails, true, false, {"RemoveChildModule(\"5\")"}, false, true},
      {"no composite interface", kNoComposite, false, true, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    host::Runtime().faults.Clear();
    if (c.setup == kVersion19) project_->version = 19;
    CDriveInterface& model = HostBoundModel();
    const int tree = c.setup == kOtherTree ? kTreeCache : kTreeWorking;
    if (c.setup == kNetworkPort) {
      model.m_bUsesConnectedCommModule = 1;
      model.m_nConnectedCommModulePort = 5;
    }
    const LONG adapter = NewAdapter(model);
    if (c.occupied) {
      AddChildAt(5);
      model.m_nPortSchemaInstance[5] = adapter;
    }
    if (c.setup == kDestroying) model.m_bDestroying = 1;
    if (c.setup == kRemoveFails) {
      host::FaultRule rule;
      rule.iface = "ICompositeModule";
      rule.method = "RemoveChildModule";
      host::Runtime().faults.Add(rule);
    }
    if (c.setup == kNoComposite) host::Runtime().faults.Refuse("Drive1", IID_ICompositeModule);

    model.SetPortSchemaInstance(5, c.newInstance ? adapter : 0, tree);
    EXPECT_EQ(ChildModuleCalls(), c.calls);
    EXPECT_EQ(model.GetPortSchemaInstance(5, tree), c.keepsInstance ? adapter : 0);
    EXPECT_EQ(drive_->Children().size(), c.childRemains ? 1u : 0u);
    // A child that left the project asks for the module to be saved.
    EXPECT_EQ(model.m_bSavePending, c.setup == kChildAtPort ? 1 : 0);
    model.m_bDestroying = 0;
    model_.reset();
  }
}

TEST_F(HostBoundModelTest, ImportOrConversionIsEitherFlagAndNoAnswerWithoutTheInterface) {
  struct Case {
    bool importing;
    bool converting;
    int expected;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
  CDriveInterface& model = HostBoundModel();
  for (const Case& c : cases) {
    project_->importing = c.importing;
    project_->converting = c.converting;
    EXPECT_EQ(model.IsImportingOrConverting(), c.expected) << c.importing << c.converting;
  }
  TraceToFile();
  project_->importing = true;
  host::Runtime().faults.Refuse("Drive1", IID_IModuleInternal4);
  EXPECT_EQ(model.IsImportingOrConverting(), 0);
  EXPECT_NE(TraceText().find("ERROR: Failed creating IModuleInternal4(): 80004002"), std::string::npos);
}

class PortListTest : public HostBoundModelTest {
 protected:
  // The model with its schema manager answering port lists the test chooses.
  CDriveInterface& ScriptedModel() {
    CDriveInterface& model = HostBoundModel();
    relay_ = std::make_unique<model_test::ScriptedPortListSchemaManager>(model.m_pIQXDriveSchemaManager);
    real_ = model.m_pIQXDriveSchemaManager;
    model.m_pIQXDriveSchemaManager = relay_.get();
    return model;
  }
  void TearDown() override {
    if (model_ && real_ != nullptr) model_->m_pIQXDriveSchemaManager = real_;
    HostBoundModelTest::TearDown();
  }
  std::unique_ptr<model_test::ScriptedPortListSchemaManager> relay_;
  IQXDriveSchemaManager* real_ = nullptr;
};

TEST_F(PortListTest, APairOutsideThePortsEndsTheFillAfterThePairsBeforeIt) {
  struct Case {
    const char16_t* list;
    bool moduleForm;
    int result;
    std::vector<std::pair<int, int>> ports;  // (port, instance) expected; every other port 1-14 is empty
  } cases[] = {
      {u"1,1002,16,1003", false, 0, {{1, 1002}}},
      {u"1,1002,16,1003", true, 0, {{1, 1002}}},
      {u"15,1005,2,1002", false, 1, {{2, 1002}}},
      {u"0,1007", false, 0, {}},
      {u"3,0,4,1004", true, 1, {{4, 1004}}},
      {u"", false, 1, {}},
      {u"4,1004,", false, 1, {{4, 1004}}},
  };
  CDriveInterface& model = ScriptedModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.list));
    for (int port = 0; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 900 + port, kTreeCache);
    relay_->portList = c.list;
    const int result = c.moduleForm ? model.UpdatePortSchemaListModule(1001, kTreeCache)
                                    : model.UpdatePortSchemaList(1001, 0, kTreeCache);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeCache), 1001);
    for (int port = 1; port < kModelPortCount; ++port) {
      int expected = 0;
      for (const auto& [p, si] : c.ports)
        if (p == port) expected = si;
      EXPECT_EQ(model.GetPortSchemaInstance(port, kTreeCache), expected) << port;
    }
  }
}

TEST_F(PortListTest, TheOnlineFlagFillsTheOnlineTreeFromTheServersList) {
  CDriveInterface& model = HostBoundModel();
  const LONG host = NewStandardDrive(model);
  const LONG adapter = NewAdapter(model);
  LONG value = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, 5, adapter, &value), S_OK);
  model.SetPortSchemaInstance(6, 4242, kTreeCache);

  EXPECT_EQ(model.UpdatePortSchemaList(host, 1, kTreeCache), 1);
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeOnline), host);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), adapter);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), 4242);  // the tree named was not touched

  EXPECT_EQ(model.UpdatePortSchemaList(0, 1, kTreeCache), 0);
  control().AddFault({.operation = "GetAdapterPortList", .hr = E_FAIL});
  EXPECT_EQ(model.UpdatePortSchemaList(host, 1, kTreeCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), adapter);  // a failed read changes nothing
}

}  // namespace
