// The drive model's object trees against the drive database server stand-in: the deletion of each tree with
// the reset of the model's record, the move of a tree's peripherals under another host, the finding of a tree
// left in the server under the working tree's name, and the initialisation's error codes.
#include "devicesim/Network.h"
#include "kpl/test/clock.h"
#include "model_fixture.h"

namespace {

// The helpers go straight to the server through the model's schema manager, past the model's own
// record. A test that needs an instance in one of the model's trees also has to enter it with
// SetPortSchemaInstance.
class ObjectTreesTest : public model_test::BoundModelFixture {
 protected:
  // An instance of the Ethernet adapter (family 0, config 9, revision 2.2), attached nowhere.
  LONG NewAdapter(CDriveInterface& model) {
    LONG si = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 9, 0, 2, 2, &si), S_OK);
    return si;
  }
  // Links the adapter in the server only. A failed ASSERT leaves just this helper, so the calling
  // test runs on after it.
  void Attach(CDriveInterface& model, LONG host, LONG port, LONG si) {
    LONG value = 0;
    ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, port, si, &value), S_OK);
  }
  static bool Valid(CDriveInterface& model, LONG si) {
    // Starts at a value the check below does not accept, so a call that fails without writing an
    // answer reads as not valid.
    LONG valid = -1;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid), S_OK);
    return valid == 1;
  }
  // A kind-3 host of the default network's drive; asked twice, the server shares the tree it handed out.
  LONG OnlineHost(CDriveInterface& model, bool askedTwice) {
    const auto path = control().SimulatedNetwork().PathOfName("Drive1");
    EXPECT_TRUE(path.has_value());
    // A function that returns a value cannot use ASSERT, so an absent path becomes an empty source
    // here and the expectation above has already recorded the failure.
    CComBSTR source(kpl::Utf16FromUtf8(path.value_or("")).c_str());
    LONG si = 0;
    LONG existed = -1;
    for (int i = 0; i < (askedTwice ? 2 : 1); ++i) {
      // The server gets the address of this string, so a new one in each round keeps whatever the
      // first call wrote to it out of the second.
      CComBSTR aux(u"");
      EXPECT_EQ(model.m_pIQXDriveSchemaManager->CreateSchemaInstance(3, source, &aux, 1, &si, &existed, 0), S_OK);
    }
    // Holds the answer of the last call only: asked once the tree is new (0), asked twice the
    // second call finds the first one's tree (1).
    EXPECT_EQ(existed, askedTwice ? 1 : 0);
    return si;
  }
  // Counts every SetGenericData call, whatever it writes. It stands for deletions only after
  // ClearCalls and where no other write is due: ReassignObjectTree sends its 1045 marks through
  // the same operation.
  size_t Deletions() { return control().Calls("SetGenericData").size(); }
};

// The model's answer and its emptied record are the same in both cases. Only the fate of the
// instances differs: a host handed out twice outlives one deletion together with its peripheral, a
// host handed out once goes with it.
TEST_F(ObjectTreesTest, TheOnlineTreeEmptiesWhileAHostTheServerSharesStaysInIt) {
  struct Case {
    bool shared;
    bool staysInServer;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared ? "shared host" : "own host");
    control().Reset();
    CDriveInterface& model = BoundModel();
    const LONG host = OnlineHost(model, c.shared);
    ASSERT_EQ(model.UpdatePortSchemaList(host, 1, kTreeWorking), 1);  // the online flag fills tree 2
    const int port = 5;
    const int peripheral = model.GetPortSchemaInstance(port, kTreeOnline);
    // Without a peripheral on port 5 the later checks on it would prove nothing, so the test stops
    // here.
    ASSERT_NE(peripheral, 0);
    EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeWorking), 0);
    // Both values differ from what the deletion leaves: the family goes from 20 to 0, the config
    // from 0 to -1, since 0 is a config code in use.
    model.m_nOnlineDeviceFamilyCode = 20;
    model.m_nOnlineDeviceConfigCode = 0;

    EXPECT_EQ(model.DeleteOnlineObjectTree(), 1);
    EXPECT_EQ(Valid(model, host), c.staysInServer);
    EXPECT_EQ(Valid(model, peripheral), c.staysInServer);
    for (int p = 0; p < kModelPortCount; ++p) EXPECT_EQ(model.GetPortSchemaInstance(p, kTreeOnline), 0) << p;
    EXPECT_EQ(model.m_nOnlineDeviceFamilyCode, 0);
    EXPECT_EQ(model.m_nOnlineDeviceConfigCode, -1);
    model_.reset();
  }
}

// With port 0 empty there is no host whose deletion could take the peripherals along, so each port
// entry needs a server write of its own.
TEST_F(ObjectTreesTest, ACacheWithoutHostDeletesEachOfItsPortInstances) {
  CDriveInterface& model = BoundModel();
  const LONG first = NewAdapter(model);
  const LONG second = NewAdapter(model);
  model.SetPortSchemaInstance(1, first, kTreeCache);
  model.SetPortSchemaInstance(6, second, kTreeCache);
  control().ClearCalls();

  EXPECT_EQ(model.DeleteCacheObjectTree(), 1);
  const auto writes = control().Calls("SetGenericData");
  ASSERT_EQ(writes.size(), 2u);
  // The writes follow the port order: port 1 first, then port 6.
  EXPECT_EQ(writes[0].inputs.at(0), std::to_string(first));
  EXPECT_EQ(writes[0].inputs.at(1), "1051");
  EXPECT_EQ(writes[1].inputs.at(0), std::to_string(second));
  EXPECT_FALSE(Valid(model, first));
  EXPECT_FALSE(Valid(model, second));
  EXPECT_EQ(model.GetPortSchemaInstance(1, kTreeCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), 0);
}

// Two trees may hold the same instance numbers. Deleting the English one must then clear its own
// entries without a server call, or the other tree would be left with numbers that are no longer
// valid.
TEST_F(ObjectTreesTest, DeletingAnEnglishCacheThatSharesTheCachesInstancesKeepsThem) {
  CDriveInterface& model = BoundModel();
  model.m_nLocale = 1033;
  const LONG host = NewStandardDrive(model);
  const LONG adapter = NewAdapter(model);
  Attach(model, host, 5, adapter);
  for (int tree : {kTreeCache, kTreeEnglishCache}) {
    model.SetPortSchemaInstance(0, host, tree);
    model.SetPortSchemaInstance(5, adapter, tree);
  }
  // A marker: a full deletion would set this family back to 0, so 20 afterwards shows that the
  // reset of the record was not run.
  model.m_nEnglishCacheDeviceFamilyCode = 20;
  control().ClearCalls();

  EXPECT_EQ(model.DeleteEnglishCacheObjectTree(), 1);
  EXPECT_EQ(Deletions(), 0u);
  EXPECT_TRUE(Valid(model, host));
  EXPECT_TRUE(Valid(model, adapter));
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeCache), host);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeCache), adapter);
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeEnglishCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeEnglishCache), 0);
  EXPECT_EQ(model.m_nEnglishCacheDeviceFamilyCode, 20);  // only the references went

  // The English copy of the working tree that holds the working tree's own host drops its references too.
  model.SetPortSchemaInstance(0, host, kTreeWorking);
  model.SetPortSchemaInstance(0, host, kTreeEnglish);
  EXPECT_EQ(model.DeleteEnglishObjectTree(), 1);
  EXPECT_TRUE(Valid(model, host));
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeEnglish), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(0, kTreeWorking), host);
}

TEST_F(ObjectTreesTest, TheWorkingTreeAndItsEnglishCopyKeepTheDriveTheOthersForgetIt) {
  struct Case {
    int tree;
    bool keepsDrive;
  } cases[] = {{kTreeWorking, true},
               {kTreeOnline, false},
               {kTreeCache, false},
               {kTreeEnglish, true},
               {kTreeEnglishCache, false}};
  // One model serves all five rounds, so the checks after the loop also show that what the first
  // round left for the working tree outlives the deletion of the other four.
  CDriveInterface& model = BoundModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    // Each field gets a value other than its reset value, so that a reset which did not happen
    // shows. Config 3 must become -1, for example, and revision 3.1 must become 0.0.
    model.SetDeviceLanguageCode(4, c.tree);
    model.SetDeviceConfigCode(3, c.tree);
    model.SetDeviceRatingCode(7, c.tree);
    model.SetDeviceRatingOptions(2, c.tree);
    model.SetDeviceRevision(3, 1, c.tree);
    model.SetCommModuleFamilyCode(0, c.tree);
    model.SetCommModuleConfigCode(9, c.tree);
    model.SetCommModuleRevision(2, 2, c.tree);
    model.SetModified(1, c.tree);
    const LONG host = NewStandardDrive(model);
    model.SetPortSchemaInstance(0, host, c.tree);
    int* brand = nullptr;
    int* family = nullptr;
    // Brand and family are written and read back through pointers to the tree's own fields. The
    // comma joins two assignments into one statement, and the default branch is the English cache,
    // the one tree of the table not named above it.
    switch (c.tree) {
      case kTreeWorking: brand = &model.m_nDeviceBrandCode, family = &model.m_nDeviceFamilyCode; break;
      case kTreeOnline: brand = &model.m_nOnlineDeviceBrandCode, family = &model.m_nOnlineDeviceFamilyCode; break;
      case kTreeCache: brand = &model.m_nCacheDeviceBrandCode, family = &model.m_nCacheDeviceFamilyCode; break;
      case kTreeEnglish: brand = &model.m_nEnglishDeviceBrandCode, family = &model.m_nEnglishDeviceFamilyCode; break;
      default: brand = &model.m_nEnglishCacheDeviceBrandCode, family = &model.m_nEnglishCacheDeviceFamilyCode;
    }
    *brand = 1;
    *family = 20;

    EXPECT_EQ(model.DeleteXYZObjectTree(c.tree, 1, 0), 1);
    EXPECT_FALSE(Valid(model, host));
    EXPECT_EQ(model.GetHostSchemaInstance(c.tree), 0);
    EXPECT_EQ(*brand, c.keepsDrive ? 1 : 0);
    EXPECT_EQ(*family, c.keepsDrive ? 20 : 0);
    // The port and the two codes reset to -1 and not to 0, because 0 is a real value for them: the
    // Ethernet adapter has family 0, and port 0 is the host's. The revision numbers reset to 0.
    EXPECT_EQ(model.GetConnectedCommModulePort(c.tree), -1);
    EXPECT_EQ(model.GetCommModuleFamilyCode(c.tree), -1);
    EXPECT_EQ(model.GetCommModuleConfigCode(c.tree), -1);
    EXPECT_EQ(model.GetCommModuleMajorRev(c.tree), 0);
    EXPECT_EQ(model.GetCommModuleMinorRev(c.tree), 0);
    EXPECT_EQ(model.IsModified(c.tree), 0);
  }
  // The language follows the same split as brand and family: the working tree keeps its 4, the
  // cache falls back to 0. Config, rating and revision are reset even for the working tree.
  EXPECT_EQ(model.m_nDeviceLanguageCode, 4);
  EXPECT_EQ(model.m_nCacheDeviceLanguageCode, 0);
  EXPECT_EQ(model.m_nDeviceConfigCode, -1);
  EXPECT_EQ(model.m_nDeviceRatingCode, 0);
  EXPECT_EQ(model.m_nDeviceRatingOptions, -1);
  EXPECT_EQ(model.m_nDeviceFWMajorRev, 0);
  EXPECT_EQ(model.m_nEnglishCacheDeviceFWMinorRev, 0);
  // A number that is none of the five trees is refused with 0.
  EXPECT_EQ(model.DeleteXYZObjectTree(6, 1, 0), 0);
}

// The deletion can fail at two server calls, the validity question and the write that deletes. In
// both cases the record must stay as it was, so that the tree can still be found and deleted
// later.
TEST_F(ObjectTreesTest, AFailedServerDeletionLeavesTheModelsRecordUnchanged) {
  for (const char* operation : {"IsValidSchemaInstance", "SetGenericData"}) {
    SCOPED_TRACE(operation);
    control().Reset();
    CDriveInterface& model = BoundModel();
    const LONG host = NewStandardDrive(model);
    model.SetPortSchemaInstance(0, host, kTreeWorking);
    // Config 0 can be told from the -1 of a reset, so the check below would notice a record
    // cleared too early.
    model.m_nDeviceConfigCode = 0;
    model.SetModified(1, kTreeWorking);
    control().AddFault({.operation = operation, .hr = E_FAIL});

    EXPECT_EQ(model.DeleteWorkingObjectTree(0), 0);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
    EXPECT_EQ(model.m_nDeviceConfigCode, 0);
    EXPECT_EQ(model.IsModified(kTreeWorking), 1);
    // In the first round this asks through the very operation that was made to fail, so it holds
    // only because the deletion above has already used up the fault.
    EXPECT_TRUE(Valid(model, host));
    control().ClearFaults();
    model_.reset();  // the destructor deletes the tree now
    EXPECT_TRUE(control().CheckInvariants().empty());
  }
}

// Host 0 means detach only. Each peripheral is taken off its port and marked, but it stays valid
// in the server and in the tree's port entries; just the host entry becomes 0.
TEST_F(ObjectTreesTest, ReassigningToNoHostDetachesEveryPeripheralAndKeepsItsInstance) {
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  const LONG first = NewAdapter(model);
  const LONG second = NewAdapter(model);
  Attach(model, host, 5, first);
  Attach(model, host, 6, second);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  model.SetPortSchemaInstance(5, first, kTreeCache);
  model.SetPortSchemaInstance(6, second, kTreeCache);
  control().ClearCalls();

  EXPECT_EQ(model.ReassignObjectTree(0, kTreeCache), 1);
  EXPECT_EQ(control().Calls("RemoveAdapterPort").size(), 2u);
  const auto marks = control().Calls("SetGenericData");
  ASSERT_EQ(marks.size(), 2u);
  // The mark is 1045, not the 1051 written when an instance is deleted, which fits the instances
  // being still valid below.
  for (const auto& mark : marks) EXPECT_EQ(mark.inputs.at(1), "1045");
  EXPECT_TRUE(control().Calls("AddAdapterPort").empty());
  EXPECT_EQ(PortInstance(model, host, 5), 0);
  EXPECT_TRUE(Valid(model, first));
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), 0);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeCache), first);
  EXPECT_EQ(model.GetPortSchemaInstance(6, kTreeCache), second);

  // The working tree too ends without a host: no temporary name is bound to "no host".
  model.SetPortSchemaInstance(0, host, kTreeWorking);
  EXPECT_EQ(model.ReassignObjectTree(0, kTreeWorking), 1);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), 0);
  EXPECT_TRUE(control().Calls("SetPath").empty());
}

TEST_F(ObjectTreesTest, ReassigningMovesThePeripheralsAndTheWorkingTreesNameToTheNewHost) {
  CDriveInterface& model = BoundModel();
  const LONG oldHost = NewStandardDrive(model);
  const LONG newHost = NewStandardDrive(model);
  const LONG adapter = NewAdapter(model);
  Attach(model, oldHost, 5, adapter);
  model.SetPortSchemaInstance(0, oldHost, kTreeWorking);
  model.SetPortSchemaInstance(5, adapter, kTreeWorking);
  // The name has to exist before the move, because the move binds it to the new host and the
  // search below looks for it.
  model.CreateTempFileNames();

  EXPECT_EQ(model.ReassignObjectTree(newHost, kTreeWorking), 1);
  EXPECT_EQ(PortInstance(model, oldHost, 5), 0);
  EXPECT_EQ(PortInstance(model, newHost, 5), adapter);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), newHost);
  CComBSTR name(model.m_csTempFileName);
  CComBSTR empty(u"");
  LONG found = 0;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->FindSchemaInstance(name, empty, 2, &found), S_OK);
  EXPECT_EQ(found, newHost);

  // A refused attachment ends the move: the port stays detached, the tree keeps its host.
  control().AddFault({.operation = "AddAdapterPort", .hr = E_FAIL});
  // The peripheral is detached from the old host before it is attached to the new one, so a
  // refused attachment finds it on neither.
  EXPECT_EQ(model.ReassignObjectTree(oldHost, kTreeWorking), 0);
  EXPECT_EQ(PortInstance(model, newHost, 5), 0);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), newHost);
}

TEST_F(ObjectTreesTest, TheDriveWithTheEmbeddedControllerOnlyMovesItsName) {
  // Set before the model is made, as the model is built on this module.
  module.productType = 125;
  CDriveInterface& model = BoundModel();
  const LONG oldHost = NewStandardDrive(model);
  const LONG newHost = NewStandardDrive(model);
  const LONG adapter = NewAdapter(model);
  Attach(model, oldHost, 5, adapter);
  model.SetPortSchemaInstance(0, oldHost, kTreeWorking);
  model.SetPortSchemaInstance(5, adapter, kTreeWorking);
  model.CreateTempFileNames();
  control().ClearCalls();

  EXPECT_EQ(model.ReassignObjectTree(newHost, kTreeWorking), 1);
  const auto paths = control().Calls("SetPath");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].inputs.at(0), std::to_string(newHost));
  EXPECT_TRUE(control().Calls("RemoveAdapterPort").empty());
  // The server still has the adapter on the old host, although the tree's host entry already names
  // the new one.
  EXPECT_EQ(PortInstance(model, oldHost, 5), adapter);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), newHost);
}

TEST_F(ObjectTreesTest, FindsTheTreeLeftUnderTheWorkingTreesNameLaterOn) {
  kpl::test::Clock::useManual(1700000000000);
  CDriveInterface& model = BoundModel();
  const LONG host = NewStandardDrive(model);
  const LONG adapter = NewAdapter(model);
  Attach(model, host, 5, adapter);
  model.CreateTempFileNames();
  CComBSTR name(model.m_csTempFileName);
  // Only the server learns of the tree here. The model's working tree is still empty, so the
  // entries checked below must come from the search.
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->SetPath(host, 2, name), S_OK);
  // One minute passes between the naming and the search, so the name the search uses must not
  // change with the clock.
  kpl::test::Clock::advance(60000);

  int found = -1;
  model.FindExistingObjectTree(&found);  // its result is that of restarting the notifications
  EXPECT_EQ(found, 1);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), adapter);
  // The clock is switched through static calls, so a manual one would stay in force for the tests
  // that run after this one.
  kpl::test::Clock::useReal();
}

// Finding nothing is a success: the answer is 1 with found at 0. A failed search also sets found
// to 0, so a caller has to look at the return value to tell the two apart.
TEST_F(ObjectTreesTest, NoTreeUnderTheNameIsFoundWithoutFailure) {
  CDriveInterface& model = BoundModel();
  int found = -1;
  EXPECT_EQ(model.FindExistingObjectTree(&found), 1);
  EXPECT_EQ(found, 0);
  // The test did not ask for the names, so the search has made them itself.
  EXPECT_FALSE(model.m_csTempFileName.IsEmpty());
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), 0);

  control().AddFault({.operation = "FindSchemaInstance", .hr = E_FAIL});
  EXPECT_EQ(model.FindExistingObjectTree(&found), 0);
  EXPECT_EQ(found, 0);
}

TEST_F(ObjectTreesTest, AModuleWithoutStoredPropertiesCannotBeInitialisedFromThem) {
  // The fake module answers no extended properties: both builders report the host object as unavailable,
  // whatever code an earlier stage left.
  CDriveInterface& model = BoundModel();
  // One starting code is a success and one an error. Both must be replaced, so the two builders
  // set their own code instead of keeping the first one reported.
  for (int earlier : {static_cast<int>(kModelOK), static_cast<int>(kErrorLoadingDeviceDefinitions)}) {
    for (bool v20 : {false, true}) {
      model.m_nLastErrorCode = earlier;
      EXPECT_EQ(v20 ? model.InitializeObjectTreeV20() : model.InitializeObjectTree(), 0);
      EXPECT_EQ(model.GetLastErrorCode(), kErrorHostObjectUnavailable) << v20;
      EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), 0);
    }
  }
}

}  // namespace
