// The cache tree brought in line with the connected drive: the communication module followed or made again,
// peripherals kept or uploaded, configuration-change records carried, the drive's own configuration (port 0) and
// the communication module's kept as the module had them, against a network scripted in the
// simulated devices and the drive database server stand-in.
#include <string>
#include <vector>

#include "drive_config_fixture.h"
#include "model/CcvInfo.h"

namespace {

using model_test::Utf8;

// The drive: 0/9 at port 2 (as in the cache), the communication module 0/32 at port 5 (port 3 in the cache),
// 0/3 at port 7 (0/9 in the cache) and 0/3 at port 9 (empty in the cache).
constexpr char16_t kSyncNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='Sync' path='sim:sync' family='20' config='1' rev='3.1' lang='0' languages='0'>"
    u"  <Port n='2' family='0' config='9' rev='2.2' lang='0'/>"
    u"  <Port n='5' family='0' config='32' rev='2.2' lang='0'/>"
    u"  <Port n='7' family='0' config='3' rev='2.2' lang='0'/>"
    u"  <Port n='9' family='0' config='3' rev='2.2' lang='0'/>"
    u" </Drive>"
    u"</DeviceNetwork>";
// A drive without the communication module, ports 1 to 3 taken.
constexpr char16_t kNoCommModuleNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='Bare' path='sim:bare3' family='20' config='1' rev='3.1' lang='0' languages='0'>"
    u"  <Port n='1' family='0' config='3' rev='2.2' lang='0'/>"
    u"  <Port n='2' family='0' config='9' rev='2.2' lang='0'/>"
    u"  <Port n='3' family='0' config='3' rev='2.2' lang='0'/>"
    u" </Drive>"
    u"</DeviceNetwork>";

constexpr int kCachedCommPort = 3;

class CacheSyncTest : public model_test::DriveConfigFixture {
 protected:
  // The cache tree: the drive offline with 0/9 at ports 2 and 7 and the communication module 0/32 at port 3,
  // bound to the drive at `path`; the communication module and port 2 with texts of their own.
  CDriveInterface& CacheModel(const char16_t* network, const char16_t* path) {
    std::string error;
    EXPECT_TRUE(control().LoadNetworkText(network, &error)) << error;
    CDriveInterface& model = BoundModel();
    model.m_nLocale = 1033;
    SetDrive(model, kTreeCache, {1, 0, 20, 1, 3, 1});
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    LONG host = 0;
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    model.SetPortSchemaInstance(0, host, kTreeCache);
    for (const auto& [port, config] : {std::pair{2, 9}, {kCachedCommPort, 32}, {7, 9}}) {
      LONG device = 0;
      EXPECT_EQ(server->ExternalCreateSchemaInstanceV2(1, 0, 0, config, 0, 2, 2, host, &device), S_OK);
      EXPECT_EQ(server->AddAdapterPort(host, port, device, nullptr), S_OK);
      model.SetPortSchemaInstance(port, device, kTreeCache);
    }
    model.m_nCacheConnectedCommModulePort = kCachedCommPort;
    model.m_nCacheConnectedCommModuleFamilyCode = 0;
    model.m_nCacheConnectedCommModuleConfigCode = 32;
    model.m_csCacheSollenthPath = CString(path);
    commObject_ = Changed(model, kCachedCommPort);
    portObject_ = Changed(model, 2);
    hostObject_ = Changed(model, 0);
    EXPECT_EQ(commRecord_.Parse(u"1,1,1,0,-4,1,0,1,8,"), 1);
    EXPECT_EQ(model.SetPortCcvInfo(kCachedCommPort, commRecord_, kTreeCache), 1);
    EXPECT_EQ(hostRecord_.Parse(u"1,1,1,0,-9,1,0,1,3,"), 1);
    EXPECT_EQ(model.SetPortCcvInfo(0, hostRecord_, kTreeCache), 1);
    control().ClearCalls();
    return model;
  }
  // Writes a configuration object that differs from the database's own at the cache tree's port.
  static CString Changed(CDriveInterface& model, int port) {
    CString object;
    EXPECT_EQ(model.GetPortConfigObject(kTreeCache, port, object), 1);
    EXPECT_FALSE(object.IsEmpty());
    std::string text = Utf8(object);
    // A value byte in the middle of the object (the header and the trailer stay as they are).
    char& digit = text[text.size() / 2 & ~size_t{1}];
    digit = digit == '7' ? '8' : '7';
    object = CString(kpl::Utf16FromUtf8(text).c_str());
    EXPECT_EQ(model.SetPortConfigObject(kTreeCache, port, object), 1);
    return object;
  }
  static std::string Object(CDriveInterface& model, int port) {
    CString object;
    model.GetPortConfigObject(kTreeCache, port, object);
    return Utf8(object);
  }
  static std::string Record(CDriveInterface& model, int port, int tree = kTreeCache) {
    CcvInfo record;
    model.GetPortCcvInfo(port, record, tree);
    return Utf8(record.ToText());
  }
  std::vector<std::string> UploadedInstances() {
    std::vector<std::string> uploads;
    for (const auto& call : control().Calls("ClientControlledUpload")) uploads.push_back(call.inputs[0]);
    return uploads;
  }

  CString commObject_;
  CString portObject_;
  CString hostObject_;  // the drive's own configuration, port 0
  CcvInfo commRecord_;
  CcvInfo hostRecord_;
};

TEST_F(CacheSyncTest, TheCacheTreeTakesTheDrivesPeripherals) {
  struct Case {
    const char* what;
    int option;
    LONG firstReply;
    const char* options;   // of every upload
    size_t uploads;
  };
  const Case cases[] = {
      {"uploads without configuration objects", 0, 4, "7", 3},
      {"uploads with configuration objects", 1, 4, "8192", 3},
      {"a cancelled upload stops the others", 0, 0x10, "7", 1},
      {"a failed upload stops the others", 1, 0x400000, "8192", 1},
      {"another failure stops the others", 0, 0x2, "7", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = CacheModel(kSyncNetwork, u"sim:sync");
    if (c.firstReply != 4) control().QueueUiAnswer(drivedb::test::kUiTransfer, {.value = c.firstReply});

    EXPECT_EQ(model.SyncCachedPorts(c.option), 1);

    // The communication module at its new port, with its own configuration object and record.
    EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), 5);
    EXPECT_EQ(model.GetDeviceConfigCode(kTreeCache, 5), 32);
    EXPECT_EQ(Object(model, 5), Utf8(commObject_));
    EXPECT_EQ(Record(model, 5), Utf8(commRecord_.ToText()));
    // The drive's own configuration and record stay the module's: the devices are taken, not the drive's values.
    EXPECT_EQ(Object(model, 0), Utf8(hostObject_));
    EXPECT_EQ(Record(model, 0), Utf8(hostRecord_.ToText()));
    // The unchanged peripheral keeps its text and is not uploaded; the changed ones are, in port order.
    EXPECT_EQ(Object(model, 2), Utf8(portObject_));
    const auto uploads = control().Calls("ClientControlledUpload");
    ASSERT_EQ(uploads.size(), c.uploads);
    for (const auto& upload : uploads) {
      EXPECT_EQ(upload.inputs[1], c.options);
      EXPECT_EQ(upload.inputs[2], "5");
      EXPECT_GE(upload.bracketDepth, 1);
    }
    EXPECT_EQ(uploads[0].inputs[0], std::to_string(model.GetPortSchemaInstance(5, kTreeCache)));
    for (int port : {7, 9}) {
      EXPECT_EQ(model.GetDeviceConfigCode(kTreeCache, port), 3) << port;
      EXPECT_EQ(Record(model, port), Record(model, port, kTreeOnline)) << port;  // the records carried over
    }
    EXPECT_EQ(model.GetPortSchemaInstance(kCachedCommPort, kTreeCache), 0);
    EXPECT_EQ(BracketDepthNow(model), 0);
    int language = -1;
    EXPECT_EQ(model.GetLanguagePort(0, &language, kTreeCache), 1);
    EXPECT_EQ(language, 0);
    model_.reset();
    control().Reset();
  }
}

TEST_F(CacheSyncTest, AMissingCommModuleIsMadeAtTheFirstFreePort) {
  CDriveInterface& model = CacheModel(kNoCommModuleNetwork, u"sim:bare3");
  EXPECT_EQ(model.SyncCachedPorts(0), 1);
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeCache), 4);
  EXPECT_EQ(model.GetDeviceConfigCode(kTreeCache, 4), 32);
  EXPECT_EQ(Object(model, 4), Utf8(commObject_));
  EXPECT_EQ(Record(model, 4), Utf8(commRecord_.ToText()));
  ASSERT_EQ(control().Calls("CreateSchemaInstanceV2").size(), 1u);
  EXPECT_EQ(BracketDepthNow(model), 0);
}

TEST_F(CacheSyncTest, EveryFailureEndsTheSynchronisationWithItsBracketsClosed) {
  const char* operations[] = {"GetDeviceDefinition", "Connect",      "RefreshNodeData",        "Disconnect",
                              "GetPortSchemaInstance", "GetDeviceAttributeFlag", "ClientControlledUpload",
                              "SetPath"};
  for (const char* operation : operations) {
    SCOPED_TRACE(operation);
    CDriveInterface& model = CacheModel(kSyncNetwork, u"sim:sync");
    control().AddFault({.operation = operation, .hr = E_FAIL, .times = -1});
    EXPECT_EQ(model.SyncCachedPorts(0), 0);
    control().ClearFaults();
    EXPECT_EQ(BracketDepthNow(model), 0);
    model_.reset();
    control().Reset();
  }
  // The communication module's database missing: nothing is made, and the rebuild finds no module there.
  CDriveInterface& model = CacheModel(kNoCommModuleNetwork, u"sim:bare3");
  control().AddFault({.operation = "CreateSchemaInstanceV2", .hr = E_FAIL});
  EXPECT_EQ(model.SyncCachedPorts(0), 0);
  EXPECT_EQ(BracketDepthNow(model), 0);
}

TEST_F(CacheSyncTest, TheCommModulesNewPort) {
  CDriveInterface& model = CacheModel(kSyncNetwork, u"sim:sync");
  IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
  // A host with 0/3 at 1 and 3, 0/9 at 2 and 0/32 at 5.
  LONG host = 0;
  ASSERT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
  for (const auto& [port, config] : {std::pair{1, 3}, {2, 9}, {3, 3}, {5, 32}}) {
    LONG device = 0;
    ASSERT_EQ(server->ExternalCreateSchemaInstanceV2(1, 0, 0, config, 0, 2, 2, host, &device), S_OK);
    ASSERT_EQ(server->AddAdapterPort(host, port, device, nullptr), S_OK);
  }
  struct Case {
    int oldPort, config;
    int port, create;
  } cases[] = {
      {5, 32, 5, 0},  // where it was
      {3, 32, 5, 0},  // found at another port
      {4, 43, 4, 1},  // missing, its old port empty
      {2, 43, 4, 1},  // missing, its old port taken: the first empty one
  };
  for (const Case& c : cases) {
    int create = -1;
    EXPECT_EQ(model.GetNewConnectedCommModulePort(c.oldPort, 0, c.config, host, &create), c.port) << c.oldPort;
    EXPECT_EQ(create, c.create) << c.oldPort;
  }
  int create = -1;
  control().AddFault({.operation = "GetDeviceDefinition", .hr = E_FAIL});
  EXPECT_EQ(model.GetNewConnectedCommModulePort(5, 0, 32, host, &create), 0);
  control().AddFault({.operation = "GetPortSchemaInstance", .hr = E_FAIL});
  EXPECT_EQ(model.GetNewConnectedCommModulePort(5, 0, 32, host, &create), 0);
  // Every port taken: nowhere to make it.
  for (int port = 4; port <= 14; ++port) {
    if (port == 5) continue;
    LONG device = 0;
    ASSERT_EQ(server->ExternalCreateSchemaInstanceV2(1, 0, 0, 3, 0, 2, 2, host, &device), S_OK);
    ASSERT_EQ(server->AddAdapterPort(host, port, device, nullptr), S_OK);
  }
  EXPECT_EQ(model.GetNewConnectedCommModulePort(5, 0, 43, host, &create), 0);
  EXPECT_EQ(create, 0);
  // The multi-drive module's communication module is always at port 5.
  model.m_bUsesConnectedCommModule = 1;
  EXPECT_EQ(model.GetNewConnectedCommModulePort(2, 0, 43, host, &create), 5);
  EXPECT_EQ(create, 0);
}

}  // namespace
