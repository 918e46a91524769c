// The copy of the working tree in new instances with the real drive database stand-in: installed as the cache
// with the working tree's configuration-change values, or handed to the caller; a copy that fails part way
// leaves no instance it made in the server.
#include <optional>
#include <string>
#include <vector>

#include "drive_config_fixture.h"

namespace {

using drivedb::test::CallRecord;
using drivedb::test::FaultRule;

class CloneTreeTest : public model_test::DriveConfigFixture {
 protected:
  // The working tree: the standard drive with the node adapter at port 2 (without the drive when `withHost`
  // is false, as a tree without host keeps its ports).
  CDriveInterface& WorkingTree(bool withHost) {
    CDriveInterface& model = ModelWithDrive({1, 0, 20, 1, 3, 1});
    IQXDriveSchemaManager* server = model.m_pIQXDriveSchemaManager;
    LONG host = 0, adapter = 0;
    EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 0, 3, 0, 2, 2, &adapter), S_OK);
    if (withHost) {
      EXPECT_EQ(server->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &host), S_OK);
      EXPECT_EQ(server->AddAdapterPort(host, 2, adapter, nullptr), S_OK);
    }
    model.m_nPortSchemaInstance[0] = host;
    model.m_nPortSchemaInstance[2] = adapter;
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 3;
    model.m_nConnectedCommModulePort = 2;
    model.SetCommModuleRevision(2, 2, kTreeWorking);
    return model;
  }
  bool Valid(CDriveInterface& model, int si) {
    LONG valid = 0;
    EXPECT_EQ(model.m_pIQXDriveSchemaManager->IsValidSchemaInstance(si, &valid), S_OK);
    return valid != 0;
  }
  // The instances the clone made, read from the call log.
  std::vector<int> Made() {
    std::vector<int> made;
    for (const char* operation : {"CreateSchemaInstance", "CreateSchemaInstanceV2"})
      for (const CallRecord& call : control().Calls(operation))
        if (SUCCEEDED(call.hr) && !call.outputs.empty()) made.push_back(std::stoi(call.outputs.at(0)));
    return made;
  }
};

TEST_F(CloneTreeTest, TheCopyBecomesTheCacheWithTheWorkingTreesValues) {
  CDriveInterface& model = WorkingTree(true);
  CcvInfo ccv;
  ccv.m_bChannel1Read = 1;
  ccv.m_nChannel1Value = 7;
  ASSERT_EQ(model.SetPortCcvInfo(2, ccv, kTreeWorking), 1);
  model.SetModified(1, kTreeCache);
  control().ClearCalls();

  int host = -1;
  ASSERT_EQ(model.CloneObjectTree(&host, 1), 1);
  EXPECT_GT(host, 0);
  EXPECT_NE(host, model.GetHostSchemaInstance(kTreeWorking));
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host);
  const int adapter = model.GetPortSchemaInstance(2, kTreeCache);
  EXPECT_GT(adapter, 0);
  EXPECT_NE(adapter, model.GetPortSchemaInstance(2, kTreeWorking));
  EXPECT_EQ(PortInstance(model, host, 2), adapter);
  EXPECT_EQ(model.m_nCacheDeviceFamilyCode, 20);
  EXPECT_EQ(model.m_nCacheDeviceConfigCode, 1);
  EXPECT_EQ(model.m_nCacheConnectedCommModulePort, 2);
  EXPECT_EQ(model.IsModified(kTreeCache), 0);
  CcvInfo copied;
  ASSERT_EQ(model.GetPortCcvInfo(2, copied, kTreeCache), 1);
  EXPECT_EQ(copied, ccv);
  // Each port's configuration object went to its copy.
  size_t configWrites = 0;
  for (const CallRecord& call : control().Calls("SetGenericData")) configWrites += call.inputs.at(1) == "3012";
  EXPECT_EQ(configWrites, 2u);
  for (const CallRecord& call : control().Calls("CreateSchemaInstanceV2")) EXPECT_EQ(call.bracketDepth, 1);

  // Without the flag the copy is the caller's; the cache stays as it was.
  int second = -1;
  ASSERT_EQ(model.CloneObjectTree(&second, 0), 1);
  EXPECT_GT(second, host);
  EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), host);
}

TEST_F(CloneTreeTest, AFailedCopyLeavesNoInstanceItMadeInTheServer) {
  struct Case {
    const char* what;
    bool withHost;
    std::optional<LONG> verdict;
    std::optional<FaultRule> fault;
  };
  const Case cases[] = {
      {"an incompatible config object", true, 2, {}},
      {"an incompatible config object, no host", false, 2, {}},
      {"the adapter cannot be attached", true, {}, FaultRule{.operation = "AddAdapterPort"}},
      {"the host's help data cannot be moved", true, {}, FaultRule{.operation = "GetDeviceAttributeFlag"}},
      {"a config object cannot be read", true, {}, FaultRule{.operation = "GetGenericData"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDriveInterface& model = WorkingTree(c.withHost);
    const int workingHost = model.GetHostSchemaInstance(kTreeWorking);
    const int workingAdapter = model.GetPortSchemaInstance(2, kTreeWorking);
    control().ClearCalls();
    if (c.verdict) control().ScriptContainerVerdict(*c.verdict);
    if (c.fault) control().AddFault(*c.fault);

    int host = -1;
    EXPECT_EQ(model.CloneObjectTree(&host, 1), 0);
    EXPECT_EQ(host, 0);
    const std::vector<int> made = Made();
    EXPECT_FALSE(made.empty());
    for (int si : made) EXPECT_FALSE(Valid(model, si)) << si;
    // The working tree is untouched and the cache was not installed.
    if (c.withHost) { EXPECT_TRUE(Valid(model, workingHost)); }
    EXPECT_TRUE(Valid(model, workingAdapter));
    EXPECT_EQ(model.GetHostSchemaInstance(kTreeCache), 0);
    EXPECT_EQ(model.GetPortSchemaInstance(2, kTreeCache), 0);
    control().ClearFaults();
    model_.reset();
  }
}

}  // namespace
