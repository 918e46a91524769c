// The working tree taking a cache over with the real drive database stand-in: an unmodified cache gives only
// its configuration-change values and goes; a cache of another drive is refused; a changed cache moves its
// instances, identity and flags into the working tree; and the host module's revision follows the cache's
// through its type definition.
#include <functional>
#include <string>
#include <vector>

#include "drive_config_fixture.h"
#include "host_bound_model_fixture.h"

namespace {

class CacheTakeoverTest : public model_test::DriveConfigFixture {
 protected:
  // The standard drive 20/1 at 3.1 with the node adapter at port 2 as the working tree, and its copy as the
  // cache.
  CDriveInterface& WorkingAndCache() {
    CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    LONG host = 0, adapter = 0;
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, 3, 0, 2, 2, &adapter), S_OK);
    EXPECT_EQ(server->AddAdapterPort(host, 2, adapter, nullptr), S_OK);
    model.m_nPortSchemaInstance[0] = host;
    model.m_nPortSchemaInstance[2] = adapter;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 3;
    model.m_nConnectedCommModulePort = 2;
    model.SetCommModuleRevision(2, 2, kTreeWorking);
    int copy = 0;
    EXPECT_EQ(model.CloneObjectTree(&copy, 1), 1);
    return model;
  }
  bool Valid(CDriveInterface& model, int si) {
    LONG valid = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid), S_OK);
    return valid != 0;
  }
};

TEST_F(CacheTakeoverTest, AnUnmodifiedCacheGivesOnlyItsConfigurationChangeValues) {
  for (int allowCommit : {0, 1}) {
    SCOPED_TRACE(allowCommit);
    CDriveInterface& model = WorkingAndCache();
    const int host = model.GetHostSchemaInstance(kTreeWorking);
    const int adapter = model.GetPortSchemaInstance(2, kTreeWorking);
    const int cacheHost = model.GetHostSchemaInstance(kTreeCache);
    CcvInfo changed;
    changed.m_bChannel1Read = 1;
    changed.m_bChannel1Enabled = 1;
    changed.m_nChannel1Value = 5;
    ASSERT_EQ(model.SetPortCcvInfo(2, changed, kTreeCache), 1);
    // The server's comparison of the two adapters finds them different too (a datalink: the node address is
    // the adapter's own state, which the comparison leaves out).
    ASSERT_EQ(model.m_pIQXDriveParameter->SetParameterValue(model.GetPortSchemaInstance(2, kTreeCache), 50, 7), S_OK);
    model.SetModified(0, kTreeCache);
    model.SetModified(0, kTreeWorking);
    model.SetAllowCompositeModuleCommit(allowCommit);

    EXPECT_EQ(model.UpdateWorkingFromCache(0), 1);
    CcvInfo taken;
    ASSERT_EQ(model.GetPortCcvInfo(2, taken, kTreeWorking), 1);
    EXPECT_EQ(taken, changed);
    EXPECT_EQ(model.IsModified(kTreeWorking), 1);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
    EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeWorking), adapter);
    EXPECT_TRUE(Valid(model, host));
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), 0);
    EXPECT_FALSE(Valid(model, cacheHost));
    EXPECT_EQ(model.m_bAllowCompositeModuleCommit, allowCommit);
    model_.reset();
  }
}

TEST_F(CacheTakeoverTest, ACacheOfAnotherDriveIsRefusedUnlessACommModuleLeadsToIt) {
  struct Case {
    const char* what;
    int brand, family;
    int usesCommModule;
    int flag;
    int result;
  };
  const Case cases[] = {
      {"another brand", 2, 20, 0, 1, 0},
      {"another family", 1, 144, 0, 1, 0},
      {"a working tree with its network device, without the flag", 1, 20, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = WorkingAndCache();
    const int host = model.GetHostSchemaInstance(kTreeWorking);
    const int cacheHost = model.GetHostSchemaInstance(kTreeCache);
    model.m_nCacheDeviceBrandCode = c.brand;
    model.m_nCacheDeviceFamilyCode = c.family;
    model.m_bUsesConnectedCommModule = c.usesCommModule;
    EXPECT_EQ(model.LoadWorkingFromCache(c.flag), c.result);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), cacheHost);
    model_.reset();
  }
}

TEST_F(CacheTakeoverTest, ATakenCacheMovesItsInstancesIdentityAndFlags) {
  for (int usesCommModule : {0, 1}) {
    SCOPED_TRACE(usesCommModule);
    CDriveInterface& model = WorkingAndCache();
    const int cacheHost = model.GetHostSchemaInstance(kTreeCache);
    const int cacheAdapter = model.GetPortSchemaInstance(2, kTreeCache);
    // A comm module leads to the drive: another family of the cache is no reason to refuse it.
    if (usesCommModule) model.m_nCacheDeviceFamilyCode = 144;
    model.m_bUsesConnectedCommModule = usesCommModule;
    model.SetDeviceConfigCode(0, kTreeCache);
    model.SetModified(1, kTreeCache);
    model.SetHostConfigChanged(1, 0, kTreeCache);
    model.SetCommModuleConfigChanged(0, 0, kTreeCache);
    model.SetHostFlag119(1, 0, kTreeCache);
    model.SetModified(0, kTreeWorking);

    model.LoadWorkingFromCache(1);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), cacheHost);
    EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeWorking), cacheAdapter);
    EXPECT_EQ(model.m_nDeviceConfigCode, 0);
    EXPECT_EQ(model.IsModified(kTreeWorking), 1);
    EXPECT_EQ(model.IsHostConfigChanged(kTreeWorking), 1);
    EXPECT_EQ(model.IsCommModuleConfigChanged(kTreeWorking), 0);
    EXPECT_EQ(model.IsHostFlag119Set(kTreeWorking), 1);
    // The cache is empty, and the server knows the working tree's name on its new host.
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), 0);
    EXPECT_EQ(model.m_nCacheDeviceFamilyCode, 0);
    EXPECT_EQ(model.m_nCacheDeviceConfigCode, -1);
    EXPECT_EQ(model.m_nCacheConnectedCommModulePort, -1);
    const auto paths = control().Calls("SetPath");
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back().inputs.at(0), std::to_string(cacheHost));
    EXPECT_EQ(paths.back().inputs.at(2), model_test::Utf8(model.m_csTempFileName));
    model_.reset();
  }
}

// A device whose stored data was not loaded (the adapter) stays marked when the working tree takes over a cache
// that still holds its copy, which holds defaults as the working tree's device does; a cache that deleted it, gave
// its port another instance or took the drive's values into it ends the mark. A port that
// was not marked is not marked after.
TEST_F(CacheTakeoverTest, TheCachesCopyOfADeviceNotLoadedKeepsItsMark) {
  struct Case {
    const char* what;
    std::function<void(CDriveInterface&)> edit;  // of the cache
    int marked;
  };
  const Case cases[] = {
      {"the adapter kept", [](CDriveInterface&) {}, 1},
      {"the adapter deleted", [](CDriveInterface& model) { EXPECT_EQ(model.DeletePeripheral(kTreeCache, 2, 1), 1); },
       0},
      {"another instance at its port",
       [](CDriveInterface& model) {
         LONG other = 0;
         EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 0, 3, 0, 2, 2, &other), S_OK);
         model.SetPortSchemaInstance(2, other, kTreeCache);
       },
       0},
      {"the drive's values uploaded into it",
       [](CDriveInterface& model) { model.EndNotLoadedMarkOfValuesTaken(2, kTreeCache); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = WorkingAndCache();
    // The cache made again from the working tree with its adapter marked.
    model.m_bPortStoredDataNotLoaded[2] = 1;
    int copy = 0;
    ASSERT_EQ(model.CloneObjectTree(&copy, 1), 1);
    EXPECT_EQ(model.PortHoldsDefaultsOnly(2, kTreeWorking), 1);
    EXPECT_EQ(model.PortHoldsDefaultsOnly(2, kTreeCache), 1);
    EXPECT_EQ(model.PortHoldsDefaultsOnly(0, kTreeCache), 0);
    c.edit(model);
    // What a download asks: whether the cache's device there is still the copy holding defaults.
    EXPECT_EQ(model.PortHoldsDefaultsOnly(2, kTreeCache), c.marked);
    model.SetModified(1, kTreeCache);
    ASSERT_EQ(model.LoadWorkingFromCache(1), 1);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[2], c.marked);
    EXPECT_EQ(model.m_bPortStoredDataNotLoaded[0], 0);
    model_.reset();
  }
}

class CacheTypeDefinitionTest : public model_test::HostBoundModelTest {
 protected:
  // The host's drive module as the standard drive 20/1 at 3.1 with its working tree and a cache at 2.3.
  CDriveInterface& WorkingTreeAndOlderCache() {
    CDriveInterface& model = HostBoundModel();
    EXPECT_EQ(model.UsesConnectedCommModule(), 0);
    model.m_nDeviceBrandCode = 1;
    model.m_nDeviceFamilyCode = 20;
    model.SetDeviceLanguageCode(0, kTreeWorking);
    model.SetDeviceConfigCode(1, kTreeWorking);
    model.SetDeviceRevision(3, 1, kTreeWorking);
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 3;
    model.m_nConnectedCommModulePort = 2;
    model.SetCommModuleRevision(2, 2, kTreeWorking);
    LONG host = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
    model.m_nPortSchemaInstance[0] = host;
    int cache = 0, result = 0;
    EXPECT_EQ(model.CreateNewCache(2, 3, 1, &cache, &result), 1);
    EXPECT_EQ(result, 200);
    host::Runtime().log.Clear();
    return model;
  }
};

TEST_F(CacheTypeDefinitionTest, TheHostModuleTakesTheCachesRevisionThroughItsTypeDefinition) {
  CDriveInterface& model = WorkingTreeAndOlderCache();
  model.SetAllowCompositeModuleCommit(1);
  model.UpdateWorkingFromCache(1);
  const host::CallRecord* apply = host::Runtime().log.Find("IModuleDefinitionApply.ApplyTypeDefinition");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->hr, S_OK);
  // The post-type-definition change is fired inside the apply.
  bool postChange = false;
  for (const host::CallRecord* inside : host::Runtime().log.Inside(apply->seq))
    postChange = postChange || (inside->kind == "event" &&
                                inside->method == std::to_string(host::events::kPostTypeDefinitionChange));
  EXPECT_TRUE(postChange);
  EXPECT_NE(host::Runtime().log.Find("IModule.put_MinorRevision", apply->seq), nullptr);
  LONG minor = 0;
  EXPECT_EQ(model.m_pNotRefcountedIModule->get_MinorRevision(&minor), S_OK);
  EXPECT_EQ(minor, 3);
  EXPECT_EQ(model.m_bAllowCompositeModuleCommit, 1);
}

TEST_F(CacheTypeDefinitionTest, AHostThatRefusesTheTypeDefinitionGives117) {
  for (const char* method : {"ApplyTypeDefinition", "put_MinorRevision"}) {
    SCOPED_TRACE(method);
    CDriveInterface& model = WorkingTreeAndOlderCache();
    const int host = model.GetHostSchemaInstance(kTreeWorking);
    const int cache = model.GetHostSchemaInstance(kTreeCache);
    model.SetAllowCompositeModuleCommit(1);
    host::FaultRule rule;
    rule.iface = std::string(method) == "ApplyTypeDefinition" ? "IModuleDefinitionApply" : "IModule";
    rule.method = method;
    host::Runtime().faults.Add(rule);
    EXPECT_EQ(model.UpdateWorkingFromCache(1), 0);
    EXPECT_EQ(model.GetLastErrorCode(), kErrorSettingDefaultRevision);
    EXPECT_EQ(model.m_bAllowCompositeModuleCommit, 1);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeWorking), host);
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), cache);
    host::Runtime().faults.Clear();
    model_.reset();
  }
}

}  // namespace
