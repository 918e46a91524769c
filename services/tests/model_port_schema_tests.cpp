// The drive model's ports bound to the host stand-in's real drive module and to the drive database server
// stand-in: the host's child modules kept in step with the working tree's ports, the filling of a tree from a
// host's port list, and the import or conversion question put to the host.
#include "host_bound_model_fixture.h"
#include "scripted_port_list.h"

namespace {

using model_test::HostBoundModelTest;

// Each case starts from a new project and model, puts one value at port 5 through
// SetPortSchemaInstance, and then compares four separate results: the calls the host received, the
// instance the tree holds, the children left in the project and the save flag. They need not
// agree: after a failed removal the tree's port is empty although the child is still there.
TEST_F(HostBoundModelTest, TheWorkingTreesPortsKeepTheHostsChildModulesInStep) {
  enum Setup { kPlain, kVersion19, kNetworkPort, kOtherTree, kDestroying, kChildAtPort, kRemoveFails, kNoComposite };
  struct Case {
    const char* name;
    Setup setup;
    bool occupied;      // the port holds an instance before
    bool newInstance;   // the call puts an instance (else 0)
    // Child module calls in the order expected, the port number written as a string; an empty list
    // means the host must not be asked at all.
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
    // Fault rules sit in the host's runtime, not in the project, so a new project alone would
    // carry the last case's rule into this one.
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
      // The child and the instance are put in directly, not through SetPortSchemaInstance, so the
      // call under test is the only one that can touch an occupied port.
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
    // Refused only now, once the model is bound and the adapter made, so the refusal meets the
    // port change and not the setup.
    if (c.setup == kNoComposite) host::Runtime().faults.Refuse("Drive1", IID_ICompositeModule);

    model.SetPortSchemaInstance(5, c.newInstance ? adapter : 0, tree);
    EXPECT_EQ(ChildModuleCalls(), c.calls);
    EXPECT_EQ(model.GetPortSchemaInstance(5, tree), c.keepsInstance ? adapter : 0);
    EXPECT_EQ(drive_->Children().size(), c.childRemains ? 1u : 0u);
    // A child that left the project asks for the module to be saved.
    EXPECT_EQ(model.m_bSavePending, c.setup == kChildAtPort ? 1 : 0);
    // Cleared in every case before the model goes, so the flag one case sets plays no part in its
    // destruction.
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
  // With importing set the answer would be 1, so the 0 below can only come from the refused
  // interface.
  project_->importing = true;
  host::Runtime().faults.Refuse("Drive1", IID_IModuleInternal4);
  EXPECT_EQ(model.IsImportingOrConverting(), 0);
  // 80004002 is E_NOINTERFACE in hexadecimal, the code of the refused query.
  EXPECT_NE(TraceText().find("ERROR: Failed creating IModuleInternal4(): 80004002"), std::string::npos);
}

// Puts a relay between the model and its schema manager, so that a test can dictate the port list
// text. Tests that need the server's own list call HostBoundModel instead and leave the relay
// unused.
class PortListTest : public HostBoundModelTest {
 protected:
  // The model with its schema manager answering port lists the test chooses.
  CDriveInterface& ScriptedModel() {
    CDriveInterface& model = HostBoundModel();
    // The relay is built around the real manager, so the pointer must be read here and kept in
    // real_ before the model's member is overwritten.
    relay_ = std::make_unique<model_test::ScriptedPortListSchemaManager>(model.m_pIQXDriveSchemaManager);
    real_ = model.m_pIQXDriveSchemaManager;
    model.m_pIQXDriveSchemaManager = relay_.get();
    return model;
  }
  void TearDown() override {
    // The model gets its real manager back before the base fixture tears down, while the relay
    // still exists. real_ stays null when ScriptedModel was not called, and then there is nothing
    // to restore.
    if (model_ && real_ != nullptr) model_->m_pIQXDriveSchemaManager = real_;
    HostBoundModelTest::TearDown();
  }
  std::unique_ptr<model_test::ScriptedPortListSchemaManager> relay_;
  // Borrowed from the model for the swap; this fixture does not release it.
  IQXDriveSchemaManager* real_ = nullptr;
};

TEST_F(PortListTest, APairOutsideThePortsEndsTheFillAfterThePairsBeforeIt) {
  struct Case {
    const char16_t* list;
    bool moduleForm;
    // 0 when a pair names port 0 or 16, which ends the fill; 1 when the list is read to its end,
    // even an empty one or one with a trailing comma. Port 15 does not end it: in 15,1005,2,1002
    // the pair for port 2 is still taken. An instance of 0, as in 3,0, leaves that port empty and
    // the fill goes on.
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
    // Every port starts with a leftover instance, port 3 with 903 for example, so an expected 0
    // proves that the fill emptied the port, also when it ended early.
    for (int port = 0; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 900 + port, kTreeCache);
    relay_->portList = c.list;
    const int result = c.moduleForm ? model.UpdatePortSchemaListModule(1001, kTreeCache)
                                    : model.UpdatePortSchemaList(1001, 0, kTreeCache);
    EXPECT_EQ(result, c.result);
    // The host goes to port 0 whatever the list says, even when its first pair ends the fill.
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
  // The adapter is attached through the schema manager alone, so the model can learn of it at port
  // 5 only by reading the server's list.
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, 5, adapter, &value), S_OK);
  // A marker in the cache tree: a fill that went there would empty port 6.
  model.SetPortSchemaInstance(6, 4242, kTreeCache);

  // The flag 1 outranks the tree argument: the cache is named, the online tree is filled.
  EXPECT_EQ(model.UpdatePortSchemaList(host, 1, kTreeCache), 1);
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeOnline), host);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), adapter);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), 4242);  // the tree named was not touched

  // Without a host instance there is no list to ask for, and the answer is 0.
  EXPECT_EQ(model.UpdatePortSchemaList(0, 1, kTreeCache), 0);
  control().AddFault({.operation = "GetAdapterPortList", .hr = E_FAIL});
  EXPECT_EQ(model.UpdatePortSchemaList(host, 1, kTreeCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), adapter);  // a failed read changes nothing
}

}  // namespace
