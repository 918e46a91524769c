// The online tree with the real drive database stand-in and its simulated network: the drive's identity and
// its adapter read from the device, the same host loaded twice, a drive without adapter, an offline tree
// taken over, and the drive's configuration copied into the working tree port by port.
#include <string>
#include <vector>

#include "devicesim/Network.h"
#include "devicesim/NetworkLoader.h"
#include "drive_config_fixture.h"

namespace {

using drivedb::test::CallRecord;

class OnlineTreeTest : public model_test::DriveConfigFixture {
 protected:
  LONG OnlineHost(CDriveInterface& model, const std::u16string& path) {
    CComBSTR aux(u"");
    LONG host = 0;
    LONG existed = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->CreateSchemaInstance(3, CComBSTR(path.c_str()), &aux, 1, &host,
                                                                   &existed, 0),
              S_OK);
    return host;
  }
  std::u16string DefaultDrivePath() {
    const auto path = control().SimulatedNetwork().PathOfName(devicesim::kDefaultDriveName);
    EXPECT_TRUE(path);
    return kpl::Utf16FromUtf8(path.value_or(""));
  }
  bool Valid(CDriveInterface& model, int si) {
    LONG valid = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid), S_OK);
    return valid != 0;
  }
  size_t Deletions() {
    size_t count = 0;
    for (const CallRecord& call : control().Calls("SetGenericData")) count += call.inputs.at(1) == "1051";
    return count;
  }
};

TEST_F(OnlineTreeTest, TheDrivesIdentityAndAdapterAreReadFromTheDevice) {
  // The default network's drive with the configuration-change values that the load uploads at its end.
  std::string error;
  ASSERT_TRUE(control().LoadNetworkText(
      u"<DeviceNetwork version='1'>"
      u" <Drive name='Drive1' path='sim:drive1' family='20' config='1' rev='3.1' lang='0' languages='0 4'>"
      u"  <Attr id='202' value='5'/> <Attr id='23' value='1'/> <Attr id='24' value='2'/>"
      u"  <Port n='5' family='0' config='32' rev='2.2'><Attr id='23' value='3'/> <Attr id='24' value='4'/></Port>"
      u" </Drive>"
      u"</DeviceNetwork>",
      &error))
      << error;
  CDriveInterface& model = BoundModel();
  const LONG host = OnlineHost(model, u"sim:drive1");
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    control().ClearCalls();
    model.m_bIsOnline = 1;
    EXPECT_EQ(model.LoadOnlineObjectTree(host), 1);
    EXPECT_EQ(Deletions(), 0u);  // the same host again deletes nothing
    EXPECT_EQ(model.m_bIsOnline, 1);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeOnline), host);
    EXPECT_EQ(model.m_nOnlineDeviceBrandCode, 1);
    EXPECT_EQ(model.m_nOnlineDeviceFamilyCode, 20);
    EXPECT_EQ(model.m_nOnlineDeviceLanguageCode, 0);
    EXPECT_EQ(model.m_nOnlineDeviceConfigCode, 1);
    EXPECT_EQ(model.GetMajorRevision(kTreeOnline, 0), 3);
    EXPECT_EQ(model.GetMinorRevision(kTreeOnline, 0), 1);
    EXPECT_EQ(model.m_nOnlineConnectedCommModulePort, 5);
    EXPECT_EQ(model.m_nOnlineConnectedCommModuleFamilyCode, 0);
    EXPECT_EQ(model.m_nOnlineConnectedCommModuleConfigCode, 32);
    EXPECT_EQ(model.m_nOnlineConnectedCommModuleMajorRev, 2);
    EXPECT_EQ(model.m_nOnlineConnectedCommModuleMinorRev, 2);
    EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeOnline), PortInstance(model, host, 5));
    EXPECT_GE(control().Calls("GetDeviceAttribute").size(), 13u);
  }

  // Another host replaces the tree: the old one is deleted in the server and the model is offline.
  LONG other = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &other), S_OK);
  control().ClearCalls();
  model.LoadOnlineObjectTree(other);
  EXPECT_EQ(Deletions(), 1u);
  EXPECT_FALSE(Valid(model, host));
  EXPECT_EQ(model.m_bIsOnline, 0);
}

TEST_F(OnlineTreeTest, ADriveWithoutItsAdapterFailsAfterItsIdentityWasRead) {
  std::string error;
  ASSERT_TRUE(control().LoadNetworkText(u"<DeviceNetwork version='1'>"
                                        u" <Drive name='Bare' path='sim:bare' family='20' config='1' rev='3.1'>"
                                        u"  <Attr id='202' value='3'/>"
                                        u"  <Port n='5' family='0' config='32' rev='2.2'/>"
                                        u" </Drive>"
                                        u"</DeviceNetwork>",
                                        &error))
      << error;
  CDriveInterface& model = BoundModel();
  const LONG host = OnlineHost(model, u"sim:bare");
  EXPECT_EQ(model.LoadOnlineObjectTree(host), 0);
  EXPECT_EQ(model.m_nOnlineDeviceFamilyCode, 20);
  EXPECT_EQ(model.m_nOnlineDeviceConfigCode, 1);
  EXPECT_EQ(model.GetMajorRevision(kTreeOnline, 0), 3);
  EXPECT_EQ(model.m_nOnlineConnectedCommModulePort, -1);

  // A drive that does not answer stops at the first read; what was read before stays.
  control().AddFault({.operation = "GetDeviceAttribute", .nth = 3});
  model.m_nOnlineDeviceConfigCode = -1;
  EXPECT_EQ(model.LoadOnlineObjectTree(host), 0);
  EXPECT_EQ(model.m_nOnlineDeviceFamilyCode, 20);
  EXPECT_EQ(model.m_nOnlineDeviceConfigCode, -1);
}

TEST_F(OnlineTreeTest, AnOfflineLoadAlwaysPutsItsOptionBack) {
  CDriveInterface& model = BoundModel();
  LONG host = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  for (int tree : {kTreeOnline, kTreeCache, kTreeWorking}) {
    model.m_nOfflineLoadOption = 5;
    // Reading the new host's identity into the tree comes with the device attribute refresh: until then the
    // load fails there.
    EXPECT_EQ(model.LoadOfflineObjectTree(host, 2, tree, 0), 0) << tree;
    EXPECT_EQ(model.m_nOfflineLoadOption, tree == kTreeOnline ? 5 : 1) << tree;
  }
}

class WorkingDataFromOnlineTest : public OnlineTreeTest {
 protected:
  // The working tree as Drive1 (its adapter at port 5 of the configuration given) and the drive's online tree.
  CDriveInterface& WorkingAndOnline(int nAdapterConfig) {
    CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    LONG host = 0, adapter = 0;
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, nAdapterConfig, 0, 2, 2, &adapter), S_OK);
    EXPECT_EQ(server->AddAdapterPort(host, 5, adapter, nullptr), S_OK);
    model.m_nPortSchemaInstance[0] = host;
    model.m_nPortSchemaInstance[5] = adapter;
    const LONG online = OnlineHost(model, DefaultDrivePath());
    model.m_nOnlinePortSchemaInstance[0] = online;
    model.m_nOnlinePortSchemaInstance[5] = PortInstance(model, online, 5);
    control().ClearCalls();
    return model;
  }
  // The configuration-object writes into the working tree: (instance, status) in order.
  std::vector<std::pair<std::string, std::string>> ConfigWrites() {
    std::vector<std::pair<std::string, std::string>> writes;
    for (const CallRecord& call : control().Calls("SetGenericData"))
      if (call.inputs.at(1) == "3012") writes.emplace_back(call.inputs.at(0), call.outputs.empty() ? "" : call.outputs.at(0));
    return writes;
  }
};

// A port that takes the drive's configuration holds real values: the mark of its stored data not loaded ends there
// and stays on the ports that took nothing.
TEST_F(WorkingDataFromOnlineTest, EachSelectedPortTakesTheDrivesConfiguration) {
  struct Case {
    const char* what;
    int adapterConfig;
    int mask;
    int result;
    size_t writes;
    int driveMarked, adapterMarked;  // after, both marked before
  };
  const Case cases[] = {
      {"no port selected", 32, 0, 1, 0, 1, 1},
      {"the drive only", 32, 1, 1, 1, 0, 1},
      {"every port", 32, -1, 1, 2, 0, 0},
      {"an incompatible adapter stops after the drive", 3, -1, 0, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = WorkingAndOnline(c.adapterConfig);
    model.m_bPortStoredDataNotLoaded[0] = model.m_bPortStoredDataNotLoaded[5] = 1;
    EXPECT_EQ(model.UpdateWorkingDataFromOnlineData(c.mask), c.result);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[0], c.driveMarked);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[5], c.adapterMarked);
    const auto writes = ConfigWrites();
    ASSERT_EQ(writes.size(), c.writes);
    if (c.writes >= 1) {
      EXPECT_EQ(writes[0].first, std::to_string(model.GetHostSchemaInstance(kTreeWorking)));
      EXPECT_EQ(writes[0].second, "0");  // the drive's configuration was taken
    }
    if (c.writes == 2) { EXPECT_EQ(writes[1].second, c.result ? "0" : "2"); }
    model_.reset();
  }
}

TEST_F(WorkingDataFromOnlineTest, APortTheDriveLacksOrAMissingTreeGivesNoConfiguration) {
  CDriveInterface& model = WorkingAndOnline(32);
  model.m_nOnlinePortSchemaInstance[5] = 0;
  EXPECT_EQ(model.UpdateWorkingDataFromOnlineData(-1), 0);
  EXPECT_EQ(ConfigWrites().size(), 1u);  // the drive's own came first
  model.m_nOnlinePortSchemaInstance[0] = 0;
  control().ClearCalls();
  EXPECT_EQ(model.UpdateWorkingDataFromOnlineData(0), 0);
  EXPECT_TRUE(control().Calls("GetGenericData").empty());
}

}  // namespace
