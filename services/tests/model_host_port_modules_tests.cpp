// The host module of each port, the composite commit with its gates and the save-failed warning, the reload of
// one peripheral, and the module's messages, against the host stand-in's drive module.
#include "host_bound_model_fixture.h"
#include "kpl/test/driver.h"

namespace {

// Checks how the model finds the host module behind a port, commits its changes, reloads a
// peripheral and reports messages. Each test drives the model against a host project and then
// reads the model's own flags, the host's call log or the project's output lines. Fault rules make
// one interface method fail, and the save-failed box is answered by an expectation that must be
// registered before the commit. The loops over faults, gates and warnings reset the model each
// round, because its dirty flags and port table would otherwise carry over.
class HostPortModulesTest : public model_test::HostBoundModelTest {
 protected:
  void TearDown() override {
    // Expectations left in the shared driver by a test that failed would otherwise reach the next
    // one.
    kpl::test::driver().clear();
    HostBoundModelTest::TearDown();
  }
  CComPtr<IModule> OwnModule() {
    CComPtr<IModule> module;
    // CComPtr takes over the reference that QueryInterface added, so nothing has to be released by
    // hand.
    EXPECT_EQ(drive_->QueryInterface(IID_IModule, reinterpret_cast<void**>(&module)), S_OK);
    return module;
  }
  static host::FaultRule Fault(const char* iface, const char* method, std::u16string description = {}) {
    host::FaultRule rule;
    rule.iface = iface;
    rule.method = method;
    rule.description = std::move(description);
    return rule;
  }
  // Ready to commit: a view open, nothing dirty, not new.
  CDriveInterface& CommittableModel() {
    CDriveInterface& model = HostBoundModel();
    model.m_bViewOpen = 1;
    return model;
  }
  std::vector<std::u16string> OutputLines() const { return project_->output; }
};

TEST_F(HostPortModulesTest, WithoutConfigurationScriptEveryPortIsTheOwnModule) {
  // At this version both flag values give the module itself. With the project's default version,
  // as in the next test, port 0 with the flag answers a null module.
  project_->version = 19;
  CDriveInterface& model = HostBoundModel();
  const CComPtr<IModule> own = OwnModule();
  for (int port : {0, 5, 14}) {
    for (int flag : {0, 1}) {
      CComPtr<IModule> module;
      EXPECT_EQ(model.GetModulePort(&module, port, flag), 1);
      EXPECT_EQ(module.p, own.p) << port << " " << flag;
    }
  }
  // Zero calls show that the children were never walked, not that a walk found none.
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.EnumerateChildren"), 0u);
}

TEST_F(HostPortModulesTest, ChildrenAreEnumeratedOnceIntoThePortTable) {
  CDriveInterface& model = HostBoundModel();
  AddChildWithAddress(u"3");
  AddChildWithAddress(u"14");  // a port outside 0-14 the host refuses before the model can see it
  CComPtr<IModule> module;
  EXPECT_EQ(model.GetModulePort(&module, 0, 1), 1);  // the own port with the flag
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(model.GetModulePort(&module, 0, 0), 1);
  EXPECT_EQ(module.p, OwnModule().p);
  // Every other port is asked as well, so an entry filled at the wrong index shows up.
  for (int port = 1; port < kModelPortCount; ++port) {
    // Emptied before reuse, because CComPtr's address operator expects a pointer that holds
    // nothing.
    module.Release();
    EXPECT_EQ(model.GetModulePort(&module, port, 1), 1);
    EXPECT_EQ(module != nullptr, port == 3 || port == 14) << port;
  }
  module.Release();
  // A port beyond the table still answers 1 with a null module, so a caller has to test the
  // pointer and not just the result.
  EXPECT_EQ(model.GetModulePort(&module, 15, 1), 1);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.EnumerateChildren"), 1u);

  // After the reset the next request must walk the children again, which takes the count from 1 to
  // 2.
  model.ResetModulePortCache();
  module.Release();
  EXPECT_EQ(model.GetModulePort(&module, 3, 1), 1);
  EXPECT_NE(module, nullptr);
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.EnumerateChildren"), 2u);

  CComPtr<IModule5> module5;
  EXPECT_EQ(model.GetModule5Port(&module5, 3, 1), 1);
  EXPECT_NE(module5, nullptr);
}

TEST_F(HostPortModulesTest, AFailedEnumerationLeavesTheTableUnfilled) {
  struct Case {
    const char* name;
    const char* iface;
    const char* method;
  } cases[] = {
      {"enumeration", "ICompositeModule", "EnumerateChildren"},
      {"a child's address", "IPort", "get_Address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round needs a project of its own: the child and the call count must not carry over,
    // since a count of 2 is expected in both rounds.
    project_->Close();
    project_ = std::make_unique<host::Project>();
    CDriveInterface& model = HostBoundModel();
    AddChildWithAddress(u"3");
    // Added once the model is bound and the child exists, so the first GetModulePort is the call
    // that meets it. The rule is spent by one failure, which lets the second request succeed
    // before the faults are cleared.
    host::Runtime().faults.Add(Fault(c.iface, c.method));
    CComPtr<IModule> module;
    EXPECT_EQ(model.GetModulePort(&module, 3, 1), 0);
    EXPECT_EQ(module, nullptr);
    // The flag stays 0 even when the walk itself worked and just a child's address failed; set, it
    // would make a half-filled table permanent.
    EXPECT_EQ(model.m_bPortModulesLoaded, 0);
    if (std::string(c.method) == "EnumerateChildren") {
      EXPECT_EQ(model.GetLastErrorCode(), kErrorHostObjectUnavailable);
    }
    EXPECT_EQ(model.GetModulePort(&module, 3, 1), 1);  // the next request enumerates again
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(host::Runtime().log.Count("ICompositeModule.EnumerateChildren"), 2u);
    host::Runtime().faults.Clear();
    model_.reset();
  }
}

TEST_F(HostPortModulesTest, TheCommitsGatesAnswerOneWithoutCommitting) {
  enum Gate { kNotAllowed, kImporting, kNew, kNoView, kTypeDefinition, kRevision, kIOConfig, kRating, kValidation,
              kPostTypeDefinition };
  // Each round closes one gate and leaves the others open, so the missing commit is owed to that
  // gate alone. Round 2 is kNew: m_bNewModule is 1 and everything else would let the commit
  // through.
  for (int gate = kNotAllowed; gate <= kPostTypeDefinition; ++gate) {
    SCOPED_TRACE(gate);
    project_->importing = gate == kImporting;
    CDriveInterface& model = CommittableModel();
    model.m_bAllowCompositeModuleCommit = gate != kNotAllowed;
    model.m_bNewModule = gate == kNew;
    model.m_bViewOpen = gate != kNoView;
    model.SetTypeDefinitionDirty(gate == kTypeDefinition);
    model.SetRevisionDirty(gate == kRevision);
    model.SetIOConfigDirty(gate == kIOConfig);
    model.SetRatingDirty(gate == kRating);
    model.m_bValidationPending = gate == kValidation;
    model.m_bPostTypeDefinitionChange = gate == kPostTypeDefinition;
    // A gated commit answers 1 just as a successful one does. The flag that stays set and the
    // empty log tell the two apart.
    model.m_bSavePending = 1;
    EXPECT_EQ(model.CompositeModuleCommit(), 1);
    EXPECT_EQ(host::Runtime().log.Count("ICompositeModuleCommit.ImmediateCommit"), 0u);
    EXPECT_EQ(model.m_bSavePending, 1);
    model_.reset();
  }
  project_->importing = false;
}

TEST_F(HostPortModulesTest, ACommitClearsTheHostChangesAndThePortTable) {
  CDriveInterface& model = CommittableModel();
  CComPtr<IModule> module;
  // No child sits at port 3, but the request still fills the table, so the commit has something to
  // drop.
  model.GetModulePort(&module, 3, 1);
  ASSERT_EQ(model.m_bPortModulesLoaded, 1);
  model.m_bSavePending = 1;
  EXPECT_EQ(model.CompositeModuleCommit(), 1);
  EXPECT_EQ(host::Runtime().log.Count("ICompositeModuleCommit.ImmediateCommit"), 1u);
  EXPECT_EQ(model.m_bSavePending, 0);
  EXPECT_EQ(model.m_bPortModulesLoaded, 0);
}

TEST_F(HostPortModulesTest, ARefusedCommitShowsTheSaveFailedWarning) {
  struct Case {
    std::u16string description;
    std::u16string text;
  } cases[] = {
      {u"Disk full", u"Failed to save changes to project.\nDisk full"},
      {u"", u"Failed to save changes to project."},
  };
  for (const Case& c : cases) {
    CDriveInterface& model = CommittableModel();
    model.m_bSavePending = 1;
    // The description becomes the second line of the warning. An empty one must leave no trailing
    // line break either.
    host::Runtime().faults.Add(Fault("ICompositeModuleCommit", "ImmediateCommit", c.description));
    // The box is modal, so CompositeModuleCommit returns only after this session has answered it.
    kpl::test::driver().expect(
        [](const kpl::test::ModalInfo& info) { return info.kind == kpl::test::ModalKind::MessageBox; },
        [&](kpl::test::Session& s) {
          EXPECT_EQ(s.info().caption, u"Brantel 5000");
          EXPECT_EQ(s.info().text, c.text);
          EXPECT_NE(s.info().style & MB_ICONWARNING, 0u);
          s.answer(IDOK);
        },
        "the save-failed warning");
    EXPECT_EQ(model.CompositeModuleCommit(), 0);
    // Without this check a commit that failed silently, with no box at all, would pass.
    EXPECT_TRUE(kpl::test::driver().allExpectationsMet());
    EXPECT_EQ(model.m_bSavePending, 1);
    host::Runtime().faults.Clear();
    kpl::test::driver().clear();
    model_.reset();
  }
}

TEST_F(HostPortModulesTest, ReloadingAnIdNoChildHasAnswersZero) {
  CDriveInterface& model = HostBoundModel();
  AddChildWithAddress(u"3");
  EXPECT_EQ(model.ReloadPeripheral(9999), 0);
  // One child means one id read: the search did reach the child and found no match.
  EXPECT_EQ(host::Runtime().log.Count("IModuleInternal.get_ModuleUId"), 1u);
}

TEST_F(HostPortModulesTest, MessagesAreCollectedWholeLineWhileImporting) {
  project_->importing = true;
  CDriveInterface& model = HostBoundModel();
  model.ReportMessage(1, u"Lost port 5");
  model.ReportMessage(1, u"Lost port");     // contained in the line before, but a message of its own
  model.ReportMessage(1, u"Lost port 5");   // the same again
  model.ReportMessage(1, u"port 5");
  model.ReportMessage(2, u"No database");
  model.ReportMessage(2, u"No database");
  model.ReportMessage(3, u"A note");        // notes are not collected
  // Repeats are judged by whole lines. A plain substring search would also drop "Lost port" and
  // "port 5", both contained in "Lost port 5".
  EXPECT_EQ(model_test::Utf8(model.m_csImportWarnings), "Lost port 5\nLost port\nport 5");
  EXPECT_EQ(model_test::Utf8(model.m_csImportErrors), "No database");
  EXPECT_TRUE(OutputLines().empty());
}

TEST_F(HostPortModulesTest, MessagesGoToTheOutputWindowWhileAViewIsOpen) {
  CDriveInterface& model = HostBoundModel();
  model.ReportMessage(1, u"Hidden");  // no view open
  EXPECT_TRUE(OutputLines().empty());
  model.m_bViewOpen = 1;
  model.ReportMessage(1, u"Check port 2");
  model.ReportMessage(2, u"No database");
  model.ReportMessage(3, u"Done");
  model.ReportMessage(4, u"Dropped");
  host::Runtime().faults.Add(Fault("IModule", "get_UserName"));
  model.ReportMessage(1, u"Nameless");
  // Kinds 1 and 2 put the module's name in brackets after a prefix, and kind 3 starts with the
  // bare name. A name that can't be read becomes "..." and the message still goes out.
  EXPECT_EQ(OutputLines(), (std::vector<std::u16string>{u"Warning (Drive1): Check port 2",
                                                        u"Error (Drive1): No database", u"Drive1: Done",
                                                        u"Warning (...): Nameless"}));
  // Outside an import nothing is collected, so "Hidden" is neither shown nor kept.
  EXPECT_TRUE(model.m_csImportWarnings.IsEmpty());
}

}  // namespace
