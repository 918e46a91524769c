// The re-reading of a tree's port instances after the drive database server changed them, the port-validation
// question that starts it, and the English copy of a tree, against the drive database server stand-in.
#include <string>
#include <vector>

#include "drive_config_fixture.h"

namespace {

using model_test::DriveCodes;
using model_test::Utf8;

class PortRefreshTest : public model_test::DriveConfigFixture {
 protected:
  // The working tree: the standard drive with the adapter 0/9 at port 5 as its connected comm module, which
  // the server knows as one (3033) when `marked`.
  CDriveInterface& ModelWithAdapter(bool marked) {
    CDriveInterface& model = BoundModel();
    model.m_nLocale = 1033;
    host_ = NewStandardDrive(model);
    model.SetPortSchemaInstance(0, host_, kTreeWorking);
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &adapter_), S_OK);
    LONG value = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host_, 5, adapter_, &value), S_OK);
    model.SetPortSchemaInstance(5, adapter_, kTreeWorking);
    model.m_nConnectedCommModulePort = 5;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 9;
    if (marked) {
      LONG status = 0;
      EXPECT_EQ(model.m_pIQXDriveSchemaManager->SetGenericData(adapter_, 3033, CComBSTR(u""), 1, &status), S_OK);
    }
    return model;
  }
  static CcvInfo Record(const char16_t* text) {
    CcvInfo record;
    EXPECT_EQ(record.Parse(text), 1);
    return record;
  }
  static std::string PortRecord(CDriveInterface& model, int port) {
    CcvInfo record;
    EXPECT_EQ(model.GetPortCcvInfo(port, record, kTreeWorking), 1);
    return Utf8(record.ToText());
  }

  LONG host_ = 0;
  LONG adapter_ = 0;
};

TEST_F(PortRefreshTest, UnchangedPortsAnswer1AndLeaveTheTreeAlone) {
  CDriveInterface& model = ModelWithAdapter(true);
  EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeWorking), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), adapter_);
  // Without host there is nothing to re-read.
  EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeCache), 1);
}

TEST_F(PortRefreshTest, ACommModuleTheServerMovedIsFollowedWithItsRecord) {
  CDriveInterface& model = ModelWithAdapter(true);
  ASSERT_EQ(model.SetPortCcvInfo(5, Record(u"1,1,1,0,-4,1,0,1,8,"), kTreeWorking), 1);
  ASSERT_TRUE(control().MovePortDevice(host_, 5, 7));
  model.m_bNewModule = 1;

  EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeWorking), 0);  // "changed"
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(7, kTreeWorking), adapter_);
  EXPECT_EQ(PortRecord(model, 7), "1,1,1,0,-4,1,0,1,8,");  // the record is the device's, which only moved
  EXPECT_EQ(PortRecord(model, 5), Utf8(CcvInfo().ToText()));
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeWorking), 7);
  EXPECT_EQ(model.GetPortSchemaInstance(7, kTreeEnglish), adapter_);  // the English copy in line
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);  // a new module is not saved

  // A module of the project is saved, which waits for the model's saving: still "changed", the new
  // instances in place and the tree unmarked.
  model.m_bNewModule = 0;
  ASSERT_TRUE(control().MovePortDevice(host_, 7, 5));
  EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeWorking), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), adapter_);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
}

// Devices the server moved between ports are the same devices at their new ports: each keeps its change record,
// its password, name and description leave its old port with it, and the cache records where each came from, so
// that the working tree taking the cache over moves their child modules with them.
TEST_F(PortRefreshTest, DevicesTheServerMovedKeepWhatTheyHadAtTheirNewPorts) {
  struct Move {
    LONG from, to;
  };
  struct Case {
    const char* what;
    std::vector<Move> serverMoves;  // in order; the devices start at ports 5 (A) and 3 (B)
    int endA, endB;                 // where the devices end
    int cameFromA;                  // the cache's record of where A came from before the re-read, 0 none
  };
  const Case cases[] = {
      {"one device moved", {{5, 7}}, 7, 3, 0},
      {"a device moved into the port another one left", {{5, 7}, {3, 5}}, 7, 5, 0},
      {"two devices swapped", {{5, 9}, {3, 5}, {9, 3}}, 3, 5, 0},
      {"a device moved on from where an earlier move took it", {{5, 7}}, 7, 3, 2},
  };
  for (int tree : {kTreeWorking, kTreeCache}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tree == kTreeCache ? "cache: " : "working tree: ") + c.what);
      CDriveInterface& model = BoundModel();
      const LONG host = NewStandardDrive(model);
      LONG devices[2] = {};
      const int starts[2] = {5, 3};
      CString* names = tree == kTreeCache ? model.m_csCachePortName : model.m_csPortName;
      CString* descriptions = tree == kTreeCache ? model.m_csCachePortDescription : model.m_csPortDescription;
      ULONG* passwords = tree == kTreeCache ? model.m_lCachePortSafetyPassword : model.m_lPortSafetyPassword;
      const char16_t* records[2] = {u"1,1,1,0,-4,1,0,1,8,", u"1,1,0,0,7,0,0,0,0,"};
      const char16_t* deviceNames[2] = {u"Pump_1", u"Fan_1"};
      model.SetPortSchemaInstance(0, host, tree);
      for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &devices[i]), S_OK);
        ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, starts[i], devices[i], nullptr), S_OK);
        model.SetPortSchemaInstance(starts[i], devices[i], tree);
        ASSERT_EQ(model.SetPortCcvInfo(starts[i], Record(records[i]), tree), 1);
        passwords[starts[i]] = 1000u + static_cast<ULONG>(i);
        // The working tree's own, which a move in the cache leaves as it is.
        if (tree == kTreeCache) model.m_lPortSafetyPassword[starts[i]] = 2000u + static_cast<ULONG>(i);
        names[starts[i]] = deviceNames[i];
        descriptions[starts[i]] = deviceNames[i];
      }
      if (tree == kTreeCache && c.cameFromA != 0) model.m_nCachePortMovedFrom[5] = c.cameFromA;
      for (const Move& move : c.serverMoves) ASSERT_TRUE(control().MovePortDevice(host, move.from, move.to));

      EXPECT_EQ(model.ResyncPortSchemaInstances(tree), 1);

      const int ends[2] = {c.endA, c.endB};
      const int cameFrom[2] = {c.cameFromA != 0 ? c.cameFromA : 5, 3};
      for (int i = 0; i < 2; ++i) {
        const int end = ends[i];
        EXPECT_EQ(model.GetPortSchemaInstance(end, tree), devices[i]) << "device " << i;
        CcvInfo record;
        EXPECT_EQ(model.GetPortCcvInfo(end, record, tree), 1);
        EXPECT_EQ(Utf8(record.ToText()), Utf8(CString(records[i]))) << "device " << i;
        EXPECT_EQ(passwords[end], 1000u + static_cast<ULONG>(i)) << "device " << i;
        if (tree == kTreeCache)
          EXPECT_EQ(model.m_lPortSafetyPassword[starts[i]], 2000u + static_cast<ULONG>(i)) << "device " << i;
        EXPECT_EQ(Utf8(names[end]), Utf8(CString(deviceNames[i]))) << "device " << i;
        EXPECT_EQ(Utf8(descriptions[end]), Utf8(CString(deviceNames[i]))) << "device " << i;
        if (tree == kTreeCache)
          EXPECT_EQ(model.m_nCachePortMovedFrom[end], cameFrom[i] == end ? CDriveInterface::kNoCachePortMove : cameFrom[i])
              << "device " << i;
      }
      // A port no device holds any more keeps nothing of the one that left it.
      for (int port = 1; port < kModelPortCount; ++port) {
        if (port == c.endA || port == c.endB) continue;
        EXPECT_EQ(model.GetPortSchemaInstance(port, tree), 0) << "port " << port;
        EXPECT_EQ(passwords[port], 0u) << "port " << port;
        EXPECT_EQ(Utf8(names[port]), "") << "port " << port;
      }
      for (int port = 0; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 0, tree);
      for (int& from : model.m_nCachePortMovedFrom) from = CDriveInterface::kNoCachePortMove;
      for (int port = 0; port < kModelPortCount; ++port) {
        model.m_lPortSafetyPassword[port] = 0;
        model.m_lCachePortSafetyPassword[port] = 0;
        names[port].Empty();
        descriptions[port].Empty();
      }
    }
  }
}

TEST_F(PortRefreshTest, AReplacedDeviceIsTheNewInstance) {
  CDriveInterface& model = ModelWithAdapter(false);
  const LONG replacement = control().ReplacePortDevice(host_, 5);
  ASSERT_GT(replacement, 0);
  model.m_bNewModule = 1;
  EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeWorking), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), replacement);
}

TEST_F(PortRefreshTest, WithoutCommModulePortTheAdaptersDefaultPortIsRecorded) {
  CDriveInterface& model = ModelWithAdapter(false);
  model.m_nConnectedCommModulePort = -1;
  EXPECT_EQ(model.RefreshPortSchemaInstances(kTreeWorking), 1);
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeWorking), 2);  // the default port of adapter 0/9
  // The resync takes the record as it is.
  model.m_nConnectedCommModulePort = -1;
  EXPECT_EQ(model.ResyncPortSchemaInstances(kTreeWorking), 1);
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeWorking), -1);
}

TEST_F(PortRefreshTest, TheResyncReReadsButNeverSaves) {
  CDriveInterface& model = ModelWithAdapter(true);
  ASSERT_TRUE(control().MovePortDevice(host_, 5, 9));
  EXPECT_EQ(model.ResyncPortSchemaInstances(kTreeWorking), 1);  // a module of the project, not saved
  EXPECT_EQ(model.GetPortSchemaInstance(9, kTreeWorking), adapter_);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(model.ResyncPortSchemaInstances(kTreeCache), 0);  // no host
}

TEST_F(PortRefreshTest, PortValidationReReadsOnlyWhenItNamesAPortOrMovedDevices) {
  CDriveInterface& model = ModelWithAdapter(true);
  model.m_bNewModule = 1;
  struct Case {
    const char* what;
    const char16_t* scripted;  // null: what the server did
    bool reread;
  };
  const Case cases[] = {
      {"nothing changed", nullptr, false},
      {"an empty answer", u"", false},
      {"no port named", u"<L><DisplacedPort><PrimaryAction/></DisplacedPort></L>", false},
      {"a port named",
       u"<L><DisplacedPort><PrimaryAction><OriginalPort><Port>3</Port></OriginalPort></PrimaryAction>"
       u"</DisplacedPort></L>",
       true},
      {"moved devices", u"<L><DisplacedPort><PrimaryAction><ReplacementPort><Port>4</Port></ReplacementPort>"
                        u"</PrimaryAction><MovePort/></DisplacedPort></L>",
       true},
      {"not XML", u"<L><DisplacedPort>", false},
  };
  for (const Case& c : cases) {
    if (c.scripted != nullptr) control().ScriptPortChangeDescription(c.scripted);
    control().ClearCalls();
    EXPECT_EQ(model.ValidatePortsAndRefresh(kTreeWorking), 1) << c.what;
    EXPECT_EQ(!control().Calls("GetPortSchemaInstance").empty(), c.reread) << c.what;
    EXPECT_TRUE(CalledInBracket(model, "GetPortChangeDescription", true)) << c.what;
  }
  // A move the server made is reported once: re-read and "changed", then nothing more.
  ASSERT_TRUE(control().MovePortDevice(host_, 5, 6));
  EXPECT_EQ(model.ValidatePortsAndRefresh(kTreeWorking), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeWorking), adapter_);
  EXPECT_EQ(model.ValidatePortsAndRefresh(kTreeWorking), 1);
}

TEST_F(PortRefreshTest, AnEnglishLocaleSharesEveryInstance) {
  CDriveInterface& model = ModelWithAdapter(false);
  control().ClearCalls();
  EXPECT_EQ(model.UpdateEnglishModelDefFromModel(kTreeWorking), 1);
  for (int port = 0; port < kModelPortCount; ++port)
    EXPECT_EQ(model.GetPortSchemaInstance(port, kTreeEnglish), model.GetPortSchemaInstance(port, kTreeWorking));
  EXPECT_TRUE(control().Calls("ExternalCreateSchemaInstanceRatingV2").empty());
  EXPECT_EQ(model.UpdateEnglishModelDefFromModel(kTreeOnline), 0);
  EXPECT_EQ(model.UpdateEnglishModelDefFromModel(kTreeEnglish), 0);
}

TEST_F(PortRefreshTest, AnotherLocaleMakesLanguage0InstancesWhereTheirDatabasesExist) {
  CDriveInterface& model = BoundModel();
  model.m_nLocale = 1031;
  model.SetPortDefinition(kKindStoredWorking, 0, Key(model, {.language = 4, .family = 20, .config = 0}));
  model.SetPortDefinition(kKindStoredWorking, 5,
                          Key(model, {.language = 4, .family = 0, .config = 9, .major = 2, .minor = 2}));
  model.SetPortDefinition(kKindStoredWorking, 7, Key(model, {.language = 4, .family = 99, .config = 0}));
  model.m_nConnectedCommModulePort = 5;
  model.m_nConnectedCommModuleFamilyCode = 0;
  model.m_nConnectedCommModuleConfigCode = 9;
  model.m_nConnectedCommModuleMajorRev = 2;
  model.m_nConnectedCommModuleMinorRev = 2;
  control().ClearCalls();

  EXPECT_EQ(model.UpdateEnglishModelDefFromModel(kTreeWorking), 1);
  const LONG host = model.GetPortSchemaInstance(0, kTreeEnglish);
  const LONG adapter = model.GetPortSchemaInstance(5, kTreeEnglish);
  ASSERT_GT(host, 0);
  ASSERT_GT(adapter, 0);
  EXPECT_EQ(model.GetPortSchemaInstance(7, kTreeEnglish), 0);  // no English database: left empty
  EXPECT_EQ(PortInstance(model, host, 5), adapter);
  for (LONG si : {host, adapter}) {
    LONG language = -1;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceAttribute(si, 2, &language), S_OK);
    EXPECT_EQ(language, 0);
  }
  EXPECT_EQ(control().Calls("ExternalCreateSchemaInstanceRatingV2").size(), 2u);
  EXPECT_TRUE(CalledInBracket(model, "ExternalCreateSchemaInstanceRatingV2", true));
  EXPECT_TRUE(CalledInBracket(model, "DoesDBExistV2", true));
  EXPECT_EQ(model.m_nEnglishDeviceFamilyCode, 20);
  EXPECT_EQ(model.IsModified(kTreeEnglish), 1);
  // The comm module's record is copied from the tree.
  EXPECT_EQ(model.GetConnectedCommModulePort(kTreeEnglish), 5);
  EXPECT_EQ(model.m_nEnglishConnectedCommModuleConfigCode, 9);
  EXPECT_EQ(std::make_pair(model.m_nEnglishConnectedCommModuleMajorRev, model.m_nEnglishConnectedCommModuleMinorRev),
            std::make_pair(2, 2));
}

}  // namespace
