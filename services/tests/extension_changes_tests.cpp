// The drive module object after post-init: type-definition changes (the commit, the skip after its own apply,
// the detaching of motion axes), apply and validate, component changes and the tag initialisations.
#include "extension_host_fixture.h"

namespace {

using extension_test::ExtensionInHostTest;
using extension_test::ObservedExtension;
using extension_test::Utf8;

constexpr DISPID kPostTypeDefinitionChange = 6;
constexpr DISPID kComponentChanged = 12;

class ExtensionChangeTest : public ExtensionInHostTest {
 protected:
  void SetUp() override {
    ExtensionInHostTest::SetUp();
    ext_ = AddDrive();
    ASSERT_NE(ext_, nullptr);
    host::Runtime().log.Clear();
  }
  ObservedExtension* ext_ = nullptr;
};

// The change right after the object's own apply is ignored once; the next one marks the change pending.
TEST_F(ExtensionChangeTest, TypeChangeAfterTheObjectsOwnApplyIsIgnoredOnce) {
  ext_->SkipNextTypeDefinitionChange() = 1;
  drive_->FireModuleEvent(kPostTypeDefinitionChange, {});
  EXPECT_EQ(ext_->SkipNextTypeDefinitionChange(), 0);
  EXPECT_EQ(ext_->TypeDefinitionChangePending(), 0);
  EXPECT_EQ(ext_->Model().m_bPostTypeDefinitionChange, 0);
  drive_->FireModuleEvent(kPostTypeDefinitionChange, {});
  EXPECT_EQ(ext_->TypeDefinitionChangePending(), 1);
  EXPECT_EQ(ext_->Model().m_bPostTypeDefinitionChange, 1);
}

// The model commits when it is modified or one of its dirty flags is set, else not. The save behind the
// commit is not built yet: its traced failure shows that the commit was asked for.
TEST_F(ExtensionChangeTest, TypeChangeCommitsOnlyAModifiedOrDirtyModel) {
  struct Case {
    const char* what;
    std::function<void(CDriveInterface&)> set;
    bool commits;
  };
  const Case cases[] = {
      {"clean", [](CDriveInterface&) {}, false},
      {"modified", [](CDriveInterface& m) { m.SetModified(1, kTreeWorking); }, true},
      {"type definition", [](CDriveInterface& m) { m.SetTypeDefinitionDirty(1); }, true},
      {"revision", [](CDriveInterface& m) { m.SetRevisionDirty(1); }, true},
      {"I/O configuration", [](CDriveInterface& m) { m.SetIOConfigDirty(1); }, true},
      {"rating", [](CDriveInterface& m) { m.SetRatingDirty(1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TraceToFile(1);
    c.set(ext_->Model());
    drive_->FireModuleEvent(kPostTypeDefinitionChange, {});
    EXPECT_EQ(TraceText().find("SaveAllDataToExtendedProperties(0) failed") != std::string::npos, c.commits);
    ext_->Model().SetModified(0, kTreeWorking);
    ext_->Model().SetTypeDefinitionDirty(0);
    ext_->Model().SetRevisionDirty(0);
    ext_->Model().SetIOConfigDirty(0);
    ext_->Model().SetRatingDirty(0);
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    std::remove((root_.path() + "/C/Trace/Components/Dump_Olbrecht.txt").c_str());
  }
}

// With the axis assignment dirty, a stored module's axes lose their channel assignment: "<NA>" is written to
// the axes whose names are tag names; a name that would change what the path selects is skipped.
TEST_F(ExtensionChangeTest, DetachedAxesGetNotAssignedOnlyWhereTheirNamesAreTagNames) {
  project_->controller.working.tagsXml =
      u"<Tags>"
      u"<Tag Name=\"Axis1\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"Drive1:Ch0\"/></Data></Tag>"
      u"<Tag Name=\"Axis2\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"Drive1:Ch3\"/></Data></Tag>"
      u"<Tag Name=\"x' or @Name='Other\" DataType=\"AXIS_GENERIC\"><Data>"
      u"<AxisParameters MotionModule=\"Drive1:Ch5\"/></Data></Tag>"
      u"<Tag Name=\"Other\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"Drive2:Ch0\"/></Data></Tag>"
      u"</Tags>";
  ext_->NewInProject() = 0;
  ext_->Model().SetAxisAssignmentDirty(1);
  drive_->FireModuleEvent(kPostTypeDefinitionChange, {});
  const std::string tags = Utf8(project_->controller.working.tagsXml);
  EXPECT_NE(tags.find("<Tag Name=\"Axis1\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"&lt;NA&gt;\""),
            std::string::npos)
      << tags;
  EXPECT_NE(tags.find("<Tag Name=\"Axis2\" DataType=\"AXIS_GENERIC\"><Data><AxisParameters MotionModule=\"&lt;NA&gt;\""),
            std::string::npos);
  EXPECT_NE(tags.find("MotionModule=\"Drive1:Ch5\""), std::string::npos);
  EXPECT_NE(tags.find("MotionModule=\"Drive2:Ch0\""), std::string::npos);
  EXPECT_EQ(Count("IDispController.GetProperty"), 16u);
  EXPECT_EQ(Count("IDispController.SetProperty"), 2u);
}

// A module name that is no tag name enters no path: no axis is looked up. A module new in the project, or a
// clean axis assignment, detaches nothing.
TEST_F(ExtensionChangeTest, NoAxisIsLookedUpForAnUnsafeModuleNameANewModuleOrACleanAssignment) {
  struct Case {
    const char* what;
    bool newInProject;
    bool dirty;
    const char* name;
  };
  for (const Case& c : {Case{"unsafe name", false, true, "Drive1' or '1'='1"}, Case{"new module", true, true, nullptr},
                        Case{"clean", false, false, nullptr}}) {
    SCOPED_TRACE(c.what);
    host::Runtime().faults.Clear();
    if (c.name != nullptr) Answer("IModule", "get_UserName", {c.name});
    ext_->NewInProject() = c.newInProject ? 1 : 0;
    ext_->Model().SetAxisAssignmentDirty(c.dirty ? 1 : 0);
    host::Runtime().log.Clear();
    drive_->FireModuleEvent(kPostTypeDefinitionChange, {});
    EXPECT_EQ(Count("IDispController.GetProperty"), 0u);
  }
}

// Validate syncs the address of a new module and commits it; pre-apply reads the user text and the address;
// post-apply clears the change flags and the type-change mark.
TEST_F(ExtensionChangeTest, ApplyStepsValidateSyncAndClearTheFlags) {
  drive_->FireModuleEvent(9, {});
  EXPECT_EQ(ext_->Model().m_bValidationPending, 1);
  EXPECT_EQ(Count("IPort2.IsValidENetAddress"), 1u);
  host::Runtime().log.Clear();
  drive_->FireModuleEvent(7, {});
  EXPECT_EQ(Count("IPort2.IsValidENetAddress"), 1u);
  CDriveInterface& model = ext_->Model();
  model.SetModified(1, kTreeWorking);
  model.SetHostConfigChanged(1, 0, kTreeWorking);
  model.SetTypeDefinitionDirty(1);
  model.SetAxisAssignmentDirty(1);
  model.m_bPostTypeDefinitionChange = 1;
  ext_->TypeDefinitionChangePending() = 1;
  drive_->FireModuleEvent(8, {});
  EXPECT_EQ(model.IsModified(kTreeWorking), 0);
  EXPECT_EQ(model.IsHostConfigChanged(kTreeWorking), 0);
  EXPECT_EQ(model.IsTypeDefinitionDirty(), 0);
  EXPECT_EQ(model.IsAxisAssignmentDirty(), 0);
  EXPECT_EQ(model.m_bPostTypeDefinitionChange, 0);
  EXPECT_EQ(model.m_bValidationPending, 0);
  EXPECT_EQ(ext_->TypeDefinitionChangePending(), 0);
  // A stored module is not synced by validate.
  ext_->NewInProject() = 0;
  host::Runtime().log.Clear();
  drive_->FireModuleEvent(9, {});
  EXPECT_EQ(Count("IPort2.IsValidENetAddress"), 0u);
}

// Component masks: a child added or removed forgets the port cache; made by the host it also resets the model
// (which opens it anew); a host change of stored data reloads port 0; that bit alone does nothing. The reset's
// reopen and the reload are read from the trace (what they do is not built yet or needs a loaded model).
TEST_F(ExtensionChangeTest, ComponentMasksClearTheCacheResetOrReloadAsTheirBitsSay) {
  struct Case {
    LONG mask;
    bool cacheCleared;
    bool reset;
    bool reload;
  };
  for (const Case& c : {Case{0x10, true, false, false}, Case{0x200020, true, true, false},
                        Case{0x2200000, false, false, true}, Case{0x2000000, false, false, false},
                        Case{0x200000, false, false, false}}) {
    SCOPED_TRACE(c.mask);
    CDriveInterface& model = ext_->Model();
    model.m_bPortModulesLoaded = 1;
    TraceToFile(1);
    drive_->FireModuleEvent(kComponentChanged, {c.mask});
    const std::string trace = TraceText();
    EXPECT_EQ(model.m_bPortModulesLoaded == 0, c.cacheCleared);
    EXPECT_EQ(trace.find("OpenModuleModelV20 is not available") != std::string::npos, c.reset) << trace;
    EXPECT_EQ(trace.find("--CDriveInterface::LoadDeviceDataFromConfigScript") != std::string::npos, c.reload) << trace;
    g_bDumpDebugData = 0;
    CloseTraceLogFiles();
    std::remove((root_.path() + "/C/Trace/Components/Dump_Olbrecht.txt").c_str());
  }
}

// A child's change reloads that child only when the host made it and it concerns stored data.
TEST_F(ExtensionChangeTest, ChildChangeNeedsBothBitsToReload) {
  struct Case {
    LONG mask;
    bool reload;
  };
  for (const Case& c : {Case{0x200000, false}, Case{0x2000000, false}, Case{0x2200000, true}}) {
    SCOPED_TRACE(c.mask);
    host::Runtime().log.Clear();
    drive_->FireCompositeEvent(99, c.mask);
    // The reload walks the ports for the child with that id.
    EXPECT_EQ(Count("ICompositeModule.EnumerateChildren") > 0, c.reload);
  }
}

// A tag initialisation inside another does nothing and asks the host nothing; before post-init completed
// neither; with config id 0x1000074 only connection index 2 rebuilds.
TEST_F(ExtensionChangeTest, TagInitialisationGuards) {
  ext_->InPlugin() = 1;
  ext_->Callback_OnInputTagInit(0, 0);
  ext_->Callback_OnOutputTagInit(0, 0);
  EXPECT_TRUE(host::Runtime().log.Records().empty());
  ext_->InPlugin() = 0;
  ext_->PostInitComplete() = 0;
  ext_->Callback_OnInputTagInit(0, 0);
  EXPECT_TRUE(host::Runtime().log.Records().empty());
  ext_->PostInitComplete() = 1;

  drive_->working.typeDefinition.configId = ObservedExtension::kConfigIdSafetyConnection;
  for (LONG index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    host::Runtime().log.Clear();
    ext_->Callback_OnInputTagInit(index, 0);
    EXPECT_EQ(Count("IModuleInternal.GetTessarMode"), index == 2 ? 1u : 0u);
    EXPECT_EQ(ext_->InPlugin(), 0);
  }
}

}  // namespace
