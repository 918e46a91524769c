// The mismatch message dialogs through the UI driver: what each shows for its flags, which answers it offers,
// and what it gives back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PVComponents/TextUtilities.h"
#include "comparison/CorrelateMsgDlg.h"
#include "kpl/kpltest.h"
#include "kpl/test/driver.h"

namespace {

// The encoded form in which the dialogs receive a drive's path. They are expected to show it
// decoded, as a path with backslashes.
constexpr char16_t kEncodedAddress[] = u"!!!CIPPATH!!!TCP-1!12 0c 31 39 32 2e 31 36 38 2e 31 2e 32 30";

// What a dialog showed when it opened.
struct Shown {
  // The defaults match a dialog that never opened, so a callback that did not run fails the first
  // comparison with a real value.
  UINT templateId = 0;
  std::u16string message;      // control 289
  std::u16string address;      // control 7571
  std::u16string location;     // control 7570
  bool okVisible = false;
  std::u16string cancelText;
  bool helpEnabled = false;
  UINT icon = 0;               // control 290
};

// Runs each dialog modally with a callback in the place of the user. The templates and texts come
// from the test resource library, which is attached for the length of one test.
class MismatchDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialogs load their templates and LoadResourceText its strings from these resources, so
    // without them no later check would mean anything. That is why this is an ASSERT.
    ASSERT_TRUE(kpl::test::attachBundle(GetModuleHandleW(nullptr), kpl::test::binPath("drivepage_testsENU.dll")));
    kpl::test::driver().clear();
  }
  void TearDown() override {
    // Removes the callback before the resources go, so that nothing installed by this test can
    // answer a dialog of the next one.
    kpl::test::driver().clear();
    kpl::test::detachBundle(GetModuleHandleW(nullptr));
  }

  // Runs the dialog; `act` answers it after what it shows is noted (default: Cancel).
  INT_PTR Run(CDialog& dialog, Shown& shown, std::function<void(kpl::test::Session&)> act = {}) {
    // The callback must be installed before DoModal, which returns only when the dialog has ended.
    // For the same reason it may capture shown and act by reference.
    kpl::test::driver().install([&](kpl::test::Session& session) {
      shown.templateId = session.info().templateId;
      shown.message = session.control(kCtrlMainMessage).text();
      shown.address = session.control(kCtrlDriveAddress).text();
      shown.location = session.control(kCtrlLocation).text();
      shown.okVisible = session.control(IDOK).visible();
      shown.cancelText = session.control(IDCANCEL).text();
      shown.helpEnabled = session.control(kCtrlHelp).visible() && session.control(kCtrlHelp).enabled();
      shown.icon = session.control(290).iconId();
      // An act replaces the default Cancel, so it has to end the dialog itself.
      if (act) act(session);
      else session.answer(IDCANCEL);
    });
    return dialog.DoModal();
  }
  static std::u16string Text(UINT id) { return std::u16string(LoadResourceText(id).GetString()); }
};

TEST_F(MismatchDialogs, TheBaseShowsWhereTheModuleIsAndTheDecodedAddress) {
  // The second path is the first one cut off after 0c, so it cannot be decoded. The loop holds
  // pointers, and comparing one with kEncodedAddress tells the two cases apart without comparing
  // the text.
  for (const char16_t* address : {kEncodedAddress, u"!!!CIPPATH!!!TCP-1!12 0c 31"}) {
    CCommModuleMismatchDlg dialog(nullptr, TRUE, TRUE, u"Line3 (Drive1)", address, u"Project: A", u"Drive: B");
    Shown shown;
    EXPECT_EQ(Run(dialog, shown), IDCANCEL);
    EXPECT_EQ(shown.templateId, 9031u);
    EXPECT_EQ(shown.location, u"Line3 (Drive1)");
    // A path that does not decode is shown as it is.
    EXPECT_EQ(shown.address, address == kEncodedAddress ? u"TCP-1\\A\\192.168.1.20" : std::u16string(address));
    EXPECT_EQ(shown.message, Text(8088));
    EXPECT_TRUE(shown.okVisible);
    EXPECT_TRUE(shown.helpEnabled);
    EXPECT_EQ(shown.icon, 9026u) << "the plug-in's own icon, not the system's";
  }
}

// One state, with the message id expected from each of the three dialogs. They differ in their
// texts but must agree on whether they ask.
struct AskCase {
  BOOL online;
  BOOL hasNetworkPortDevice;
  UINT revision, configuration, node;  // the message each dialog shows
  bool ask;
};

// A dialog that asks has OK and Cancel. One that only informs hides OK and relabels Cancel with
// text 8162. Online, the device makes no difference; offline without it, the dialogs have messages
// of their own but still do not ask.
TEST_F(MismatchDialogs, RevisionConfigurationAndNodeAskOnlyOfflineWithANetworkPortDevice) {
  const AskCase cases[] = {
      {TRUE, TRUE, 8083, 9036, 8249, false},
      {TRUE, FALSE, 8083, 9036, 8249, false},
      {FALSE, TRUE, 8112, 8026, 8248, true},
      {FALSE, FALSE, 8159, 58115, 8247, false},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "online " << c.online << " device " << c.hasNetworkPortDevice);
    CDriveRevisionMismatchDlg revision(nullptr, c.online, c.hasNetworkPortDevice, u"L", kEncodedAddress, u"", u"", 0);
    CDriveConfigurationMismatchDlg configuration(nullptr, c.online, c.hasNetworkPortDevice, u"L", kEncodedAddress,
                                                 u"", u"", 0);
    CDriveNodeMismatchDlg node(nullptr, c.online, c.hasNetworkPortDevice, u"L", kEncodedAddress, u"", u"", u"5",
                               u"7");
    // Holding the three dialogs as CDialog pointers lets one loop run them, each beside its
    // expected message.
    const std::pair<CDialog*, UINT> dialogs[] = {{&revision, c.revision}, {&configuration, c.configuration},
                                                 {&node, c.node}};
    for (const auto& [dialog, message] : dialogs) {
      Shown shown;
      Run(*dialog, shown);
      EXPECT_EQ(shown.message, Text(message));
      EXPECT_EQ(shown.okVisible, c.ask);
      EXPECT_EQ(shown.cancelText, c.ask ? u"Cancel" : Text(8162));
      EXPECT_EQ(shown.icon, 9026u);
    }
  }
}

// For a download the bits have an order: 0x20000 wins over 0x40000, and that over 0x2. So all
// three together give 8191, the last two 8187, 0x2 alone 8188 and none 8189. Without a download
// both states give 8190.
TEST_F(MismatchDialogs, TheDriveStateTextFollowsTheStatusBits) {
  const struct {
    int status;
    BOOL download;
    UINT message;
  } cases[] = {{0x20000 | 0x40000 | 0x2, TRUE, 8191}, {0x40000 | 0x2, TRUE, 8187}, {0x2, TRUE, 8188},
               {0, TRUE, 8189},                       {0x40000, FALSE, 8190},     {0x2, FALSE, 8190}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    CDriveStateErrorDlg dialog(nullptr, TRUE, TRUE, u"L", kEncodedAddress, u"first", u"second", c.status, c.download);
    Shown shown;
    Run(dialog, shown);
    EXPECT_EQ(shown.templateId, 9034u);
    EXPECT_EQ(shown.message, Text(c.message));
  }
}

// The two flags act separately: online takes away the upload and flagS the download. Only when
// both are set is nothing left to choose, and Cancel then takes text 8162.
TEST_F(MismatchDialogs, TheStaticAssemblyDialogOffersWhatItsLayoutAllows) {
  const struct {
    BOOL flagS, online;
    UINT message;
    bool upload, download;
    bool closeText;
  } layouts[] = {{TRUE, TRUE, 8194, false, false, true},
                 {TRUE, FALSE, 8196, true, false, false},
                 {FALSE, TRUE, 8145, false, true, false},
                 {FALSE, FALSE, 8146, true, true, false}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.message);
    // Every layout is tried with each of the three answers, on a new dialog each time because a
    // run ends with its first answer.
    for (int press : {kCtrlUploadSa, kCtrlDownloadSa, IDCANCEL}) {
      CStaticAssyDiffDlg dialog(nullptr, layout.online, TRUE, u"L", kEncodedAddress, u"", u"", layout.flagS);
      Shown shown;
      bool uploadEnabled = false, downloadEnabled = false;
      const INT_PTR answer = Run(dialog, shown, [&](kpl::test::Session& session) {
        uploadEnabled = session.control(kCtrlUploadSa).enabled();
        downloadEnabled = session.control(kCtrlDownloadSa).enabled();
        // A disabled button would not end the dialog, so the run is cancelled instead and the
        // expected answer stays IDCANCEL.
        if (press == IDCANCEL || !session.control(press).enabled()) session.answer(IDCANCEL);
        else session.control(press).click();
      });
      EXPECT_EQ(shown.message, Text(layout.message));
      EXPECT_EQ(uploadEnabled, layout.upload);
      EXPECT_EQ(downloadEnabled, layout.download);
      EXPECT_EQ(shown.cancelText, layout.closeText ? Text(8162) : u"Cancel");
      // Cancel is the result unless the button was offered: in the second layout the upload gives
      // kStaticAssyUpload, while the download button is disabled and gives IDCANCEL.
      INT_PTR expected = IDCANCEL;
      if (press == kCtrlUploadSa && layout.upload) expected = kStaticAssyUpload;
      if (press == kCtrlDownloadSa && layout.download) expected = kStaticAssyDownload;
      EXPECT_EQ(answer, expected);
    }
  }
}

// OK is answered without touching a radio button, so Choice has to come from the one checked at
// the start: 1 for writing to the drive, 2 for keeping the drive's language and 3 for the
// project's. Offline none is checked and the choice is 0.
TEST_F(MismatchDialogs, TheOnlineLanguageChoiceFollowsItsFlags) {
  struct LanguageCase {
    BOOL online, f, g, h;
    UINT message;         // 0: the template's
    int checked;          // the radio checked at the start, 0 none
    bool driveEnabled, changeEnabled;
    int choice;           // after DoModal, without a click
  };
  // The radio checked first is not simply the first one enabled: in the fifth row writing to the
  // drive is enabled, yet the dialog starts on keeping the drive's language.
  const LanguageCase cases[] = {
      {TRUE, FALSE, TRUE, TRUE, 8220, kCtrlLanguageKeepShowProject, false, true, 3},
      {TRUE, FALSE, TRUE, FALSE, 8220, kCtrlLanguageKeepShowDrive, false, false, 2},
      {TRUE, TRUE, FALSE, TRUE, 8221, kCtrlLanguageKeepShowProject, false, true, 3},
      {TRUE, TRUE, TRUE, TRUE, 8214, kCtrlLanguageWriteToDrive, true, true, 1},
      {TRUE, TRUE, TRUE, FALSE, 8214, kCtrlLanguageKeepShowDrive, true, false, 2},
      {FALSE, TRUE, TRUE, TRUE, 0, 0, true, true, 0},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.online << c.f << c.g << c.h);
    CDriveLanguageMismatchOnlineDlg dialog(nullptr, c.online, TRUE, u"L", kEncodedAddress, u"", u"", u"German",
                                           u"English", c.f, c.g, c.h);
    Shown shown;
    // Stays 0 when no radio button is checked, which is what the offline row expects.
    int checked = 0;
    bool driveEnabled = false, changeEnabled = false;
    std::u16string changeLabel;
    Run(dialog, shown, [&](kpl::test::Session& session) {
      for (int id : {kCtrlLanguageWriteToDrive, kCtrlLanguageKeepShowDrive, kCtrlLanguageKeepShowProject})
        if (session.control(id).checked() == BST_CHECKED) checked = id;
      driveEnabled = session.control(kCtrlLanguageWriteToDrive).enabled();
      changeEnabled = session.control(kCtrlLanguageKeepShowProject).enabled();
      changeLabel = session.control(kCtrlLanguageKeepShowProject).text();
      session.answer(IDOK);
    });
    EXPECT_EQ(shown.message, c.message != 0 ? Text(c.message) : u"");
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(driveEnabled, c.driveEnabled);
    EXPECT_EQ(changeEnabled, c.changeEnabled);
    EXPECT_EQ(dialog.Choice(), c.choice);
    // The first language given to the dialog must appear in the label of the project's choice.
    // Only the online rows check this.
    if (c.online) { EXPECT_NE(changeLabel.find(u"German"), std::u16string::npos); }
  }
}

// With these flags the dialog starts on writing to the drive, which is choice 1, so a result of 3
// can only come from the click.
TEST_F(MismatchDialogs, AClickedLanguageBecomesTheChoice) {
  CDriveLanguageMismatchOnlineDlg dialog(nullptr, TRUE, TRUE, u"L", kEncodedAddress, u"", u"", u"German", u"English",
                                         TRUE, TRUE, TRUE);
  Shown shown;
  Run(dialog, shown, [](kpl::test::Session& session) {
    session.control(kCtrlLanguageKeepShowProject).click();
    session.answer(IDOK);
  });
  EXPECT_EQ(dialog.Choice(), 3);
}

}  // namespace
