// The comparison thread started as the page starts it, over the recording model and the drive database
// stand-in: its set-up, the order of its phases as the states the model stores, its failure report, its two
// ends, its set-up failures and a stop requested while it runs. The phases of later work are overridden by a
// test subclass that writes down each phase it runs.
#include <algorithm>
#include <string>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "support/ComparisonThreadBed.h"

namespace compare_test {
namespace {

TEST_F(ComparisonThread, StartsWithBothInterfacesMarksTheServerAndClearsTheOption) {
  RunScript script;
  Run(script);
  EXPECT_EQ(model_.CallsOf("DoCommand(1, 126, 0, 0)").size(), 1u);
  std::vector<std::string> marks;
  for (const drivedb::test::CallRecord& call : control().Calls("SetGenericData"))
    if (call.inputs.size() >= 4 && call.inputs[1] == "1020") marks.push_back(call.inputs[0] + "," + call.inputs[3]);
  EXPECT_EQ(marks, (std::vector<std::string>{"0,1", "0,0"}));
  int created = 0;
  for (const drivedb::test::CallRecord& call : control().Calls("create"))
    if (call.objectClass == "IQXDriveParameter" || call.objectClass == "IQXDriveVirtualParameter") ++created;
  EXPECT_EQ(created, 2);
  // The two model calls of the thread's own facts ran on the page's thread, through the proxy.
  for (DWORD thread : model_.CallThreads()) EXPECT_EQ(thread, GetCurrentThreadId());
}

struct OrderCase {
  const char* name;
  int mode;
  int port;
  std::vector<std::pair<std::string, int>> flagAnswers;  // "GetModuleAttributeFlag(1, n, 0, 0)" answers
  std::vector<int> states;
  std::vector<std::string> phases;
};

const OrderCase kOrderCases[] = {
    {"StandardDrive", kModeUploadAll, -1, {}, {1, 2, 3, 4, 5, 6, 7, 9},
     {"GetValidSollenthPath", "LoadOnlineTree", "LoadOfflineTree", "VerifyDriveMatches", "VerifyDriveState",
      "VerifyDriveLanguage", "VerifyConnectedCommModule", "VerifyIOConnectionData", "VerifyPortDevices",
      "UpdateAllPortsCCVData"}},
    {"ProductType125", kModeUploadAll, -1, {{"GetModuleAttributeFlag(1, 116, 0, 0)", 1}}, {1, 2, 3, 5, 9},
     {"GetValidSollenthPath", "LoadOnlineTree", "LoadOfflineTree", "VerifyDriveMatches", "VerifyDriveState",
      "VerifyDriveLanguage", "GetStaticAssemblyDifferences", "GetSAIOConfigDifferences", "VerifyPortDevices"}},
    {"SelectedPort", kModeUploadPort, 3, {}, {1, 2, 3, 4, 7, 9},
     {"GetValidSollenthPath", "LoadOnlineTree", "LoadOfflineTree", "VerifyDriveMatches", "VerifyDriveState",
      "VerifyDriveLanguage", "VerifyConnectedCommModule", "VerifyPortDevices", "UpdateAllPortsCCVData"}},
    {"ConnectedCommModule", kModeDownload, -1, {{"GetModuleAttributeFlag(1, 130, 0, 0)", 1}}, {1, 2, 3, 4, 6, 5, 7, 9},
     {"GetValidSollenthPath", "LoadOnlineTree", "LoadOfflineTree", "VerifyCommModuleMatches", "VerifyDriveLanguage",
      "VerifyConnectedCommModule", "VerifyPortDevices", "ComparePortFamilies", "UpdateAllPortsCCVData"}},
};

class ComparisonOrder : public ComparisonThread, public ::testing::WithParamInterface<OrderCase> {};

// No phase finds a difference, so each run ends after the checks (no transfer) and commits.
TEST_P(ComparisonOrder, StoresTheStatesOfItsPhasesInOrder) {
  const OrderCase& c = GetParam();
  for (const auto& [call, value] : c.flagAnswers) model_.Answer(call, S_OK, {value});
  RunScript script;
  Run(script, FALSE, c.mode, c.port);
  EXPECT_EQ(States(), c.states);
  EXPECT_EQ(script.phases, c.phases);
  EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ComparisonOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* phase;
  const char16_t* ownText;  // the phase's own reason, or null
  UINT message;             // the message shown when the phase gave none (0: its own text stays)
};

TEST_F(ComparisonThread, AFailingPhaseShowsOneBoxWithItsReasonAndEndsInState8) {
  const FailureCase cases[] = {
      {"LoadOnlineTree", nullptr, kMsgOnlineTreeFailed},
      {"LoadOnlineTree", u"Own reason", 0},
      {"LoadOfflineTree", u"Own reason", kMsgOfflineTreeFailed},  // always overwritten
      {"VerifyDriveMatches", nullptr, kMsgDriveMatchFailed},
      {"VerifyDriveLanguage", u"Language reason", 0},
      {"VerifyConnectedCommModule", nullptr, kMsgCommModuleFailed},
      {"VerifyIOConnectionData", nullptr, kMsgIoDataFailed},
      {"VerifyIOConnectionData", u"Own reason", 0},
      {"VerifyPortDevices", nullptr, kMsgPortDevicesFailed},
      {"UpdateAllPortsCCVData", nullptr, kMsgCcvDataFailed},
      {"GetValidSollenthPath", nullptr, kMsgFailureUnknown},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.phase);
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    RunScript script;
    script.failing.insert(c.phase);
    if (c.ownText != nullptr) script.failureText[c.phase] = c.ownText;
    Run(script);
    const std::vector<kpl::test::ModalInfo> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, kpl::test::ModalKind::MessageBox);
    EXPECT_EQ(boxes[0].caption, std::u16string(LoadResourceText(kMsgFailureCaption).GetString()));
    const std::u16string expected = c.message != 0 ? std::u16string(LoadResourceText(c.message).GetString())
                                                   : std::u16string(c.ownText);
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].owner, page_);
    ASSERT_FALSE(States().empty());
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
  }
}

TEST_F(ComparisonThread, RunsThatStopSilentlyShowNoBox) {
  // The model's database creation: a failed call, -1, bit 0 (the user cancelled), bit 1.
  const std::vector<std::pair<HRESULT, int>> creations = {{E_FAIL, 0}, {S_OK, -1}, {S_OK, 1}, {S_OK, 2}};
  for (const auto& [hr, out] : creations) {
    SCOPED_TRACE(out);
    model_.ClearCalls();
    model_.Answer("DoCommand(1, 144, 0, 0)", hr, {out});
    RunScript script;
    Run(script);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
    EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), "VerifyDriveMatches"), 0);
  }
}

struct OkCase {
  const char* name;
  BOOL online;
  std::vector<std::string> flags;
  int adcSupported;
  int cacheSI;
  std::vector<std::string> commands;
};

const OkCase kOkCases[] = {
    {"OfflineNothingChanged", FALSE, {}, 0, 7,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)",
      "SetAllowCompositeModuleCommit(1)", "DoCommand(3, 106, 0, 0)", "SetAllowCompositeModuleCommit(1)"}},
    {"OfflineHostConfigAndRevision", FALSE, {"HostConfigChanged", "RevisionChanged", "RatingChanged"}, 0, 7,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "DoCommand(3, 113, 1, 0)", "DoCommand(1, 105, 1, 1)",
      "DoCommand(1, 147, 0, 0)", "DoCommand(1, 121, 0, 0)", "SetAllowCompositeModuleCommit(1)",
      "DoCommand(1, 102, 0, 0)", "DoCommand(3, 106, 0, 0)", "SetAllowCompositeModuleCommit(1)"}},
    {"OfflinePeripheralsAddedImmediateCommit", FALSE, {"PeripheralsAdded"}, 0, 7,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)",
      "SetAllowCompositeModuleCommit(1)", "DoCommand(1, 120, 0, 0)", "DoCommand(3, 106, 0, 0)",
      "SetAllowCompositeModuleCommit(1)"}},
    {"OnlineCommModuleConfigWithAdc", TRUE, {"CommModuleConfigChanged", "StaticAssemblyChanged"}, 1, 7,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "DoCommand(3, 123, 1, 0)", "DoCommand(3, 119, 1, 0)",
      "DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)", "SetAllowCompositeModuleCommit(1)",
      "CompositeModuleCommit()", "DoCommand(1, 108, 1, 1)", "DoCommand(3, 106, 0, 0)",
      "SetAllowCompositeModuleCommit(1)"}},
    {"OnlineChangedWithoutAdc", TRUE, {"PeripheralsAdded"}, 0, 7,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)",
      "SetAllowCompositeModuleCommit(1)", "DoCommand(1, 108, 1, 1)", "DoCommand(3, 106, 0, 0)",
      "SetAllowCompositeModuleCommit(1)"}},
    {"OnlinePeripheralRevisionOnlyMarksChanged", TRUE, {"PeripheralRevisionChanged"}, 1, 7,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "DoCommand(1, 105, 0, 0)", "DoCommand(1, 147, 0, 0)",
      "DoCommand(1, 108, 1, 1)", "DoCommand(3, 106, 0, 0)", "SetAllowCompositeModuleCommit(1)"}},
    {"NoCacheTree", TRUE, {"HostConfigChanged"}, 0, 0,
     {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)", "SetAllowCompositeModuleCommit(1)",
      "DoCommand(1, 108, 1, 1)", "SetAllowCompositeModuleCommit(1)"}},
};

class ComparisonOk : public ComparisonThread, public ::testing::WithParamInterface<OkCase> {};

TEST_P(ComparisonOk, CommitsWhatThePhasesChanged) {
  const OkCase& c = GetParam();
  model_.Answer("ADCSupportedTxq", S_OK, {c.adcSupported});
  RunScript script;
  for (const std::string& flag : c.flags) script.flags[flag] = TRUE;
  script.cacheSI = c.cacheSI;
  Run(script, c.online);
  EXPECT_EQ(Commands(), c.commands);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

INSTANTIATE_TEST_SUITE_P(Table, ComparisonOk, ::testing::ValuesIn(kOkCases),
                         [](const ::testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

// A takeover of the cache the model refuses (a device whose stored data could not follow its move) leaves the
// project as it was: the cache's module text is not accepted and the run ends stopped, not gone through.
TEST_F(ComparisonThread, ATakeoverTheModelRefusesStopsTheRun) {
  model_.Answer("ADCSupportedTxq", S_OK, {0});
  model_.Answer("DoCommand(1, 105, 0, 0)", E_FAIL);
  RunScript script;
  script.cacheSI = 7;
  Run(script, FALSE);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)",
                                                  "DoCommand(1, 105, 0, 0)", "SetAllowCompositeModuleCommit(1)",
                                                  "DoCommand(3, 106, 0, 0)", "SetAllowCompositeModuleCommit(1)"}));
  EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
}

TEST_F(ComparisonThread, CancelRemovesOnlyTheTreesItMade) {
  for (int made : {0, 1, 2}) {
    SCOPED_TRACE(made);
    model_.ClearCalls();
    RunScript script;
    script.onlineSI = made >= 1 ? 8 : 0;
    script.cacheSI = made >= 2 ? 7 : 0;
    script.failing.insert("VerifyDriveMatches");
    Run(script);
    std::vector<std::string> expected = {"DoCommand(1, 126, 0, 0)", "DoCommand(1, 144, 0, 0)"};
    if (made >= 2) expected.push_back("DoCommand(3, 106, 0, 0)");
    if (made >= 1) expected.push_back("DoCommand(2, 111, 0, 0)");
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
  }
}

TEST_F(ComparisonThread, AParameterObjectNotCreatedStoresState8WithoutProcess) {
  control().FailCreation(CLSID_QXDriveParameter, E_OUTOFMEMORY, 1);
  RunScript script;
  Run(script);
  EXPECT_EQ(States(), std::vector<int>{drive_module::kCorrelationStopped});
  EXPECT_TRUE(script.phases.empty());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(runControl_->HasEnded());
}

TEST_F(ComparisonThread, ARevokedCookieMakesNoModelCallAndStillSignalsTheEnd) {
  DWORD revoked = 0;
  ASSERT_EQ(git_->RegisterInterfaceInGlobal(static_cast<IDriveModule*>(&model_), IID_IDriveModule, &revoked), S_OK);
  ASSERT_EQ(git_->RevokeInterfaceFromGlobal(revoked), S_OK);
  model_.ClearCalls();
  RunScript script;
  Run(script, FALSE, kModeUploadAll, -1, revoked);
  // Only the page's own state 0.
  EXPECT_EQ(model_.Calls().size(), 1u);
  EXPECT_TRUE(script.phases.empty());
  EXPECT_TRUE(runControl_->HasEnded());
}

// A stop the starter requests, or a WM_QUIT posted to the thread: no phase and no dialog after it, state 8.
TEST_F(ComparisonThread, AStopDuringAPhaseEndsBeforeAnyFurtherDialog) {
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "WM_QUIT" : "stop requested");
    model_.ClearCalls();
    RunScript script;
    (quit ? script.quitIn : script.stopIn) = "VerifyDriveState";
    script.failing.insert("VerifyDriveLanguage");  // would show a failure box if the run went on
    Run(script);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), "VerifyDriveLanguage"), 0);
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
    EXPECT_TRUE(runControl_->HasEnded());
  }
}

TEST_F(ComparisonThread, ADownloadTransfersOnlyToADriveThatAllowsIt) {
  for (const char* blocking : {"", "StatusBit1", "StatusBit18"}) {
    SCOPED_TRACE(blocking);
    model_.ClearCalls();
    RunScript script;
    script.flags["PortsChanged"] = TRUE;
    if (*blocking != 0) script.flags[blocking] = TRUE;
    Run(script, TRUE, kModeDownload);
    const bool blocked = *blocking != 0;
    EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), "DownloadALLDetailed"), blocked ? 0 : 1);
    EXPECT_EQ(States().back(), blocked ? drive_module::kCorrelationStopped : drive_module::kCorrelationCompleted);
    // A blocked drive is explained by the drive-state dialog, not by a failure box.
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_EQ(shown.size(), blocked ? 1u : 0u);
    if (blocked) {
      EXPECT_EQ(shown[0].templateId, 9034u);
      EXPECT_EQ(shown[0].text, std::u16string(LoadResourceText(std::string(blocking) == "StatusBit1" ? 8188 : 8187)));
    }
    std::lock_guard<std::mutex> hold(boxesLock_);
    boxes_.clear();
  }
}

// The port devices of a drive of a listed product code differ from the module's: the run asks before it brings
// them in line with the drive. Cancel stops it with the cache tree untouched and nothing committed; OK takes the
// drive's devices and goes on to the upload.
TEST_F(ComparisonThread, TheDrivesPortDevicesAreTakenOnlyWhenTheUserSaysSo) {
  for (const int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    boxAnswer_ = answer;
    RunScript script;
    script.portsScripted = true;
    script.flags["PortsChanged"] = TRUE;
    script.flags["ListedProductCode"] = TRUE;
    Run(script);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              u"The port devices of the module differ from the drive's. OK brings them in line with the drive (the "
              u"module takes the drive's devices); Cancel stops the comparison and leaves the module as it is.");
    EXPECT_EQ(shown[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    const std::vector<std::string> commands = Commands();
    const bool taken = std::any_of(commands.begin(), commands.end(),
                                   [](const std::string& call) { return call.rfind("DoCommand(3, 143,", 0) == 0; });
    const bool committed = std::any_of(commands.begin(), commands.end(),
                                       [](const std::string& call) { return call.rfind("DoCommand(1, 105,", 0) == 0; });
    EXPECT_EQ(taken, answer == IDOK);
    EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), "UploadAllDetailed"), answer == IDOK ? 1 : 0);
    if (answer == IDCANCEL) { EXPECT_FALSE(committed); }
    EXPECT_EQ(States().back(),
              answer == IDOK ? drive_module::kCorrelationCompleted : drive_module::kCorrelationStopped);
  }
  boxAnswer_ = IDOK;
}

// A project that may not take the drive's values (its safety configuration locked or signed, or an embedded
// configuration) takes none of its devices either: the question is never asked, the run stops with the reason,
// nothing is taken or committed.
TEST_F(ComparisonThread, AProjectThatRefusesTheDrivesValuesIsNotOfferedItsDevices) {
  // The model's answers (safety locked or signed, an embedded configuration), or the page's word that the module's
  // format keeps no configuration of its safety card's port.
  for (const char* refusal : {"DoCommand(1, 177, 0, 0)", "DoCommand(1, 178, 0, 0)", "the card's port keeps nothing"}) {
    SCOPED_TRACE(refusal);
    model_.ClearCalls();
    const bool cardPort = refusal[0] == 't';
    if (!cardPort) model_.Answer(refusal, S_OK, {1});
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    RunScript script;
    script.portsScripted = true;
    script.flags["PortsChanged"] = TRUE;
    script.flags["ListedProductCode"] = TRUE;
    script.cardPortKeepsNothing = cardPort;
    Run(script);
    const std::vector<kpl::test::ModalInfo> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::u16string(LoadResourceText(kMsgPortsProjectRefuses).GetString()));
    EXPECT_NE(shown[0].text.find(u"cannot take the drive's devices"), std::u16string::npos);
    EXPECT_EQ(shown[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    const std::vector<std::string> commands = Commands();
    EXPECT_FALSE(std::any_of(commands.begin(), commands.end(),
                             [](const std::string& call) { return call.rfind("DoCommand(3, 143,", 0) == 0; }));
    EXPECT_FALSE(std::any_of(commands.begin(), commands.end(),
                             [](const std::string& call) { return call.rfind("DoCommand(1, 105,", 0) == 0; }));
    EXPECT_EQ(std::count(script.phases.begin(), script.phases.end(), "UploadAllDetailed"), 0);
    EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
    if (!cardPort) model_.Answer(refusal, S_OK, {0});
  }
}

// A model call made through the thread's proxy while a mismatch dialog (owned by the page) is open on the thread
// completes: the page thread serves it while the dialog's modal loop waits.
TEST_F(ComparisonThread, AModelCallFromInsideAModalDialogCompletes) {
  RunScript script;
  script.dialogIn = "VerifyDriveMatches";
  model_.Answer("GetModuleAttribute(0, 114, 0)", S_OK, {4});
  HRESULT hr = E_UNEXPECTED;
  int state = -1;
  DWORD dialogThread = 0;
  HWND owner = nullptr;
  duringDialog_ = [&](kpl::test::Session& session) {
    dialogThread = GetCurrentThreadId();
    owner = session.info().owner;
    if (script.threadModel != nullptr) hr = script.threadModel->GetModuleAttribute(0, 114, 0, &state);
  };
  Run(script);
  duringDialog_ = nullptr;
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(state, 4);
  EXPECT_NE(dialogThread, GetCurrentThreadId());
  EXPECT_EQ(owner, page_);
  const std::vector<std::string> calls = model_.CallsOf("GetModuleAttribute(0, 114, 0)");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(States().back(), drive_module::kCorrelationCompleted);
}

}  // namespace
}  // namespace compare_test
