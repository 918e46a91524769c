// The worker's configuration verification over the drive database stand-in: Drive1 online (scripted in
// devicesim), the project an offline tree of its identity with the Ethernet adapter at port 5, the model's
// answers about both trees scripted; database presence scripted through the stand-in's data; the pages answered
// through the UI driver.
#include <array>
#include <string>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "support/IOCheckWorkerBed.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {
namespace {

constexpr int kCorrelationConfigurationAdapterPort = 5;
constexpr char kGermanDatabase[] = "<Database template=\"DRV20\" brand=\"1\" config=\"0 1\" languages=\"4\" revisions=\"3.1\"/>";
constexpr char kEnglishDatabase[] =
    "<Database template=\"DRV20\" brand=\"1\" config=\"0 1\" languages=\"0\" revisions=\"1.1 2.3 3.1\"/>";

// The fixture keeps the schema instances of both trees and, after a run, the two names the phase
// built. The worker is reached inside the callback given to RunCheck, so whatever a test wants to
// check has to be copied out there.
class CorrelationConfiguration : public IOCheckTest {
 protected:
  // The model's answers: the workstation's locale and the instances of both trees at a port.
  void ScriptLocale(int locale) { model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {locale}); }
  // The first argument of attribute 102 picks the tree: 3 is the project, 2 the drive. An instance
  // of 0 on either side stands for an empty port, which is how the tests make a device exist on
  // one side.
  void ScriptPort(int port, LONG project, LONG drive) {
    model_.Answer("GetModuleAttribute(3, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(project)});
    model_.Answer("GetModuleAttribute(2, 102, " + std::to_string(port) + ")", S_OK, {static_cast<int>(drive)});
  }
  // EXPECT is used because ASSERT cannot return from a function with a value. A failed read is
  // reported and yields 0, and the test goes on with that.
  LONG Attribute(LONG si, LONG id) {
    LONG value = 0;
    EXPECT_EQ(schemaManager_->GetDeviceAttribute(si, id, &value), S_OK);
    return value;
  }
  // An empty port also answers S_OK and leaves 0 here; the detaching test relies on this to see
  // that the peripheral has gone.
  LONG PortDevice(LONG host, LONG port) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->GetPortSchemaInstance(host, port, &si), S_OK);
    return si;
  }
  // Drive1 online and a project of the same drive and adapter, as the model reports them.
  void MakeTreesInSync() {
    // The online host must exist before its adapter can be looked up, and the adapter before its
    // copy in the project. The ASSERT below leaves just this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    online_ = OnlineHost(kDrivePath);
    ASSERT_NE(online_, 0);
    onlineAdapter_ = PortDevice(online_, kCorrelationConfigurationAdapterPort);
    project_ = Create(20, 1, 3, 1);
    // Attributes 3, 11 and 12 of the online adapter become the configuration code, major and minor
    // revision of the project's one. Copying them, instead of writing numbers here, keeps the two
    // adapters equal if the simulated drive's data changes.
    projectAdapter_ = Create(0, Attribute(onlineAdapter_, 3), Attribute(onlineAdapter_, 11),
                             Attribute(onlineAdapter_, 12), project_, kCorrelationConfigurationAdapterPort);
    ScriptLocale(1033);
    ScriptPort(0, project_, online_);
    ScriptPort(kCorrelationConfigurationAdapterPort, projectAdapter_, onlineAdapter_);
    // Both trees must name the same adapter port, or the pair would no longer be in sync.
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {kCorrelationConfigurationAdapterPort});
    model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {kCorrelationConfigurationAdapterPort});
    model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  }
  // The callback reads project_ and online_ when it runs, not when Phase is called. The names are
  // copied out whatever the phase returned, so a failed run also overwrites those of the run
  // before.
  std::function<BOOL(IOCheckWorker&)> Phase() {
    return [this](IOCheckWorker& worker) {
      worker.m_nProjectHostSI = project_;
      worker.m_nOnlineHostSI = online_;
      worker.m_strDrivePath = kDrivePath;
      const BOOL result = worker.BuiltVerifyDataConfiguration();
      moduleName_ = worker.m_strModuleName.GetString();
      drivePath_ = worker.m_strReadableDrivePath.GetString();
      return result;
    };
  }
  // Matching is by prefix: "DoCommand(2, 161" counts that command with whatever arguments follow,
  // while a text closed with a bracket counts one exact call.
  size_t ModelCalls(const std::string& prefix) { return model_.CallsOf(prefix).size(); }

  LONG online_ = 0, onlineAdapter_ = 0, project_ = 0, projectAdapter_ = 0;
  std::u16string moduleName_, drivePath_;
};

// RunCheck returns how often the page was shown. No answer callback is given, as a tree in sync
// must not raise the peripheral question.
TEST_F(CorrelationConfiguration, ADriveInSyncPassesWithoutAQuestion) {
  ASSERT_NO_FATAL_FAILURE(MakeTreesInSync());
  EXPECT_EQ(RunCheck(Phase(), nullptr, kTemplateTempPeripheral), 0);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(Reason(), u"");
  EXPECT_EQ(moduleName_, u"Line3 (Drive1)");
  // The readable form of the drive path, without the encoded one's prefix.
  EXPECT_FALSE(drivePath_.empty());
  EXPECT_EQ(drivePath_.find(u"CIPPATH"), std::u16string::npos);
  // Both databases were there: no path read, nothing created.
  EXPECT_TRUE(Inputs("GetPath").empty());
  EXPECT_TRUE(Inputs("CreateDBFromDriveHWND").empty());
  EXPECT_TRUE(Inputs("RemoveAdapterPort").empty());
}

// The outcome is reported through bits, while the result stays TRUE in these cases: 1 for a
// declined creation, 2 for English missing, 4 for German missing. Declining with German absent
// therefore gives 1 | 4 = 5, and a creation that makes language 0 alone leaves 4.
TEST_F(CorrelationConfiguration, NeededDatabasesAreCheckedAndCreatedInsideTheBracket) {
  struct Case {
    const char* name;
    int locale;
    const char* removed;          // a database taken out of the stand-in's data, or null
    bool driveGerman;
    bool decline;
    std::vector<LONG> created;    // the languages a creation makes (empty: all)
    BOOL result;
    int flags;
    size_t creations;
  };
  const Case cases[] = {
      {"both present", 1031, nullptr, false, false, {}, TRUE, 0, 0},
      {"German missing, creation declined", 1031, kGermanDatabase, false, true, {}, TRUE, 1 | 4, 1},
      {"German missing, created", 1031, kGermanDatabase, false, false, {}, TRUE, 0, 1},
      {"German still missing", 1031, kGermanDatabase, false, false, {0}, TRUE, 4, 1},
      {"English still missing", 1031, kEnglishDatabase, true, false, {4}, TRUE, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    if (c.removed != nullptr) { ASSERT_NO_FATAL_FAILURE(LoadDrivesWith(c.removed, "")); }
    // Where the English database is taken out, the drive itself is switched to language 4, the one
    // whose database is left. This has to happen before OnlineHost opens the drive.
    if (c.driveGerman)
      ASSERT_EQ(network().Modify(kDrivePath, [](devicesim::Device& d) { d.identity.language = 4; }),
                devicesim::Status::Ok);
    control().ScriptDatabaseCreation(c.decline, c.created);
    ScriptLocale(c.locale);
    online_ = OnlineHost(kDrivePath);
    ASSERT_NE(online_, 0);
    // Starting from -1 shows that the worker sets the flags itself; bits merely added to the
    // caller's value would leave -1 and fail the cases that expect 0.
    int flags = -1;
    EXPECT_EQ(RunCheck([&](IOCheckWorker& worker) {
                worker.m_nOnlineHostSI = online_;
                return worker.CreateNeededDatabases(flags);
              }),
              0);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(flags, c.flags);
    const auto creations = control().Calls("CreateDBFromDriveHWND");
    EXPECT_EQ(creations.size(), c.creations);
    // The path is read once for a creation and not at all when both databases are present.
    EXPECT_EQ(Inputs("GetPath").size(), c.creations);
    for (const auto& call : creations) {
      EXPECT_EQ(call.bracketDepth, 1);
      // Both languages are requested together, whichever of them is missing.
      EXPECT_EQ(call.inputs.at(3), "0,4");
    }
    const auto checks = control().Calls("DoesDBExist");
    // One round asks for the two languages, giving 2 checks. After a creation that was not
    // declined a second round looks again, giving 4; the result of that round, not the creation's
    // own success, decides the flags.
    EXPECT_EQ(checks.size(), c.creations == 0 || c.decline ? 2u : 4u);
    for (const auto& call : checks) EXPECT_EQ(call.bracketDepth, 1);
  }
}

// Here the flags of the test above are turned into the end of the run. A declined creation cancels
// silently, a missing English database stops with its own message, and a missing German one alone
// does not stop the phase.
TEST_F(CorrelationConfiguration, DatabaseOutcomesEndThePhaseOrLetItGoOn) {
  struct Case {
    const char* name;
    const char* removed;
    bool driveGerman;
    bool decline;
    std::vector<LONG> created;
    CorrelationState state;
    UINT reason;  // 0: none
  };
  const Case cases[] = {
      {"declined: cancelled without a reason", kGermanDatabase, false, true, {}, kCorrelationCancelled, 0},
      {"English missing after creation", kEnglishDatabase, true, false, {4}, kCorrelationStoppedWithReason,
       kMsgEnglishDatabaseMissing},
      // The phase goes on to the drive's checks, which find no project drive in this run.
      {"only German missing after creation", kGermanDatabase, false, false, {0}, kCorrelationStoppedWithReason,
       kMsgNoProjectDrive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control().Reset();
    ASSERT_NO_FATAL_FAILURE(LoadDrivesWith(c.removed, ""));
    if (c.driveGerman)
      ASSERT_EQ(network().Modify(kDrivePath, [](devicesim::Device& d) { d.identity.language = 4; }),
                devicesim::Status::Ok);
    control().ScriptDatabaseCreation(c.decline, c.created);
    ScriptLocale(1031);
    online_ = OnlineHost(kDrivePath);
    // Without a project drive the phase must stop at a later check. Its message is the proof that
    // the run got past the databases.
    project_ = 0;
    RunCheck(Phase());
    EXPECT_EQ(Result(), FALSE);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(Reason(), c.reason == 0 ? std::u16string() : Text(c.reason));
  }
}

// The fault is added after the trees are built so that it cannot disturb their creation. The
// identity is needed before the databases can be looked up, hence no DoesDBExist call. The status
// holds no reason of its own, and the connect page falls back to the unknown-failure text.
TEST_F(CorrelationConfiguration, AnUnreadableDriveIdentityEndsWithTheDefaultText) {
  ASSERT_NO_FATAL_FAILURE(MakeTreesInSync());
  control().AddFault({.objectClass = "IQXDriveSchemaManager", .operation = "GetDeviceDefinition", .times = -1});
  RunCheck(Phase());
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(Reason(), u"");
  EXPECT_TRUE(Inputs("DoesDBExist").empty());
  EXPECT_EQ(ConnectReason(), Text(kMsgFailureUnknown));
}

// The flags exclude one another, and the revision counts just for the same device. With 0/32 at
// 1.1 in the project, a drive device 0/9 at 2.2 gives 4, not 4 | 8, while 0/32 at 2.2 gives 8.
TEST_F(CorrelationConfiguration, PortRecordsCarryOneDifferenceFlag) {
  struct Case {
    const char* name;
    bool project, drive;
    LONG driveConfig, driveMajor, driveMinor;  // the project's device is 0/32 at 1.1
    int flags;
  };
  const Case cases[] = {
      {"equal", true, true, 32, 1, 1, 0},
      {"only in the project", true, false, 32, 1, 1, 1},
      {"only in the drive", false, true, 32, 1, 1, 2},
      {"another device", true, true, 9, 1, 1, 4},
      {"another device and revision", true, true, 9, 2, 2, 4},
      {"another revision", true, true, 32, 2, 2, 8},
  };
  const LONG projectHost = Create(20, 1, 3, 1), driveHost = Create(20, 1, 3, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The devices are created without a host or port. The worker finds them through the scripted
    // answers for port 5, so the hosts' own trees need no change between cases.
    const LONG project = c.project ? Create(0, 32, 1, 1) : 0;
    const LONG drive = c.drive ? Create(0, c.driveConfig, c.driveMajor, c.driveMinor) : 0;
    ScriptPort(kCorrelationConfigurationAdapterPort, project, drive);
    CorrelationPortInfo record;
    RunCheck([&](IOCheckWorker& worker) {
      worker.m_nProjectHostSI = projectHost;
      worker.m_nOnlineHostSI = driveHost;
      const BOOL result = worker.VerifyPortDevice(kCorrelationConfigurationAdapterPort);
      record = worker.m_PortInfo[kCorrelationConfigurationAdapterPort];
      return result;
    });
    EXPECT_EQ(Result(), TRUE);
    EXPECT_EQ(record.m_nPort, kCorrelationConfigurationAdapterPort);
    EXPECT_EQ(record.m_nPortDifferences, c.flags);
    EXPECT_EQ(record.m_nProjectSchemaInstance, project);
    EXPECT_EQ(record.m_nDriveSchemaInstance, drive);
    EXPECT_EQ(record.m_nProjectFamilyCode, 0);
    // A side without a device leaves its fields at their empty values: code 0 and an empty
    // definition text.
    EXPECT_EQ(record.m_nDriveConfigCode, c.drive ? c.driveConfig : 0);
    EXPECT_EQ(record.m_strDriveDeviceDefinition.IsEmpty(), !c.drive);
    // The drive's revision is carried only for a revision difference.
    EXPECT_EQ(record.m_nDriveMajorRevision, c.flags == 8 ? 2 : 0);
    EXPECT_EQ(record.m_nDriveMinorRevision, c.flags == 8 ? 2 : 0);
  }
}

// Flags start as TRUE, meaning upload, and a successful comparison settles them. If the model
// fails at port 6, the loop ends with FALSE and the ports from 6 on stay marked for upload.
TEST_F(CorrelationConfiguration, EachPortsUploadFlagComesFromItsSignatureOrTheModel) {
  // Port 3 configures itself but its device's signature cannot be read: its flag stays for the model to
  // decide; port 4's configuration differs; the model cannot compare port 6.
  model_.Answer("GetPortADCSupport", S_OK, {0, 0, 0, 0});
  model_.Answer("GetPortADCSupport(3)", S_OK, {1, 1, 0, 0});
  model_.Answer("GetModuleTextAttribute(0, 118, 3)", S_OK, {}, u"signature");
  model_.Answer("GetModuleAttributeFlag(3, 134, 2, 4)", S_OK, {1});
  struct Case {
    const char* name;
    bool failAt6;
    BOOL result;
  };
  // The failing case has to come last, because its scripted E_FAIL for port 6 is not taken back.
  for (const Case& c : {Case{"every port compared", false, TRUE}, Case{"port 6 not compared", true, FALSE}}) {
    SCOPED_TRACE(c.name);
    if (c.failAt6) model_.Answer("GetModuleAttributeFlag(3, 134, 2, 6)", E_FAIL);
    model_.ClearCalls();
    std::array<BOOL, kCorrelationPortCount> upload{};
    RunCheck([&](IOCheckWorker& worker) {
      const BOOL result = worker.BuiltUpdateAllPortsCCVData();
      upload = worker.m_bPortUpload;
      return result;
    });
    EXPECT_EQ(Result(), c.result);
    for (int port = 0; port < kCorrelationPortCount; ++port) {
      SCOPED_TRACE(port);
      // Ports after a failed one keep their preset flag and are not asked.
      const bool asked = !c.failAt6 || port <= 6;
      EXPECT_EQ(ModelCalls("GetModuleAttributeFlag(3, 134, 2, " + std::to_string(port) + ")"), asked ? 1u : 0u);
      // Port 4 is TRUE in both cases because its configuration differs. Port 3 is FALSE, since the
      // unreadable signature passes the decision to the model, which reports no difference.
      const BOOL expected = port == 4 || (c.failAt6 && port >= 6) ? TRUE : FALSE;
      EXPECT_EQ(upload[port], expected);
    }
  }
}

class TemporaryPeripherals : public CorrelationConfiguration {
 protected:
  void SetUp() override {
    CorrelationConfiguration::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is tested here
    // before the trees are built on a missing bed.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(MakeTreesInSync());
  }
  // A device at port 2 of the drive's tree (or of the project's).
  LONG Attach(LONG family, LONG config, bool onDrive = true) {
    // The device is put into the server's tree and into the model's answers as well, since the
    // worker uses both. The other side's port is answered with 0, which makes this a one-sided
    // difference.
    const LONG si = Create(family, config, 1, 1, onDrive ? online_ : project_, 2);
    ScriptPort(2, onDrive ? 0 : si, onDrive ? si : 0);
    return si;
  }
};

// Family 0 with configuration 19 and family 255 with configuration 1 count as temporary. The
// second case can use port 2 again because the first run has detached its device there.
TEST_F(TemporaryPeripherals, AConfirmedPeripheralIsDetachedAndTheLoopGoesOn) {
  struct Case {
    const char* name;
    LONG family, config;
  };
  for (const Case& c : {Case{"human interface module", 0, 19}, Case{"converter", 255, 1}}) {
    SCOPED_TRACE(c.name);
    const LONG peripheral = Attach(c.family, c.config);
    model_.ClearCalls();
    CorrelationPortInfo shown;
    EXPECT_EQ(RunCheck(Phase(),
                       [&](kpl::test::WindowView page) {
                         EXPECT_TRUE(page.control(kCtrlPeripheralContinue).enabled());
                         page.press(kCtrlPeripheralContinue);
                       },
                       kTemplateTempPeripheral),
              1);
    EXPECT_EQ(Result(), TRUE);
    EXPECT_EQ(Inputs("RemoveAdapterPort"), (std::vector<std::vector<std::string>>{{std::to_string(online_), "2"}}));
    EXPECT_EQ(ModelCalls("DoCommand(2, 161, 0, 0)"), 1u);
    // The server no longer has the device at the drive's port, as the model's re-read of the port list sees it.
    EXPECT_EQ(PortDevice(online_, 2), 0);
    // Detaching takes the device off the port but does not destroy it: its instance stays valid in
    // the server.
    LONG valid = 0;
    EXPECT_EQ(schemaManager_->IsValidSchemaInstance(peripheral, &valid), S_OK);
    EXPECT_EQ(valid, 1);
  }
}

// Configuration 9 of family 0 is not a temporary peripheral, so no question is asked and nothing
// is detached, whichever tree holds it.
TEST_F(TemporaryPeripherals, ARealDeviceOnEitherSideEndsWithThePortDifferences) {
  for (const bool onDrive : {true, false}) {
    SCOPED_TRACE(onDrive ? "on the drive" : "in the project");
    control().ClearCalls();
    Attach(0, 9, onDrive);
    EXPECT_EQ(RunCheck(Phase(), nullptr, kTemplateTempPeripheral), 0);
    EXPECT_EQ(Result(), FALSE);
    const std::u16string shown = Text(kMsgPortDifferences);
    // The message has placeholders that the worker fills in, so the comparison stops at the first
    // percent sign of the raw text.
    EXPECT_EQ(Reason().substr(0, shown.find(u'%')), shown.substr(0, shown.find(u'%')));
    EXPECT_TRUE(Inputs("RemoveAdapterPort").empty());
    EXPECT_EQ(ModelCalls("DoCommand(2, 161"), 0u);
    ScriptPort(2, 0, 0);
    // Clearing the model's answers is not enough after the first pass: the drive's tree really
    // holds the device and would still have it when the project's side is tried.
    if (onDrive) { ASSERT_EQ(schemaManager_->RemoveAdapterPort(online_, 2), S_OK); }
  }
}

// Waking up is not consent. The worker must look for a recorded answer after the event, and
// without one it ends with a reason and leaves the peripheral on its port.
TEST_F(TemporaryPeripherals, AWakeUpWithoutAnAnswerDetachesNothing) {
  const LONG peripheral = Attach(0, 19);
  EXPECT_EQ(RunCheck(Phase(),
                     [&](kpl::test::WindowView) {
                       // The worker wakes while the question still has no answer.
                       SetEvent(drivePage_->Container()->GetStatus()->AnsweredEvent());
                     },
                     kTemplateTempPeripheral),
            1);
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(Reason(), Text(kMsgQuestionNotShown));
  EXPECT_TRUE(Inputs("RemoveAdapterPort").empty());
  EXPECT_EQ(ModelCalls("DoCommand(2, 161"), 0u);
  EXPECT_EQ(PortDevice(online_, 2), peripheral);
}

}  // namespace
}  // namespace compare_test
