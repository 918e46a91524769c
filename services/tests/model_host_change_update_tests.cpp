// The safety-interface peripherals after a host change, against the drive database stand-in: the gates, trees
// with nothing to do, the comm module visited first, a peripheral without database for the host kept as a
// definition with what belongs to its port (name, description, object, help data), a failed addition, and a re-creation started by a revision setting.
#include <algorithm>

#include "change_test_support.h"

namespace {

using model_test::Utf8;

class HostChangeUpdateTest : public model_test::ChangeTest {
 protected:
  // The safety card kept as a definition at a port of the cache, with its name, object and help data.
  void KeepCard(CDriveInterface& model, int tree, int port, int minor) {
    const int kind = CDriveInterface::GetDefinitionKindForTree(tree);
    model.SetPortDefinition(kind, port, Key(model, 160, 66, 1, minor));
    model.SetPortConfigObject(kind, port, u"object " + CString(std::to_string(port).c_str()));
    model.SetPortName(tree, port, u"card " + CString(std::to_string(port).c_str()));
    model.SetPortDescription(tree, port, u"about card " + CString(std::to_string(port).c_str()));
    model.m_bstrPortHLPData[port] = u"help";
    model.m_nPortHLPSize[port] = 4;
  }
  // The definition keys the server was asked about, in order.
  std::vector<std::string> AskedKeys() {
    std::vector<std::string> keys;
    for (const auto& call : control().Calls("DoesDBExistV2")) keys.push_back(call.inputs.at(1));
    return keys;
  }
};

TEST_F(HostChangeUpdateTest, NothingIsDoneWithEitherGateOffWithoutHostOrWithoutSafetyPeripherals) {
  CDriveInterface& model = BoundModel();
  model.SetPortSchemaInstance(0, Drive(model, 60, 0, 1, 1), kTreeCache);
  KeepCard(model, kTreeCache, 4, 1);
  model.SetPortDefinition(kKindStoredWorking, 3, Key(model, 0, 9, 2, 2));  // the working tree has no card
  model.SetPortSchemaInstance(0, Drive(model, 20, 1, 3, 1), kTreeWorking);
  struct Case {
    const char* what;
    int tree;
    int loadOption, destroying;
  };
  const Case cases[] = {
      {"while loading the cache", kTreeCache, 0, 0},
      {"while the model is destroyed", kTreeCache, 1, 1},
      {"a tree without host", kTreeEnglishCache, 1, 0},
      {"a tree without safety peripheral", kTreeWorking, 1, 0},
  };
  for (const Case& c : cases) {
    model.m_nOfflineLoadOption = c.loadOption;
    model.m_bDestroying = c.destroying;
    control().ClearCalls();
    EXPECT_EQ(model.UpdateSIPeripheralsForHostChange(c.tree), 1) << c.what;
    EXPECT_TRUE(control().Calls().empty()) << c.what;
    EXPECT_EQ(model.IsModified(c.tree), 0) << c.what;
    EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[4]), Utf8(Key(model, 160, 66, 1, 1))) << c.what;
  }
  model.m_bDestroying = 0;
}

TEST_F(HostChangeUpdateTest, APeripheralWithoutDatabaseForTheHostIsKeptWithWhatBelongsToItsPort) {
  CDriveInterface& model = BoundModel();
  model.SetPortSchemaInstance(0, Drive(model, 60, 0, 1, 1), kTreeCache);  // no safety card runs under it
  KeepCard(model, kTreeCache, 3, 1);
  KeepCard(model, kTreeCache, 14, 2);
  model.m_nCacheConnectedCommModulePort = 14;
  model.SetCommModuleFamilyCode(160, kTreeCache);
  model.SetCommModuleConfigCode(66, kTreeCache);
  model.SetCommModuleRevision(2, 1, kTreeCache);
  control().ClearCalls();

  ASSERT_EQ(model.UpdateSIPeripheralsForHostChange(kTreeCache), 1);
  const auto keys = AskedKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), Utf8(Key(model, 160, 66, 1, 2)));  // the comm module first, though at port 14
  EXPECT_NE(std::find(keys.begin(), keys.end(), Utf8(Key(model, 160, 66, 1, 1))), keys.end());
  for (int port : {3, 14}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(model.GetPortSchemaInstance(port, kTreeCache), 0);
    EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[port]), Utf8(Key(model, 160, 66, 1, port == 3 ? 1 : 2)));
    EXPECT_EQ(Utf8(model.m_csCachePortConfigObject[port]), "object " + std::to_string(port));
    EXPECT_EQ(Name(model, kTreeCache, port), "card " + std::to_string(port));
    EXPECT_EQ(Description(model, kTreeCache, port), "about card " + std::to_string(port));
    EXPECT_EQ(Utf8(CString(model.m_bstrPortHLPData[port].m_str)), "help");
    EXPECT_EQ(model.m_nPortHLPSize[port], 4);
  }
  EXPECT_EQ(model.m_nCacheConnectedCommModuleMajorRev, 0);
  EXPECT_EQ(model.m_nCacheConnectedCommModuleMinorRev, 0);
  EXPECT_EQ(model.IsModified(kTreeCache), 1);
}

TEST_F(HostChangeUpdateTest, AFailedAdditionKeepsTheDefinitionAndSetsError114) {
  CDriveInterface& model = BoundModel();
  const LONG host = Drive(model, 20, 1, 3, 1);
  model.SetPortSchemaInstance(0, host, kTreeCache);
  KeepCard(model, kTreeCache, 5, 1);
  control().ClearCalls();
  control().AddFault({.operation = "GetDeviceAttribute", .argEquals = {{1, "4"}}});  // the addition's first read
  ASSERT_EQ(model.UpdateSIPeripheralsForHostChange(kTreeCache), 1);
  EXPECT_EQ(model.GetLastErrorCode(), kErrorAddingPeripheral);
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeCache), 0);
  EXPECT_EQ(PortInstance(model, host, 5), 0);
  EXPECT_EQ(Utf8(model.m_csCachePortDeviceDefinition[5]), Utf8(Key(model, 160, 66, 1, 1)));
  EXPECT_EQ(Name(model, kTreeCache, 5), "card 5");
  EXPECT_EQ(Description(model, kTreeCache, 5), "about card 5");
  EXPECT_EQ(model.m_nPortHLPSize[5], 4);
}

TEST_F(HostChangeUpdateTest, EverySettingOfTheHostRevisionRecreatesTheSafetyPeripherals) {
  CDriveInterface& model = BoundModel();
  model.m_bNewModule = 1;
  const LONG host = Drive(model, 20, 1, 3, 1);
  model.SetPortSchemaInstance(0, host, kTreeWorking);
  KeepCard(model, kTreeWorking, 4, 1);
  model.m_nConnectedCommModulePort = 4;
  model.m_nConnectedCommModuleFamilyCode = 160;
  model.m_nConnectedCommModuleConfigCode = 66;
  model.m_bModelLoaded = 1;
  control().ClearCalls();
  // Setting the revision the drive already has runs the update; the new card's instance is attached and
  // takes the port's name. The port's configuration object goes into it next, which waits for the model's
  // writing of configuration objects: until then the update answers 0 there.
  EXPECT_EQ(model.SetDeviceRevision(3, 1, kTreeWorking), 0);
  const LONG card = model.GetPortSchemaInstance(4, kTreeWorking);
  EXPECT_GT(card, host);
  EXPECT_EQ(PortInstance(model, host, 4), card);
  EXPECT_EQ(Name(model, kTreeWorking, 4), "card 4");
  EXPECT_EQ(Description(model, kTreeWorking, 4), "about card 4");
  EXPECT_TRUE(model.m_csPortDeviceDefinition[4].IsEmpty());
  EXPECT_EQ(model.m_nConnectedCommModuleMajorRev, 1);  // the comm module's record follows the new instance
  EXPECT_EQ(model.m_nConnectedCommModuleMinorRev, 1);
  model.m_bModelLoaded = 0;
}

}  // namespace
