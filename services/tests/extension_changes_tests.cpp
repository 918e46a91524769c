// The drive module object after post-init: type-definition changes (the commit, the skip after its own apply,
// the detaching of motion axes), apply and validate, component changes and the tag initialisations.
#include <algorithm>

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

// The model commits when it is modified or one of its dirty flags is set, else not: a committed model has its
// renamed drive port saved to the host and its flags cleared; an uncommitted one leaves the host's stored name.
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
  CDriveInterface& model = ext_->Model();
  auto storedName = [&] {
    const auto found = drive_->working.publicProperties.find(u"Port0Name");
    return found == drive_->working.publicProperties.end() ? std::string() : Utf8(CString(found->second.value.bstrVal));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = storedName();
    const std::string renamed = std::string("Renamed ") + c.what;
    model.m_csPortName[0] = CString(renamed.c_str());
    c.set(model);
    drive_->FireModuleEvent(kPostTypeDefinitionChange, {});
    EXPECT_EQ(storedName(), c.commits ? renamed : before);
    // The commit cleared what the case set (the clean case set nothing).
    EXPECT_EQ(model.IsModified(kTreeWorking), 0);
    EXPECT_EQ(model.IsTypeDefinitionDirty() + model.IsRevisionDirty() + model.IsIOConfigDirty() + model.IsRatingDirty(),
              0);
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

// Component masks: a child added or removed forgets the port cache; made by the host it also resets the model,
// which opens it anew from the stored properties (reading the ports' definitions and the port modules again);
// a host change of stored data reloads port 0's scripts only; that bit alone does nothing.
TEST_F(ExtensionChangeTest, ComponentMasksClearTheCacheResetOrReloadAsTheirBitsSay) {
  struct Case {
    LONG mask;
    bool cacheCleared;
    bool reset;
    bool reload;
  };
  auto scriptsRead = [](const std::string& object) {
    size_t n = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records())
      n += record.Name() == "IConfigScript.GetScript" && record.object == "configuration script of " + object;
    return n;
  };
  // The reset deletes the working tree but leaves the adapter's child module at port 5 in the project: the
  // reopen finds the drive and the adapter, and reads the scripts of both.
  for (const Case& c : {Case{0x2200000, false, false, true}, Case{0x2000000, false, false, false},
                        Case{0x200000, false, false, false}, Case{0x10, true, false, false},
                        Case{0x200020, true, true, false}}) {
    SCOPED_TRACE(c.mask);
    ASSERT_EQ(drive_->Children().size(), 1u);
    CDriveInterface& model = ext_->Model();
    model.m_bPortModulesLoaded = 1;
    host::Runtime().log.Clear();
    drive_->FireModuleEvent(kComponentChanged, {c.mask});
    // A reset reads the port modules anew after the cache was forgotten; without one the cache stays empty.
    const bool childrenReadAgain = Count("ICompositeModule.EnumerateChildren") > 0;
    EXPECT_EQ(c.reset ? childrenReadAgain && model.m_bPortModulesLoaded == 1 : model.m_bPortModulesLoaded == 0,
              c.cacheCleared);
    const std::vector<std::string> properties = CallsOf("IExtendedProperties");
    const bool reopened = std::find(properties.begin(), properties.end(), "get_Property(\"Port0DeviceDefinition\")") !=
                          properties.end();
    EXPECT_EQ(reopened, c.reset);
    EXPECT_EQ(model.m_bModelLoaded, 1);
    // The reload reads the drive's scripts and not the adapter's; the reopen reads both.
    EXPECT_EQ(scriptsRead("module Drive1 #1") > 0, c.reset || c.reload);
    EXPECT_EQ(scriptsRead("child 5 #2") > 0, c.reset);
    EXPECT_EQ(drive_->Children().size(), 1u);
  }
}

// A child's change reloads that child's scripts only when the host made it and it concerns stored data.
TEST_F(ExtensionChangeTest, ChildChangeNeedsBothBitsToReload) {
  struct Case {
    LONG mask;
    bool reload;
  };
  ASSERT_EQ(drive_->Children().size(), 1u);
  const LONG child = drive_->Children()[0]->uid();
  for (const Case& c : {Case{0x200000, false}, Case{0x2000000, false}, Case{0x2200000, true}}) {
    SCOPED_TRACE(c.mask);
    host::Runtime().log.Clear();
    drive_->FireCompositeEvent(child, c.mask);
    size_t childScripts = 0;
    size_t driveScripts = 0;
    for (const host::CallRecord& record : host::Runtime().log.Records()) {
      if (record.Name() != "IConfigScript.GetScript") continue;
      childScripts += record.object == "configuration script of child 5 #2";
      driveScripts += record.object == "configuration script of module Drive1 #1";
    }
    EXPECT_EQ(childScripts > 0, c.reload);
    EXPECT_EQ(driveScripts, 0u);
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
