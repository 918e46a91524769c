// The worker's checks of the drive itself over the drive database stand-in: Drive1 online (20/1 at 3.1, English,
// languages ",0,4,", scripted in devicesim) or a rating-coded drive of family 144, the project an offline
// instance; the model's answers scripted; the language page answered through the UI driver.
#include <string>
#include <vector>

#include "common/CorrelationMessages.h"
#include "comparison/ComparisonIds.h"
#include "support/IOCheckWorkerBed.h"
#include "support/LanguageChoiceText.h"
#include "support/RatingCases.h"
#include "worker/CorrelationWorkerIds.h"

namespace compare_test {
namespace {

// Runs one check of the correlation worker at a time and compares what it leaves behind with the
// expected result. A test prepares an online host and a project drive, scripts the model's
// answers, and hands RunCheck a closure made by Check. That closure puts the fixture's trees and
// path into the worker, calls the check, and copies the port-0 record, the hosts and the drive
// flags back into the fixture. The tests cover the drive's identity, its state and its language.
// The language tests use a derived fixture that also plays the user on the page.
constexpr char16_t kRatedNetwork[] =
    u"<DeviceNetwork version='1'>"
    u" <Drive name='Rated' path='sim:rated' template='RAT144' family='144' config='4' rev='3.1' lang='0'"
    u"        languages='0 4' rating='21'/>"
    u"</DeviceNetwork>";

class CorrelationDriveChecks : public IOCheckTest {
 protected:
  // Copies the text before freeing the BSTR, since the caller gets a string that must not depend
  // on it. A null text reads as empty, and a failed read is recorded without ending the test.
  std::u16string DeviceText(LONG si, LONG id) {
    BSTR text = nullptr;
    EXPECT_EQ(schemaManager_->GetDeviceTextAttribute(si, id, &text), S_OK);
    std::u16string taken = text != nullptr ? text : u"";
    SysFreeString(text);
    return taken;
  }
  // Builds the expected reason from the message id and two inserts, so the tests do not repeat the
  // wording of the message. The callers pass the project's text first and the drive's second.
  static std::u16string Formatted(UINT id, const std::u16string& a, const std::u16string& b) {
    return std::u16string(FormatCorrelationMessage(id, CString(a.c_str()), CString(b.c_str())).GetString());
  }
  // Runs one check with the worker's trees set; the port-0 record it leaves is kept.
  std::function<BOOL(IOCheckWorker&)> Check(BOOL (IOCheckWorker::*check)(), bool ratingCoded = false) {
    // The fixture's members are read when the closure runs, not when Check is called, because only
    // the pointer to the fixture is captured. Both hosts and the path must therefore be set before
    // RunCheck; ratingCoded is fixed at the call.
    return [this, check, ratingCoded](IOCheckWorker& worker) {
      worker.m_nProjectHostSI = project_;
      worker.m_nOnlineHostSI = online_;
      worker.m_strDrivePath = drivePath_.c_str();
      worker.m_bRatingCoded = ratingCoded ? TRUE : FALSE;
      const BOOL result = (worker.*check)();
      // The results are copied out here because the worker is only lent to this closure. They hold
      // the last check's values until the next one overwrites them, so a test has to compare them
      // before it runs another.
      record_ = worker.m_PortInfo[0];
      // A check may replace a host, as the language check does when the project follows the drive,
      // so the hosts are taken again after the call.
      projectAfter_ = worker.m_nProjectHostSI;
      onlineAfter_ = worker.m_nOnlineHostSI;
      faulted_ = worker.m_bDriveFaulted;
      running_ = worker.m_bDriveRunning;
      nvsBlocked_ = worker.m_bDriveNvsBlocked;
      return result;
    };
  }

  // What a check starts from: the instances of the online and the project drive, where 0 means
  // there is none.
  LONG online_ = 0, project_ = 0;
  std::u16string drivePath_ = kpl::Utf16FromUtf8(kDrivePath);
  CorrelationPortInfo record_;
  int projectAfter_ = 0, onlineAfter_ = 0;
  BOOL faulted_ = FALSE, running_ = FALSE, nvsBlocked_ = FALSE;
};

// Compares several project drives with the same online drive. The row of another type also has
// another revision, 1.1 against 3.1, and still expects the type's reason, so the type has to be
// judged before the revision.
TEST_F(CorrelationDriveChecks, EachMismatchOfTheDriveStopsWithItsReason) {
  online_ = OnlineHost(kDrivePath);
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  struct Case {
    const char* name;
    LONG family, config, major, minor;
    // The model's own answer for attribute 107, given beside the instance's configuration. In the
    // row of another type the two disagree, 1 against 0, and the type's reason is still the one
    // expected.
    int moduleConfig;
    UINT message;       // 0: the check passes
    LONG textId;        // the device text both inserts name (0: a reason without inserts)
  };
  const Case cases[] = {
      {"the same drive", 20, 1, 3, 1, 1, 0, 0},
      {"another type", 9, 0, 1, 1, 1, kMsgDriveOfAnotherType, 0},
      {"another revision", 20, 1, 2, 3, 1, kMsgDriveRevisionDiffers, 6},
      {"another configuration", 20, 0, 3, 1, 0, kMsgDriveConfigurationDiffers, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_ = Create(c.family, c.config, c.major, c.minor);
    // Set again for each row, because a scripted answer stays in force until it is replaced.
    model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {c.moduleConfig});
    RunCheck(Check(&IOCheckWorker::VerifyDriveMatches));
    EXPECT_EQ(Result(), c.message == 0 ? TRUE : FALSE);
    if (c.message == 0) {
      EXPECT_EQ(Reason(), u"");
      // A passing check must also fill the record: both instances, the codes it compared, and no
      // port differences.
      EXPECT_EQ(record_.m_nProjectSchemaInstance, project_);
      EXPECT_EQ(record_.m_nDriveSchemaInstance, online_);
      EXPECT_EQ(record_.m_nDriveFamilyCode, 20);
      EXPECT_EQ(record_.m_nProjectConfigCode, 1);
      EXPECT_EQ(record_.m_nPortDifferences, 0);
    } else if (c.textId == 0) {
      EXPECT_EQ(Reason(), Text(c.message));
    } else {
      // The same text attribute is read from both instances, so a reason that swapped project and
      // drive would not match.
      EXPECT_EQ(Reason(), Formatted(c.message, DeviceText(project_, c.textId), DeviceText(online_, c.textId)));
    }
  }
  // The revision texts name both firmware revisions.
  project_ = Create(20, 1, 2, 3);
  // Attribute 107 still answers 0 from the last row, so the configurations are set apart here too,
  // and the revision's reason has to come first.
  RunCheck(Check(&IOCheckWorker::VerifyDriveMatches));
  EXPECT_EQ(Reason(), Formatted(kMsgDriveRevisionDiffers, u"2.003", u"3.001"));
}

// The drive has rating 21 throughout, while the project's rating changes with the row. Rating 21
// passes, 11 differs in its visible parts, and 22 differs only by STO.
TEST_F(CorrelationDriveChecks, RatingTextsNameBothRatingsAndPart36WhenTheyReadTheSame) {
  std::string error;
  // The network has to be loaded before the host is opened, since the path sim:rated is defined by
  // this network's text.
  ASSERT_TRUE(control().LoadNetworkText(kRatedNetwork, &error)) << error;
  drivePath_ = u"sim:rated";
  online_ = OnlineHost("sim:rated");
  ASSERT_NE(online_, 0);
  struct Case {
    LONG rating;
    const char16_t* project;  // empty: the check passes
    const char16_t* drive;
  };
  // The texts are compared to the letter. The drive's text in the last row has two spaces where
  // the project's has " STO ", and one space would fail the comparison.
  const Case cases[] = {{21, u"", u""},
                        {11, u"400V ND 2.1A", u"480V ND 1.8A"},
                        {22, u"480V ND STO 1.8A", u"480V ND  1.8A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, c.rating, 0, 0, 3, 1, &project_), S_OK);
    // The project's rating reaches the check through the model: attribute 126 gives the code and
    // 127 the options. The options are 0 here so that only the code can differ.
    model_.Answer("GetModuleAttribute(1, 126, 0)", S_OK, {static_cast<int>(c.rating)});
    model_.Answer("GetModuleAttribute(1, 127, 0)", S_OK, {0});
    RunCheck(Check(&IOCheckWorker::VerifyDriveMatches, true));
    const bool passes = std::u16string(c.project).empty();
    EXPECT_EQ(Result(), passes ? TRUE : FALSE);
    EXPECT_EQ(Reason(), passes ? std::u16string() : Formatted(kMsgDriveConfigurationDiffers, c.project, c.drive));
    // Both codes are expected in the record on the failing rows too, so they have to be stored
    // before the check gives up.
    EXPECT_EQ(record_.m_nProjectRatingCode, c.rating);
    EXPECT_EQ(record_.m_nDriveRatingCode, 21);
  }
}

// The rating options are part of a rating: a drive of the project's rating code that reports other options (the
// network gives them) stops the run, naming the two ratings by all four parts, which read the same, and so each
// with its options; the same options on both sides pass, whatever they are. Two codes whose four parts read the
// same (22 and 23) also name their codes, whether their options differ or not.
TEST_F(CorrelationDriveChecks, RatingOptionsAloneThatDifferStopTheRun) {
  for (const drivepage_test::IdentityRatingCase& c : drivepage_test::kIdentityRatingCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The drive's side of the row goes into the network text: a code of 22 becomes rating='22',
    // followed by the row's own piece of attribute text. The project's side comes from the model's
    // answers below.
    const std::u16string network = u"<DeviceNetwork version='1'> <Drive name='Rated' path='sim:rated' template='RAT144'"
                                   u" family='144' config='4' rev='3.1' lang='0' languages='0 4' rating='" +
                                   kpl::Utf16FromUtf8(std::to_string(c.driveCode)) + u"' " +
                                   kpl::Utf16FromUtf8(c.drive) + u"/></DeviceNetwork>";
    ASSERT_TRUE(control().LoadNetworkText(network, &error)) << error;
    drivePath_ = u"sim:rated";
    online_ = OnlineHost("sim:rated");
    ASSERT_NE(online_, 0);
    ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, c.projectCode, 0, 0, 3, 1, &project_),
              S_OK);
    model_.Answer("GetModuleAttribute(1, 126, 0)", S_OK, {c.projectCode});
    model_.Answer("GetModuleAttribute(1, 127, 0)", S_OK, {c.project});
    RunCheck(Check(&IOCheckWorker::VerifyDriveMatches, true));
    // Code and options must both agree; equal options under two codes still stop the run.
    const bool passes = c.projectCode == c.driveCode && c.project == c.driveOptions;
    EXPECT_EQ(Result(), passes ? TRUE : FALSE);
    // The two rating texts read the same, so each names its options, and its code where the codes differ.
    const auto rating = [&c](int code, int options) {
      // With equal codes and options 3 the text is "480V ND  1.8A (options 3)". With codes that
      // differ, code 22 and options 0 give "480V ND STO 1.8A (rating 22, options 0)".
      const std::string named = c.projectCode == c.driveCode
                                    ? "480V ND  1.8A (options " + std::to_string(options) + ")"
                                    : "480V ND STO 1.8A (rating " + std::to_string(code) + ", options " +
                                          std::to_string(options) + ")";
      return kpl::Utf16FromUtf8(named);
    };
    EXPECT_EQ(Reason(), passes ? std::u16string()
                               : Formatted(kMsgDriveConfigurationDiffers, rating(c.projectCode, c.project),
                                           rating(c.driveCode, c.driveOptions)));
    // The record is compared whether the check passes or not, so all four values have to be stored
    // before the verdict.
    EXPECT_EQ(record_.m_nProjectRatingCode, c.projectCode);
    EXPECT_EQ(record_.m_nDriveRatingCode, c.driveCode);
    EXPECT_EQ(record_.m_nProjectRatingOptions, c.project);
    EXPECT_EQ(record_.m_nDriveRatingOptions, c.driveOptions);
  }
}

// Makes one read fail per row and expects the reason that belongs to that read, so project and
// drive, value and text, each have to be told apart.
TEST_F(CorrelationDriveChecks, UnreadableValuesStopWithTheirReasons) {
  online_ = OnlineHost(kDrivePath);
  // The configuration text rows use a 20/1 project, the same as the drive. This answer of 0 is
  // what sets the configurations apart for them.
  model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {0});
  struct Case {
    const char* name;
    const char* operation;
    // Picks the instance whose read fails, the online drive's when true and the project's when
    // false.
    bool onDrive;
    const char* id;
    LONG family, config;  // the project's drive
    UINT reason;
  };
  const Case cases[] = {
      {"project family", "GetDeviceAttribute", false, "1", 20, 1, kMsgProjectFamilyUnreadable},
      {"drive family", "GetDeviceAttribute", true, "1", 20, 1, kMsgDriveFamilyUnreadable},
      {"project configuration", "GetDeviceAttribute", false, "3", 20, 1, kMsgProjectConfigUnreadable},
      {"drive configuration", "GetDeviceAttribute", true, "3", 20, 1, kMsgDriveConfigUnreadable},
      {"drive type text", "GetDeviceTextAttribute", true, "15", 9, 0, kMsgDriveTypeTextUnreadable},
      {"project revision", "GetDeviceAttribute", false, "10", 20, 1, kMsgProjectRevisionUnreadable},
      {"drive revision", "GetDeviceAttribute", true, "10", 20, 1, kMsgDriveRevisionUnreadable},
      {"project configuration text", "GetDeviceTextAttribute", false, "4", 20, 1, kMsgProjectConfigTextUnreadable},
      {"drive configuration text", "GetDeviceTextAttribute", true, "4", 20, 1, kMsgDriveConfigTextUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A family 20 project gets the drive's revision, 3.1, so that the revisions agree. The family
    // 9 project of the type text row is created at 1.1.
    project_ = Create(c.family, c.config, c.family == 20 ? 3 : 1, 1);
    control().ClearFaults();
    // The fault has to be added after Create, because it is matched by the new instance's number
    // together with the attribute id. The same read on the other side still succeeds.
    control().AddFault({.operation = c.operation,
                        .argEquals = {{0, std::to_string(c.onDrive ? online_ : project_)}, {1, c.id}},
                        .times = -1});
    RunCheck(Check(&IOCheckWorker::VerifyDriveMatches));
    EXPECT_EQ(Result(), FALSE);
    EXPECT_EQ(Reason(), Text(c.reason));
  }
  control().ClearFaults();
  // With the faults cleared, a project host of 0 is the only thing wrong, so the reason must be
  // that there is no project drive.
  project_ = 0;
  RunCheck(Check(&IOCheckWorker::VerifyDriveMatches));
  EXPECT_EQ(Reason(), Text(kMsgNoProjectDrive));
}

// Only the faulted row returns FALSE with a reason. Running and blocked drives pass with an empty
// reason and are known afterwards by the worker's flags alone.
TEST_F(CorrelationDriveChecks, AFaultStopsWhileARunningOrBlockedDriveIsOnlyNoted) {
  struct Case {
    const char* name;
    uint32_t status;
    bool nvs;
    BOOL result;
  };
  const Case cases[] = {{"faulted", 0x20000, false, FALSE},
                        {"running", 0x2, false, TRUE},
                        {"NVS blocked", 0, true, TRUE},
                        {"ready", 0, false, TRUE}};
  // The host is opened once, before the states change, so the check has to find the drive's
  // present state rather than the one at opening.
  online_ = OnlineHost(kDrivePath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Status word and NVS flag are both written for each row, so nothing of the previous row
    // remains.
    ASSERT_EQ(network().Modify(kDrivePath,
                               [&](devicesim::Device& d) {
                                 d.statusWord = c.status;
                                 d.flags[2023] = c.nvs;
                               }),
              devicesim::Status::Ok);
    RunCheck(Check(&IOCheckWorker::VerifyDriveState));
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(Reason(), c.result ? std::u16string() : Text(kMsgDriveRefusesLoad));
    EXPECT_EQ(faulted_, c.status == 0x20000 ? TRUE : FALSE);
    EXPECT_EQ(running_, c.status == 0x2 ? TRUE : FALSE);
    EXPECT_EQ(nvsBlocked_, c.nvs ? TRUE : FALSE);
  }
}

// Drive1 speaking German; the project's drive English.
class CorrelationDriveLanguage : public CorrelationDriveChecks {
 protected:
  void SetUp() override {
    CorrelationDriveChecks::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the network is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(network().Modify(kDrivePath,
                               [](devicesim::Device& d) {
                                 // The language code and the language's own name are set together;
                                 // the page is expected to show the name, "Deutsch".
                                 d.identity.language = 4;
                                 d.texts[24] = u"Deutsch";
                               }),
              devicesim::Status::Ok);
    // Opened only after the drive's language has changed, so that the online instance is created
    // from a German drive.
    online_ = OnlineHost(kDrivePath);
    ASSERT_NE(online_, 0);
    project_ = Create(20, 1, 3, 1);
    // 1033 is the Windows language identifier of US English and 1031 that of German. The drive's
    // own languages are numbered differently: 0 for English and 4 for German.
    model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {1033});
    model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});
  }
  // Counts by the start of the call's text: "ChangeLanguageDrive(" covers every tree and language,
  // while a full call counts only itself.
  size_t ModelCalls(const std::string& prefix) { return model_.CallsOf(prefix).size(); }
  // Runs the check, answering the language page with `answer`; the number of pages shown.
  int Ask(const std::function<void(kpl::test::WindowView)>& answer) {
    // Calls of earlier runs are dropped, so the counts cover this run alone, the worker's start
    // included.
    model_.ClearCalls();
    return RunCheck(Check(&IOCheckWorker::VerifyDriveLanguage), answer, kTemplateLanguageMismatch);
  }
  // Choice 1 even where the page does not offer it.
  static void ChooseFirst(kpl::test::WindowView page) {
    // A disabled button takes no mouse input, but it can still be checked and its click
    // notification sent by message. That puts the page in the state a refused choice must survive.
    CheckRadioButton(page.hwnd(), kCtrlLanguageChoice1, kCtrlLanguageChoice3, kCtrlLanguageChoice1);
    SendMessageW(page.hwnd(), WM_COMMAND, MAKEWPARAM(kCtrlLanguageChoice1, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page.hwnd(), kCtrlLanguageChoice1)));
    page.press(IDOK);
  }
};

// Drive and workstation are both German and only the project is English, so there is nothing to
// ask. The worker has the project's tree changed to language 4 and takes the instance the model
// returns as its project host.
TEST_F(CorrelationDriveLanguage, TheProjectFollowsADriveSpeakingTheWorkstationsLanguage) {
  LONG german = 0;
  ASSERT_EQ(schemaManager_->ExternalCreateSchemaInstanceV2(1, 4, 20, 1, 0, 3, 1, 0, &german), S_OK);
  model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {1031});
  model_.Answer("ChangeLanguageDrive(1, 4)", S_OK, {static_cast<int>(german)});
  // No answer is supplied because no page may appear.
  EXPECT_EQ(Ask(nullptr), 0);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(projectAfter_, german);
  EXPECT_EQ(ModelCalls("ChangeLanguageDrive("), 1u);
}

// The write goes to tree 2, the online one, with language 0. Everything known of the drive is then
// out of date, so the tree is loaded and the checks run again, which needs the answers scripted
// here.
TEST_F(CorrelationDriveLanguage, ChoiceOneWritesTheWorkstationsLanguageAndChecksTheDriveAgain) {
  model_.Answer("ChangeLanguageDrive(2, 0)", S_OK, {static_cast<int>(online_)});
  model_.Answer("LoadObjectTree", S_OK);
  model_.Answer("GetModuleAttribute(2, 101, 0)", S_OK, {static_cast<int>(online_)});
  model_.Answer("GetModuleAttribute(2, 102, 0)", S_OK, {static_cast<int>(online_)});
  model_.Answer("GetModuleAttribute(3, 102, 0)", S_OK, {static_cast<int>(project_)});
  std::u16string workstation, drive, chosen;
  // The texts are taken before OK is pressed, while the page and its controls still exist.
  EXPECT_EQ(Ask([&](kpl::test::WindowView page) {
              workstation = page.control(kCtrlPageText1).text();
              drive = page.control(kCtrlPageText2).text();
              EXPECT_TRUE(page.control(kCtrlLanguageChoice1).enabled());
              chosen = page.control(kCtrlLanguageChoice1).text();
              page.control(kCtrlLanguageChoice1).click();
              page.press(IDOK);
            }),
            1);
  EXPECT_EQ(Result(), TRUE);
  EXPECT_EQ(workstation, Text(kMsgLanguageEnglish));
  EXPECT_EQ(drive, u"Deutsch");
  EXPECT_EQ(ModelCalls("ChangeLanguageDrive(2, 0)"), 1u);
  // What the choice said is what it did: English (0) written into the drive.
  const LanguagePromise promise = PromiseOf(chosen);
  EXPECT_EQ(promise.kind, LanguagePromise::WriteIntoDrive) << kpl::Utf8FromUtf16(chosen);
  EXPECT_EQ(promise.language, u"English");
  EXPECT_EQ(ModelCalls("LoadObjectTree(101, "), 1u);
  // Every port again, then the drive's identity.
  EXPECT_EQ(ModelCalls("GetModuleAttribute(3, 102, 14)"), 1u);
  EXPECT_EQ(ModelCalls("GetModuleAttribute(1, 107, 0)"), 1u);
  EXPECT_EQ(record_.m_nDriveSchemaInstance, online_);
}

// Both choices let the run go on and leave the drive's language alone; they differ only in the
// option stored by command 126.
TEST_F(CorrelationDriveLanguage, KeepingTheDifferenceStoresTheOption) {
  // Option 0 has the device properties read from the drive (German, "Deutsch" by its own name), option 1 from
  // the project (English, as the workstation).
  struct Case {
    int control;
    const char* command;
    const char16_t* shownIn;
  };
  for (const Case& c : {Case{kCtrlLanguageChoice2, "DoCommand(1, 126, 0, 0)", u"Deutsch"},
                        Case{kCtrlLanguageChoice3, "DoCommand(1, 126, 1, 0)", u"English"}}) {
    SCOPED_TRACE(c.command);
    std::u16string chosen;
    EXPECT_EQ(Ask([&](kpl::test::WindowView page) {
                chosen = page.control(c.control).text();
                page.control(c.control).click();
                page.press(IDOK);
              }),
              1);
    EXPECT_EQ(Result(), TRUE);
    // The worker's start stores option 0 once by itself.
    const size_t atStart = std::string(c.command) == "DoCommand(1, 126, 0, 0)" ? 1 : 0;
    // Option 0 is therefore expected 1 + 1 = 2 times and option 1 0 + 1 = 1 time.
    EXPECT_EQ(ModelCalls(c.command), atStart + 1);
    EXPECT_EQ(ModelCalls("ChangeLanguageDrive("), 0u);
    const LanguagePromise promise = PromiseOf(chosen);
    EXPECT_EQ(promise.kind, LanguagePromise::KeepShowPropertiesIn) << kpl::Utf8FromUtf16(chosen);
    EXPECT_EQ(promise.language, c.shownIn);
  }
}

// Each row gives one cause for refusing English: one of two lock flags, or a language list without
// 0. The button must be disabled, and forcing it must not lead to a write.
TEST_F(CorrelationDriveLanguage, ALockedOrMissingLanguageIsNeverWritten) {
  struct Case {
    const char* name;
    std::function<void(devicesim::Device&)> change;
  };
  const Case cases[] = {
      {"locked", [](devicesim::Device& d) { d.flags[25] = true; }},
      {"locked by the host", [](devicesim::Device& d) { d.flags[2026] = true; }},
      {"not offered", [](devicesim::Device& d) { d.languages = {4}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(network().Modify(kDrivePath,
                               [&](devicesim::Device& d) {
                                 // Flags and languages are put back first, so that each row has
                                 // its own cause only.
                                 d.flags.clear();
                                 d.languages = {0, 4};
                                 c.change(d);
                               }),
              devicesim::Status::Ok);
    bool offered = true;
    EXPECT_EQ(Ask([&](kpl::test::WindowView page) {
                offered = page.control(kCtrlLanguageChoice1).enabled();
                ChooseFirst(page);
              }),
              1);
    EXPECT_FALSE(offered);
    EXPECT_EQ(Result(), TRUE);
    // Beyond the write itself, the tree must not be loaded again and option 1 must not be stored.
    // The run still passes, with the difference left as it was.
    EXPECT_EQ(ModelCalls("ChangeLanguageDrive("), 0u);
    EXPECT_EQ(ModelCalls("LoadObjectTree("), 0u);
    EXPECT_EQ(ModelCalls("DoCommand(1, 126, 1, 0)"), 0u);
  }
}

// A cancelled page fails the check like a mismatch does; the state is what tells the two apart.
TEST_F(CorrelationDriveLanguage, CancelEndsTheRunAsCancelled) {
  EXPECT_EQ(Ask([](kpl::test::WindowView page) { page.press(kCtrlPageCancel); }), 1);
  EXPECT_EQ(Result(), FALSE);
  EXPECT_EQ(State(), kCorrelationCancelled);
  EXPECT_EQ(ModelCalls("ChangeLanguageDrive("), 0u);
}

}  // namespace
}  // namespace compare_test
