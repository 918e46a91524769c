// Databases created from a drive on the network (CreateDBFromDriveHWND): the drive at a path or the one the
// drive chooser picks gets databases for itself and the devices at its ports in the listed languages; a user
// who declines or picks nothing gets S_FALSE and nothing made; a scripted partial creation makes only some.
#include <vector>

#include "server_fixture.h"

namespace drivedb::testing {
namespace {

// A French drive (family 20 has no French database) with two adapters that have none either.
constexpr char16_t kFrenchNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='French' path='sim:french' family='20' config='1' rev='3.1' lang='1' languages='0 1'>"
    u"  <Port n='2' family='0' config='3' rev='2.2' lang='1'/>"
    u"  <Port n='5' family='0' config='32' rev='2.2' lang='1'/>"
    u" </Drive>"
    u"</DeviceNetwork>";

class DatabaseCreationTest : public ManagersTest {
 protected:
  void SetUp() override {
    ManagersTest::SetUp();
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(kFrenchNetwork, &error)) << error;
  }

  HRESULT Create(const char16_t* path, const char16_t* langA, const char16_t* langB) {
    return manager_->CreateDBFromDriveHWND(CComBSTR(path), CComBSTR(u""), CComBSTR(langA), CComBSTR(langB), 1, 1,
                                           0);
  }
  // Which of the drive, the adapter at port 2 and the one at port 5 have a database in the language.
  std::vector<bool> Databases(LONG language) {
    struct Device {
      LONG family, config, major, minor;
    };
    std::vector<bool> found;
    for (const Device& d : {Device{20, 1, 3, 1}, Device{0, 3, 2, 2}, Device{0, 32, 2, 2}}) {
      LONG si = 0;
      found.push_back(SUCCEEDED(
          schema_->ExternalCreateSchemaInstance(1, language, d.family, d.config, 0, d.major, d.minor, &si)));
    }
    return found;
  }
};

TEST_F(DatabaseCreationTest, TheDriveAndItsPortDevicesGetTheListedLanguages) {
  struct Case {
    const char* what;
    const char16_t* path;
    const char16_t* langA;
    const char16_t* langB;
    const char16_t* chooser;
    bool decline;
    std::vector<LONG> only;
    HRESULT result;
    std::vector<bool> french;
  };
  const std::vector<bool> none{false, false, false};
  const std::vector<bool> all{true, true, true};
  const Case cases[] = {
      {"a path, languages in the fourth text", u"sim:french", u"", u"0,1", u"", false, {}, S_OK, all},
      {"an alias in another case", u"  SIM:FRENCH ", u"", u"0,1", u"", false, {}, S_OK, all},
      {"no device at the path", u"sim:nowhere", u"", u"0,1", u"", false, {}, DDB_E_COMM, none},
      {"declined", u"sim:french", u"", u"0,1", u"", true, {}, S_FALSE, none},
      {"only English made", u"sim:french", u"", u"0,1", u"", false, {0}, S_OK, none},
      {"the chooser's drive, languages in the third text", u"", u"0,1,", u"", u"sim:french", false, {}, S_OK, all},
      {"no drive chosen", u"", u"0,1,", u"", u"", false, {}, S_FALSE, none},
      {"both texts united", u"sim:french", u"1", u"0,-1", u"", false, {}, S_OK, all},
      {"a list that is no list", u"sim:french", u"", u"0,x", u"", false, {}, E_INVALIDARG, none},
      {"a language below -1", u"sim:french", u"", u"0,-2", u"", false, {}, E_INVALIDARG, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control().Reset();
    std::string error;
    ASSERT_TRUE(control().LoadNetworkText(kFrenchNetwork, &error)) << error;
    control().ScriptDriveChooser(c.chooser);
    control().ScriptDatabaseCreation(c.decline, c.only);
    EXPECT_EQ(Create(c.path, c.langA, c.langB), c.result);
    EXPECT_EQ(Databases(1), c.french);
    EXPECT_EQ(Databases(0), all);  // English was there before and stays
    EXPECT_EQ(control().Calls("CreateDBFromDriveHWND").size(), 1u);
  }
}

TEST_F(DatabaseCreationTest, AnOnlineTreeOfTheDriveCanBeMadeOnceItsDatabasesExist) {
  LONG si = 0;
  LONG existed = 0;
  auto online = [&]() {
    BSTR aux = SysAllocString(u"");
    const HRESULT hr = schema_->CreateSchemaInstance(3, CComBSTR(u"sim:french"), &aux, 1, &si, &existed, 0);
    SysFreeString(aux);
    return hr;
  };
  EXPECT_EQ(online(), DDB_E_NO_DATABASE);
  ASSERT_EQ(Create(u"sim:french", u"", u"0,1"), S_OK);
  ASSERT_EQ(online(), S_OK);
  LONG adapter = 0;
  EXPECT_EQ(schema_->GetPortSchemaInstance(si, 5, &adapter), S_OK);
  EXPECT_GT(adapter, 0);
  LONG language = -1;
  EXPECT_EQ(schema_->GetDeviceAttribute(adapter, 2, &language), S_OK);
  EXPECT_EQ(language, 1);
  // A second creation finds everything there and adds nothing.
  EXPECT_EQ(Create(u"sim:french", u"", u"0,1"), S_OK);
  EXPECT_EQ(control().Calls("CreateDBFromDriveHWND").back().outputs, std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace drivedb::testing
