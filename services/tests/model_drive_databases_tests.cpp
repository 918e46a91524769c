// The model's drive databases with the real drive database stand-in: the databases of the drive online made
// by the server and what is still missing, the request to make one from a drive the user picks, the help data
// of the embedded controller carried between instances, the static assembly of a host, and the existence
// question with the host's record.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ccv_test_support.h"
#include "drive_config_fixture.h"

namespace {

using drivedb::test::CallRecord;
using drivedb::test::FaultRule;

// A German drive of family 20 with its Ethernet adapter at port 5 (attribute 202 names it).
constexpr char16_t kGermanNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='German' path='sim:german' family='20' config='1' rev='3.1' lang='4' languages='0 4'>"
    u"  <Attr id='202' value='5'/>"
    u"  <Port n='5' family='0' config='32' rev='2.2' lang='4'/>"
    u" </Drive>"
    u"</DeviceNetwork>";

class DriveDatabasesTest : public model_test::DriveConfigFixture {
 protected:
  // A device of family 60, which carries embedded help data, at that revision.
  static LONG HelpCarryingDevice(CDriveInterface& model, LONG major) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, major, 1, &si), S_OK);
    return si;
  }
  // The help data the server holds for the instance: size and bytes.
  static std::pair<int, std::u16string> HelpData(CDriveInterface& model, LONG si) {
    LONG size = 0;
    CComBSTR text;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceFNKHLPData(si, 0, &size, &text), S_OK);
    return std::make_pair(static_cast<int>(size), text.m_str != nullptr ? std::u16string(text.m_str) : u"");
  }
  // The online host of the drive at the path, made the way the drive page makes it.
  LONG OnlineHost(CDriveInterface& model, const char16_t* path) {
    CComBSTR aux(u"");
    LONG host = 0;
    LONG existed = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->CreateSchemaInstance(3, CComBSTR(path), &aux, 1, &host, &existed, 0),
              S_OK);
    return host;
  }
  // The languages of the keys asked about with DoesDBExist, in order.
  std::vector<int> ExistenceLanguages() {
    std::vector<int> languages;
    for (const CallRecord& call : control().Calls("DoesDBExist")) {
      DriveIdentityRecord record;
      EXPECT_EQ(ParseDriveIdentity(CString(kpl::Utf16FromUtf8(call.inputs.at(1)).c_str()), &record), 1);
      languages.push_back(static_cast<int>(static_cast<short>(record.nLanguageCode)));
    }
    return languages;
  }
};

TEST_F(DriveDatabasesTest, TheOnlineDrivesMissingDatabasesAreCreatedAndReported) {
  struct Case {
    const char* what;
    bool online;
    bool germanOnly;  // the catalogue holds family 20 and its adapter in German only
    int locale;
    bool decline;
    std::vector<LONG> only;
    std::optional<FaultRule> fault;
    int result, bits;
    size_t creations;
    std::vector<int> asked;  // languages of the existence questions
  };
  const Case cases[] = {
      {"no online tree", false, false, 1036, false, {}, {}, 0, 8, 0, {}},
      {"both databases exist", true, false, 1031, false, {}, {}, 1, 0, 0, {0, 4}},
      {"the server declines", true, false, 1036, true, {}, {}, 1, 1 | 4, 1, {0, 1}},
      {"created", true, false, 1036, false, {}, {}, 1, 0, 1, {0, 1, 0, 1}},
      {"created in English only", true, false, 1036, false, {0}, {}, 1, 4, 1, {0, 1, 0, 1}},
      {"English asked twice, missing", true, true, 1033, true, {}, {}, 1, 1 | 2 | 4, 1, {0, 0}},
      {"a locale outside the table", true, false, 1049, false, {}, {}, 1, 4, 1, {0, -1, 0, -1}},
      {"a server error", true, false, 1036, false, {}, FaultRule{.operation = "CreateDBFromDriveHWND"}, 0, -1, 1,
       {0, 1}},
      {"the key cannot be read", true, false, 1036, false, {}, FaultRule{.operation = "GetDeviceDefinition"}, 0, -1,
       0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control().Reset();
    if (c.germanOnly)
      LoadCatalogue(Family(20, "1", "3.1", "4") + Family(0, "32", "2.2", "4"));
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(kGermanNetwork, &error)) << error;
    CDriveInterface& model = BoundModel();
    model.m_nLocale = c.locale;
    const LONG host = c.online ? OnlineHost(model, u"sim:german") : 0;
    model.m_nOnlinePortSchemaInstance[0] = host;
    control().ScriptDatabaseCreation(c.decline, c.only);
    if (c.fault) control().AddFault(*c.fault);
    control().ClearCalls();

    int bits = 77;
    EXPECT_EQ(model.CreateNecessaryDatabases(&bits), c.result);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(ExistenceLanguages(), c.asked);
    const auto creations = control().Calls("CreateDBFromDriveHWND");
    ASSERT_EQ(creations.size(), c.creations);
    if (!creations.empty()) {
      const int language = c.locale == 1036 ? 1 : c.locale == 1033 ? 0 : -1;
      EXPECT_EQ(creations[0].inputs,
                (std::vector<std::string>{"sim:german", "", "", "0," + std::to_string(language), "1", "1", "0"}));
      EXPECT_EQ(creations[0].bracketDepth, 1);
    }
    for (const CallRecord& call : control().Calls("DoesDBExist")) EXPECT_EQ(call.bracketDepth, 1);
    model_.reset();
  }
}

TEST_F(DriveDatabasesTest, ADatabaseFromTheDriveTheUserPicks) {
  std::string error;
  ASSERT_TRUE(control().LoadNetworkText(kGermanNetwork, &error)) << error;
  CDriveInterface& model = BoundModel();
  model.m_nLocale = 1036;
  const HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(4711));
  // Nobody picked a drive: the server declines, which is no failure of the request.
  EXPECT_EQ(model.CreateDatabase(window), 1);
  control().ScriptDriveChooser(u"sim:german");
  EXPECT_EQ(model.CreateDatabase(window), 1);
  const auto creations = control().Calls("CreateDBFromDriveHWND");
  ASSERT_EQ(creations.size(), 2u);
  EXPECT_EQ(creations[0].hr, S_FALSE);
  EXPECT_EQ(creations[1].hr, S_OK);
  EXPECT_EQ(creations[1].inputs, (std::vector<std::string>{"", "", "0,1,", "", "1", "1", "4711"}));
  EXPECT_EQ(creations[1].bracketDepth, 1);
  LONG si = 0;
  EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 1, 20, 1, 0, 3, 1, &si), S_OK);

  control().AddFault({.operation = "CreateDBFromDriveHWND"});
  EXPECT_EQ(model.CreateDatabase(window), 0);
}

TEST_F(DriveDatabasesTest, HelpDataMovesOnlyBetweenDevicesThatBothCarryIt) {
  CDriveInterface& model = BoundModel();
  IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
  const LONG source = HelpCarryingDevice(model, 1), target = HelpCarryingDevice(model, 2);
  LONG plain = 0;
  ASSERT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &plain), S_OK);
  const CComBSTR data(u"\u0102\u0304\u0506");
  ASSERT_EQ(server->SetDeviceFNKHLPData(source, 6, data), S_OK);
  const auto helpData = [&](LONG si) { return HelpData(model, si); };

  struct Case {
    const char* what;
    LONG from, to;
    std::optional<FaultRule> fault;
    int result;
    size_t reads;
  };
  const Case cases[] = {
      {"only the source carries it", source, plain, {}, 1, 0},
      {"only the target carries it", plain, target, {}, 1, 0},
      {"the target's flag cannot be read", source, target,
       FaultRule{.operation = "GetDeviceAttributeFlag", .nth = 1}, 0, 0},
      {"the source's flag cannot be read: no data", source, target,
       FaultRule{.operation = "GetDeviceAttributeFlag", .nth = 2}, 1, 0},
      {"the data cannot be read", source, target, FaultRule{.operation = "GetDeviceFNKHLPData"}, 0, 1},
      {"the data cannot be written", source, target, FaultRule{.operation = "SetDeviceFNKHLPData"}, 0, 1},
      {"both carry it", source, target, {}, 1, 1},
  };
  const auto before = helpData(target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control().ClearFaults();
    if (c.fault) control().AddFault(*c.fault);
    control().ClearCalls();
    EXPECT_EQ(model.MoveFNKData(c.from, c.to), c.result);
    EXPECT_EQ(control().Calls("GetDeviceFNKHLPData").size(), c.reads);
    if (&c != &cases[std::size(cases) - 1]) { EXPECT_EQ(helpData(target), before); }
  }
  EXPECT_EQ(helpData(target), std::make_pair(6, std::u16string(u"\u0102\u0304\u0506")));
}

// A notification about one instance: the online device's help data go to the working device at its port; a
// working device's configuration-change values are read again. Either marks the tree modified only when
// something was taken over.
TEST_F(DriveDatabasesTest, AnInstancesEmbeddedDataAreTakenOverFromOnline) {
  CDriveInterface& model = BoundModel();
  const LONG online = HelpCarryingDevice(model, 1), working = HelpCarryingDevice(model, 2),
             elsewhere = HelpCarryingDevice(model, 2);
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetDeviceFNKHLPData(online, 6, CComBSTR(u"\u0102\u0304\u0506")), S_OK);
  const auto helpData = [&](LONG si) { return HelpData(model, si); };
  const auto before = helpData(working);
  model.SetPortSchemaInstance(3, online, kTreeOnline);

  // No working device at the online device's port: nothing is taken over.
  model.ClearModified(kTreeWorking);
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(online), 0);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  // An instance of neither tree.
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(elsewhere), 0);
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(0), 0);
  EXPECT_EQ(helpData(working), before);

  model.SetPortSchemaInstance(3, working, kTreeWorking);
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(online), 1);
  EXPECT_EQ(helpData(working), std::make_pair(6, std::u16string(u"\u0102\u0304\u0506")));
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  // A refused move changes nothing and says so.
  model.ClearModified(kTreeWorking);
  control().AddFault({.operation = "SetDeviceFNKHLPData"});
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(online), 0);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);

  // The working device's values read again: a changed record marks the tree, the same one does not.
  const CcvInfo stale = ccv_test::ChannelOneValue(12345);
  ASSERT_EQ(model.SetPortCcvInfo(3, stale, kTreeWorking), 1);
  model.ClearModified(kTreeWorking);
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(working), 1);
  CcvInfo read;
  model.GetPortCcvInfo(3, read, kTreeWorking);
  EXPECT_NE(read, stale);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  model.ClearModified(kTreeWorking);
  EXPECT_EQ(model.UpdateEmbeddedDataFromOnline(working), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
}

TEST_F(DriveDatabasesTest, TheStaticAssemblyOfTheSelection) {
  CDriveInterface& model = BoundModel();
  LONG host = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 60, 0, 0, 2, 1, &host), S_OK);
  struct Case {
    int selection, result, number;
  };
  const Case cases[] = {{100, 1, 16}, {105, 1, 16}, {101, 1, 17}, {106, 1, 17}, {102, 1, 19}, {107, 1, 19},
                        {103, 1, 18}, {108, 1, 18}, {104, 1, 32}, {109, 1, 32}, {99, 0, 0},   {110, 0, 0}};
  for (const Case& c : cases) {
    control().ClearCalls();
    model.m_nStaticAssemblySelection = c.selection;
    EXPECT_EQ(model.InitializeStaticAssembly(host), c.result) << c.selection;
    const auto calls = control().Calls("SetActiveSANumber");
    ASSERT_EQ(calls.size(), c.result ? 1u : 0u) << c.selection;  // a selection without number asks nothing
    if (c.result) {
      EXPECT_EQ(calls[0].inputs, (std::vector<std::string>{std::to_string(host), std::to_string(c.number)}));
      LONG active = 0;
      EXPECT_EQ(model.m_pIQXDrivePeerCommunication->GetActiveSANumber(host, &active), S_OK);
      EXPECT_EQ(active, c.number);
    }
  }
  model.m_nStaticAssemblySelection = 100;
  control().AddFault({.operation = "SetActiveSANumber"});
  EXPECT_EQ(model.InitializeStaticAssembly(host), 0);
}

TEST_F(DriveDatabasesTest, TheExistenceQuestionCarriesTheHostsRecordWithTheDevicesBrand) {
  CDriveInterface& model = BoundModel();
  struct Case {
    int brand, family, config, major, minor, hostFamily, hostMajor, hostMinor, exists;
  };
  const Case cases[] = {
      {1, 20, 1, 3, 1, 0, 0, 0, 1},     // a drive, no host
      {1, 20, 1, 9, 9, 0, 0, 0, 0},     // a revision without database
      {1, 0, 32, 2, 2, 20, 3, 1, 1},    // an adapter under the standard drive
      {1, 160, 66, 1, 1, 60, 2, 1, 0},  // the safety card has no database under a family-60 host
  };
  for (const Case& c : cases) {
    control().ClearCalls();
    int exists = 7;
    EXPECT_EQ(model.DoesDBExistV2(c.brand, 0, c.family, c.config, 0, c.major, c.minor, 0, c.hostFamily, 0, 0,
                                  c.hostMajor, c.hostMinor, &exists),
              1);
    EXPECT_EQ(exists, c.exists) << c.family << "/" << c.config;
    const auto calls = control().Calls("DoesDBExistV2");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bracketDepth, 1);
    DriveIdentityRecord host;
    ASSERT_EQ(ParseDriveIdentity(CString(kpl::Utf16FromUtf8(calls[0].inputs.at(3)).c_str()), &host), 1);
    EXPECT_EQ(host.nBrandCode, c.brand);
    EXPECT_EQ(host.nFamilyCode, c.hostFamily);
  }
  control().AddFault({.operation = "DoesDBExistV2"});
  int exists = 7;
  EXPECT_EQ(model.DoesDBExistV2(1, 0, 20, 1, 0, 3, 1, 0, 0, 0, 0, 0, 0, &exists), 0);
  EXPECT_EQ(exists, 7);
}

TEST_F(DriveDatabasesTest, AModuleWithoutConfigurationIdIsNoEmbeddedControllerConfiguration) {
  // The fake module's type definition gives no configuration id.
  CDriveInterface& model = BoundModel();
  EXPECT_EQ(model.IsEmbeddedConfigId(), 0);
  module.failing["get_TypeDefinitionInterface"] = 1;
  EXPECT_EQ(model.IsEmbeddedConfigId(), 0);
}

}  // namespace
