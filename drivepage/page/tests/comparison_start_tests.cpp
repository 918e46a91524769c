// The drive page's side of the two comparisons, with comparison engines of the test's own installed in the
// plug-in: the start of the comparison thread and the poll of its state, the stop of an older thread, the cold
// start of the page-driven comparison and the page's reaction to the worker's messages.
#include "comparison_fakes.h"
#include "kpl/ui/animate.h"
#include "tarnwick_fixture.h"

namespace tarnwick_test::comparison_start_tests {
namespace {

using namespace drivepage;

class ComparisonStartTest : public TarnwickTest {
 protected:
  ComparisonStartTest() : TarnwickTest(ComparisonSeamBuild()) {}
  void SetUp() override {
    TarnwickTest::SetUp();
    ASSERT_NE(plugIn_.Load(), nullptr);
    installed_.emplace(plugIn_.Module(), &engines_);
    ASSERT_TRUE(*installed_);
  }
  void TearDown() override {
    installed_.reset();
    kpl::test::Clock::useReal();
    TarnwickTest::TearDown();
  }
  static void Poll(const OpenedPage& page) { SendMessageW(page.Window(), WM_TIMER, kCorrelationTimer, 0); }
  // The busy animation the page made over its place holder (both carry the place's id).
  static std::optional<kpl::ui::AnimationInfo> Animation(const OpenedPage& page) {
    for (HWND child = GetWindow(page.Window(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
      if (GetDlgCtrlID(child) == kBusyAnimationPlace)
        if (auto info = kpl::ui::AnimationOf(child)) return info;
    return std::nullopt;
  }
  // A page whose working tree holds the stand-in's drive at port 0, so that its tools are offered.
  void ScriptDriveAtPortZero(OpenedPage& page) {
    if (drive_ == 0) {
      CComPtr<IQXDriveSchemaManager> schema;
      ASSERT_EQ(schema.CoCreateInstance(CLSID_QXDriveSchemaManager, nullptr, CLSCTX_ALL), S_OK);
      ASSERT_EQ(schema->ExternalCreateSchemaInstance(1, 0, 20, 1, 0, 3, 1, &drive_), S_OK);
    }
    page.model_.Answer("GetModuleAttributeFlag(1, 123, 0, 0)", S_OK, {1});
    page.model_.Answer("GetModuleAttribute(1, 101, 0)", S_OK, {static_cast<int>(drive_)});
    page.model_.Answer("GetModuleAttribute(1, 102, 0)", S_OK, {static_cast<int>(drive_)});
  }
  LONG drive_ = 0;

  FakeEngines engines_;
  HostWindow window_;
  std::optional<InstalledComparisonEngines> installed_;
};

TEST_F(ComparisonStartTest, UploadAndDownloadStartTheComparisonThreadInTheirModes) {
  struct Case {
    int command;
    int mode;
  };
  for (const Case& c : {Case{kCmdUploadAll, 0}, Case{kCmdDownloadAll, 1}}) {
    SCOPED_TRACE(c.command);
    engines_.record = {};
    SetProfileValue(u"DrivePage", u"CorrelationUpdateMS", 250);
    OpenedPage page(window_);
    ScriptDriveAtPortZero(page);
    ASSERT_EQ(page.OpenActive(), S_OK);
    ASSERT_NE(page.EnabledButtons(), "");
    page.model_.ClearCalls();
    page.Command(c.command);
    ASSERT_EQ(engines_.record.threadStarts.size(), 1u);
    const ComparisonThreadStart& start = engines_.record.threadStarts[0];
    EXPECT_EQ(start.mode, c.mode);
    EXPECT_EQ(start.port, -1);
    EXPECT_EQ(start.online, FALSE);
    EXPECT_NE(start.driveModuleCookie, 0u);
    EXPECT_NE(start.schemaManagerCookie, 0u);
    EXPECT_EQ(start.page->GetSafeHwnd(), page.Window());
    // The model's comparison state is reset before the thread starts.
    EXPECT_EQ(page.model_.CallsOf("DoCommand(0, 118, 0, 0)").size(), 1u);
    EXPECT_EQ(page.Control(kCorrelationStateText).text(), u"Starting the comparison with the drive...");
    EXPECT_TRUE(page.Control(kCorrelationStateText).visible());
    EXPECT_EQ(page.EnabledButtons(), "");
    const auto animation = Animation(page);
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->playing);
    // The poll period is the profile's, written back.
    EXPECT_EQ(ProfileValue(u"DrivePage", u"CorrelationUpdateMS"), 250u);
  }
}

TEST_F(ComparisonStartTest, ThePollShowsEachStateAndEndsOnEightOrNine) {
  const char16_t* const kTexts[] = {u"Comparing: reading the drive's path.",     u"Comparing: reading the drive online.",
                                    u"Comparing: reading the project's drive.",  u"Comparing: checking the drive's identity.",
                                    u"Comparing: checking the ports' devices.",  u"Comparing: checking the communication module.",
                                    u"Comparing: copying the configuration."};
  OpenedPage page(window_);
  ScriptDriveAtPortZero(page);
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.Command(kCmdUploadAll);
  for (int state = 1; state <= 7; ++state) {
    page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {state});
    Poll(page);
    EXPECT_EQ(page.Control(kCorrelationStateText).text(), kTexts[state - 1]) << state;
  }
  page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {12});
  Poll(page);
  EXPECT_EQ(page.Control(kCorrelationStateText).text(), u"");
  EXPECT_EQ(page.EnabledButtons(), "") << "still running";

  // The end: the page is evaluated again (which empties the state text) and its tools come back.
  page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {8});
  Poll(page);
  EXPECT_EQ(page.Control(kCorrelationStateText).text(), u"");
  EXPECT_NE(page.EnabledButtons(), "");
  EXPECT_FALSE(Animation(page)->playing);
  EXPECT_FALSE(page.Control(kBusyAnimationPlace).visible());
  // Once ended, later polls read nothing.
  page.model_.ClearCalls();
  Poll(page);
  EXPECT_TRUE(page.model_.CallsOf("GetModuleAttribute(0, 114").empty());
}

TEST_F(ComparisonStartTest, StateNineArchivesOnlyAChangedModuleThatIsNotNew) {
  struct Case {
    int modified;
    int typeDefinitionDirty;
    int isNew;
    bool archived;
  };
  for (const Case& c : {Case{1, 0, 0, true}, Case{0, 1, 0, true}, Case{0, 0, 0, false}, Case{1, 0, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.modified << c.typeDefinitionDirty << c.isNew);
    OpenedPage page(window_);
    page.model_.Answer("GetModuleAttributeFlag(1, 108, 0, 0)", S_OK, {c.isNew});
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.Command(kCmdUploadAll);
    page.model_.Answer("GetModuleAttributeFlag(1, 105, 0, 0)", S_OK, {c.modified});
    page.model_.Answer("GetModuleAttributeFlag(1, 112, 0, 0)", S_OK, {c.typeDefinitionDirty});
    page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {9});
    page.model_.ClearCalls();
    Poll(page);
    // The poll reads the modified flag once; the archive's update reads it again.
    EXPECT_EQ(page.model_.CallsOf("GetModuleAttributeFlag(1, 105").size(), c.archived ? 2u : 1u);
    EXPECT_EQ(page.model_.CallsOf("DoCommand(1, 102, 0, 0)").size(), c.archived && c.modified ? 1u : 0u);
  }
}

TEST_F(ComparisonStartTest, TheBusyAnimationStepsBetweenItsBounds) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.Command(kCmdUploadAll);
  page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {2});
  std::vector<UINT> frames;
  for (int i = 0; i < 30; ++i) {
    Poll(page);
    frames.push_back(Animation(page)->frame);
  }
  // Forward from frame 2 to the clip's last frame (14), back to 2, forward again.
  std::vector<UINT> expected;
  for (UINT f = 2; f <= 14; ++f) expected.push_back(f);
  for (UINT f = 13; f >= 2; --f) expected.push_back(f);
  for (UINT f = 3; expected.size() < frames.size(); ++f) expected.push_back(f);
  EXPECT_EQ(frames, expected);
}

TEST_F(ComparisonStartTest, ANewComparisonWaitsForTheOlderThreadAndIsRefusedWhenItNeverEnds) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.Command(kCmdUploadAll);
  ASSERT_EQ(engines_.record.threads.size(), 1u);
  page.Command(kCmdDownloadAll);
  // The first thread was asked to stop, saw WM_QUIT and ended before the second started.
  ASSERT_EQ(engines_.record.threadStarts.size(), 2u);
  EXPECT_TRUE(engines_.record.threads[0]->stopRequested);
  EXPECT_TRUE(engines_.record.threads[0]->quitSeen);

  // A thread that ignores its stop: after 30 s on the platform clock the new start is refused.
  engines_.threadsEndOnQuit = false;
  page.Command(kCmdUploadAll);  // the second thread ends on its WM_QUIT; the third never will
  ASSERT_EQ(engines_.record.threadStarts.size(), 3u);
  kpl::test::Clock::useAuto(kpl::test::Clock::now());
  const int64_t before = kpl::test::Clock::now();
  page.Command(kCmdDownloadAll);
  EXPECT_GE(kpl::test::Clock::now() - before, 30000);
  EXPECT_EQ(engines_.record.threadStarts.size(), 3u) << "refused";
  EXPECT_TRUE(engines_.record.threads[2]->stopRequested);
}

// A thread that stored its end may still run the plug-in's code: the page's close still stops it and waits.
TEST_F(ComparisonStartTest, ClosingThePageWaitsForAThreadThatStoredItsEnd) {
  {
    OpenedPage page(window_);
    ASSERT_EQ(page.OpenActive(), S_OK);
    page.Command(kCmdUploadAll);
    ASSERT_EQ(engines_.record.threads.size(), 1u);
    page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {8});
    Poll(page);
    const auto animation = Animation(page);
    ASSERT_TRUE(animation);
    ASSERT_FALSE(animation->playing) << "the page saw the end";
    EXPECT_FALSE(engines_.record.threads[0]->quitSeen);
  }
  EXPECT_TRUE(engines_.record.threads[0]->stopRequested);
  EXPECT_TRUE(engines_.record.threads[0]->quitSeen) << "the thread ended before the page was gone";
}

TEST_F(ComparisonStartTest, ALaterThreadReceivesTheSchemaManagerMadeAtTheEnd) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  page.Command(kCmdUploadAll);
  page.model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {8});
  Poll(page);
  page.Command(kCmdUploadAll);
  ASSERT_EQ(engines_.record.threadStarts.size(), 2u);
  const DWORD first = engines_.record.threadStarts[0].schemaManagerCookie;
  const DWORD second = engines_.record.threadStarts[1].schemaManagerCookie;
  EXPECT_NE(first, second);
  CComPtr<IGlobalInterfaceTable> table;
  ASSERT_EQ(table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  CComPtr<IQXDriveSchemaManager> fresh, old;
  EXPECT_EQ(table->GetInterfaceFromGlobal(second, IID_IQXDriveSchemaManager, reinterpret_cast<void**>(&fresh)), S_OK);
  EXPECT_NE(fresh, nullptr);
  EXPECT_NE(table->GetInterfaceFromGlobal(first, IID_IQXDriveSchemaManager, reinterpret_cast<void**>(&old)), S_OK);
}

TEST_F(ComparisonStartTest, AThreadThatCannotStartLeavesThePageAsItWas) {
  engines_.refuseThreads = true;
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  const std::string buttons = page.EnabledButtons();
  page.Command(kCmdUploadAll);
  EXPECT_EQ(engines_.record.threadStarts.size(), 1u);
  EXPECT_EQ(page.EnabledButtons(), buttons);
  EXPECT_FALSE(page.Control(kCorrelationStateText).visible() &&
               page.Control(kCorrelationStateText).text() == u"Starting the comparison with the drive...");
}

// Online, with the comparison not complete: the page starts the page-driven comparison itself.
class PageDrivenComparisonTest : public ComparisonStartTest {
 protected:
  static void ScriptIncompleteOnline(OpenedPage& page) {
    page.model_.Answer("GetModuleAttributeFlag(1, 109, 0, 0)", S_OK, {0});
  }
};

TEST_F(PageDrivenComparisonTest, AColdStartShowsTheContainerAfterAPauseAndStartsTheWorker) {
  kpl::test::Clock::useManual(1'800'000'000'000);
  OpenedPage page(window_);
  ScriptIncompleteOnline(page);
  const int64_t opened = kpl::test::Clock::now();
  ASSERT_EQ(page.OpenActive(1), S_OK);
  ASSERT_EQ(engines_.record.workers.size(), 1u);
  const WorkerStart& worker = engines_.record.workers[0];
  EXPECT_GE(worker.at - opened, 200);
  EXPECT_EQ(worker.path, u"");
  EXPECT_EQ(worker.page, page.Window());
  EXPECT_NE(worker.cookie, 0u);
  EXPECT_EQ(engines_.record.moduleStatusChecks, 1);
  EXPECT_EQ(engines_.record.containersLive, 1);
  EXPECT_EQ(page.model_.CallsOf("DoCommand(0, 118, 0, 0)").size(), 1u);
  for (int id : {kDeviceTree, kStateText, kPaneFrame, kHintText}) EXPECT_FALSE(page.Control(id).visible()) << id;
  EXPECT_FALSE(page.ToolBar().exists() && IsWindowVisible(page.ToolBar().hwnd()));
}

TEST_F(PageDrivenComparisonTest, AContainerThatCannotBeMadeShowsTheDriveUnavailable) {
  kpl::test::Clock::useManual(1'800'000'000'000);
  engines_.refuseContainers = true;
  OpenedPage page(window_);
  ScriptIncompleteOnline(page);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  EXPECT_TRUE(engines_.record.workers.empty());
  EXPECT_EQ(page.Hint(), u"The drive information is not available. Close the properties and open them again.");
  // The container is made before the panes go: they stay.
  for (int id : {kDeviceTree, kPaneFrame, kStateText}) EXPECT_TRUE(page.Control(id).visible()) << id;
}

TEST_F(PageDrivenComparisonTest, ThePageActsOnTheWorkersMessages) {
  kpl::test::Clock::useManual(1'800'000'000'000);
  OpenedPage page(window_);
  ScriptIncompleteOnline(page);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  ASSERT_EQ(engines_.record.containersLive, 1);

  // A restart: a new container and a worker for the path the message named.
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_START, 1, 2), 0);
  ASSERT_EQ(engines_.record.workers.size(), 2u);
  EXPECT_EQ(engines_.record.workers[1].path, u"restart path");
  EXPECT_EQ(engines_.record.containersLive, 1) << "the older container is gone";
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_QUESTION, 1, 2), 1);
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_PROGRESS, 1, 0), 0);

  // The end: the archive is updated, the container goes, the panes come back (the comparison now complete).
  page.model_.Answer("GetModuleAttributeFlag(1, 109, 0, 0)", S_OK, {1});
  page.model_.ClearCalls();
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_FINISHED, 1, 0), 0);
  EXPECT_EQ(engines_.record.containersLive, 0);
  EXPECT_FALSE(page.model_.CallsOf("GetModuleAttributeFlag(1, 105").empty()) << "archive updated";
  for (int id : {kDeviceTree, kStateText, kPaneFrame}) EXPECT_TRUE(page.Control(id).visible()) << id;

  // Without a container: a question is refused, the others change nothing.
  const size_t made = engines_.record.containersMade;
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_QUESTION, 1, 2), static_cast<LRESULT>(E_FAIL));
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_PROGRESS, 1, 0), 0);
  EXPECT_EQ(SendMessageW(page.Window(), WM_CORRELATION_FINISHED, 1, 0), 0);
  EXPECT_EQ(engines_.record.containersMade, static_cast<int>(made));
  EXPECT_TRUE(page.Control(kDeviceTree).visible());
}

TEST_F(PageDrivenComparisonTest, AModuleStatusChangeReachesTheContainer) {
  kpl::test::Clock::useManual(1'800'000'000'000);
  OpenedPage page(window_);
  ScriptIncompleteOnline(page);
  ASSERT_EQ(page.OpenActive(1), S_OK);
  const int checks = engines_.record.moduleStatusChecks;
  page.host_->Fire(host::panels::PanelEvent::ModuleStatusChanged);
  EXPECT_EQ(engines_.record.moduleStatusChecks, checks + 1);
  EXPECT_EQ(engines_.record.connectTexts.size(), 1u);
}

// The plug-in's own engines: a message whose status is no container's of this page is ignored, and what it
// hands over is not touched.
class PlugInEnginesTest : public TarnwickTest {
 protected:
  void SetUp() override {
    TarnwickTest::SetUp();
    ASSERT_NE(plugIn_.Load(), nullptr);
  }
  HostWindow window_;
};

TEST_F(PlugInEnginesTest, MessagesOfNoContainerOfThePageAreIgnored) {
  OpenedPage page(window_);
  ASSERT_EQ(page.OpenActive(), S_OK);
  struct Case {
    UINT message;
    WPARAM status;
    LRESULT result;
  };
  const Case cases[] = {
      {WM_CORRELATION_ENDED, 0x1234, 0},    {WM_CORRELATION_START, 0x1234, 0},    {WM_CORRELATION_PROGRESS, 0x1234, 0},
      {WM_CORRELATION_FINISHED, 0x1234, 0}, {WM_CORRELATION_QUESTION, 0x1234, E_FAIL}, {WM_CORRELATION_QUESTION, 0, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    page.model_.ClearCalls();
    EXPECT_EQ(SendMessageW(page.Window(), c.message, c.status, 0x5678), c.result);
    // No worker started, no archive written, the page's panes untouched.
    EXPECT_TRUE(page.model_.CallsOf("DoCommand(0, 118").empty());
    EXPECT_TRUE(page.model_.CallsOf("GetModuleAttributeFlag(1, 105").empty());
    EXPECT_TRUE(page.Control(kDeviceTree).visible());
  }
}

// The plug-in's worker runs its code after the page that started it is closed: the page waits for it, and the
// plug-in stays loaded while it runs.
TEST_F(PlugInEnginesTest, ClosingThePageWaitsForItsWorkerAndThePlugInCanUnloadAfterwards) {
  {
    OpenedPage page(window_);
    page.model_.Answer("GetModuleAttributeFlag(1, 109, 0, 0)", S_OK, {0});
    ASSERT_EQ(page.OpenActive(1), S_OK);
    EXPECT_FALSE(page.Control(kDeviceTree).visible()) << "the container takes the panes' place";
  }
  EXPECT_EQ(plugIn_.CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace tarnwick_test::comparison_start_tests
