// Putting a device at a free port against the drive database server stand-in: the free-port list, the
// refusals that come before any attribute is read, a new host drive at port 0, a tree without host, the save
// and commit of the working tree, the definition-only form, and the composite-commit permission put back on
// every way out.
#include "drive_config_fixture.h"

namespace {

using model_test::Utf8;

class PeripheralAdditionTest : public model_test::DriveConfigFixture {
 protected:
  LONG NewAdapter(CDriveInterface& model) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &si), S_OK);
    return si;
  }
  // The sequence numbers of an operation's logged calls.
  std::vector<uint64_t> Sequence(const char* operation) {
    std::vector<uint64_t> sequence;
    for (const auto& call : control().Calls(operation)) sequence.push_back(call.sequence);
    return sequence;
  }
};

TEST_F(PeripheralAdditionTest, TheFreePortsAreThoseWithoutInstance) {
  CDriveInterface& model = BoundModel();
  CString ports = u"x";
  EXPECT_EQ(model.GetAvailablePortList(ports, kTreeWorking), 1);
  EXPECT_EQ(Utf8(ports), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,");
  model.SetPortSchemaInstance(3, NewAdapter(model), kTreeWorking);
  model.SetPortDefinition(kKindStoredWorking, 5, u"key");  // a kept key alone leaves the port free here
  EXPECT_EQ(model.GetAvailablePortList(ports, kTreeWorking), 1);
  EXPECT_EQ(Utf8(ports), "1,2,4,5,6,7,8,9,10,11,12,13,14,");
  for (int port = 1; port < kModelPortCount; ++port) model.SetPortSchemaInstance(port, 99, kTreeCache);
  EXPECT_EQ(model.GetAvailablePortList(ports, kTreeCache), 1);
  EXPECT_EQ(Utf8(ports), "");
}

TEST_F(PeripheralAdditionTest, RefusalsComeBeforeAnyAttributeIsRead) {
  CDriveInterface& model = BoundModel();
  const LONG adapter = NewAdapter(model);
  model.SetPortSchemaInstance(2, NewAdapter(model), kTreeWorking);
  model.SetPortDefinition(kKindStoredWorking, 4, u"key");
  model.SetPortDefinition(kKindStoredCache, 4, u"key");
  struct Case {
    const char* what;
    int tree, port;
    int productType;
  };
  const Case cases[] = {
      {"the online tree", kTreeOnline, 6, 110},
      {"a port with an instance", kTreeWorking, 2, 110},
      {"a port with a kept key", kTreeWorking, 4, 110},
      {"a cache port with a kept key", kTreeCache, 4, 110},
      {"port 15", kTreeWorking, 15, 110},
      {"port -1", kTreeWorking, -1, 110},
      {"a peripheral of the embedded-controller drive", kTreeWorking, 6, 125},
  };
  for (const Case& c : cases) {
    model.m_nProductType = c.productType;
    control().ClearCalls();
    EXPECT_EQ(model.AddPeripheral(c.tree, c.port, adapter, 0, CString(), CcvInfo()), 0) << c.what;
    EXPECT_TRUE(control().Calls().empty()) << c.what;
    EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeWorking), 0) << c.what;
  }
  // The English copy keeps no definitions: the working tree's kept key does not occupy its port.
  model.m_nProductType = 110;
  EXPECT_EQ(model.AddPeripheral(kTreeEnglish, 4, adapter, 0, CString(), CcvInfo()), 1);
  EXPECT_EQ(model.GetPortSchemaInstance(4, kTreeEnglish), adapter);
}

// The device put at the tree's communication module port gives the tree its communication module's revision;
// the drive with an embedded controller has none (it is reached at its own port, 0), so adding the drive there
// keeps the revision the project stores for one, in every tree that keeps the record.
TEST_F(PeripheralAdditionTest, TheDeviceAtTheCommModulePortGivesItsRevisionUnlessTheDriveHasNoCommModule) {
  struct Case {
    const char* what;
    int productType, port;
    LONG family, config, major, minor;
    std::pair<int, int> revision;  // the tree's communication module revision afterwards
  };
  const Case cases[] = {
      {"the standard drive's adapter at port 5", 123, 5, 0, 32, 2, 2, {2, 2}},
      {"the rating-coded drive's adapter at port 2", 128, 2, 0, 9, 2, 2, {2, 2}},
      {"the embedded-controller drive itself at port 0", 125, 0, 60, 0, 2, 1, {0, 0}},
  };
  for (const int tree : {kTreeWorking, kTreeCache}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", tree " + std::to_string(tree));
      CDriveInterface& model = BoundModel();
      model.m_nProductType = c.productType;
      model.SetPortSchemaInstance(c.port, 0, tree);
      model.SetConnectedCommModulePort(tree, c.port);
      model.SetCommModuleRevision(0, 0, tree);
      LONG device = 0;
      ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, c.family, c.config, 0, c.major,
                                                                             c.minor, &device),
                S_OK);
      ASSERT_EQ(model.AddPeripheral(tree, c.port, device, 0, CString(), CcvInfo()), 1);
      EXPECT_EQ(std::make_pair(model.GetCommModuleMajorRev(tree), model.GetCommModuleMinorRev(tree)), c.revision);
    }
  }
}

TEST_F(PeripheralAdditionTest, ANewHostTakesEveryPeripheralBeforeItIsGivenTheWorkingName) {
  CDriveInterface& model = BoundModel();
  const LONG oldHost = NewStandardDrive(model);
  const LONG first = NewAdapter(model);
  const LONG second = NewAdapter(model);
  ASSERT_EQ(model.AddPeripheral(kTreeEnglish, 0, oldHost, 0, CString(), CcvInfo()), 1);
  ASSERT_EQ(model.AddPeripheral(kTreeEnglish, 2, first, 0, CString(), CcvInfo()), 1);
  ASSERT_EQ(model.AddPeripheral(kTreeEnglish, 5, second, 0, CString(), CcvInfo()), 1);
  EXPECT_EQ(PortInstance(model, oldHost, 5), second);
  LONG newHost = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 2, 3, &newHost), S_OK);
  // Port 0 counts as occupied while the old host is there.
  EXPECT_EQ(model.AddPeripheral(kTreeEnglish, 0, newHost, 0, CString(), CcvInfo()), 0);
  model.SetPortSchemaInstance(0, 0, kTreeEnglish);
  control().ClearCalls();

  ASSERT_EQ(model.AddPeripheral(kTreeEnglish, 0, newHost, 0, CString(), CcvInfo()), 1);
  const auto attached = control().Calls("AddAdapterPort");
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached[0].inputs, (std::vector<std::string>{std::to_string(newHost), "2", std::to_string(first)}));
  EXPECT_EQ(attached[1].inputs, (std::vector<std::string>{std::to_string(newHost), "5", std::to_string(second)}));
  const auto paths = control().Calls("SetPath");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_GT(paths[0].sequence, attached[1].sequence);
  // The working tree's name, whatever the tree.
  EXPECT_EQ(paths[0].inputs, (std::vector<std::string>{std::to_string(newHost), "2", Utf8(model.m_csTempFileName)}));
  EXPECT_EQ(Utf8(model.m_csTempFileName).rfind("ACDFile_", 0), 0u);
  // The attribute reads come first, in their order; the tree's host identity follows the new drive.
  std::vector<std::string> ids;
  for (const auto& call : control().Calls("GetDeviceAttribute"))
    if (call.sequence < attached[0].sequence) ids.push_back(call.inputs.at(1));
  EXPECT_EQ(ids, (std::vector<std::string>{"4", "2", "1", "3", "507", "508", "11", "12"}));
  EXPECT_EQ(model.m_nEnglishDeviceFamilyCode, 20);
  EXPECT_EQ(model.m_nEnglishDeviceConfigCode, 1);
  EXPECT_EQ(std::make_pair(model.m_nEnglishDeviceFWMajorRev, model.m_nEnglishDeviceFWMinorRev), std::make_pair(2, 3));
  EXPECT_EQ(PortInstance(model, newHost, 2), first);
  EXPECT_EQ(PortInstance(model, newHost, 5), second);
  EXPECT_EQ(model.IsModified(kTreeEnglish), 1);
}

TEST_F(PeripheralAdditionTest, WithoutHostTheDeviceIsPlacedUnattached) {
  CDriveInterface& model = BoundModel();
  const LONG adapter = NewAdapter(model);
  control().ClearCalls();
  ASSERT_EQ(model.AddPeripheral(kTreeCache, 3, adapter, 1, CString(), CcvInfo()), 1);
  EXPECT_TRUE(control().Calls("AddAdapterPort").empty());
  EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeCache), adapter);
  LONG place = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetDeviceAttribute(adapter, 14, &place), S_OK);
  EXPECT_EQ(place, -1);  // detached in the server
  EXPECT_EQ(model.IsModified(kTreeCache), 1);
}

TEST_F(PeripheralAdditionTest, TheWorkingTreeIsSavedOnlyWhenAskedAndNotNew) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  ASSERT_EQ(model.AddPeripheral(kTreeCache, 0, host, 0, CString(), CcvInfo()), 1);  // a host of another tree
  model.SetPortSchemaInstance(0, host, kTreeWorking);
  const LONG adapter = NewAdapter(model);
  // bSave 0 (the host-change update): marked modified, neither saved nor committed.
  ASSERT_EQ(model.AddPeripheral(kTreeWorking, 3, adapter, 0, CString(), CcvInfo()), 1);
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_EQ(PortInstance(model, host, 3), adapter);
  // A new module is not saved either.
  model.m_bNewModule = 1;
  ASSERT_EQ(model.AddPeripheral(kTreeWorking, 4, NewAdapter(model), 1, CString(), CcvInfo()), 1);
  // A module of the project asks for the save of all its data, which waits for the model's saving: a failure.
  model.m_bNewModule = 0;
  model.ClearModified(kTreeWorking);
  EXPECT_EQ(model.AddPeripheral(kTreeWorking, 6, NewAdapter(model), 1, CString(), CcvInfo()), 0);
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
}

TEST_F(PeripheralAdditionTest, TheCommitPermissionIsPutBackOnEveryWayOut) {
  struct Case {
    const char* what;
    int port;
    int bSave;
    const char* configObject;
    drivedb::test::FaultRule fault;
    int result;
  };
  const Case cases[] = {
      {"an attribute read", 3, 0, "", {.operation = "GetDeviceAttribute", .nth = 5}, 0},
      {"the attachment", 3, 0, "", {.operation = "AddAdapterPort"}, 0},
      {"the re-attachment to a new host", 0, 0, "", {.operation = "AddAdapterPort"}, 0},
      {"the path of a new host (traced only)", 0, 0, "", {.operation = "SetPath"}, 1},
      {"the configuration object", 3, 0, "object", {.operation = "none"}, 0},
      {"the save", 3, 1, "", {.operation = "none"}, 0},
      {"nothing", 3, 0, "", {.operation = "none"}, 1},
  };
  for (int allowed : {1, 0}) {
    for (const Case& c : cases) {
      CDriveInterface& model = BoundModel();
      const LONG host = NewStandardDrive(model);
      const LONG peripheral = NewAdapter(model);
      ASSERT_EQ(model.AddPeripheral(kTreeWorking, 0, host, 0, CString(), CcvInfo()), 1);
      ASSERT_EQ(model.AddPeripheral(kTreeWorking, 5, peripheral, 0, CString(), CcvInfo()), 1);
      model.SetPortSchemaInstance(0, 0, kTreeWorking);
      const LONG device = c.port == 0 ? NewStandardDrive(model) : NewAdapter(model);
      if (c.port != 0) model.SetPortSchemaInstance(0, host, kTreeWorking);
      model.m_bAllowCompositeModuleCommit = allowed;
      control().AddFault(c.fault);
      EXPECT_EQ(model.AddPeripheral(kTreeWorking, c.port, device, c.bSave, CString(c.configObject), CcvInfo()),
                c.result)
          << c.what;
      EXPECT_EQ(model.m_bAllowCompositeModuleCommit, allowed) << c.what;
      control().ClearFaults();
    }
  }
}

TEST_F(PeripheralAdditionTest, ADefinitionAloneIsKeptByTheWorkingTreeAndTheCacheOnly) {
  CDriveInterface& model = BoundModel();
  EXPECT_EQ(model.AddPeripheral(kTreeWorking, 3, u"KEY", u"OBJ", 0), 1);
  EXPECT_EQ(Utf8(model.m_csPortDeviceDefinition[3]), "KEY");
  EXPECT_EQ(Utf8(model.m_csPortConfigObject[3]), "OBJ");
  EXPECT_EQ(model.IsModified(kTreeWorking), 1);
  EXPECT_EQ(model.AddPeripheral(kTreeCache, 3, u"KEY7", u"OBJ7", 1), 1);
  EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[3]), "KEY7");
  EXPECT_EQ(model.IsModified(kTreeCache), 1);
  // An occupied port, the English copies and the online tree refuse it.
  EXPECT_EQ(model.AddPeripheral(kTreeWorking, 3, u"OTHER", u"", 0), 0);
  EXPECT_EQ(Utf8(model.m_csPortDeviceDefinition[3]), "KEY");
  for (int tree : {4, 5, 2, 6}) EXPECT_EQ(model.AddPeripheral(tree, 6, u"KEY", u"", 0), 0) << tree;
  EXPECT_TRUE(model.m_csPortDeviceDefinition[6].IsEmpty());
  EXPECT_TRUE(model.m_csCachePortDeviceDefinition[6].IsEmpty());
  // The working tree of a module of the project asks for the save, which waits for the model's saving.
  EXPECT_EQ(model.AddPeripheral(kTreeWorking, 7, u"KEY", u"", 1), 0);
  model.m_bNewModule = 1;
  EXPECT_EQ(model.AddPeripheral(kTreeWorking, 8, u"KEY", u"", 1), 1);
  EXPECT_TRUE(control().Calls("AddAdapterPort").empty());
}

}  // namespace
