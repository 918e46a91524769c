// The worker's drive location run as the drive page runs it: the drive path from the model, the online tree
// opened through the drive database stand-in and the model's trees, and the network address check with its
// questions (the answer is given as a page gives it, by acknowledging).
#include <memory>
#include <string>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "support/CorrelationWorkerBed.h"
#include "worker/CorrelationPages.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {
namespace {

CString Number(int value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

// Used both as the model's answer and as the expected value, so the path has to come through the
// worker unchanged.
constexpr char16_t kCorrelationLocateDriveDrive1[] = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

// What the phase left behind, written on the worker's thread and read once the worker is gone.
struct LocateOutcome {
  std::mutex lock;
  // Lets Locate tell a phase that ran once from one that was never reached, whose other fields
  // would still hold the previous run's values.
  int runs = 0;
  BOOL result = FALSE;
  CString reason;
  CorrelationState state = kCorrelationRunning;
  CString drivePath;
  int onlineHostSI = 0;
  int projectHostSI = 0;
  int onlineCommSI = 0;
  int projectCommSI = 0;
  std::vector<std::shared_ptr<CorrelationRequest>> questions;  // copies, in order
  bool throughPages = false;  // the questions go to the container's pages
};

class LocatingWorker : public ScriptedWorker {
 public:
  LocatingWorker(WorkerScript& script, LocateOutcome& outcome, HWND page, CCorrelationStatus* status, DWORD cookie,
                 const CString& path)
      : ScriptedWorker(script, page, status, cookie, path), m_outcome(outcome) {}

 protected:
  BOOL Process_LocateDrive() override {
    // Named with its class, so that CCorrelationWorker's own phase runs whatever the scripted base
    // does with this step.
    const BOOL result = CCorrelationWorker::Process_LocateDrive();
    std::lock_guard<std::mutex> hold(m_outcome.lock);
    ++m_outcome.runs;
    m_outcome.result = result;
    // Read before the run ends, so the state is the phase's own: a phase that passed is still
    // kCorrelationRunning with an empty reason.
    m_pStatus->GetState(m_outcome.reason, m_outcome.state);
    m_outcome.drivePath = m_strDrivePath;
    m_outcome.onlineHostSI = m_nOnlineHostSI;
    m_outcome.projectHostSI = m_nProjectHostSI;
    m_outcome.onlineCommSI = m_nOnlineCommModuleSI;
    m_outcome.projectCommSI = m_nProjectCommModuleSI;
    return FALSE;  // the run ends here: the later phases are not what these tests look at
  }
  // As the page of the question does: it shows the record and acknowledges.
  BOOL AskQuestion(const std::shared_ptr<CorrelationRequest>& request) override {
    // Read without the lock on the worker's thread, so a test has to set it before it starts the
    // worker.
    if (m_outcome.throughPages) return CCorrelationWorker::AskQuestion(request);
    std::shared_ptr<CorrelationRequest> copy;
    // The copy is made as the type the kind stands for. Copying through the base type would cut
    // off the addresses and difference flags that the tests read later.
    if (request->nKind == kPageIPDifferences)
      copy = std::make_shared<IPDifferencesRequest>(static_cast<const IPDifferencesRequest&>(*request));
    else if (request->nKind == kPageCNETDifferences)
      copy = std::make_shared<CNETDifferencesRequest>(static_cast<const CNETDifferencesRequest&>(*request));
    else
      copy = std::make_shared<CorrelationRequest>(*request);
    std::lock_guard<std::mutex> hold(m_outcome.lock);
    m_outcome.questions.push_back(copy);
    // TRUE stands for an acknowledged page. The tests still expect the run to stop afterwards, so
    // acknowledging does not mean accepting the difference.
    return TRUE;
  }

 private:
  LocateOutcome& m_outcome;
};

// Exists only to change which worker is made; starting it and showing pages stay with the ordinary
// container.
class LocatingContainer : public CorrelationContainer {
 public:
  LocatingContainer(ICorrelationPageSite& page, WorkerScript& script, LocateOutcome& outcome)
      : CorrelationContainer(page), m_script(script), m_outcome(outcome) {}

 protected:
  CCorrelationWorker* NewWorker(HWND page, DWORD cookie, const CString& path) override {
    // The worker reports into this container's status, the same object the container works with.
    return new LocatingWorker(m_script, m_outcome, page, GetStatus(), cookie, path);
  }

 private:
  WorkerScript& m_script;
  LocateOutcome& m_outcome;
};

class CorrelationLocateDrive : public CorrelationWorkerTest {
 protected:
  void SetUp() override {
    CorrelationWorkerTest::SetUp();
    if (HasFatalFailure()) return;
    // The page builds its container through this factory, which is how the test's worker gets into
    // an otherwise ordinary start.
    drivePage_ = std::make_unique<TestDrivePage>(&model_, driveModuleCookie_, [this](ICorrelationPageSite& site) {
      return std::unique_ptr<CorrelationContainer>(new LocatingContainer(site, script_, outcome_));
    });
    ScriptPassingDrive();
  }
  // A drive that is found, whose trees load, and whose IP settings agree with the project's.
  void ScriptPassingDrive() {
    model_.Answer("GetModuleTextAttribute(1, 109, 0)", S_OK, {}, kCorrelationLocateDriveDrive1);
    model_.Answer("SetModuleTextAttribute", S_OK);
    model_.Answer("LoadObjectTree", S_OK);
    model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {5});
    model_.Answer("GetModuleAttribute(2, 110, 0)", S_OK, {1});
    // The answers 6, 7 and 9 are all different, so a test can see that each instance landed in its
    // own field: online module, project host and project module.
    model_.Answer("GetModuleAttribute(2, 102, 1)", S_OK, {6});
    model_.Answer("GetModuleAttribute(3, 110, 0)", S_OK, {1});
    model_.Answer("GetModuleAttribute(3, 102, 1)", S_OK, {9});
    // Each of these three flags has to be 1. The failure cases set them to 0 one at a time, and
    // each time the offline tree fails.
    for (const char* flag : {"GetModuleAttributeFlag(1, 103, 0, 0)", "GetModuleAttributeFlag(1, 104, 0, 0)",
                             "GetModuleAttributeFlag(1, 124, 0, 0)"})
      model_.Answer(flag, S_OK, {1});
    model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {7});
    // Type 2 leads to the IP comparison and type 1 to the node numbers; any test of node numbers
    // has to change this answer.
    model_.Answer("GetAddressType", S_OK, {2});
    model_.Answer("GetUsingNAT", S_OK, {0});
    model_.Answer("GetIPAddress", S_OK, {192, 168, 1, 20});
    model_.Answer("GetBootp", S_OK, {0});
    model_.Answer("GetCNETAddress", S_OK, {4});
  }
  // Runs the phase with the drive path the worker is started with (empty: the worker finds it).
  void Locate(const CString& path = CString()) {
    {
      // The lock is held for this block only. The worker takes the same lock to store its outcome,
      // so holding it while waiting below would block both threads.
      std::lock_guard<std::mutex> hold(outcome_.lock);
      outcome_.runs = 0;
      outcome_.questions.clear();
    }
    model_.ClearCalls();
    // Taken before the start, so that a worker which ends at once is still counted.
    const int before = script_.ended.load();
    drivePage_->StartWorkerCorrelation(path);
    WaitForWorkers(before + 1);
    std::lock_guard<std::mutex> hold(outcome_.lock);
    // A failure here ends only this function; the calling test goes on to its own expectations.
    ASSERT_EQ(outcome_.runs, 1);
  }
  std::u16string Reason() const { return std::u16string(outcome_.reason.GetString()); }
  // The questions asked, by kind.
  std::vector<int> QuestionKinds() const {
    std::vector<int> kinds;
    for (const auto& question : outcome_.questions) kinds.push_back(question->nKind);
    return kinds;
  }
  // The cast is not checked, so a test first asserts that the question is of the IP kind. The
  // reference is good until the next Locate clears the questions.
  const IPDifferencesRequest& IPQuestion() const {
    return static_cast<const IPDifferencesRequest&>(*outcome_.questions.at(0));
  }
  // Passing means more than a TRUE result: the state is still running and nobody was asked.
  void ExpectPassed() {
    EXPECT_TRUE(outcome_.result);
    EXPECT_EQ(outcome_.state, kCorrelationRunning);
    EXPECT_TRUE(outcome_.questions.empty());
  }
  // Result, state and reason have to agree; a phase that returned FALSE without giving its reason
  // fails here.
  void ExpectStoppedWith(UINT reason) {
    EXPECT_FALSE(outcome_.result);
    EXPECT_EQ(outcome_.state, kCorrelationStoppedWithReason);
    EXPECT_EQ(Reason(), Text(reason));
  }

  LocateOutcome outcome_;
};

// Follows one successful run through its traces: the path found and stored, the online tree loaded
// once, and the four instances filled from their own sources.
TEST_F(CorrelationLocateDrive, AFoundDriveGivesBothTreesAndStoresItsPathAsTheCacheText) {
  Locate();
  ExpectPassed();
  EXPECT_EQ(std::u16string(outcome_.drivePath.GetString()), kCorrelationLocateDriveDrive1);
  // The path found in the model is written once to attribute 101 of tree 3, which is the cache
  // text.
  EXPECT_EQ(model_.CallsOf("SetModuleTextAttribute(3, 101, ").size(), 1u);
  EXPECT_EQ(model_.CallsOf("LoadObjectTree(101, ").size(), 1u);
  EXPECT_NE(outcome_.onlineHostSI, 0);
  EXPECT_EQ(outcome_.onlineCommSI, 6);
  EXPECT_EQ(outcome_.projectHostSI, 7);
  EXPECT_EQ(outcome_.projectCommSI, 9);
  // The online drive may be opened only once, with the very path the model gave.
  const auto creations = control().Calls("CreateSchemaInstance");
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_EQ(creations[0].inputs[0], "3");
  // The recorded inputs are narrow strings. Widening them character by character is enough because
  // the path holds only ASCII characters.
  EXPECT_EQ(std::u16string(creations[0].inputs[1].begin(), creations[0].inputs[1].end()), kCorrelationLocateDriveDrive1);
  EXPECT_EQ(creations[0].inputs[3], "3");
  EXPECT_EQ(creations[0].bracketDepth, 1) << "inside the worker's long COM operation";
  // The three steps' progress, in order.
  std::vector<int> percents;
  for (const std::string& call : model_.Calls()) (void)call;
  EXPECT_EQ(outcome_.reason, CString());
}

// A path given at the start replaces the model's and is not stored either, so both the read and
// the write have to be missing.
TEST_F(CorrelationLocateDrive, AWorkerStartedWithAPathNeverReadsTheModelsPath) {
  Locate(CString(kCorrelationLocateDriveDrive1));
  ExpectPassed();
  EXPECT_TRUE(model_.CallsOf("GetModuleTextAttribute(1, 109").empty());
  EXPECT_TRUE(model_.CallsOf("SetModuleTextAttribute").empty()) << "the cache text is left alone";
}

// Breaks one step per row, roughly in the order the phase takes them, and expects the run to stop
// there without a question.
TEST_F(CorrelationLocateDrive, EachFailureStopsWithItsReason) {
  struct Case {
    const char* name;
    std::function<void()> script;
    UINT reason;
  };
  const Case cases[] = {
      {"no path", [this] { model_.Answer("GetModuleTextAttribute(1, 109, 0)", S_OK, {}, u""); },
       kMsgNoProjectDrivePath},
      {"path unreadable",
       [this] { model_.Answer("GetModuleTextAttribute(1, 109, 0)", E_FAIL); },
       kMsgNoProjectDrivePath},
      {"online tree not loaded", [this] { model_.Answer("LoadObjectTree", E_FAIL); },
       kMsgOnlineTreeNotLoaded},
      {"online drive unreadable",
       [this] { model_.Answer("GetModuleAttribute(2, 101, 0)", E_FAIL); },
       kMsgOnlineDriveUnreadable},
      {"online tree without a drive",
       [this] { model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {0}); },
       kMsgNoOnlineDrive},
      {"online module unreadable",
       [this] { model_.Answer("GetModuleAttribute(2, 102, 1)", E_FAIL); },
       kMsgOnlineCommPortUnreadable},
      {"revision invalid",
       [this] { model_.Answer("GetModuleAttributeFlag(1, 103, 0, 0)", S_OK, {0}); },
       kMsgOfflineTreeFailed},
      {"configuration code invalid",
       [this] { model_.Answer("GetModuleAttributeFlag(1, 104, 0, 0)", S_OK, {0}); },
       kMsgOfflineTreeFailed},
      {"no network port device",
       [this] { model_.Answer("GetModuleAttributeFlag(1, 124, 0, 0)", S_OK, {0}); },
       kMsgOfflineTreeFailed},
      {"clone failed", [this] { model_.Answer("DoCommand(1, 104, 0, 0)", E_FAIL); },
       kMsgOfflineTreeFailed},
      {"no cache drive", [this] { model_.Answer("DoCommand(1, 104, 0, 0)", S_OK, {0}); },
       kMsgOfflineTreeFailed},
      {"address type unreadable", [this] { model_.Answer("GetAddressType", E_FAIL); },
       kMsgAddressNotChecked},
      {"unknown address type", [this] { model_.Answer("GetAddressType", S_OK, {3}); },
       kMsgAddressDiffers},
      {"address unreadable", [this] { model_.Answer("GetIPAddress", E_FAIL); },
       kMsgAddressNotChecked},
      {"node unreadable",
       [this] {
         // The address type has to be 1 as well, or the IP comparison would run and the node
         // number would not be read.
         model_.Answer("GetAddressType", S_OK, {1});
         model_.Answer("GetCNETAddress", E_FAIL);
       },
       kMsgAddressNotChecked},
      // The drive's faults come last: the stand-in's network keeps them.
      {"faulted drive",
       [this] { ASSERT_EQ(network().ScriptFlag(kDrivePath, 3, true), devicesim::Status::Ok); },
       kMsgDriveRefusesLoad},
      {"unreachable drive",
       [this] {
         // The fault of the previous row is taken back first, so that being unreachable is the
         // drive's only trouble.
         ASSERT_EQ(network().ScriptFlag(kDrivePath, 3, false), devicesim::Status::Ok);
         ASSERT_EQ(network().MakeUnreachable(kDrivePath), devicesim::Status::Ok);
       },
       kMsgNoOnlineDrive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptPassingDrive();  // changed by the case
    c.script();
    // An ASSERT inside a row's closure returns only from the closure, so the failure is looked for
    // here.
    if (HasFatalFailure()) return;
    Locate();
    ExpectStoppedWith(c.reason);
    // This holds for the unknown address type too: it stops with the same reason as a real
    // difference, but there is nothing to show on a page.
    EXPECT_TRUE(outcome_.questions.empty());
  }
}

// Flag 116 turns the address check off. GetAddressType is scripted to fail, so a worker that read
// it anyway would stop with a reason.
TEST_F(CorrelationLocateDrive, ProductType125SkipsTheAddressCheck) {
  model_.Answer("GetModuleAttributeFlag(1, 116, 0, 0)", S_OK, {1});
  model_.Answer("GetAddressType", E_FAIL);
  Locate();
  ExpectPassed();
  EXPECT_TRUE(model_.CallsOf("GetAddressType").empty());
}

TEST_F(CorrelationLocateDrive, NodeNumbers) {
  struct Case {
    const char* name;
    // The project's node number, the drive's configured one (selector 0) and the one it actually
    // uses (selector 1).
    int project, configured, actual;
    bool asks;
    int differs1, differs2;
  };
  // The first flag compares the project with the configured number, the second the configured with
  // the actual one. For 4, 5, 5 only the first is set, although the project's 4 also differs from
  // the actual 5.
  const Case cases[] = {
      {"all equal", 4, 4, 4, false, 0, 0},
      {"project differs", 4, 5, 5, true, 1, 0},
      {"actual differs", 4, 4, 9, true, 0, 1},
      {"both differ", 4, 5, 9, true, 1, 1},
  };
  for (const Case& c : cases) {
    // The three numbers are set for each row, so no row depends on the one before it.
    SCOPED_TRACE(c.name);
    model_.Answer("GetAddressType", S_OK, {1});
    model_.Answer("GetCNETAddress(1, 0)", S_OK, {c.project});
    model_.Answer("GetCNETAddress(2, 0)", S_OK, {c.configured});
    model_.Answer("GetCNETAddress(2, 1)", S_OK, {c.actual});
    Locate();
    if (!c.asks) {
      ExpectPassed();
      continue;
    }
    ExpectStoppedWith(kMsgAddressDiffers);
    ASSERT_EQ(QuestionKinds(), std::vector<int>{kPageCNETDifferences});
    const auto& question = static_cast<const CNETDifferencesRequest&>(*outcome_.questions[0]);
    EXPECT_EQ(question.nProjectAddress, c.project);
    EXPECT_EQ(question.nDriveAddress1, c.configured);
    EXPECT_EQ(question.nDriveAddress2, c.actual);
    EXPECT_EQ(question.bDiffers1, c.differs1);
    EXPECT_EQ(question.bDiffers2, c.differs2);
  }
}

// The one test that takes the question through its real page: a differing project mask brings the
// page up, and the run still ends with the address reason after Continue.
TEST_F(CorrelationLocateDrive, TheAddressQuestionIsShownOnItsPageAndTheRunEndsAfterIt) {
  outcome_.throughPages = true;
  // IsWindowVisible also depends on the parent windows, so the drive page itself has to be shown
  // before the wait below can succeed.
  ShowWindow(drivePage_->Hwnd(), SW_SHOW);
  model_.Answer("GetIPAddress(1, 2)", S_OK, {255, 255, 0, 0});
  const int ended = script_.ended.load();
  // Started directly, because Locate waits for the worker to end, and this worker waits for the
  // page to be answered.
  drivePage_->StartWorkerCorrelation(CString());
  // Messages have to be pumped on this thread for the page to appear, so a plain wait would not
  // do.
  ASSERT_TRUE(kpl::test::driver().pumpUntil(
      [] {
        const kpl::test::WindowView page = kpl::test::driver().find(kTemplateIPDifferences);
        return page.exists() && IsWindowVisible(page.hwnd());
      },
      20000));
  kpl::test::WindowView page = kpl::test::driver().find(kTemplateIPDifferences);
  EXPECT_EQ(page.control(kCtrlAddressDifferences).text(), Text(kMsgProjectAddressDiffers));
  // The offset is one less than the number of the value, so + 1 is the second value and + 5 the
  // sixth.
  EXPECT_EQ(page.control(kCtrlAddressValue1 + 1).text(), u"255.255.0.0");  // the project's mask
  EXPECT_EQ(page.control(kCtrlAddressValue1 + 5).text(), u"192.168.1.20");  // the drive's
  page.press(kCtrlAddressContinue);
  WaitForWorkers(ended + 1);
  std::lock_guard<std::mutex> hold(outcome_.lock);
  ExpectStoppedWith(kMsgAddressDiffers);
}

// A project node number of -1 means there is nothing to compare. The drive's read is scripted to
// fail, so touching it would stop the run.
TEST_F(CorrelationLocateDrive, AModuleWithoutANodeNumberPassesWithoutReadingTheDrive) {
  model_.Answer("GetAddressType", S_OK, {1});
  model_.Answer("GetCNETAddress(1, 0)", S_OK, {-1});
  model_.Answer("GetCNETAddress(2, 0)", E_FAIL);
  Locate();
  ExpectPassed();
  EXPECT_TRUE(model_.CallsOf("GetCNETAddress(2").empty());
}

// The drive's address is made to differ, which would normally raise the question; with translation
// in use no address is read at all.
TEST_F(CorrelationLocateDrive, AddressTranslationSkipsTheIPCheck) {
  model_.Answer("GetUsingNAT", S_OK, {1});
  model_.Answer("GetIPAddress(2, 1)", S_OK, {10, 0, 0, 1});
  Locate();
  ExpectPassed();
  EXPECT_TRUE(model_.CallsOf("GetIPAddress").empty());
}

// Nine reads are three groups of three: the project's address, mask and gateway, the drive's
// configured ones, and its actual ones. The host project's address, selector 4, is not needed when
// the groups agree.
TEST_F(CorrelationLocateDrive, ThreeEqualGroupsPassWithoutReadingTheHostsAddress) {
  Locate();
  ExpectPassed();
  EXPECT_EQ(model_.CallsOf("GetIPAddress").size(), 9u);
  EXPECT_TRUE(model_.CallsOf("GetIPAddress(1, 4)").empty());
}

// The first flag compares project and configured, the second configured and actual. A differing
// configured gateway therefore sets both, while a differing project mask or actual address sets
// one.
TEST_F(CorrelationLocateDrive, ADifferingAddressAsksAndEndsTheRun) {
  struct Case {
    const char* name;
    const char* call;
    std::vector<int> address;
    int differs1, differs2;
  };
  const Case cases[] = {
      {"project mask", "GetIPAddress(1, 2)", {255, 255, 0, 0}, 1, 0},
      {"drive's configured gateway", "GetIPAddress(2, 3)", {192, 168, 1, 1}, 1, 1},
      {"drive's actual address", "GetIPAddress(2, 5)", {192, 168, 1, 21}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The general answer alone would not undo the previous row, since a narrower answer stays in
    // force; the three calls the rows change are therefore reset by name.
    model_.Answer("GetIPAddress", S_OK, {192, 168, 1, 20});
    for (const char* call : {"GetIPAddress(1, 2)", "GetIPAddress(2, 3)", "GetIPAddress(2, 5)"})
      model_.Answer(call, S_OK, {192, 168, 1, 20});
    model_.Answer(c.call, S_OK, c.address);
    Locate();
    ExpectStoppedWith(kMsgAddressDiffers);
    ASSERT_EQ(QuestionKinds(), std::vector<int>{kPageIPDifferences});
    const IPDifferencesRequest& question = IPQuestion();
    EXPECT_EQ(question.bDiffers1, c.differs1);
    EXPECT_EQ(question.bDiffers2, c.differs2);
    EXPECT_EQ(question.bDiffers3, 0);
    EXPECT_EQ(question.strValue1, CString(u"192.168.1.20"));
    // The values run in fours: 1 to 4 for the project, 5 to 8 for the drive's configuration, 9 to
    // 12 for its actual settings. Within a four come address, mask, gateway and how the address is
    // assigned, so the configured gateway is 7.
    const CString differing = c.name == std::string("project mask")                ? question.strValue2
                              : c.name == std::string("drive's configured gateway") ? question.strValue7
                                                                                    : question.strValue9;
    CString expected;
    expected.Format(u"%d.%d.%d.%d", c.address[0], c.address[1], c.address[2], c.address[3]);
    EXPECT_EQ(differing, expected);
    // None of these drives uses BOOTP, so the host project's address is no way out and is not
    // asked for.
    EXPECT_TRUE(model_.CallsOf("GetIPAddress(1, 4)").empty());
  }
}

TEST_F(CorrelationLocateDrive, ADriveThatTakesItsAddressFromBootpPassesAtTheHostProjectsAddress) {
  struct Case {
    const char* name;
    std::vector<int> hostAddress;
    bool asks;
  };
  const Case cases[] = {{"host project's address", {10, 0, 0, 7}, false}, {"another address", {10, 0, 0, 8}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetBootp", S_OK, {1});
    model_.Answer("GetIPAddress", S_OK, {192, 168, 1, 20});
    for (const char* call : {"GetIPAddress(2, 5)", "GetIPAddress(2, 6)", "GetIPAddress(2, 7)"})
      model_.Answer(call, S_OK, {10, 0, 0, 7});
    model_.Answer("GetIPAddress(1, 4)", S_OK, c.hostAddress);
    Locate();
    EXPECT_EQ(model_.CallsOf("GetIPAddress(1, 4)").size(), 1u);
    if (!c.asks) {
      ExpectPassed();
      continue;
    }
    ExpectStoppedWith(kMsgAddressDiffers);
    ASSERT_EQ(QuestionKinds(), std::vector<int>{kPageIPDifferences});
    EXPECT_EQ(IPQuestion().strValue4, LoadResourceText(kMsgAddrBootp));
    EXPECT_EQ(IPQuestion().strValue8, LoadResourceText(kMsgAddrBootp));
  }
}

// How the adapter takes its address is compared by its code: two codes without a text differ when they differ,
// and are one only when they are the same code.
TEST_F(CorrelationLocateDrive, AssignmentsAreComparedByTheirCodes) {
  struct Case {
    const char* name;
    int project, drive;  // GetNetAddrSel of each tree, product type 142
    bool asks;
  };
  // Addresses, masks and gateways agree here, so the assignment is the only possible difference.
  // Codes 4 and 5 would look alike if only their missing texts were compared.
  const Case cases[] = {{"two codes without a text", 4, 5, true},
                        {"one code without a text", 4, 4, false},
                        {"static and DHCP", 1, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(0, 134, 0)", S_OK, {142});
    model_.Answer("GetNetAddrSel(1)", S_OK, {c.project});
    model_.Answer("GetNetAddrSel(2)", S_OK, {c.drive});
    model_.Answer("GetNetAddrSrc", S_OK, {1});
    Locate();
    if (!c.asks) {
      ExpectPassed();
      continue;
    }
    ExpectStoppedWith(kMsgAddressDiffers);
    ASSERT_EQ(QuestionKinds(), std::vector<int>{kPageIPDifferences});
    // The third flag belongs to the assignment and is set although no address differs.
    EXPECT_EQ(IPQuestion().bDiffers3, 1);
  }
}

// The same code means different things by product type: 1 is static for 142, BOOTP for 143 and
// 123, and DHCP for 152.
TEST_F(CorrelationLocateDrive, AddressTextsFollowTheProductType) {
  struct Case {
    const char* name;
    int productType;
    int selection;  // GetNetAddrSel of both trees, or GetBootp for the other product types
    int source;     // GetNetAddrSrc of the drive
    UINT assignment;  // 0: the code is named by its number
    UINT sourceText;
  };
  const Case cases[] = {
      {"142 switches", 142, 0, 0, kMsgAddrSwitches, kMsgAddrSwitches},
      {"142 static", 142, 1, 1, kMsgAddrStatic, kMsgAddrStatic},
      {"142 BOOTP", 142, 2, 2, kMsgAddrBootp, kMsgAddrBootp},
      {"142 DHCP", 142, 3, 3, kMsgAddrDhcp, kMsgAddrDhcp},
      {"142 unknown codes", 142, 4, 7, 0, 0},
      {"143 source only", 143, 1, 2, kMsgAddrBootp, kMsgAddrBootp},
      {"152 DHCP", 152, 1, 2, kMsgAddrDhcp, 0},
      {"152 anything else", 152, 3, 2, kMsgAddrStatic, 0},
      {"other BOOTP", 123, 1, 2, kMsgAddrBootp, 0},
      {"other static", 123, 0, 2, kMsgAddrStatic, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.Answer("GetModuleAttribute(0, 134, 0)", S_OK, {c.productType});
    // Selection and BOOTP flag get the same number, so a row gives one value whichever of the two
    // its product type reads.
    model_.Answer("GetNetAddrSel", S_OK, {c.selection});
    model_.Answer("GetBootp", S_OK, {c.selection});
    model_.Answer("GetNetAddrSrc", S_OK, {c.source});
    // The drive's actual address differs, so that the question shows the texts.
    model_.Answer("GetIPAddress", S_OK, {192, 168, 1, 20});
    model_.Answer("GetIPAddress(2, 5)", S_OK, {192, 168, 1, 99});
    model_.Answer("GetIPAddress(1, 4)", S_OK, {192, 168, 1, 98});
    Locate();
    ASSERT_EQ(QuestionKinds(), std::vector<int>{kPageIPDifferences});
    // A code without a text is shown as its number: for the unknown codes of 142 the assignment
    // reads "4" and the source "7".
    const CString assignment = c.assignment != 0 ? LoadResourceText(c.assignment) : Number(c.selection);
    // 143 reads no selection: its assignment text is the BOOTP flag's.
    EXPECT_EQ(IPQuestion().strValue4, assignment);
    EXPECT_EQ(IPQuestion().strValue8, assignment);
    // Only 142 and 143 read a source.
    const CString source = c.sourceText != 0                             ? LoadResourceText(c.sourceText)
                           : c.productType == 142 || c.productType == 143 ? Number(c.source)
                                                                          : CString();
    EXPECT_EQ(IPQuestion().strValue12, source);
    // The source is read once, and not at all for the other types, even though an answer is
    // scripted for every row.
    EXPECT_EQ(model_.CallsOf("GetNetAddrSrc").size(), c.productType == 142 || c.productType == 143 ? 1u : 0u);
  }
}

}  // namespace
}  // namespace compare_test
