// A port's first device in a configuration-script project: the host's child module made, added and committed
// through the composite commit, and taken back when the commit is refused.
#include "host_bound_model_fixture.h"
#include "kpl/test/driver.h"

namespace {

class PortSchemaCommitTest : public model_test::HostBoundModelTest {
 protected:
  CDriveInterface& ModelWithAdapterRecord() {
    CDriveInterface& model = HostBoundModel();
    model.m_nConnectedCommModuleFamilyCode = 0;
    model.m_nConnectedCommModuleConfigCode = 32;
    model.m_nDeviceFamilyCode = 20;
    model.m_bViewOpen = 1;
    return model;
  }
  void TearDown() override {
    kpl::test::driver().clear();
    HostBoundModelTest::TearDown();
  }
};

TEST_F(PortSchemaCommitTest, AFirstInstanceMakesAddsAndCommitsTheChild) {
  CDriveInterface& model = ModelWithAdapterRecord();
  const LONG adapter = NewAdapter(model);
  model.SetPortSchemaInstance(5, adapter, kTreeWorking);
  std::string missing;
  EXPECT_TRUE(host::Runtime().log.HasSubsequence(
      {"ICompositeModule.EnumerateChildren", "ICompositeModule.CreateChildModule", "IPort.put_Address",
       "ICompositeModule.AddChildModule", "ICompositeModuleCommit.ImmediateCommit"},
      &missing))
      << missing;
  const host::CallRecord* created = host::Runtime().log.Find("ICompositeModule.CreateChildModule");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->args, "1, 0, 30");  // the adapter's keying id
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), adapter);
  ASSERT_EQ(drive_->Children().size(), 1u);
  EXPECT_EQ(drive_->Children()[0]->working.address, u"5");
  EXPECT_EQ(model.m_bSavePending, 0);  // committed
  EXPECT_FALSE(drive_->Dirty());

  // The committed table was let go of; the next request finds the child through the host again.
  CComPtr<IModule> child;
  EXPECT_EQ(model.GetModulePort(&child, 5, 1), 1);
  EXPECT_NE(child, nullptr);
}

TEST_F(PortSchemaCommitTest, ARefusedCommitTakesTheNewChildBack) {
  CDriveInterface& model = ModelWithAdapterRecord();
  const LONG adapter = NewAdapter(model);
  host::FaultRule rule;
  rule.iface = "ICompositeModuleCommit";
  rule.method = "ImmediateCommit";
  host::Runtime().faults.Add(rule);
  kpl::test::driver().install([](kpl::test::Session& s) { s.answer(IDOK); });
  model.SetPortSchemaInstance(5, adapter, kTreeWorking);
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.RemoveChildModule"), 1u);
  EXPECT_TRUE(drive_->Children().empty());
  EXPECT_EQ(model.GetPortSchemaInstance(5, kTreeWorking), 0);
  CComPtr<IModule> child;
  EXPECT_EQ(model.GetModulePort(&child, 5, 1), 1);
  EXPECT_EQ(child, nullptr);
}

// A device whose child module the host refuses to make is not added: the addition fails, and neither the model nor
// the database server holds it at the port (the caller, told so, can put back what it changed for it).
TEST_F(PortSchemaCommitTest, ADeviceWhoseChildTheHostRefusesIsNotAdded) {
  CDriveInterface& model = ModelWithAdapterRecord();
  const LONG host = NewStandardDrive(model);
  model.SetPortSchemaInstance(0, host, kTreeWorking);
  const LONG adapter = NewAdapter(model);
  const size_t children = drive_->Children().size();
  host::FaultRule rule;
  rule.iface = "ICompositeModule";
  rule.method = "CreateChildModule";
  host::Runtime().faults.Add(rule);
  EXPECT_EQ(model.AddPeripheral(kTreeWorking, 3, adapter, 0, CString(), CcvInfo()), 0);
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.CreateChildModule"), 1u);
  EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeWorking), 0);
  LONG placed = -1;
  ASSERT_EQ(model.m_pIQXDriveSchemaManager->GetPortSchemaInstance(host, 3, &placed), S_OK);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(drive_->Children().size(), children);
}

// A whole tree loaded into the working tree (a drive file's whole drive) fails where the host refuses the child
// module of one of its devices, rather than hold the tree without that device; the same tree loads without it.
TEST_F(PortSchemaCommitTest, AWholeTreeMissingADeviceTheHostRefusedFailsToLoad) {
  CDriveInterface& model = ModelWithAdapterRecord();
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "a child refused" : "every child made");
    const LONG host = NewStandardDrive(model);
    LONG value = 0;
    for (const LONG port : {3, 5})
      ASSERT_EQ(model.m_pIQXDriveSchemaManager->AddAdapterPort(host, port, NewAdapter(model), &value), S_OK);
    if (refused) {
      host::FaultRule rule;
      rule.iface = "ICompositeModule";
      rule.method = "CreateChildModule";
      host::Runtime().faults.Add(rule);
    }
    EXPECT_EQ(model.LoadOfflineObjectTree(host, 5, kTreeWorking, 1), refused ? 0 : 1);
    host::Runtime().faults.Clear();
  }
}

// A multi-drive module's slot drive holds its child module at port 0 as a peripheral holds its own; any other
// module's drive has none there to hold.
TEST_F(PortSchemaCommitTest, OnlyASlotDrivesChildIsHeldAtPort0) {
  CDriveInterface& model = ModelWithAdapterRecord();
  int before = -1;
  EXPECT_EQ(model.HoldPortChildModule(0, drive_module::kHoldChildHeld, &before), 0);
  model.m_bUsesConnectedCommModule = 1;
  model.SetConnectedCommModulePort(kTreeWorking, 5);
  EXPECT_EQ(model.HoldPortChildModule(0, drive_module::kHoldChildHeld, &before), 1);
  EXPECT_EQ(before, drive_module::kHoldChildReleased);
  EXPECT_EQ(model.HoldPortChildModule(0, drive_module::kHoldChildReleased, &before), 1);
  EXPECT_EQ(before, drive_module::kHoldChildHeld);
}

// A held port's child outlives its device: the device put back takes it up again, UId and all; giving way, it stays
// while the next device's own child cannot be made and goes once one is; released, it goes at once. The hold says
// each time what it was before.
TEST_F(PortSchemaCommitTest, AHeldChildOutlivesItsDevice) {
  CDriveInterface& model = ModelWithAdapterRecord();
  model.SetPortSchemaInstance(3, NewAdapter(model), kTreeWorking);
  ASSERT_EQ(drive_->Children().size(), 1u);
  const LONG uid = drive_->Children()[0]->uid();
  auto hold = [&model](int how) {
    int before = -1;
    EXPECT_EQ(model.HoldPortChildModule(3, how, &before), 1);
    return before;
  };
  auto removeDevice = [&] {
    EXPECT_EQ(hold(drive_module::kHoldChildHeld), drive_module::kHoldChildReleased);
    model.SetPortSchemaInstance(3, 0, kTreeWorking);
    EXPECT_EQ(drive_->Children().size(), 1u) << "the held child stays";
  };

  removeDevice();
  model.SetPortSchemaInstance(3, NewAdapter(model), kTreeWorking);
  ASSERT_EQ(drive_->Children().size(), 1u);
  EXPECT_EQ(drive_->Children()[0]->uid(), uid) << "the device put back takes its child up";
  EXPECT_EQ(hold(drive_module::kHoldChildReleased), drive_module::kHoldChildReleased) << "and holds it no longer";
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.CreateChildModule"), 1u);

  removeDevice();
  EXPECT_EQ(hold(drive_module::kHoldChildGivesWay), drive_module::kHoldChildHeld);
  host::FaultRule rule;
  rule.iface = "ICompositeModule";
  rule.method = "CreateChildModule";
  host::Runtime().faults.Add(rule);
  const LONG next = NewAdapter(model);
  model.SetPortSchemaInstance(3, next, kTreeWorking);
  EXPECT_EQ(model.GetPortSchemaInstance(3, kTreeWorking), 0);
  ASSERT_EQ(drive_->Children().size(), 1u);
  EXPECT_EQ(drive_->Children()[0]->uid(), uid) << "no child of its own: the held one stays";
  host::Runtime().faults.Clear();
  model.SetPortSchemaInstance(3, next, kTreeWorking);
  ASSERT_EQ(drive_->Children().size(), 1u);
  EXPECT_NE(drive_->Children()[0]->uid(), uid) << "a child of its own: the held one went";
  EXPECT_EQ(drive_->Children()[0]->working.address, u"3");

  removeDevice();
  EXPECT_EQ(hold(drive_module::kHoldChildReleased), drive_module::kHoldChildHeld);
  EXPECT_TRUE(drive_->Children().empty());
  int before = -1;
  EXPECT_EQ(model.HoldPortChildModule(0, drive_module::kHoldChildHeld, &before), 0) << "port 0 has no child";
}

}  // namespace
