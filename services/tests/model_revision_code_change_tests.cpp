// Revision, configuration-code and rating changes against the drive database stand-in: what is refused before
// anything is made, the values a port already has, the verdict on the carried configuration object, the
// rating kept in its instance with the port validation's verdicts, and revision changes that move the
// embedded-controller data to the new instance.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "change_test_support.h"

namespace {

using model_test::Utf8;

class RevisionCodeChangeTest : public model_test::ChangeTest {
 protected:
  // The cache tree of a standard drive of config code 0 (its host instance returned) with adapter 0/9 at port 5.
  LONG PutDriveWithAdapter(CDriveInterface& model, LONG* pAdapter) {
    const LONG host = Drive(model, 20, 0, 3, 1);
    PutHost(model, kTreeCache, host);
    *pAdapter = Drive(model, 0, 9, 2, 2);
    Attach(model, kTreeCache, 5, *pAdapter);
    return host;
  }
  // The installed data with the human interface module (0/19) asking for a host of revision 3.1 or later, as a
  // database may; the server reads them again.
  void HumanInterfaceModuleNeedsHostRevision31() {
    const auto data =
        std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB" / "DriveDBData" / "20-adapters.xml";
    std::string text;
    {
      std::ifstream in(data, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string entry = "<Database template=\"HIM0-19\" config=\"19\" languages=\"0\" revisions=\"1.1\"";
    const size_t at = text.find(entry);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + entry.size(), " hostRevMin=\"3.1\"");
    std::ofstream(data, std::ios::binary) << text;
    control().Reset();
    ASSERT_EQ(control().DataError(), "");
  }
};

TEST_F(RevisionCodeChangeTest, RefusalsAndValuesAlreadyThereMakeNothing) {
  CDriveInterface& model = BoundModel();
  const LONG host = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, host);
  const LONG english = Drive(model, 20, 1, 3, 1);
  model.SetPortSchemaInstance(0, english, kTreeEnglish);
  model.m_nEnglishDeviceBrandCode = 1;
  model.m_nEnglishDeviceFamilyCode = 20;
  model.SetDeviceConfigCode(1, kTreeEnglish);
  model.SetDeviceRevision(3, 1, kTreeEnglish);
  struct Case {
    const char* what;
    std::function<int(int*)> change;
    int result;
    LONG out;
  };
  const Case cases[] = {
      {"config code at port 3", [&](int* si) { return model.ChangeConfigCode(3, 0, -1, si, kTreeCache); }, 0, 0},
      {"config code -1", [&](int* si) { return model.ChangeConfigCode(0, -1, -1, si, kTreeCache); }, 0, 0},
      {"config code of tree 9", [&](int* si) { return model.ChangeConfigCode(0, 0, -1, si, 9); }, 0, 0},
      {"rating at port 2", [&](int* si) { return model.ChangeRatingCodeLanguage(2, 11, 0, -1, si, kTreeCache); }, 0, 0},
      {"rating -1", [&](int* si) { return model.ChangeRatingCodeLanguage(0, -1, 0, -1, si, kTreeCache); }, 0, 0},
      {"rating of a drive not rating-coded",
       [&](int* si) { return model.ChangeRatingCodeLanguage(0, 11, 0, -1, si, kTreeCache); }, 0, 0},
      {"revision the host has",
       [&](int* si) { return model.ChangeFirmwareRevisionSameLanguage(0, 3, 1, si, kTreeCache); }, 1, host},
      {"revision and language the host has",
       [&](int* si) { return model.ChangeFirmwareRevisionConfigCodeLanguage(0, 3, 1, 1, 0, si, kTreeCache); }, 1,
       host},
      {"another language in the English tree",
       [&](int* si) { return model.ChangeFirmwareRevisionLanguage(0, 3, 1, 4, si, kTreeEnglish); }, 1, english},
      {"the online tree",
       [&](int* si) { return model.ChangeFirmwareRevisionSameLanguage(0, 2, 3, si, kTreeOnline); }, 0, 0},
      {"port 15", [&](int* si) { return model.ChangeFirmwareRevisionSameLanguage(15, 2, 3, si, kTreeCache); }, 0, 0},
  };
  for (const Case& c : cases) {
    control().ClearCalls();
    int out = -7;
    EXPECT_EQ(c.change(&out), c.result) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(Creations(), 0u) << c.what;
    EXPECT_TRUE(control().Calls("SetActiveRatingOffline").empty()) << c.what;
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host) << c.what;
  }
}

TEST_F(RevisionCodeChangeTest, ACodeThatMakesTheDriveRatingCodedIsRefusedOnTheRevisionPath) {
  CDriveInterface& model = BoundModel();
  PutHost(model, kTreeCache, RatingDrive(model, 4, 11, 0, 2, 1));
  control().ClearCalls();
  int out = -7;
  EXPECT_EQ(model.ChangeFirmwareRevisionConfigCodeLanguage(0, 3, 1, 8, -1, &out, kTreeCache), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Creations(), 0u);
}

TEST_F(RevisionCodeChangeTest, TheConfigObjectVerdictDecidesWhetherTheCodeChangeGoesOn) {
  struct Case {
    const char* what;
    LONG status;
    const char* verdict;
    bool dataMoveFails;
    bool dataMoveAsked;
    int result;
  };
  const Case cases[] = {
      {"incompatible", 2, "ERROR: Config Object INCOMPATIBLE SI: ", false, false, 0},
      {"data mismatch", 1, "WARNING: Config Object DATA MISMATCH SI: ", false, true, 1},
      {"status unknown", 7, "UNKNOWN: Config Object status is unknown SI: ", false, true, 1},
      {"compatible, the data cannot move", 0, "SUCCESS: Config Object is COMPATIBLE SI: ", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TraceToFile();
    CDriveInterface& model = BoundModel();
    LONG adapter = 0;
    const LONG host = PutDriveWithAdapter(model, &adapter);
    model.SetModified(0, kTreeCache);
    control().ClearCalls();
    control().ScriptContainerVerdict(c.status);
    if (c.dataMoveFails) control().AddFault({.operation = "GetDeviceAttributeFlag"});
    int out = -7;
    EXPECT_EQ(model.ChangeConfigCode(0, 1, -1, &out, kTreeCache), c.result);
    EXPECT_EQ(BracketDepths("ExternalCreateSchemaInstance"), std::vector<int>{1});
    const auto created = Inputs("ExternalCreateSchemaInstance");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], "1,0,20,1,0,3,1");
    const LONG made = std::stol(control().Calls("ExternalCreateSchemaInstance")[0].outputs.at(0));
    EXPECT_GT(made, adapter);
    const auto read = Inputs("GetGenericData");
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().substr(0, read.back().find(',', 5)), std::to_string(host) + ",3011");
    // The embedded-controller data is asked of the new instance only when the verdict lets the change go on.
    bool moveAsked = false;
    for (const auto& call : control().Calls("GetDeviceAttributeFlag"))
      if (call.inputs.at(0) == std::to_string(made)) moveAsked = true;
    EXPECT_EQ(moveAsked, c.dataMoveAsked);
    const auto writes = Inputs("SetGenericData");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].substr(0, writes[0].find(',', writes[0].find(',') + 1)), std::to_string(made) + ",3012");
    const std::string trace = TraceText();
    EXPECT_NE(trace.find(c.verdict), std::string::npos);
    EXPECT_NE(trace.find("--CDriveInterface::ChangeConfigCode 05"), std::string::npos);
    if (c.result == 0) {
      // Stopped after the create: the tree keeps its host, its code and its peripherals, and the new instance
      // is deleted again.
      EXPECT_EQ(out, 0);
      ASSERT_EQ(writes.size(), 2u);  // the 3012 write, then the new instance's deletion
      EXPECT_EQ(writes.back(), std::to_string(made) + ",1051,,0");
      EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host);
      EXPECT_EQ(model.m_nCacheDeviceConfigCode, 0);
      EXPECT_EQ(model.IsModified(kTreeCache), 0);
      EXPECT_FALSE(IsValid(model, made));
    } else {
      // Finished: the new instance is the host with the peripheral re-attached, the old one cleared with 1051.
      EXPECT_EQ(out, made);
      size_t clears = 0;
      for (const std::string& write : writes) clears += write.find(",1051,") != std::string::npos ? 1 : 0;
      EXPECT_EQ(clears, 1u);
      EXPECT_EQ(writes.back(), std::to_string(host) + ",1051,,0");
      EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), made);
      EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeCache), adapter);
      EXPECT_EQ(PortInstance(model, made, 5), adapter);
      EXPECT_EQ(model.m_nCacheDeviceConfigCode, 1);
      EXPECT_EQ(model.IsModified(kTreeCache), 1);
      EXPECT_NE(trace.find("SetNewConfigCode() Succeeded"), std::string::npos);
    }
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    model_.reset();
    control().Reset();
  }
}

// However a code change stops once the server made the new host instance, the server holds as many instances
// afterwards as before, and the tree its old host with the peripheral still attached.
TEST_F(RevisionCodeChangeTest, AStoppedCodeChangeLeavesNoInstanceBehind) {
  using drivedb::test::FaultRule;
  struct Case {
    const char* what;
    LONG verdict;
    std::optional<FaultRule> fault;
  };
  const Case cases[] = {
      {"the configuration object refused", 2, std::nullopt},
      {"the configuration object not read", 0, FaultRule{.operation = "GetGenericData", .argEquals = {{1, "3011"}}}},
      {"the configuration object not written", 0,
       FaultRule{.operation = "SetGenericData", .argEquals = {{1, "3012"}}}},
      {"the embedded-controller data not moved", 0, FaultRule{.operation = "GetDeviceAttributeFlag"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = BoundModel();
    LONG adapter = 0;
    const LONG host = PutDriveWithAdapter(model, &adapter);
    control().ClearCalls();
    control().ScriptContainerVerdict(c.verdict);
    if (c.fault) control().AddFault(*c.fault);
    const size_t before = control().InstanceCount();
    int out = -7;
    EXPECT_EQ(model.ChangeConfigCode(0, 1, -1, &out, kTreeCache), 0);
    EXPECT_EQ(out, 0);
    ASSERT_EQ(Creations(), 1u);
    const LONG made = std::stol(control().Calls("ExternalCreateSchemaInstance")[0].outputs.at(0));
    EXPECT_FALSE(IsValid(model, made));
    EXPECT_EQ(control().InstanceCount(), before);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host);
    EXPECT_EQ(PortInstance(model, host, 5), adapter);
    EXPECT_EQ(model.m_nCacheDeviceConfigCode, 0);
    model_.reset();
    control().Reset();
  }
}

TEST_F(RevisionCodeChangeTest, ARatingChangeKeepsItsInstanceAndRemovesPortsTheHostNoLongerTakes) {
  CDriveInterface& model = BoundModel();
  const LONG host = RatingDrive(model, 4, 11, 2, 3, 1);
  PutHost(model, kTreeCache, host);
  const LONG kept = Drive(model, 0, 9, 2, 2);
  const LONG refused = Drive(model, 0, 32, 2, 2);
  const LONG commModule = Drive(model, 0, 26, 2, 2);
  Attach(model, kTreeCache, 2, kept);
  Attach(model, kTreeCache, 6, refused);
  Attach(model, kTreeCache, 9, commModule);
  model.m_nCacheConnectedCommModulePort = 9;
  control().ScriptPortValidity(host, 6, 0);
  control().ScriptPortValidity(host, 9, 0);  // a comm module is never offered
  control().ClearCalls();

  int out = -7;
  ASSERT_EQ(model.ChangeRatingCodeSameLanguage(0, 12, -1, &out, kTreeCache), 1);
  EXPECT_EQ(out, host);
  EXPECT_EQ(Inputs("SetActiveRatingOffline"), std::vector<std::string>{std::to_string(host) + ",12,0,0"});
  EXPECT_EQ(model.m_nCacheDeviceRatingCode, 12);
  EXPECT_EQ(model.m_nCacheDeviceRatingOptions, 2);  // options -1 keep the cached ones
  EXPECT_EQ(Inputs("IsPortValidForHost"),
            (std::vector<std::string>{std::to_string(host) + ",2", std::to_string(host) + ",6"}));
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), kept);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), 0);
  EXPECT_FALSE(IsValid(model, refused));
  EXPECT_EQ(model.GetPortSchemaInstance(9, kTreeCache), commModule);
  EXPECT_EQ(model.IsModified(kTreeCache), 1);
  EXPECT_EQ(Creations(), 0u);

  control().ClearCalls();
  ASSERT_EQ(model.ChangeRatingCodeLanguage(0, 13, 3, 4, &out, kTreeCache), 1);  // the language plays no part
  EXPECT_EQ(Inputs("SetActiveRatingOffline"), std::vector<std::string>{std::to_string(host) + ",13,255,3"});
  EXPECT_EQ(model.m_nCacheDeviceRatingOptions, 3);
  LONG code = 0, options = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetActiveRating(host, &code, &options), S_OK);
  EXPECT_EQ(code, 13);
  EXPECT_EQ(options, 3);

  // The server refusing the rating ends the change with the cached rating as it was.
  control().AddFault({.operation = "SetActiveRatingOffline"});
  EXPECT_EQ(model.ChangeRatingCodeOnly(0, 21, &out, kTreeCache), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(model.m_nCacheDeviceRatingCode, 13);
}

// A peripheral that no database suits under the drive's new revision stays at its port, the rating-coded drive
// as the standard one: the port validation takes part only when the drive's rating changed, and every port it
// removes then is named among the module's warnings.
TEST_F(RevisionCodeChangeTest, APeripheralTheNewRevisionDoesNotSuitGoesOnlyWithANewRatingAndIsNamed) {
  HumanInterfaceModuleNeedsHostRevision31();
  const std::u16string removed =
      u"Warning (Drive1): Port 3: Human Interface Module removed: the drive with its new rating does not take a "
      u"device at this port.";
  struct Case {
    const char* what;
    bool ratingCoded;
    std::function<int(CDriveInterface&, LONG host, int* si)> change;
    bool portRefused;  // the port validation refuses port 3 under the old host (the new host: by its revision)
    bool kept;
  };
  const Case cases[] = {
      {"standard drive, new revision", false,
       [](CDriveInterface& m, LONG, int* si) { return m.ChangeFirmwareRevisionSameLanguage(0, 2, 3, si, kTreeCache); },
       false, true},
      {"rating-coded drive, new revision, its rating", true,
       [](CDriveInterface& m, LONG, int* si) { return m.ChangeFirmwareRevisionSameLanguage(0, 2, 1, si, kTreeCache); },
       false, true},
      {"rating-coded drive, new revision, the database's default rating (its own)", true,
       [](CDriveInterface& m, LONG, int* si) {
         return m.ChangeFirmwareRevisionRatingCodeLanguage(0, 2, 1, 0, 0, -1, si, kTreeCache);
       },
       false, true},
      {"rating-coded drive, new revision and a new rating", true,
       [](CDriveInterface& m, LONG, int* si) {
         return m.ChangeFirmwareRevisionRatingCodeLanguage(0, 2, 1, 12, 0, -1, si, kTreeCache);
       },
       false, false},
      {"rating-coded drive, a new rating alone", true,
       [](CDriveInterface& m, LONG, int* si) { return m.ChangeRatingCodeSameLanguage(0, 12, 0, si, kTreeCache); },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = HostBoundModel();
    model.m_bViewOpen = 1;
    const LONG host = c.ratingCoded ? RatingDrive(model, 4, 11, 0, 3, 1) : Drive(model, 20, 0, 3, 1);
    PutHost(model, kTreeCache, host);
    const LONG adapter = Drive(model, 0, 9, 2, 2);
    const LONG panel = Drive(model, 0, 19, 1, 1);
    Attach(model, kTreeCache, 2, adapter);
    Attach(model, kTreeCache, 3, panel);
    model.SetPortName(kTreeCache, 3, u"Panel");
    if (c.portRefused) control().ScriptPortValidity(host, 3, 0);

    int out = -7;
    ASSERT_EQ(c.change(model, host, &out), 1);
    const LONG newHost = model.GetHostSchemaInstance(kTreeCache);
    EXPECT_EQ(out, newHost);
    EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), adapter);
    if (c.kept) {
      EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeCache), panel);
      EXPECT_EQ(PortInstance(model, newHost, 3), panel);
      EXPECT_EQ(model.GetDeviceConfigCode(kTreeCache, 3), 19);
      EXPECT_EQ(Name(model, kTreeCache, 3), "Panel");
      EXPECT_TRUE(project_->output.empty());
    } else {
      EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeCache), 0);
      EXPECT_FALSE(IsValid(model, panel));
      EXPECT_EQ(project_->output, std::vector<std::u16string>{removed});
    }
    model_.reset();
    project_->Close();
    project_ = std::make_unique<host::Project>();
    control().Reset();
  }
}

TEST_F(RevisionCodeChangeTest, ARevisionChangeCreatesForTheHostAndMovesTheData) {
  CDriveInterface& model = BoundModel();
  const LONG host = Drive(model, 20, 1, 3, 1);
  PutHost(model, kTreeCache, host);
  // A peripheral known only by its kept definition: the change is made although the values are its own.
  model.SetPortDefinition(kKindStoredCache, 3, Key(model, 0, 9, 2, 2));
  model.SetPortName(kTreeCache, 3, u"adapter");
  control().ClearCalls();
  int out = -7;
  ASSERT_EQ(model.ChangeFirmwareRevisionSameLanguage(3, 2, 2, &out, kTreeCache), 1);
  const auto created = Inputs("ExternalCreateSchemaInstanceV2");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0], "1,0,0,9,0,2,2," + std::to_string(host));
  EXPECT_EQ(BracketDepths("ExternalCreateSchemaInstanceV2"), std::vector<int>{1});
  const LONG made = model.GetPortSchemaInstance(3, kTreeCache);
  EXPECT_GT(made, host);
  EXPECT_EQ(out, made);
  EXPECT_EQ(PortInstance(model, host, 3), made);
  EXPECT_TRUE(model.m_csCachePortDeviceDefinition[3].IsEmpty());
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host);

  // A rating-coded drive asked for rating 0 takes the rating the server made active. Replacing a host that
  // has an instance reads its configuration object from the database first and hands it to the new host.
  TraceToFile();
  struct Case {
    const char* what;
    bool configReadRefused;
  } cases[] = {{"the object moves", false}, {"the object cannot be read", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& rated = BoundModel();
    const LONG ratedHost = RatingDrive(rated, 4, 11, 0, 2, 1);
    PutHost(rated, kTreeCache, ratedHost);
    control().ClearCalls();
    control().AddFault({.operation = "GetRatingCodeList", .hr = S_OK});  // a database without listed ratings
    if (c.configReadRefused)
      control().AddFault({.operation = "GetGenericData", .argEquals = {{1, "3013"}}, .hr = E_FAIL});
    out = -7;
    const size_t instancesBefore = control().InstanceCount();
    EXPECT_EQ(rated.ChangeFirmwareRevisionRatingCodeLanguage(0, 3, 1, 0, -1, -1, &out, kTreeCache),
              c.configReadRefused ? 0 : 1);
    const auto ratingCreated = Inputs("ExternalCreateSchemaInstanceRatingV2");
    ASSERT_EQ(ratingCreated.size(), 1u);
    EXPECT_EQ(ratingCreated[0], "1,0,144,4,0,0,0,3,1," + std::to_string(ratedHost));
    const auto active = control().Calls("GetActiveRating");
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].outputs.at(0), "11");  // the database's default rating
    bool objectWritten = false;
    for (const auto& call : control().Calls("SetGenericData"))
      objectWritten = objectWritten || call.inputs.at(1) == "3014";
    if (c.configReadRefused) {
      // The change stops before any data moved, and the tree keeps its host.
      EXPECT_EQ(out, 0);
      EXPECT_FALSE(objectWritten);
      EXPECT_TRUE(control().Calls("GetDeviceAttributeFlag").empty());
      EXPECT_EQ(rated.GetHostSchemaInstance(kTreeCache), ratedHost);
      EXPECT_NE(TraceText().find("ERROR: Call to GetGenericData Failed"), std::string::npos);
      // The instance made for the change is not left in the server.
      EXPECT_EQ(control().InstanceCount(), instancesBefore);
    } else {
      EXPECT_GT(out, ratedHost);
      EXPECT_TRUE(objectWritten);
      EXPECT_EQ(rated.GetHostSchemaInstance(kTreeCache), out);
    }
  }
}

}  // namespace
