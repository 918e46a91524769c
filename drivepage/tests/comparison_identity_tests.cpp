// The comparison thread's identity phases as built, over the drive database stand-in: the project's drive is
// an instance of the server's (or, without one, the model's answers), the drive online the default network's
// Drive1 or an instance of the test's own; the model's answers are scripted. The other phases are scripted to
// pass.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "comparison/ComparisonIds.h"
#include "support/ComparisonThreadBed.h"
#include "support/LanguageChoiceText.h"
#include "support/RatingCases.h"

namespace compare_test {
namespace {

// Two families of the test's own whose configuration code is not part of their type.
constexpr char kExtraTemplates[] = R"(
  <Template id="F143" family="143" name="Drive 143">
    <Config code="1" text="One"/> <Config code="2" text="Two"/>
    <Text id="15" value="Drive 143"/>
    <Params><Range from="1" to="10" name="Parameter %d" type="1" max="65535"/></Params>
  </Template>
  <Database template="F143" brand="1" config="1 2" languages="0" revisions="1.1"/>
  <Template id="F254" family="254" name="Drive 254">
    <Config code="1" text="One"/> <Config code="2" text="Two"/>
    <Text id="15" value="Drive 254"/>
    <Params><Range from="1" to="10" name="Parameter %d" type="1" max="65535"/></Params>
  </Template>
  <Database template="F254" brand="1" config="1 2" languages="0" revisions="1.1"/>
)";

// Runs the comparison thread with chosen identity phases as built and checks what they decide
// about the project's drive and the one online. A test gets instances from schemaManager_, scripts
// the model's answers and the simulated drive, then calls RunWith and reads script.seen,
// script.builtFailureText and the recorded boxes. A hook set in SetUp notes the texts of each
// dialog while it is open, and detailsLock_ guards those notes. The records pile up from run to
// run, so a test that runs more than once in a table calls Clear at the start of each case.
class IdentityPhases : public ComparisonThread {
 protected:
  void SetUp() override {
    ComparisonThread::SetUp();
    if (HasFatalFailure()) return;
    model_.Answer("GetModuleAttribute(1, 107, 0)", S_OK, {1});  // the project's configuration code
    model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {1033});
    // Message boxes are passed over here, because the control ids read below belong to the
    // dialogs; Templates and FailureBoxes tell the two kinds apart later.
    duringDialog_ = [this](kpl::test::Session& session) {
      if (session.info().kind != kpl::test::ModalKind::Dialog) return;
      std::lock_guard<std::mutex> hold(detailsLock_);
      details_.push_back({session.control(7580).text(), session.control(7581).text()});
      // The click comes before the message and the radio buttons are read, so the notes show the
      // dialog as it stands when it is answered, not as it opened.
      if (clickInDialog_ != 0) session.control(clickInDialog_).click();
      message_ = session.control(289).text();
      // Emptied first, so a dialog without a checked radio button leaves no choice from an earlier
      // dialog behind.
      chosenText_.clear();
      for (int radio : {7584, 7585, 7586})
        if (session.control(radio).exists() && session.control(radio).checked() == BST_CHECKED)
          chosenText_ = session.control(radio).text();
    };
  }

  // Makes an instance from an identity alone, with no network path. A failed creation is reported
  // with the identity asked for, but EXPECT does not stop the test, so the caller can go on with
  // 0.
  LONG Offline(LONG family, LONG config, LONG major, LONG minor, LONG language = 0) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstance(1, language, family, config, 0, major, minor, &si), S_OK)
        << family << "/" << config << " " << major << "." << minor;
    return si;
  }
  // Fixes family 144, configuration 4 and revision 3.1, so two instances made here differ only in
  // their rating code.
  LONG Rated(LONG rating) {
    LONG si = 0;
    EXPECT_EQ(schemaManager_->ExternalCreateSchemaInstanceRating(1, 0, 144, 4, rating, 0, 0, 3, 1, &si), S_OK);
    return si;
  }
  // The auxiliary string goes in by address and the call may replace it, so what is freed
  // afterwards is whatever the variable holds then. Tests that alter Drive1's identity do so
  // before they call this.
  LONG OnlineDrive1() {
    BSTR path = SysAllocString(kpl::Utf16FromUtf8(kDrivePath).c_str());
    BSTR aux = SysAllocString(u"");
    LONG si = 0, existed = 0;
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, path, &aux, 2, &si, &existed, 0), S_OK);
    SysFreeString(path);
    SysFreeString(aux);
    return si;
  }
  // Starts from the identity the drive has now and replaces just the revision and language, so
  // family and configuration stay as they were. The ASSERTs leave this helper only, which is why
  // callers wrap it in ASSERT_NO_FATAL_FAILURE. Revisions must fit in a byte.
  void Drive1Is(int major, int minor, int language) {
    devicesim::Identity identity;
    ASSERT_EQ(network().Inspect(kDrivePath, [&](const devicesim::Device& d) { identity = d.identity; }),
              devicesim::Status::Ok);
    identity.majorRevision = static_cast<uint8_t>(major);
    identity.minorRevision = static_cast<uint8_t>(minor);
    identity.language = language;
    ASSERT_EQ(network().ScriptIdentity(kDrivePath, identity), devicesim::Status::Ok);
  }
  // Starting from -1 keeps a failed read from passing for a real value of 0.
  LONG DeviceAttribute(LONG si, LONG id) {
    LONG value = -1;
    EXPECT_EQ(schemaManager_->GetDeviceAttribute(si, id, &value), S_OK);
    return value;
  }
  // Takes the two locks one after the other and never holds both. The dialog answer, the click,
  // message_ and chosenText_ are kept, so a case that depends on an answer or a click must set it
  // itself.
  void Clear() {
    model_.ClearCalls();
    {
      std::lock_guard<std::mutex> hold(boxesLock_);
      boxes_.clear();
    }
    std::lock_guard<std::mutex> hold(detailsLock_);
    details_.clear();
  }
  // Runs the comparison with the named phases built and the trees given.
  void RunWith(RunScript& script, std::set<std::string> real, LONG cacheSI, LONG onlineSI, BOOL online = FALSE,
               int mode = kModeUploadAll, int port = -1) {
    // The script carries the settings in and the results out, so each run in these tests gets a
    // fresh one; a reused one could show values of the run before.
    script.real = std::move(real);
    script.cacheSI = cacheSI;
    script.onlineSI = onlineSI;
    Run(script, online, mode, port);
  }
  // Keeps the order in which the dialogs appeared and leaves out message boxes, so an exact
  // comparison also proves that no further dialog came up.
  std::vector<UINT> Templates() {
    std::vector<UINT> ids;
    for (const kpl::test::ModalInfo& shown : Boxes())
      if (shown.kind == kpl::test::ModalKind::Dialog) ids.push_back(shown.templateId);
    return ids;
  }
  // A copy taken under the lock, so that no check holds it while it takes the boxes' lock too.
  std::vector<std::pair<std::u16string, std::u16string>> Details() {
    std::lock_guard<std::mutex> hold(detailsLock_);
    return details_;
  }
  // Adds each comparison as 0 or 1. A stop by the user is expected to give 0 here, a failure that
  // has to be reported 1.
  size_t FailureBoxes() {
    size_t count = 0;
    for (const kpl::test::ModalInfo& shown : Boxes()) count += shown.kind == kpl::test::ModalKind::MessageBox;
    return count;
  }
  static CString Text(UINT id) { return LoadResourceText(id); }

  std::mutex detailsLock_;
  // One pair for each dialog, in order: the texts of controls 7580 and 7581. In the revision and
  // rating dialogs these are the project's and the drive's values, in the language dialog the
  // workstation's and the drive's language.
  std::vector<std::pair<std::u16string, std::u16string>> details_;
  // The last dialog's message and the text of its checked language choice (under detailsLock_).
  std::u16string message_, chosenText_;
  // Id of a control to click in each dialog of the run; 0 leaves the dialog's own default choice.
  // It is set between runs, outside the lock.
  int clickInDialog_ = 0;
};

// Whether a different configuration code means a different type depends on the family: 144 with 4
// against 8 stops the run, while 143 and 254 with 1 against 2 pass. Families 20 and 9 differ
// whatever their configuration.
TEST_F(IdentityPhases, TheTypeTestByFamilyAndConfiguration) {
  // The shipped drives and the test's two families, all offline: the phase only reads their identities.
  const auto data = std::filesystem::path(root_.path()) / "C" / "Program Files" / "DriveDB" / "DriveDBData" /
                    "10-drives.xml";
  std::ifstream file(data);
  std::stringstream text;
  text << file.rdbuf();
  std::string xml = text.str();
  // The templates must land inside the root element, hence the search for the last closing tag.
  // Without that tag the position is npos and insert throws, so the test cannot go on with half
  // the data.
  xml.insert(xml.rfind("</DriveDBStandIn>"), kExtraTemplates);
  std::string error;
  ASSERT_TRUE(control().LoadData(xml, &error)) << error;

  struct Case {
    const char* name;
    LONG projectFamily, projectConfig, driveFamily, driveConfig;
    bool typeDialog;
  };
  const Case cases[] = {
      {"family differs", 20, 1, 9, 0, true},
      {"144 with 4 against 8", 144, 4, 144, 8, true},
      {"143 with other configurations", 143, 1, 143, 2, false},
      {"254 with other configurations", 254, 1, 254, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    // A project of family 144 is made with a rating code, and Rated already fixes its
    // configuration at 4, so the table's projectConfig is not used there. The drive of that family
    // takes its configuration from the table, at the same revision 3.1.
    const LONG project = c.projectFamily == 144 ? Rated(11) : Offline(c.projectFamily, c.projectConfig, 1, 1);
    const LONG drive = c.driveFamily == 144 ? Offline(144, c.driveConfig, 3, 1) : Offline(c.driveFamily, c.driveConfig, 1, 1);
    RunScript script;
    script.networkPortDevice = TRUE;
    // Single-port mode: the phase returns after the type test.
    RunWith(script, {"VerifyDriveMatches"}, project, drive, FALSE, kModeDownloadPort, 2);
    EXPECT_EQ(script.seen["result"], c.typeDialog ? FALSE : TRUE);
    if (c.typeDialog) {
      EXPECT_EQ(Templates(), std::vector<UINT>{9029});
      // The failure text is set although no message box follows: closing the type dialog counts as
      // a cancel by the user, who has already been told the reason.
      EXPECT_EQ(script.builtFailureText, Text(kMsgDriveTypeDiffers));
      EXPECT_TRUE(script.seen["UserCancelled"]);
      EXPECT_EQ(FailureBoxes(), 0u);
      EXPECT_EQ(States().back(), drive_module::kCorrelationStopped);
    } else {
      EXPECT_TRUE(Templates().empty());
      EXPECT_EQ(model_.CallsOf("GetModuleAttribute(1, 108").size(), 0u);  // no revision check
    }
  }
}

// The project is at 3.1 and the drive at 2.3. After OK the project's drive is made again at the
// drive's revision, first with language argument -1 to keep its language, then, if that fails,
// with the drive's language 0. Only when both attempts fail does the phase fail.
TEST_F(IdentityPhases, ARevisionOfTheDriveTakenOverOrNot) {
  ASSERT_NO_FATAL_FAILURE(Drive1Is(2, 3, 0));
  const LONG online = OnlineDrive1();
  // Made beforehand so that the scripted re-creation can hand back a real instance, whose revision
  // is read at the end.
  const LONG recreated = Offline(20, 1, 2, 3);
  // Stops short of the language argument, so counting calls by this prefix finds both attempts,
  // while each full text can be scripted with its own result.
  const std::string change = "ChangeFirmwareRevisionConfigCodeLanguage(3, 0, 2, 3, 1, ";
  struct Case {
    const char* name;
    BOOL online;
    int answer;
    HRESULT keepLanguage, driveLanguage;  // the two re-creations
    BOOL result;
    UINT failure;  // 0: none
  };
  const Case cases[] = {
      {"offline OK", FALSE, IDOK, S_OK, S_OK, TRUE, 0},
      {"offline Cancel", FALSE, IDCANCEL, S_OK, S_OK, FALSE, kMsgRevisionCancelled},
      {"online close only", TRUE, IDCANCEL, S_OK, S_OK, FALSE, kMsgRevisionCancelled},
      {"first re-creation fails", FALSE, IDOK, E_FAIL, S_OK, TRUE, 0},
      {"both re-creations fail", FALSE, IDOK, E_FAIL, E_FAIL, FALSE, kMsgProjectDriveNotRecreated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    dialogAnswer_ = c.answer;
    model_.Answer(change + "-1)", c.keepLanguage, {static_cast<int>(recreated)});
    model_.Answer(change + "0)", c.driveLanguage, {static_cast<int>(recreated)});
    RunScript script;
    script.networkPortDevice = TRUE;
    RunWith(script, {"VerifyDriveMatches"}, Offline(20, 1, 3, 1), online, c.online);
    EXPECT_EQ(script.seen["result"], c.result);
    EXPECT_EQ(Templates(), std::vector<UINT>{9030});
    const auto details = Details();
    ASSERT_EQ(details.size(), 1u);
    // The minor revision is padded to three digits: 3.1 reads 3.001 and 2.3 reads 2.003.
    EXPECT_EQ(details[0].first, u"3.001");
    EXPECT_EQ(details[0].second, u"2.003");
    EXPECT_EQ(script.builtFailureText, c.failure != 0 ? Text(c.failure) : CString());
    const size_t tries = model_.CallsOf(change).size();
    if (c.answer == IDCANCEL) {
      EXPECT_TRUE(script.seen["UserCancelled"]);
      EXPECT_EQ(tries, 0u);
      EXPECT_EQ(FailureBoxes(), 0u);
      // After a cancel the trees are left alone, so the checks on the re-created drive below do
      // not apply.
      continue;
    }
    // The second attempt follows only a failed first one: one call when the language could be
    // kept, two otherwise, whether or not the second succeeds.
    EXPECT_EQ(tries, c.keepLanguage == S_OK ? 1u : 2u);
    if (c.result) {
      EXPECT_TRUE(script.seen["RevisionChanged"]);
      EXPECT_EQ(script.seen["CacheSI"], recreated);
      EXPECT_EQ(script.seen["ProjectSI"], recreated);
      EXPECT_EQ(script.seen["ProjectRevision"], script.seen["DriveRevision"]);
      // Attributes 11 and 12 are the major and minor revision, so 2 and 3 show that the tree now
      // in use is the re-created drive and no longer the project's 3.1.
      EXPECT_EQ(DeviceAttribute(script.seen["CacheSI"], 11), 2);
      EXPECT_EQ(DeviceAttribute(script.seen["CacheSI"], 12), 3);
    } else {
      EXPECT_EQ(FailureBoxes(), 1u);
    }
  }
}

// Codes 21 and 22 agree in voltage, duty and current and differ only in the part before the
// current: empty for 21, which leaves two spaces, and STO for 22. Without that part the dialog
// would show the same text twice.
TEST_F(IdentityPhases, EqualRatingTextsShowTheirFourthPart) {
  model_.Answer("GetModuleAttributeFlag(1, 129, 0, 0)", S_OK, {1});
  // Attributes 126 and 127 are the project's rating code and options as the model reports them; 21
  // has to match the instance given as the project's tree.
  model_.Answer("GetModuleAttribute(1, 126, 0)", S_OK, {21});
  model_.Answer("GetModuleAttribute(1, 127, 0)", S_OK, {0});
  const LONG recreated = Rated(22);
  model_.Answer("ChangeFirmwareRevisionRatingCodeLanguage(3, 0, 3, 1, 22, 0, -1)", S_OK, {static_cast<int>(recreated)});
  RunScript script;
  script.networkPortDevice = TRUE;
  RunWith(script, {"VerifyDriveMatches"}, Rated(21), Rated(22));
  EXPECT_EQ(script.seen["result"], TRUE);
  EXPECT_EQ(Templates(), std::vector<UINT>{9035});
  const auto details = Details();
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].first, u"480V ND  1.8A");
  EXPECT_EQ(details[0].second, u"480V ND STO 1.8A");
  EXPECT_TRUE(script.seen["DriveConfigChanged"]);
  EXPECT_FALSE(script.seen["RatingChanged"] == 0);
}

// The rating options are part of a rating: a drive of the project's rating code that reports other options (the
// network gives them) shows the rating dialog, naming both ratings by all four parts, which read the same, each
// with its options, and the project's drive is made again with the drive's code and options; the same options
// on both sides show nothing and make nothing again, whatever they are. Two codes whose four parts read the same
// (22 and 23) also name their codes, whether their options differ or not.
TEST_F(IdentityPhases, RatingOptionsAloneThatDifferShowTheRatingDialog) {
  model_.Answer("GetModuleAttributeFlag(1, 129, 0, 0)", S_OK, {1});
  for (const drivepage_test::IdentityRatingCase& c : drivepage_test::kIdentityRatingCases) {
    SCOPED_TRACE(c.name);
    Clear();
    std::string error;
    const std::u16string network = u"<DeviceNetwork version='1'> <Drive name='Rated' path='sim:rated' template='RAT144'"
                                   u" family='144' config='4' rev='3.1' lang='0' languages='0 4' rating='" +
                                   kpl::Utf16FromUtf8(std::to_string(c.driveCode)) + u"' " +
                                   kpl::Utf16FromUtf8(c.drive) + u"/></DeviceNetwork>";
    ASSERT_TRUE(control().LoadNetworkText(network, &error)) << error;
    LONG online = 0, existed = 0;
    BSTR aux = SysAllocString(u"");
    EXPECT_EQ(schemaManager_->CreateSchemaInstance(3, CComBSTR(u"sim:rated"), &aux, 2, &online, &existed, 0), S_OK);
    SysFreeString(aux);
    ASSERT_NE(online, 0);
    // Checks the premise before the run: if the server read other options from the network text,
    // the expectations below would be judged against the wrong drive.
    ASSERT_EQ(DeviceAttribute(online, 508), c.driveOptions) << "the drive's rating options as the server gives them";
    model_.Answer("GetModuleAttribute(1, 126, 0)", S_OK, {c.projectCode});
    model_.Answer("GetModuleAttribute(1, 127, 0)", S_OK, {c.project});
    const std::string recreate = "ChangeFirmwareRevisionRatingCodeLanguage(3, 0, 3, 1, " + std::to_string(c.driveCode) +
                                 ", " + std::to_string(c.driveOptions) + ", -1)";
    model_.Answer(recreate, S_OK, {static_cast<int>(Rated(c.driveCode))});
    RunScript script;
    script.networkPortDevice = TRUE;
    RunWith(script, {"VerifyDriveMatches"}, Rated(c.projectCode), online);
    EXPECT_EQ(script.seen["result"], TRUE);
    // A changed code and changed options are told apart. With equal codes and options 0 against 1,
    // RatingChanged stays 0, yet the dialog appears and DriveConfigChanged is set; with different
    // codes both are set.
    const bool codesDiffer = c.projectCode != c.driveCode;
    EXPECT_EQ(script.seen["RatingChanged"] != 0, codesDiffer);
    const bool differ = codesDiffer || c.project != c.driveOptions;
    EXPECT_EQ(Templates(), differ ? std::vector<UINT>{9035} : std::vector<UINT>{});
    EXPECT_EQ(script.seen["DriveConfigChanged"] != 0, differ);
    // Counting by the bare name and then by the full text shows that the single call made is the
    // one with the drive's code and options, and that no other variant was tried.
    EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevisionRatingCodeLanguage(").size(), differ ? 1u : 0u);
    EXPECT_EQ(model_.CallsOf(recreate).size(), differ ? 1u : 0u);
    const auto details = Details();
    ASSERT_EQ(details.size(), differ ? 1u : 0u);
    if (differ) {
      // The two rating texts read the same, so each names its options, and its code where the codes differ.
      const auto rating = [codesDiffer](int code, int options) {
        // Codes 22 and 23, both with options 0, give "480V ND STO 1.8A (rating 22, options 0)" and
        // the same with 23; one code on both sides gives "480V ND  1.8A (options 0)", with no code
        // named.
        return kpl::Utf16FromUtf8(codesDiffer ? "480V ND STO 1.8A (rating " + std::to_string(code) + ", options " +
                                                    std::to_string(options) + ")"
                                              : "480V ND  1.8A (options " + std::to_string(options) + ")");
      };
      EXPECT_EQ(details[0].first, rating(c.projectCode, c.project));
      EXPECT_EQ(details[0].second, rating(c.driveCode, c.driveOptions));
    }
  }
}

// With 0 as the project's tree, family and revision come from the model's attributes 106, 108 and
// 109. At 3.1 on both sides the phase gets past the revision and fails at the configuration text.
TEST_F(IdentityPhases, WithoutAProjectDriveTheModelsRevisionIsCompared) {
  model_.Answer("GetModuleAttribute(1, 106, 0)", S_OK, {20});
  model_.Answer("GetModuleAttribute(1, 108, 0)", S_OK, {3});
  model_.Answer("GetModuleAttribute(1, 109, 0)", S_OK, {1});
  const LONG online = OnlineDrive1();  // 3.1
  RunScript script;
  RunWith(script, {"VerifyDriveMatches"}, 0, online);
  EXPECT_FALSE(script.seen["result"]);
  // The same revision shows no dialog; without a project drive the code cannot be compared.
  EXPECT_TRUE(Templates().empty());
  EXPECT_EQ(script.builtFailureText, Text(kMsgProjectConfigTextUnreadable));

  Clear();
  // Only the minor revision is answered anew, so the model now says 3.2 against the drive's 3.1.
  // The revision dialog comes up, and cancelling it gives its own failure text instead of the one
  // above.
  model_.Answer("GetModuleAttribute(1, 109, 0)", S_OK, {2});
  dialogAnswer_ = IDCANCEL;
  RunScript differing;
  RunWith(differing, {"VerifyDriveMatches"}, 0, online);
  EXPECT_EQ(Templates(), std::vector<UINT>{9030});
  EXPECT_EQ(differing.builtFailureText, Text(kMsgRevisionCancelled));
}

// The same status word 0x2 lets an upload go on and stops a download, so the mode matters as much
// as the drive's state. A case that goes on must reach the question about configuration change
// data; one that stops must not.
TEST_F(IdentityPhases, TheDrivesStateStopsOrGoesOnToItsConfigurationChangeData) {
  const LONG online = OnlineDrive1();
  struct Case {
    const char* name;
    uint32_t status;
    bool nvsBlocked;
    int mode;
    UINT stateText;  // 0: goes on
  };
  const Case cases[] = {
      {"faulted", 0x20000, false, kModeUploadAll, kMsgDriveFaulted},
      {"running in an upload", 0x2, false, kModeUploadAll, 0},
      {"running in a download", 0x2, false, kModeDownload, kMsgDownloadBlockedRunning},
      {"storage blocked in a port download", 0, true, kModeDownloadPort, kMsgDownloadBlockedNvs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    // Status word and storage flag are both written for each case, also when they are clear, so
    // nothing of the case before lingers in the simulated drive.
    ASSERT_EQ(network().ScriptStatusWord(kDrivePath, c.status), devicesim::Status::Ok);
    ASSERT_EQ(network().ScriptFlag(kDrivePath, 2023, c.nvsBlocked), devicesim::Status::Ok);
    model_.Answer("GetModuleAttributeFlag(3, 131, 2, 0)", S_OK, {1});
    RunScript script;
    script.networkPortDevice = TRUE;
    // No instance is made for the project's tree, which is just the number 7. Port 0 goes with the
    // port download, and -1 with the modes for the whole drive.
    RunWith(script, {"VerifyDriveState"}, 7, online, FALSE, c.mode, c.mode == kModeDownloadPort ? 0 : -1);
    // The status is recorded even when the phase then stops on it.
    EXPECT_EQ(script.seen["DriveStatus"], static_cast<int>(c.status));
    if (c.stateText != 0) {
      EXPECT_FALSE(script.seen["result"]);
      EXPECT_TRUE(script.seen["UserCancelled"]);
      EXPECT_EQ(Templates(), std::vector<UINT>{9034});
      const auto details = Details();
      ASSERT_EQ(details.size(), 1u);
      EXPECT_EQ(details[0].second, std::u16string(Text(c.stateText).GetString()));
      EXPECT_EQ(FailureBoxes(), 0u);
      EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(3, 131").size(), 0u);
    } else {
      EXPECT_TRUE(script.seen["result"]);
      EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag(3, 131, 2, 0)").size(), 1u);
      EXPECT_TRUE(script.seen["CcvDifferences"]);
    }
  }
}

// Locale 1033 goes with language code 0, English, and 1031 with code 4, German. If the workstation
// matches the drive, the project follows silently; if it matches the project but not the drive, a
// dialog asks, 9038 offline and 9039 online.
TEST_F(IdentityPhases, TheWorkstationsLanguageAgainstTheDrivesAndTheProjects) {
  ASSERT_NO_FATAL_FAILURE(Drive1Is(3, 1, 4));  // German, offering English and German
  ASSERT_EQ(network().Modify(kDrivePath, [](devicesim::Device& d) { d.texts[24] = u"German"; }), devicesim::Status::Ok);
  const LONG online = OnlineDrive1();
  const LONG german = Offline(20, 1, 3, 1, 4);
  const LONG english = Offline(20, 1, 3, 1, 0);
  // The first argument picks the side, 1 for the working tree and 2 for the drive, and the second
  // is the language code. Each answer hands back the instance the run is to use afterwards.
  model_.Answer("ChangeLanguageDrive(1, 4)", S_OK, {static_cast<int>(german)});
  model_.Answer("ChangeLanguageDrive(2, 0)", S_OK, {static_cast<int>(online)});
  model_.Answer("ChangeFirmwareRevisionLanguage(3, 0, 3, 1, 0)", S_OK, {static_cast<int>(english)});

  // A German workstation: the working tree follows the drive without a question.
  model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {1031});
  RunScript silent;
  silent.networkPortDevice = TRUE;
  RunWith(silent, {"VerifyDriveLanguage"}, english, online);
  EXPECT_TRUE(silent.seen["result"]);
  EXPECT_EQ(silent.seen["CacheSI"], german);
  EXPECT_EQ(model_.CallsOf("ChangeLanguageDrive(1, 4)").size(), 1u);
  EXPECT_TRUE(Templates().empty());

  // An English workstation and project.
  model_.Answer("DoCommand(1, 128, 0, 0)", S_OK, {1033});
  struct Case {
    const char* name;
    BOOL online;
    int click;  // 0: the default choice
    int answer;
    int lockFlag;  // 0: none
    const char* expectedCall;  // null: no change of any kind
    BOOL result;
  };
  // The first three rows give the same answer and differ only in the lock flags: with 25 or 2026
  // set, OK still succeeds but nothing is written to the drive.
  const Case cases[] = {
      {"offline OK", FALSE, 0, IDOK, 0, "ChangeLanguageDrive(2, 0)", TRUE},
      {"offline OK, drive locked", FALSE, 0, IDOK, 25, nullptr, TRUE},
      {"offline OK, host locked", FALSE, 0, IDOK, 2026, nullptr, TRUE},
      {"online choice 1", TRUE, 0, IDOK, 0, "ChangeLanguageDrive(2, 0)", TRUE},
      {"online choice 2", TRUE, 7585, IDOK, 0, "DoCommand(1, 126, 0, 0)", TRUE},
      {"online choice 3", TRUE, 7586, IDOK, 0, "DoCommand(1, 126, 1, 0)", TRUE},
      {"online cancelled", TRUE, 0, IDCANCEL, 0, nullptr, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    ASSERT_EQ(network().ScriptFlag(kDrivePath, 25, c.lockFlag == 25), devicesim::Status::Ok);
    ASSERT_EQ(network().ScriptFlag(kDrivePath, 2026, c.lockFlag == 2026), devicesim::Status::Ok);
    clickInDialog_ = c.click;
    dialogAnswer_ = c.answer;
    RunScript script;
    script.networkPortDevice = TRUE;
    RunWith(script, {"VerifyDriveLanguage"}, english, online, c.online);
    EXPECT_EQ(script.seen["result"], c.result);
    ASSERT_FALSE(Templates().empty());
    EXPECT_EQ(Templates()[0], c.online ? 9039u : 9038u);
    // Choice 2 gives 0 + 2 - 1 = 1 and a cancel 0 + 1 - 1 = 0. Should the call at the start be
    // missing, the unsigned result wraps to a huge number and the checks below fail.
    const size_t changes = model_.CallsOf("ChangeLanguageDrive(2").size() + model_.CallsOf("DoCommand(1, 126, ").size() -
                           1;  // the start of every run stores option 0 once
    if (c.expectedCall == nullptr) {
      EXPECT_EQ(changes, 0u);
    } else {
      EXPECT_EQ(changes, 1u);
      // Choice 2 stores the same option 0 as the start of the run, so its text is expected twice;
      // the other calls are unique to the choice.
      EXPECT_EQ(model_.CallsOf(c.expectedCall).size(), std::string(c.expectedCall) == "DoCommand(1, 126, 0, 0)" ? 2u : 1u);
    }
    if (c.expectedCall != nullptr && std::string(c.expectedCall).rfind("ChangeLanguageDrive", 0) == 0) {
      // The project's drive re-made in the workstation's language, the trees read again and checked.
      EXPECT_EQ(model_.CallsOf("ChangeFirmwareRevisionLanguage(3, 0, 3, 1, 0)").size(), 1u);
      EXPECT_EQ(script.seen["CacheSI"], english);
    }
    if (!c.result) { EXPECT_TRUE(script.seen["UserCancelled"]); }

    // What the dialog said against what the answer did.
    std::u16string message, chosen, workstationShown, driveShown;
    {
      // Copied out under the lock so the checks below run without it. The last pair is taken
      // because message_ and chosenText_ also describe the last dialog.
      std::lock_guard<std::mutex> hold(detailsLock_);
      message = message_;
      chosen = chosenText_;
      if (!details_.empty()) std::tie(workstationShown, driveShown) = details_.back();
    }
    EXPECT_EQ(workstationShown, u"English");
    const std::string call = c.expectedCall != nullptr ? c.expectedCall : "";
    if (!c.online) {
      // Offline there is nothing to choose, so the message itself must be true: it may mention the
      // write only when the write happens, and with a lock flag set it must not.
      const bool promisesWrite = message.find(u"Write the workstation's language into the drive") != std::u16string::npos;
      EXPECT_EQ(promisesWrite, call == "ChangeLanguageDrive(2, 0)") << kpl::Utf8FromUtf16(message);
    } else if (c.answer == IDOK) {
      // Ties the wording of the checked choice to its effect: the promised kind and language are
      // read from the text and compared with the call that was made.
      const LanguagePromise promise = PromiseOf(chosen);
      if (call == "ChangeLanguageDrive(2, 0)") {
        EXPECT_EQ(promise.kind, LanguagePromise::WriteIntoDrive) << kpl::Utf8FromUtf16(chosen);
        EXPECT_EQ(promise.language, workstationShown);  // English, code 0, written
      } else {
        EXPECT_EQ(promise.kind, LanguagePromise::KeepShowPropertiesIn) << kpl::Utf8FromUtf16(chosen);
        // Option 0 reads the device properties from the drive, option 1 from the (English) project.
        EXPECT_EQ(promise.language, call == "DoCommand(1, 126, 0, 0)" ? driveShown : u"English");
        // Were the drive's language shown as English too, options 0 and 1 would promise the same
        // and the check above could not tell them apart.
        EXPECT_NE(driveShown, u"English");
      }
    }
  }
}

// The locale ids name the languages the public locale table gives them.
TEST(ComparisonLanguageNames, LocalesNameTheirLanguages) {
  ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("drivepage_testsENU.dll")));
  // The using declarations open these members to the test. The dialog is constructed with empty
  // arguments and never shown.
  struct Probe : CDoCorrelationDlg {
    Probe() : CDoCorrelationDlg(nullptr, FALSE, u"", 0, 0, 0, 0) {}
    using CDoCorrelationDlg::FormatBinaryByte;
    using CDoCorrelationDlg::GetLanguageName;
    using CDoCorrelationDlg::PowerOfTwo;
  };
  // The last row, 1049, is Russian, which has no name of its own here: the lookup falls back to
  // English and still returns TRUE.
  const std::pair<LCID, const char16_t*> table[] = {
      {1033, u"English"}, {1036, u"French"},   {1034, u"Spanish"}, {1040, u"Italian"}, {1031, u"German"},
      {1046, u"Portuguese"}, {1041, u"Japanese"}, {1042, u"Korean"}, {2052, u"Chinese"}, {1049, u"English"},
  };
  {
    // The inner block ends the probe's life before the resource bundle is detached.
    Probe probe;
    for (const auto& [locale, language] : table) {
      CString name;
      EXPECT_TRUE(probe.GetLanguageName(locale, name));
      EXPECT_EQ(name, CString(language)) << locale;
    }
    // Eight digits with leading zeros, highest bit first: 5 is 4 + 1, so the third and the last
    // digit from the right are set.
    EXPECT_EQ(Probe::FormatBinaryByte(5), CString(u"00000101"));
    // Bit 31 is the highest of a 32-bit value, so the result has to be unsigned; as a signed
    // number it would be negative.
    EXPECT_EQ(Probe::PowerOfTwo(31), 0x80000000u);
  }
  kpl::test::detachBundle(GetModuleHandleW(nullptr));
}

}  // namespace
}  // namespace compare_test
