// The network reference and start settings of the drive definition dialog, through the probe family dialog: the
// drive's settings are generic data of an instance of the drive database stand-in, the network port and the
// port's instance come from the recording drive model.
#include "probe_dialog_fixture.h"

namespace quenmoor_test {
namespace {

// The port the drive model answers as the network port. A stored setting equal to it needs no
// rewrite, and it is also the value a rewrite stores.
constexpr int kNetworkPort = 2;

// Drives the dialog's consistency checks and apply methods against a database server that records
// calls. Tests seed a setting, run the dialog, then count the writes and read the setting back.
class NetworkSettingsTest : public ProbeDialogTest {
 protected:
  // The order matters: the database interfaces must exist before an instance can be created
  // through them, and the model can name that instance as the port's only once si_ is known.
  // Clearing m_bIsNewModule makes the checks read the drive's own settings.
  void OpenWithDrive(ProbeFamily family = {}) {
    ASSERT_NO_FATAL_FAILURE(OpenProbe(std::move(family)));
    ASSERT_EQ(dialog_->CreateDriveDBInterfaces(), 1);
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, 11, 0, 0, 3, 1, &si_),
              S_OK);
    dialog_->m_nCachedSchemaInstance = static_cast<int>(si_);
    dialog_->m_bIsNewModule = 0;
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {kNetworkPort});
    model_.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {static_cast<int>(si_)});
  }
  // Tests that loop reset dialog_ themselves, so it can be null here. The database interfaces are
  // released while the dialog still exists, before the base class tears down.
  void TearDown() override {
    if (dialog_) dialog_->ReleaseDriveDBInterfaces();
    ProbeDialogTest::TearDown();
  }
  // Stores the reference (start) setting of the drive as the drive tools would.
  void StoreSetting(LONG writeType, LONG value) {
    LONG status = 0;
    // The recorded calls are cleared after seeding, so Writes() counts only what the dialog itself
    // writes later.
    ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->SetGenericData(si_, writeType, CComBSTR(u""), value, &status), S_OK);
    Server().ClearCalls();
  }
  LONG ReadSetting(LONG readType) {
    CComBSTR text;
    // Starting at -1 keeps a read that delivers nothing from passing for a stored 0.
    LONG value = -1, status = 0;
    dialog_->m_pIQXDriveSchemaManager->GetGenericData(si_, readType, &text, &value, &status);
    return value;
  }
  // Counts the recorded SetGenericData calls whose second argument, kept as decimal text, is the
  // given write type. Refused or repeated writes of other types do not disturb the count.
  size_t Writes(LONG writeType) {
    size_t writes = 0;
    for (const drivedb::test::CallRecord& call : Server().Calls("SetGenericData"))
      if (call.inputs.size() > 1 && call.inputs[1] == std::to_string(writeType)) ++writes;
    return writes;
  }

  LONG si_ = 0;
};

TEST_F(NetworkSettingsTest, ASettingThatDoesNotNameTheNetworkPortIsRewritten) {
  struct Case {
    const char* name;
    bool reference;  // else the start setting
    int family;
    LONG stored;
    BOOL consistent;
  };
  // With the network port at 2, a stored 0 or 2 is accepted for both settings and 5 is not. The
  // value 15 is accepted only as a reference and only for family 73; as a start setting it is
  // rewritten even there.
  const Case cases[] = {
      {"reference 0", true, 20, 0, TRUE},
      {"reference at the network port", true, 20, kNetworkPort, TRUE},
      {"reference elsewhere", true, 20, 5, FALSE},
      {"reference 15, family 73", true, 73, 15, TRUE},
      {"reference 15, family 20", true, 20, 15, FALSE},
      {"start 0", false, 20, 0, TRUE},
      {"start at the network port", false, 20, kNetworkPort, TRUE},
      {"start 15, family 73", false, 73, 15, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenWithDrive());
    dialog_->m_nDeviceFamilyCode = c.family;
    // Each setting is written under one type number and read back under another, so the seeding
    // and the final check need a pair per setting.
    const LONG writeType = c.reference ? 3023 : 3025, readType = c.reference ? 3036 : 3037;
    ASSERT_NO_FATAL_FAILURE(StoreSetting(writeType, c.stored));
    // 7 is neither TRUE nor FALSE, so a check that leaves its output untouched fails the
    // comparison.
    BOOL consistent = 7;
    if (c.reference)
      dialog_->IsNetworkReferenceConsistent(0, &consistent);
    else
      dialog_->IsNetworkStartConsistent(0, &consistent);
    EXPECT_EQ(consistent, c.consistent);

    // A dry run marks as the real run does and writes nothing; the real run writes once.
    auto apply = [&](BOOL checkOnly) {
      if (c.reference)
        dialog_->ApplyNetworkReference(0, checkOnly);
      else
        dialog_->ApplyNetworkStart(0, checkOnly);
    };
    BOOL& flag = c.reference ? dialog_->m_bNetworkReferenceChanged : dialog_->m_bNetworkStartChanged;
    apply(TRUE);
    EXPECT_EQ(flag, !c.consistent);
    EXPECT_EQ(Writes(writeType), 0u);
    // The dry run has already set the flag; clearing it proves that the real run marks the change
    // by itself.
    flag = 0;
    apply(FALSE);
    EXPECT_EQ(flag, !c.consistent);
    EXPECT_EQ(Writes(writeType), c.consistent ? 0u : 1u);
    // A reference of 5 ends up as 2, while a reference of 15 for family 73 stays 15.
    EXPECT_EQ(ReadSetting(readType), c.consistent ? c.stored : kNetworkPort);
    // Reference and start have separate flags, and applying one must leave the other's flag alone.
    EXPECT_EQ(c.reference ? dialog_->m_bNetworkStartChanged : dialog_->m_bNetworkReferenceChanged, 0);
    dialog_->ReleaseDriveDBInterfaces();
    dialog_.reset();
  }
}

TEST_F(NetworkSettingsTest, ANewModuleInItsFirstOpeningTakesItsCapabilityAndASafetyCardConfigurationNever) {
  ASSERT_NO_FATAL_FAILURE(OpenWithDrive());
  // 5 does not name port 2, so the later opening further down has a setting to reject.
  ASSERT_NO_FATAL_FAILURE(StoreSetting(3023, 5));
  dialog_->m_bIsNewModule = 1;
  dialog_->m_nOpenSequence = 1;
  CComBSTR text;
  LONG capability = -1, status = 0;
  // The expected capability is read from the database instead of being written into the test. The
  // calls are cleared next so that this read is not taken for one of the dialog's.
  ASSERT_EQ(dialog_->m_pIQXDriveSchemaManager->GetGenericData(si_, 3024, &text, &capability, &status), S_OK);
  Server().ClearCalls();
  BOOL consistent = 7;
  dialog_->IsNetworkReferenceConsistent(0, &consistent);
  EXPECT_EQ(consistent, static_cast<BOOL>(capability));
  EXPECT_EQ(dialog_->m_nNetworkReferenceData, capability);
  consistent = 7;
  dialog_->IsNetworkStartConsistent(0, &consistent);
  EXPECT_EQ(consistent, TRUE);
  EXPECT_TRUE(model_.CallsOf("GetModuleAttribute(3, 110").empty()) << "nothing of the drive is read";

  // A later opening reads the drive's own settings.
  dialog_->m_nOpenSequence = 2;
  dialog_->IsNetworkReferenceConsistent(0, &consistent);
  EXPECT_EQ(consistent, FALSE);

  // A stored 0 is accepted in the table of the first test, so FALSE here comes from the
  // configuration id and not from the setting.
  dialog_->m_lConfigID = 0x1000075;
  ASSERT_NO_FATAL_FAILURE(StoreSetting(3023, 0));
  consistent = 7;
  dialog_->IsNetworkReferenceConsistent(0, &consistent);
  EXPECT_EQ(consistent, FALSE);
}

TEST_F(NetworkSettingsTest, AFailedReadMarksAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(RecordingDriveModule&, drivedb::test::Control&)> fail;
    const char16_t* trace;
  };
  // The cases break the chain at each link: the port number, the port's instance, an instance of 0
  // that is returned with success, and the setting itself.
  const Case cases[] = {
      {"network port", [](RecordingDriveModule& m, auto&) { m.Answer("GetModuleAttribute(3, 110, 0)", E_FAIL); },
       u"ERROR: Call to GetModuleAttribute(3, 110): 80004005"},
      {"port instance", [](RecordingDriveModule& m, auto&) { m.Answer("GetModuleAttribute(3, 102, 0)", E_FAIL); },
       u"ERROR: Call to GetModuleAttribute(3, 102): 80004005"},
      {"no port instance", [](RecordingDriveModule& m, auto&) { m.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {0}); },
       u"ERROR: Invalid schema instance: 0"},
      {"setting", [](RecordingDriveModule&, drivedb::test::Control& server) {
         // The fault is tied to the read type 3036, so reads of other types still succeed.
         server.AddFault({.operation = "GetGenericData", .argEquals = {{1, "3036"}}, .hr = E_FAIL});
       },
       u"ERROR: Call to GetGenericData Failed: 80004005 Type: 3036 SI: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenWithDrive());
    ASSERT_NO_FATAL_FAILURE(StoreSetting(3023, 5));
    // The failure goes in after opening and seeding, because OpenWithDrive answers the same
    // attributes with success.
    c.fail(model_, Server());
    // The stored 5 would be rewritten if everything could be read, so the missing write and mark
    // are due to the failure.
    dialog_->ApplyNetworkReference(0, FALSE);
    EXPECT_EQ(dialog_->m_bNetworkReferenceChanged, 0);
    EXPECT_EQ(Writes(3023), 0u);
    EXPECT_TRUE(Traced(c.trace));
    BOOL consistent = 7;
    dialog_->IsNetworkReferenceConsistent(0, &consistent);
    // The check reports FALSE after a failed read as well. ApplyNetworkReference therefore has to
    // tell a failure from a real mismatch, or it would write on bad data.
    EXPECT_EQ(consistent, FALSE);
    dialog_->ReleaseDriveDBInterfaces();
    dialog_.reset();
    Server().ClearFaults();
  }

  // A refused write marks nothing.
  ASSERT_NO_FATAL_FAILURE(OpenWithDrive());
  ASSERT_NO_FATAL_FAILURE(StoreSetting(3025, 5));
  // 5 calls for a rewrite, so the write is attempted and refused. The flag must follow a
  // successful write, not the mismatch alone.
  Server().AddFault({.operation = "SetGenericData", .argEquals = {{1, "3025"}}, .hr = E_ACCESSDENIED});
  dialog_->ApplyNetworkStart(0, FALSE);
  EXPECT_EQ(dialog_->m_bNetworkStartChanged, 0);
  EXPECT_TRUE(Traced(u"ERROR: Call to SetGenericData Failed: 80070005 Type: 3025 SI: "));
}

TEST_F(NetworkSettingsTest, AfterAWriteTheCacheIsMarkedAndThePortsLoseTheirChangeInformation) {
  struct Case {
    const char* name;
    ProbeFamily family;
    BOOL checkOnly, referenceChanged, startChanged;
    std::vector<std::string> commands;
  };
  // Either flag is enough to send the commands, but a dry run sends none even with both set.
  // Command 140 goes out once for index 0, or for 0 to 4 with a multi-drive family.
  const Case cases[] = {
      {"dry run", {}, TRUE, 1, 1, {}},
      {"nothing changed", {}, FALSE, 0, 0, {}},
      {"reference changed", {}, FALSE, 1, 0, {"DoCommand(3, 112, 1, 0)", "DoCommand(3, 140, 0, -1)"}},
      {"start changed, multi-drive", {.multiDrive = 1}, FALSE, 0, 1,
       {"DoCommand(3, 112, 1, 0)", "DoCommand(3, 140, 0, -1)", "DoCommand(3, 140, 1, -1)", "DoCommand(3, 140, 2, -1)",
        "DoCommand(3, 140, 3, -1)", "DoCommand(3, 140, 4, -1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenProbe(c.family));
    // The flags are set by hand after a plain OpenProbe, so only the step that follows the writes
    // is tested and no drive instance is needed.
    dialog_->m_bNetworkReferenceChanged = c.referenceChanged;
    dialog_->m_bNetworkStartChanged = c.startChanged;
    model_.Answer("DoCommand", S_OK, {0});
    model_.ClearCalls();
    dialog_->ApplyNetworkSettings(c.checkOnly);
    std::vector<std::string> commands;
    // A recorded call ends in its result after " ->"; cutting that off leaves the command and its
    // arguments to compare.
    for (const std::string& call : model_.CallsOf("DoCommand")) commands.push_back(call.substr(0, call.find(" ->")));
    EXPECT_EQ(commands, c.commands);
    dialog_.reset();
  }
}

}  // namespace
}  // namespace quenmoor_test
