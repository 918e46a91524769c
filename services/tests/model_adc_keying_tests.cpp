// Automatic device configuration settings of the ports and their electronic keying, against the host stand-in's
// drive module and the drive database server stand-in.
#include "cstring_utf8.h"
#include "host_bound_model_fixture.h"
#include "kpl/test/driver.h"

namespace {

// The standard drive and adapter 0/32 as the other tests use them, and a drive of family 21 that does not
// allow ADC (flag 122 is 0).
constexpr char kDrivesWithAndWithoutAdc[] = R"(<DriveDBStandIn version="1">
  <Template id="DRV20" family="20" name="Drive 20"><Config code="0" text="Base"/><Flag id="122"/></Template>
  <Template id="ADP0-32" family="0" name="Adapter 32"><Config code="32" text="Adapter"/><Flag id="154"/></Template>
  <Template id="DRV21" family="21" name="Drive 21"><Config code="0" text="Base"/><Flag id="122" value="0"/></Template>
  <Database template="DRV20" config="0" languages="0" revisions="3.1"/>
  <Database template="ADP0-32" config="32" languages="0" revisions="2.2" hostFamilies="20 21"/>
  <Database template="DRV21" config="0" languages="0" revisions="1.1"/>
</DriveDBStandIn>)";

// Drives the model's ADC and keying calls against a host project and checks three things: the
// values returned, the settings left in the host, and the calls the host logged. Each test first
// builds the drive and its adapter, then sets the starting settings, and clears the log where
// setup or earlier calls would blur the result. Failures are injected as fault rules or prepared
// answers. Tests that loop over cases replace the project and drop the model each round, so no
// case sees the state of the one before.
class AdcKeyingTest : public model_test::HostBoundModelTest {
 protected:
  // The drive at port 0 and adapter 0/32 at port 5 of the working tree, the adapter's child in the host.
  CDriveInterface& DriveWithAdapter() {
    // The instances in the model and the child in the host must describe the same adapter: family
    // 0, config 32, port 5. The connected module's codes and port are set by hand here to match
    // the instance created at revision 2.2.
    CDriveInterface& model = HostBoundModel();
    model.m_nPortSchemaInstance[0] = NewStandardDrive(model);
    LONG adapter = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 32, 0, 2, 2, &adapter), S_OK);
    model.m_nPortSchemaInstance[5] = adapter;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 32;
    model.m_nConnectedCommModulePort = 5;
    model.m_nDeviceFamilyCode = 20;
    AddChildAt(5);
    return model;
  }
  host::AdcSettings& Adc(int port) {
    // Every port other than 0 maps to the first child, so this works only after DriveWithAdapter
    // has added it; without a child, at(0) throws.
    return port == 0 ? drive_->working.adc : drive_->Children().at(0)->working.adc;
  }
  // The ADC writes the host saw: "<port> <method> <value>", port 0 the drive itself.
  static std::vector<std::string> AdcWrites() {
    // The log is read from its last Clear onwards, in call order, which lets the tests check the
    // sequence of writes as well as their values. Reads of the settings are filtered out by the
    // "put_" prefix.
    std::vector<std::string> writes;
    for (const host::CallRecord& r : host::Runtime().log.Records()) {
      if (r.iface != "IDrivesADCSettings" || r.method.rfind("put_", 0) != 0) continue;
      const bool child = r.object.rfind("child", 0) == 0;
      writes.push_back(std::string(child ? "5 " : "0 ") + r.method + " " + r.args);
    }
    return writes;
  }
  static host::FaultRule Fault(const char* iface, const char* method, HRESULT hr = E_FAIL) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.hr = hr;
    rule.times = 0;
    return rule;
  }
};

// A port that gains the capability gets its mode first and then both options set to FALSE; a port
// that loses it gets the same three writes with the mode last. Port 0 is handled before port 5 in
// both directions.
TEST_F(AdcKeyingTest, CapabilityFollowsTheAdaptersAndTheDrivesFlags) {
  std::string error;
  ASSERT_TRUE(control().LoadData(kDrivesWithAndWithoutAdc, &error)) << error;
  CDriveInterface& model = DriveWithAdapter();
  EXPECT_EQ(model.UpdateADCCapabilities(), 1);
  EXPECT_EQ(AdcWrites(), (std::vector<std::string>{
                             "0 put_DrivesADCMode TRUE", "0 put_DrivesADCEnabled FALSE",
                             "0 put_ShutdownParentOnFault FALSE", "5 put_DrivesADCMode TRUE",
                             "5 put_DrivesADCEnabled FALSE", "5 put_ShutdownParentOnFault FALSE"}));
  EXPECT_TRUE(Adc(0).mode);
  EXPECT_TRUE(Adc(5).mode);

  // A drive that does not allow ADC takes every port back, enables and shutdown first.
  LONG drive21 = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 21, 0, 0, 1, 1, &drive21), S_OK);
  // Only the schema instance at port 0 is exchanged; the test leaves m_nDeviceFamilyCode at 20.
  // The adapter's enable is then switched on so that the update has a setting to take back.
  model.m_nPortSchemaInstance[0] = drive21;
  Adc(5).enabled = true;
  host::Runtime().log.Clear();
  EXPECT_EQ(model.UpdateADCCapabilities(), 1);
  EXPECT_EQ(AdcWrites(), (std::vector<std::string>{
                             "0 put_DrivesADCEnabled FALSE", "0 put_ShutdownParentOnFault FALSE",
                             "0 put_DrivesADCMode FALSE", "5 put_DrivesADCEnabled FALSE",
                             "5 put_ShutdownParentOnFault FALSE", "5 put_DrivesADCMode FALSE"}));
  EXPECT_EQ(Adc(5), host::AdcSettings{});
}

// Over every combination of the enables at the drive (port 0) and the adapter (port 5), for a capability that
// comes and one that goes, while a project is imported: the settings end off as before, and the module's warnings
// name, per port, exactly those that were on (the drive's shutdown option never: the drive has no parent).
TEST_F(AdcKeyingTest, SettingsACapabilityChangeSwitchesOffAreNamed) {
  std::string error;
  ASSERT_TRUE(control().LoadData(kDrivesWithAndWithoutAdc, &error)) << error;
  // Builds the warning expected for one port, or an empty string when neither option was on. With
  // both on, the two quoted names are joined by a comma and the ending depends on whether the
  // capability comes or goes.
  auto line = [](int port, bool enabled, bool shutdown, bool comes) {
    if (!enabled && !shutdown) return std::string();
    std::string names = enabled ? "\"Enable Automatic Device Configuration\"" : "";
    if (shutdown) names += std::string(enabled ? ", " : "") + "\"Fail Drive Connection on Peripheral Error\"";
    return "Port " + std::to_string(port) + ": " + names + " switched off: " +
           (comes ? "automatic device configuration starts off at a port that newly can do it."
                  : "this drive cannot do automatic device configuration.");
  };
  for (const bool comes : {true, false}) {
    // Bits 0 and 1 are the drive's enable and shutdown, bits 2 and 3 the adapter's. For example,
    // bits 6 means drive shutdown and adapter enable, so only a line for port 5 naming the enable
    // is expected.
    for (int bits = 0; bits < 16; ++bits) {
      // The mode starts opposite to the outcome, so that the update finds a change to make at both
      // ports; a port already at the capability would be skipped and keep its options.
      const host::AdcSettings drive{!comes, (bits & 1) != 0, (bits & 2) != 0};
      const host::AdcSettings adapter{!comes, (bits & 4) != 0, (bits & 8) != 0};
      SCOPED_TRACE(std::string(comes ? "comes" : "goes") + ", bits " + std::to_string(bits));
      project_->Close();
      project_ = std::make_unique<host::Project>();
      // The import state is set before the model is bound to the new project.
      project_->importing = true;
      CDriveInterface& model = DriveWithAdapter();
      if (!comes) {
        LONG drive21 = 0;
        ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 21, 0, 0, 1, 1, &drive21), S_OK);
        model.m_nPortSchemaInstance[0] = drive21;
      }
      // The settings can be placed only now, because the adapter's child did not exist before
      // DriveWithAdapter.
      Adc(0) = drive;
      Adc(5) = adapter;
      EXPECT_EQ(model.UpdateADCCapabilities(), 1);
      EXPECT_EQ(Adc(0), (host::AdcSettings{comes, false, false}));
      EXPECT_EQ(Adc(5), (host::AdcSettings{comes, false, false}));
      std::string expected;
      // The drive's shutdown is passed as false whatever its bit says, so a drive with only that
      // option on adds no line. Lines are separated by a newline, with none at the end.
      for (const std::string& text :
           {line(0, drive.enabled, false, comes), line(5, adapter.enabled, adapter.shutdownParentOnFault, comes)})
        if (!text.empty()) expected += (expected.empty() ? "" : "\n") + text;
      EXPECT_EQ(model_test::Utf8(model.m_csImportWarnings), expected);
      EXPECT_TRUE(model.m_csImportErrors.IsEmpty());
      // The model goes before the next round closes the project it was bound to.
      model_.reset();
    }
  }
}

// Each case bends one condition of an otherwise normal update and lists the exact writes that
// should remain. An empty list means that no ADC setting of either port may be written.
TEST_F(AdcKeyingTest, CapabilityUpdateEdgeCases) {
  enum Setup { kCommModuleAdcFlagFails, kDriveAdcFlagFails, kUnexpectedMode, kPortAlreadyCapable, kOlderProject };
  struct Case {
    const char* name;
    Setup setup;
    std::vector<std::string> writes;
  } cases[] = {
      {"flag 154 unreadable: nothing changes", kCommModuleAdcFlagFails, {}},
      {"flag 122 unreadable: the capability stands", kDriveAdcFlagFails,
       {"0 put_DrivesADCMode TRUE", "0 put_DrivesADCEnabled FALSE", "0 put_ShutdownParentOnFault FALSE",
        "5 put_DrivesADCMode TRUE", "5 put_DrivesADCEnabled FALSE", "5 put_ShutdownParentOnFault FALSE"}},
      {"E_UNEXPECTED from the mode counts as read", kUnexpectedMode,
       {"0 put_DrivesADCMode TRUE", "0 put_DrivesADCEnabled FALSE", "0 put_ShutdownParentOnFault FALSE",
        "5 put_DrivesADCMode TRUE", "5 put_DrivesADCEnabled FALSE", "5 put_ShutdownParentOnFault FALSE"}},
      {"a port already at the capability is left alone", kPortAlreadyCapable,
       {"0 put_DrivesADCMode TRUE", "0 put_DrivesADCEnabled FALSE", "0 put_ShutdownParentOnFault FALSE"}},
      {"a project without configuration scripts", kOlderProject, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    CDriveInterface& model = DriveWithAdapter();
    // The fault matches on the flag number, the input at index 1, so reads of other flags still
    // succeed. Flag 154 failing stops the update, while flag 122 failing is treated as if the
    // drive allowed ADC.
    if (c.setup == kCommModuleAdcFlagFails)
      control().AddFault({.operation = "GetDeviceAttributeFlag", .argEquals = {{1, "154"}}, .hr = E_FAIL});
    if (c.setup == kDriveAdcFlagFails)
      control().AddFault({.operation = "GetDeviceAttributeFlag", .argEquals = {{1, "122"}}, .hr = E_FAIL});
    // The answer carries FALSE along with the error code. The update is expected to use that
    // FALSE, see a port not yet capable and switch it on.
    if (c.setup == kUnexpectedMode)
      host::Runtime().faults.SetAnswer("IDrivesADCSettings", "get_DrivesADCMode", "", E_UNEXPECTED, {"FALSE"});
    // The adapter's mode already matches, so its options stay on; the drive's mode is still off
    // and gets its three writes.
    if (c.setup == kPortAlreadyCapable) {
      Adc(5) = {true, true, true};
    }
    if (c.setup == kOlderProject) project_->version = 19;
    host::Runtime().log.Clear();
    model.UpdateADCCapabilities();
    EXPECT_EQ(AdcWrites(), c.writes);
    if (c.setup == kPortAlreadyCapable) { EXPECT_EQ(Adc(5), (host::AdcSettings{true, true, true})); }
    host::Runtime().faults.Clear();
    model_.reset();
  }
}

// The drive's shutdown is stored as true in the host but must be reported as 0. Ports without a
// module, or outside the range, make the call return 0.
TEST_F(AdcKeyingTest, APortsSettingsAndTheFirstPortsShutdown) {
  CDriveInterface& model = DriveWithAdapter();
  Adc(0) = {true, true, true};
  Adc(5) = {true, false, true};
  LONG mode = -1, enabled = -1, shutdown = -1;
  ULONG password = 1;
  EXPECT_EQ(model.GetPortADCSupport(0, &mode, &enabled, &shutdown, &password), 1);
  EXPECT_EQ((std::vector<LONG>{mode, enabled, shutdown}), (std::vector<LONG>{1, 1, 0}));  // the drive: no parent
  EXPECT_EQ(password, 0u);
  EXPECT_EQ(model.GetPortADCSupport(5, &mode, &enabled, &shutdown, &password), 1);
  EXPECT_EQ((std::vector<LONG>{mode, enabled, shutdown}), (std::vector<LONG>{1, 0, 1}));
  EXPECT_EQ(model.GetPortADCSupport(3, &mode, &enabled, &shutdown, &password), 0);   // no module there
  EXPECT_EQ(model.GetPortADCSupport(15, &mode, &enabled, &shutdown, &password), 0);  // no such port

  // Cleared so that the reads made for port 5 above do not count in the check that the drive's
  // shutdown is not even read.
  host::Runtime().log.Clear();
  EXPECT_EQ(model.SetPortADCEnables(0, 0, 0, 0), 1);
  EXPECT_EQ(AdcWrites(), (std::vector<std::string>{"0 put_DrivesADCEnabled FALSE"}));  // shutdown never written
  EXPECT_EQ(host::Runtime().log.Count("IDrivesADCSettings.get_ShutdownParentOnFault"), 0u);
}

TEST_F(AdcKeyingTest, ThePasswordIsKeptOnlyForItsDevice) {
  CDriveInterface& model = DriveWithAdapter();
  TraceToFile();
  // The mode has to be on already, since SetPortADCEnables refuses a port whose mode is off.
  Adc(5) = {true, false, false};
  constexpr ULONG kPassword = 0x5EC12E7u;
  EXPECT_EQ(model.SetPortADCEnables(5, 1, 1, kPassword), 1);
  LONG mode = 0, enabled = 0, shutdown = 0;
  ULONG password = 1;
  EXPECT_EQ(model.GetPortADCSupport(5, &mode, &enabled, &shutdown, &password), 1);
  EXPECT_EQ(password, 0u);  // the adapter is not the family 160 / config 65 device
  // Makes the next change fail, which forces the model to write an error trace for a call that was
  // given the password.
  host::Runtime().faults.Add(Fault("IDrivesADCSettings", "put_DrivesADCEnabled"));
  EXPECT_EQ(model.SetPortADCSupport(5, 0, 0, 0, kPassword), 0);
  const std::string trace = TraceText();
  // This check comes first for a reason: it proves that the trace was written. On an empty trace
  // the searches for the password, in hexadecimal of either case and in decimal, would pass
  // without showing anything.
  EXPECT_NE(trace.find("ERROR: calling SetPortADCSupport"), std::string::npos);
  EXPECT_EQ(trace.find("5EC12E7"), std::string::npos);
  EXPECT_EQ(trace.find("5ec12e7"), std::string::npos);
  EXPECT_EQ(trace.find(std::to_string(kPassword)), std::string::npos);
}

TEST_F(AdcKeyingTest, TheModeIsSwitchedOnBeforeAndOffAfterTheEnables) {
  CDriveInterface& model = DriveWithAdapter();
  // Through the enables alone a port whose mode is off cannot be changed.
  EXPECT_EQ(model.SetPortADCEnables(5, 1, 0, 0), 0);
  EXPECT_TRUE(AdcWrites().empty());
  // Unlike SetPortADCEnables, this call changes the mode itself. The options can be changed only
  // while the mode is on, so it goes on before them and off after them.
  EXPECT_EQ(model.SetPortADCSupport(5, 1, 1, 1, 0), 1);
  EXPECT_EQ(AdcWrites(), (std::vector<std::string>{"5 put_DrivesADCMode TRUE", "5 put_DrivesADCEnabled TRUE",
                                                   "5 put_ShutdownParentOnFault TRUE"}));
  host::Runtime().log.Clear();
  EXPECT_EQ(model.SetPortADCSupport(5, 0, 0, 0, 0), 1);
  EXPECT_EQ(AdcWrites(), (std::vector<std::string>{"5 put_DrivesADCEnabled FALSE",
                                                   "5 put_ShutdownParentOnFault FALSE", "5 put_DrivesADCMode FALSE"}));
}

// The commits column counts attempts, not successes: when the host refuses, one commit is still
// logged but the call returns 0. When commits are not allowed, the change itself still succeeds.
TEST_F(AdcKeyingTest, AdcChangesAreCommittedWhileCommitsAreAllowed) {
  struct Case {
    const char* name;
    int allowed;
    bool hostModule;
    int result;
    size_t commits;
  } cases[] = {
      {"allowed", 1, true, 1, 1},
      {"not allowed", 0, true, 1, 0},
      {"allowed, the host refuses the commit", 1, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    CDriveInterface& model = DriveWithAdapter();
    model.m_bViewOpen = 1;
    model.m_bAllowCompositeModuleCommit = c.allowed;
    Adc(5) = {true, false, false};
    if (!c.hostModule) host::Runtime().faults.Add(Fault("ICompositeModuleCommit", "ImmediateCommit"));
    kpl::test::driver().install([](kpl::test::Session& s) { s.answer(IDOK); });
    EXPECT_EQ(model.SetPortADCSupported(5, 1, 0), c.result);
    EXPECT_EQ(host::Runtime().log.Count("ICompositeModuleCommit.ImmediateCommit"), c.commits);
    host::Runtime().log.Clear();
    // Resetting the drive's settings turns its mode off, giving the update something to change.
    // That takes several property writes at port 0, yet just one commit is expected for the whole
    // update.
    Adc(0) = {};
    model.m_nPortSchemaInstance[0] = NewStandardDrive(model);
    model.UpdateADCCapabilities();  // the drive's port changes: one commit for the update
    EXPECT_EQ(host::Runtime().log.Count("ICompositeModuleCommit.ImmediateCommit"), c.commits);
    kpl::test::driver().clear();
    host::Runtime().faults.Clear();
    model_.reset();
  }
}

// Port 3 has no module, so the model looks through the children and then creates one just to read
// its choices. Port 5 is answered by the existing child, with no child calls at all.
TEST_F(AdcKeyingTest, KeyingChoicesOfAnEmptyPortComeFromAChildMadeToAsk) {
  CDriveInterface& model = DriveWithAdapter();
  SAFEARRAY* choices = nullptr;
  int keying = 7;
  EXPECT_EQ(model.GetKeyingChoices(3, &choices, &keying), 1);
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(ChildModuleCalls(), (std::vector<std::string>{"EnumerateChildren()", "CreateChildModule(1, 0, 30)"}));
  EXPECT_EQ(drive_->Children().size(), 1u);  // the asking child never joins the project
  EXPECT_GE(keying, 0);
  // The caller owns the returned array and must destroy it before reusing the pointer for the next
  // call.
  SafeArrayDestroy(choices);
  choices = nullptr;

  host::Runtime().log.Clear();
  EXPECT_EQ(model.GetKeyingChoices(5, &choices, &keying), 1);  // the adapter's own child
  EXPECT_TRUE(ChildModuleCalls().empty());
  SafeArrayDestroy(choices);
  choices = nullptr;
  // An unreadable current key does not fail the call: the choices still arrive with result 1, and
  // -1 stands for the unknown key.
  host::Runtime().faults.Add(Fault("IModule", "get_KeyingID"));
  EXPECT_EQ(model.GetKeyingChoices(5, &choices, &keying), 1);
  EXPECT_EQ(keying, -1);
  SafeArrayDestroy(choices);
}

// The new and importing cases also set the commit to fail; their result of 1 with no commits shows
// that none was attempted. A negative id is turned down before any commit.
TEST_F(AdcKeyingTest, ChoosingAKeyCommitsUnlessNewOrImporting) {
  struct Case {
    const char* name;
    bool newModule, importing, commitFails;
    int keying;
    int result;
    size_t commits;
  } cases[] = {
      {"a stored module", false, false, false, 1, 1, 1},
      {"the commit refused", false, false, true, 1, 0, 1},
      {"a new module", true, false, true, 1, 1, 0},
      {"while importing", false, true, true, 1, 1, 0},
      {"a negative id", false, false, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_->Close();
    project_ = std::make_unique<host::Project>();
    project_->importing = c.importing;
    CDriveInterface& model = DriveWithAdapter();
    model.m_bViewOpen = 1;
    model.m_bNewModule = c.newModule;
    if (c.commitFails) host::Runtime().faults.Add(Fault("ICompositeModuleCommit", "ImmediateCommit"));
    kpl::test::driver().install([](kpl::test::Session& s) { s.answer(IDOK); });
    EXPECT_EQ(model.SetKeyingChoice(5, c.keying), c.result);
    EXPECT_EQ(host::Runtime().log.Count("ICompositeModuleCommit.ImmediateCommit"), c.commits);
    // The key is expected in the host even where the commit was refused, so a result of 0 does not
    // mean that the setting was rolled back.
    if (c.keying >= 0) { EXPECT_EQ(drive_->Children().at(0)->working.keying, c.keying); }
    // Placed after the commit count, so this extra call cannot disturb it.
    EXPECT_EQ(model.SetKeyingChoice(3, 1), 0);  // no module at the port
    kpl::test::driver().clear();
    host::Runtime().faults.Clear();
    model_.reset();
  }
}

}  // namespace
