// The drive model bound to the real drive database server stand-in, installed under a temporary root and
// registered in a temporary registry: its eight server objects, the locale hand-over, the bracket that silences
// the server's dialogs as the server's call log sees it, the default tree of a new module, the release; and the
// splicing of a direct communication path through Brenlow.
#include "model_fixture.h"

namespace {

using model_test::Utf8;

class ModelBindingTest : public model_test::BoundModelFixture {};

TEST_F(ModelBindingTest, CreatesTheEightObjectsOnceAndHandsTheLocaleOverEachTime) {
  CDriveInterface& model = BoundModel();
  EXPECT_EQ(model.IsDBInterfacesCreated(), 1);
  EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
  EXPECT_EQ(control().LiveObjects(), 8);
  for (const char* name : {"IQXDriveDBManager", "IQXDriveSchemaManager", "IQXDrivePeerCommunication01",
                           "IQXDriveParameter", "IQXDriveVirtualParameter", "IQXDriveDiagnosticItem",
                           "IQXPortValidation", "IQXDriveControlWithGenericStreamAccess"})
    EXPECT_EQ(control().LiveObjects(name), 1) << name;
  model.m_nLocale = 1031;
  EXPECT_EQ(model.CreateDriveDBInterfaces(), 1);
  EXPECT_EQ(control().LiveObjects(), 8);  // nothing new
  const auto locales = control().Calls("SetLocale");
  ASSERT_EQ(locales.size(), 2u);
  EXPECT_EQ(locales[1].inputs.at(0), "1031");
}

TEST_F(ModelBindingTest, AFailedCreationKeepsWhatWasMadeAndARecreationMakesAllAnew) {
  control().FailCreation(CLSID_QXPortValidation, E_FAIL, 1);
  model_ = std::make_unique<CDriveInterface>();
  CDriveInterface& model = *model_;
  EXPECT_EQ(model.SetIModule(module.Module()), 0);
  EXPECT_EQ(model.GetLastErrorCode(), kErrorCreatingDBInterfaces);
  EXPECT_EQ(model.IsDBInterfacesCreated(), 0);
  EXPECT_EQ(control().LiveObjects(), 5);  // manager, schema manager, peer communication, two parameter objects
  EXPECT_EQ(model.m_pIQXPortValidation, nullptr);

  EXPECT_EQ(model.RecreateDriveDBInterfaces(), 1);
  EXPECT_EQ(control().LiveObjects(), 8);
  EXPECT_EQ(control().Calls("release").size(), 5u);
  EXPECT_EQ(model.IsDBInterfacesCreated(), 1);

  control().FailCreation(CLSID_QXDriveDBManager, E_FAIL, 1);
  EXPECT_EQ(model.RecreateDriveDBInterfaces(), 0);
  EXPECT_EQ(control().LiveObjects(), 0);
  EXPECT_EQ(control().Calls("SetLocale").size(), 2u);  // a manager that could not be made gets no locale
}

TEST_F(ModelBindingTest, ReleasedInterfacesAreNoLongerReportedAsCreated) {
  CDriveInterface& model = BoundModel();
  model.ReleaseDriveDBInterfaces();
  EXPECT_EQ(control().LiveObjects(), 0);
  EXPECT_EQ(model.IsDBInterfacesCreated(), 0);
  EXPECT_EQ(model.m_pIQXDriveDBManager, nullptr);
  EXPECT_EQ(model.m_pIQXDriveControlWithGenericStreamAccess, nullptr);
  model.ReleaseDriveDBInterfaces();  // a second release has nothing to do
  int state = -1;
  EXPECT_EQ(model.GetSchemaManagerState(&state), 1);
  EXPECT_EQ(state, 0);
}

TEST_F(ModelBindingTest, UserInterfaceFlagsAreSilencedForTheBracketAndRestoredAfterIt) {
  CDriveInterface& model = BoundModel();
  CComBSTR empty(u"");
  LONG status = 0;
  // The server starts with its dialogs on; a value of 7 shows that the saved values come back, not constants.
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(0, 1041, empty, 0, &status), S_OK);
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(0, 1043, empty, 7, &status), S_OK);
  control().ClearCalls();

  ASSERT_EQ(model.SaveDBServerUIFlags(), 1);
  EXPECT_EQ(model.m_nSupressErrorsOLD, 0);
  EXPECT_EQ(model.m_nAssumeDefaultResponseOLD, 7);
  ASSERT_EQ(model.DisableDBServerUI(), 1);
  LONG state = 0;
  model.m_pIQXDriveSchemaManager->GetSchemaState(0, &state);
  ASSERT_EQ(model.RestoreDBServerUIFlags(), 1);
  model.m_pIQXDriveSchemaManager->GetSchemaState(0, &state);

  const auto inside = control().Calls("GetSchemaState");
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0].suppressErrors, 1);
  EXPECT_EQ(inside[0].assumeDefault, 1);
  EXPECT_EQ(inside[1].suppressErrors, 0);
  EXPECT_EQ(inside[1].assumeDefault, 7);
  const auto reads = control().Calls("GetGenericData");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].inputs.at(1), "1042");
  EXPECT_EQ(reads[1].inputs.at(1), "1043");
  const auto writes = control().Calls("SetGenericData");
  ASSERT_EQ(writes.size(), 4u);
  const char* expected[][2] = {{"1041", "1"}, {"1043", "1"}, {"1041", "0"}, {"1043", "7"}};
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].inputs.at(0), "0") << i;  // the server itself
    EXPECT_EQ(writes[i].inputs.at(1), expected[i][0]) << i;
    EXPECT_EQ(writes[i].inputs.at(3), expected[i][1]) << i;
  }
}

TEST_F(ModelBindingTest, EachStepOfTheBracketReportsAFailedServerCall) {
  CDriveInterface& model = BoundModel();
  control().AddFault({.operation = "GetGenericData", .argEquals = {{1, "1043"}}, .hr = E_FAIL});
  EXPECT_EQ(model.SaveDBServerUIFlags(), 0);
  control().AddFault({.operation = "SetGenericData", .nth = 2, .hr = E_FAIL});
  EXPECT_EQ(model.DisableDBServerUI(), 0);
  control().ClearFaults();
  control().AddFault({.operation = "SetGenericData", .hr = E_FAIL});
  EXPECT_EQ(model.RestoreDBServerUIFlags(), 0);
  CDriveInterface unbound;
  EXPECT_EQ(unbound.SaveDBServerUIFlags(), 0);
  EXPECT_EQ(unbound.DisableDBServerUI(), 0);
  EXPECT_EQ(unbound.RestoreDBServerUIFlags(), 0);
}

TEST_F(ModelBindingTest, DefaultTreeOfANewStandardDrive) {
  module.productCode = 0x0014;  // family 20, config 0, node-addressed adapter 0/3
  CDriveInterface& model = BoundModel();
  model.m_nConnectedCommModulePort = 2;
  model.SetCommModuleRevision(2, 2, kTreeWorking);
  const LONG host = NewStandardDrive(model);
  control().ClearCalls();

  // The tree ends with the notifications registered for the host and requested for the adapter's port.
  EXPECT_EQ(model.CreateNewDefaultTree(host), 1);
  EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
  const int adapter = model.GetPortSchemaInstance(2, kTreeWorking);
  EXPECT_GT(adapter, 0);
  EXPECT_EQ(PortInstance(model, host, 2), adapter);

  const auto created = control().Calls("ExternalCreateSchemaInstanceV2");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].inputs, (std::vector<std::string>{"1", "0", "0", "3", "0", "2", "2", std::to_string(host)}));
  EXPECT_EQ(created[0].bracketDepth, 1);  // inside the long COM operation
  EXPECT_EQ(created[0].suppressErrors, 1);
  EXPECT_EQ(created[0].assumeDefault, 1);
  EXPECT_EQ(control().Calls("AddAdapterPort").at(0).bracketDepth, 0);
  const auto writes = control().Calls("SetGenericData");
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[2].inputs.at(3), "0");  // restored after the creation
  EXPECT_EQ(writes[3].inputs.at(3), "0");

  const auto paths = control().Calls("SetPath");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].inputs.at(0), std::to_string(host));
  EXPECT_EQ(paths[0].inputs.at(1), "2");
  EXPECT_EQ(paths[0].inputs.at(2), Utf8(model.m_csTempFileName));
  EXPECT_EQ(Utf8(model.m_csTempFileName).rfind("ACDFile_Drive_A_", 0), 0u);
  const auto registered = control().Calls("Register");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].outputs, std::vector<std::string>{std::to_string(host)});
  EXPECT_EQ(control().AdvisedInstances(), (std::vector<LONG>{host, adapter}));
}

TEST_F(ModelBindingTest, AMissingAdapterDatabaseLeavesTheHostAndAStoredDefinition) {
  module.productCode = 0x0014;
  CDriveInterface& model = BoundModel();
  model.m_nConnectedCommModulePort = 2;
  model.SetCommModuleRevision(9, 9, kTreeWorking);  // no such adapter revision in the database
  const LONG host = NewStandardDrive(model);
  control().ClearCalls();

  // The missing adapter is recorded as the model's error; the tree itself goes on.
  EXPECT_EQ(model.CreateNewDefaultTree(host), 1);
  EXPECT_EQ(model.GetLastErrorCode(), kErrorCreatingCommModule);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
  EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeWorking), 0);
  EXPECT_EQ(PortInstance(model, host, 2), 0);
  EXPECT_TRUE(control().Calls("AddAdapterPort").empty());
  // The flags are restored although the creation failed.
  const auto writes = control().Calls("SetGenericData");
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[3].inputs.at(1), "1043");
  // The stored definition still names the adapter: product type 110 keys carry major x 100 + minor.
  DriveIdentityRecord record;
  ASSERT_EQ(ParseDriveIdentity(model.m_csPortDeviceDefinition[2], &record), 1);
  EXPECT_EQ(record.nProductKind, 1);
  EXPECT_EQ(record.nFamilyCode, 0);
  EXPECT_EQ(record.nConfigCode, 3);
  EXPECT_EQ(record.nBrandCode, 1);
  EXPECT_EQ(record.nRevision, 909);
  EXPECT_EQ(control().Calls("SetPath").size(), 1u);
}

// A new module's adapter is asked in the workstation's language first, then in English at the same revision: one
// whose database exists in English only (0/3 at 2.2) is made, only a revision no language has is missing.
TEST_F(ModelBindingTest, ANewModulesAdapterFallsBackToEnglishAtItsRevision) {
  struct Case {
    const char* what;
    int language;
    int commMajor, commMinor;
    const char* asked;  // language:revision of each creation, in order
    int languageMade;   // -1: no adapter
  };
  const Case cases[] = {
      {"German, a revision English alone has", 4, 2, 2, "4:2.2 0:2.2", 0},
      {"German, a revision German has", 4, 1, 1, "4:1.1", 4},
      {"German, a revision nobody has", 4, 9, 9, "4:9.9 0:9.9", -1},
      {"English, a revision nobody has", 0, 9, 9, "0:9.9", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    module.productCode = 0x0014;
    CDriveInterface& model = BoundModel();
    model.m_nDeviceLanguageCode = c.language;
    model.m_nConnectedCommModulePort = 2;
    model.SetCommModuleRevision(c.commMajor, c.commMinor, kTreeWorking);
    const LONG host = NewStandardDrive(model);
    control().ClearCalls();

    EXPECT_EQ(model.CreateNewDefaultTree(host), 1);
    std::string asked;
    for (const auto& call : control().Calls("ExternalCreateSchemaInstanceV2"))
      asked += (asked.empty() ? "" : " ") + call.inputs.at(1) + ":" + call.inputs.at(5) + "." + call.inputs.at(6);
    EXPECT_EQ(asked, c.asked);
    const int adapter = model.GetPortSchemaInstance(2, kTreeWorking);
    EXPECT_EQ(PortInstance(model, host, 2), adapter);
    if (c.languageMade < 0) {
      EXPECT_EQ(adapter, 0);
      EXPECT_EQ(model.GetLastErrorCode(), kErrorCreatingCommModule);
    } else {
      ASSERT_GT(adapter, 0);
      EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
      EXPECT_EQ(model.GetDeviceLanguageCode(kTreeWorking, 2), c.languageMade);
      EXPECT_EQ(model.GetMajorRevision(kTreeWorking, 2), c.commMajor);
      EXPECT_EQ(model.GetMinorRevision(kTreeWorking, 2), c.commMinor);
    }
    model_.reset();
  }
}

TEST_F(ModelBindingTest, TheEmbeddedControllerDriveGetsNoAdapterAndNoBracket) {
  module.productType = 125;
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  control().ClearCalls();
  EXPECT_EQ(model.CreateNewDefaultTree(host), 1);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
  EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstanceV2").empty());
  EXPECT_TRUE(control().Calls("GetGenericData").empty());
  EXPECT_TRUE(control().Calls("SetGenericData").empty());
  ASSERT_EQ(control().Calls("SetPath").size(), 1u);
  control().AddFault({.operation = "SetPath", .hr = E_FAIL});
  EXPECT_EQ(model.CreateNewDefaultTree(host), 0);
}

TEST_F(ModelBindingTest, AMultiDriveModuleTakesTheAdapterRevisionAsItsOwn) {
  module.productCode = 0x8C00;
  module.productType = 136;  // adapter 0/140 reached through a drive port
  module.typeDefinition.major = 1;
  module.minor = 5;
  CDriveInterface& model = BoundModel();
  model.m_nConnectedCommModulePort = 4;
  model.SetCommModuleRevision(2, 2, kTreeWorking);
  const LONG host = NewStandardDrive(model);

  EXPECT_EQ(model.CreateNewDefaultTree(host), 1);
  EXPECT_EQ(model.GetLastErrorCode(), kModelOK);
  EXPECT_GT(PortInstance(model, host, 4), 0);
  EXPECT_EQ(module.typeDefinition.major, 2);
  EXPECT_EQ(module.applies, 1);
  EXPECT_EQ(module.minor, 2);

  // A host that does not take the major revision stops the tree with error 117.
  module.typeDefinition.major = 1;
  module.typeDefinition.refuseMajor = true;
  const LONG second = NewStandardDrive(model);
  EXPECT_EQ(model.CreateNewDefaultTree(second), 0);
  EXPECT_EQ(model.GetLastErrorCode(), kErrorSettingDefaultRevision);
}

TEST_F(ModelBindingTest, AMultiDriveModuleInAVersion20ProjectSitsAtAddressFive) {
  module.productCode = 0x8500;
  module.productType = 127;
  module.projectVersion = 21;
  model_ = std::make_unique<CDriveInterface>();
  EXPECT_EQ(model_->SetIModule(module.Module()), 1);
  EXPECT_EQ(module.upstreamPort.address, u"5");
  EXPECT_EQ(module.upstreamPort.addressWrites, 1);
  EXPECT_EQ(model_->SetIModule(module.Module()), 1);  // already there: not written again
  EXPECT_EQ(module.upstreamPort.addressWrites, 1);
  module.failing = {{"get_Port", 1}};
  EXPECT_EQ(model_->SetIModule(module.Module()), 0);
}

TEST(ModelSplicing, PathsPassThroughBrenlow) {
  CDriveInterface model;
  CStringA spliced = "left over";
  EXPECT_EQ(model.SpliceCommPaths("Net!TCP-1!!01", "01 05", spliced), TRUE);
  EXPECT_STREQ(spliced.GetString(), "!!!CIPPATH!!!TCP-1!01 05");
  EXPECT_EQ(model.SpliceCommPaths("!ZT_DF1-1!!", "01 zz", spliced), FALSE);
  EXPECT_STREQ(spliced.GetString(), "");
}

}  // namespace
