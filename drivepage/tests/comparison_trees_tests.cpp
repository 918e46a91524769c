// The comparison thread's drive path and trees over the drive database stand-in: the path from the module
// (offline the stored drive path, online the direct path) or browsed for, the online tree from the drive at
// that path, and the cache tree. The checks after them are scripted to pass.
#include <algorithm>
#include <string>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

// Runs the comparison thread with real tree building against a scripted model and a simulated
// network, and checks which path the online tree is created from. The fixture answers both path
// reads with empty text; a test overrides the answer it is about, runs the thread offline (FALSE)
// or online (TRUE), then reads back the recorded server calls, model calls, boxes and last
// reported state. Scripted answers must be in place before Run, since the thread reads them while
// it runs.
constexpr char16_t kDrive1[] = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";
constexpr char16_t kDrive1ThroughController[] =
    u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 31 30 01 00 12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";
// A path that leads to no drive here: creating an instance from it fails, which is what sends the
// thread to the browser.
constexpr char16_t kStalePath[] = u"!!!CIPPATH!!!TCP-1!12 04 31 2e 32 33";

class ComparisonTrees : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // looked for here before the model is used.
    if (HasFatalFailure()) return;
    // Both path texts start empty, so a test that scripts neither of them ends up in the path
    // browser.
    model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, u"");
    model_.Answer("GetModuleTextAttribute(1, 109, 0)", S_OK, {}, u"");
    model_.Answer("SetModuleTextAttribute", S_OK);
    model_.Answer("LoadObjectTree", S_OK);
    model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {5});
  }
  std::vector<drivedb::test::CallRecord> Creations() { return control().Calls("CreateSchemaInstance"); }
  std::vector<drivedb::test::CallRecord> Browses() { return control().Calls("GetCompletePathToTargetHWND"); }
  // Recorded inputs are decimal text, so the window handle is narrowed to LONG and printed the
  // same way to be comparable.
  std::string PageWindow() const { return std::to_string(static_cast<LONG>(reinterpret_cast<intptr_t>(page_))); }
  std::u16string OnlyBoxText() {
    const std::vector<kpl::test::ModalInfo> boxes = Boxes();
    return boxes.size() == 1 ? boxes[0].text : u"<" + std::u16string(boxes.size() == 0 ? u"none" : u"several") + u">";
  }
  static std::u16string Text(UINT id) { return std::u16string(LoadResourceText(id).GetString()); }
};

TEST_F(ComparisonTrees, OfflineTheStoredPathLeadsToTheDriveWithoutABrowse) {
  // This answer has to replace the empty one SetUp gave for the same call.
  model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, kDrive1);
  RunScript script;
  script.realTrees = true;
  Run(script, FALSE);
  EXPECT_TRUE(Browses().empty());
  ASSERT_EQ(Creations().size(), 1u);
  const drivedb::test::CallRecord creation = Creations()[0];
  // The creation is identified by position in its recorded inputs; the last input is the window,
  // here the page's.
  EXPECT_EQ(creation.inputs[0], "3");
  EXPECT_EQ(creation.inputs[3], "2");
  EXPECT_EQ(creation.inputs.back(), PageWindow());
  EXPECT_EQ(creation.bracketDepth, 1);
  EXPECT_EQ(model_.CallsOf("SetModuleTextAttribute(3, 101, ").size(), 1u);
  // Offline, the direct path (109) must not even be asked for.
  EXPECT_EQ(model_.CallsOf("GetModuleTextAttribute(1, 109").size(), 0u);
  EXPECT_EQ(model_.CallsOf("LoadObjectTree(101, ").size(), 1u);
  // The 5 is the answer SetUp scripted for GetModuleAttribute(2, 101, 0), so the instance reported
  // comes from the loaded tree.
  EXPECT_EQ(script.onlineSI, 5);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

TEST_F(ComparisonTrees, OnlineTheDirectPathIsUsed) {
  // The stored path is scripted as a stale one on purpose: if the online run used it, the creation
  // would fail and a browse would follow.
  model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, kStalePath);
  model_.Answer("GetModuleTextAttribute(1, 109, 0)", S_OK, {}, kDrive1ThroughController);
  RunScript script;
  script.realTrees = true;
  Run(script, TRUE);
  EXPECT_TRUE(Browses().empty());
  EXPECT_EQ(model_.CallsOf("GetModuleTextAttribute(1, 101").size(), 0u);
  ASSERT_EQ(Creations().size(), 1u);
  EXPECT_EQ(Creations()[0].hr, S_OK);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

TEST_F(ComparisonTrees, AnEmptyTextOpensTheBrowserOnThePage) {
  // Both paths stay empty and no browser answer is scripted, so the bed's default answer supplies
  // the path that the creation then succeeds with.
  RunScript script;
  script.realTrees = true;
  Run(script, FALSE);
  ASSERT_EQ(Browses().size(), 1u);
  EXPECT_EQ(Browses()[0].inputs[0], PageWindow());
  EXPECT_EQ(Browses()[0].bracketDepth, 1);
  ASSERT_EQ(Creations().size(), 1u);
  EXPECT_EQ(Creations()[0].hr, S_OK);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

TEST_F(ComparisonTrees, BrowserOutcomesStopWithTheirReason) {
  struct Outcome {
    const char* name;
    // What the scripted browser answers; left empty where the browser object itself cannot be
    // created.
    drivedb::test::BrowserAnswer answer;
    bool notCreated;
    UINT message;  // 0: no box
  };
  // An S_OK with an empty path stops silently. E_FAIL gives the cancelled message whether the
  // third value is E_INVALIDARG or E_FAIL, while another failure code, E_OUTOFMEMORY, gives the
  // failed message.
  const Outcome outcomes[] = {
      {"closed without a path", {S_OK, u"", S_OK}, false, 0},
      {"cancelled", {E_FAIL, u"", E_INVALIDARG}, false, kMsgBrowserCancelled},
      {"invalid", {E_FAIL, u"", E_FAIL}, false, kMsgBrowserCancelled},
      {"failed", {E_OUTOFMEMORY, u"", S_OK}, false, kMsgBrowserFailed},
      {"not created", {}, true, kMsgBrowserNotCreated},
  };
  for (const Outcome& outcome : outcomes) {
    SCOPED_TRACE(outcome.name);
    // Calls and boxes add up over runs, so all three records are emptied before each outcome;
    // otherwise the second box would turn OnlyBoxText into "<several>".
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    control().ClearCalls();
    if (outcome.notCreated) control().FailCreation(CLSID_QXDrivePathBrowser, E_OUTOFMEMORY, 1);
    else control().ScriptPathBrowser({outcome.answer});
    RunScript script;
    script.realTrees = true;
    Run(script, FALSE);
    EXPECT_EQ(OnlyBoxText(), outcome.message != 0 ? Text(outcome.message) : u"<none>");
    EXPECT_TRUE(Creations().empty());
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
  }
}

TEST_F(ComparisonTrees, AStaleStoredPathIsBrowsedForOnceAndCreatedWithoutAWindow) {
  model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, kStalePath);
  RunScript script;
  script.realTrees = true;
  Run(script, FALSE);
  EXPECT_EQ(Browses().size(), 1u);
  ASSERT_EQ(Creations().size(), 2u);
  // A failed HRESULT is negative, so this accepts any failure code for the stale path.
  EXPECT_LT(Creations()[0].hr, 0);
  EXPECT_EQ(Creations()[0].inputs.back(), PageWindow());
  EXPECT_EQ(Creations()[1].hr, S_OK);
  // The second creation gets 0 in place of the page's window, unlike the first.
  EXPECT_EQ(Creations()[1].inputs.back(), "0");
  // The browsed path, not the stored one, is used the second time.
  EXPECT_EQ(Creations()[1].inputs[1], "!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30");
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

TEST_F(ComparisonTrees, AnUnreachableDriveStopsWithNoDriveFound) {
  // The path itself is the good one; only the drive behind it stops answering.
  ASSERT_EQ(network().MakeUnreachable(kDrivePath), devicesim::Status::Ok);
  model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, kDrive1);
  RunScript script;
  script.realTrees = true;
  Run(script, FALSE);
  EXPECT_EQ(OnlyBoxText(), Text(kMsgNoOnlineDrive));
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

TEST_F(ComparisonTrees, AFaultedDriveStopsWithoutAFailureBox) {
  ASSERT_EQ(network().ScriptFlag(kDrivePath, 3, true), devicesim::Status::Ok);
  model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, kDrive1);
  RunScript script;
  script.realTrees = true;
  Run(script, FALSE);
  // The drive-state dialog takes the place of the failure box; the module's location is read for it.
  const std::vector<kpl::test::ModalInfo> shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, kpl::test::ModalKind::Dialog);
  EXPECT_EQ(shown[0].templateId, 9034u);
  EXPECT_EQ(shown[0].text, Text(kMsgDriveRefusesLoad));
  EXPECT_EQ(model_.CallsOf("GetModuleTextAttribute(1, 114, 0)").size(), 1u);
  // The stop comes before any object tree is loaded.
  EXPECT_EQ(model_.CallsOf("LoadObjectTree").size(), 0u);
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

TEST_F(ComparisonTrees, TheCacheTreeIsClonedOnlyFromACompleteWorkingTree) {
  // All three flags are set or cleared together, so the passes tell complete from incomplete but
  // not which flag decides.
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    model_.ClearCalls();
    model_.Answer("GetModuleTextAttribute(1, 101, 0)", S_OK, {}, kDrive1);
    for (const char* flag : {"GetModuleAttributeFlag(1, 103, 0, 0)", "GetModuleAttributeFlag(1, 104, 0, 0)",
                             "GetModuleAttributeFlag(1, 124, 0, 0)"})
      model_.Answer(flag, S_OK, {complete ? 1 : 0});
    // Answered in both passes, so a count of 0 in the incomplete pass means the clone was not
    // asked for, not that it failed. In the complete pass the 7 becomes the cache instance.
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {7});
    RunScript script;
    script.realTrees = true;
    Run(script, FALSE);
    EXPECT_EQ(model_.CallsOf("DoCommand(1, 104, ").size(), complete ? 1u : 0u);
    EXPECT_EQ(script.cacheSI, complete ? 7 : 0);
    EXPECT_EQ(model_.CallsOf("DoCommand(3, 106, ").size(), complete ? 1u : 0u);
    EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
  }
}

}  // namespace
}  // namespace compare_test
