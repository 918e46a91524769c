// The validating and spin edits in the directing dialog, worked through the UI driver: typed characters and
// pastes, the spin steps with wrapping, paging and held arrows on the manual clock, ranges, read-only state and
// zero padding, and the minor revision edit with the property cache.
#include <filesystem>

#include "controls/MinorRevEdit.h"
#include "controls/TextConverters.h"
#include "controls_fixture.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;

// Puts the tests on a manual clock, so held arrows speed up by the time the driver lets pass and
// not by how fast the machine runs. The edits themselves are made in the tests.
class SpinEditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControlsTest::SetUp());
    kpl::test::Clock::useManual(1'700'000'000'000);
  }
  std::u16string Text() const { return Control(kSpinEditId).text(); }
  // Counts over the whole journal, so an expected number is the total so far and not the beeps
  // since the last check.
  static size_t Beeps() {
    size_t beeps = 0;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal()) beeps += entry.api == "MessageBeep" ? 1 : 0;
    return beeps;
  }
};

TEST_F(SpinEditTest, SpinningWrapsPagesAndSpeedsUpWhileHeld) {
  // The edit gets the id of its spin button, and SubclassDlgItem then attaches it to the existing
  // dialog control. Being a local, it exists for this test alone.
  CIntegerSpin spin(kSpinButtonId);
  ASSERT_TRUE(spin.SubclassDlgItem(kSpinEditId, &dialog_));
  EXPECT_EQ(Text(), u"0");
  spin.SetRange(1, 255);
  EXPECT_EQ(spin.GetPage(), 5) << "a 255-value range over the last accelerator, 50";
  spin.SetValue(255);
  // Wrapping is on unless switched off: one step up from 255 gives 1, and one step down from there
  // gives 255 again.
  Control(kSpinButtonId).spin(1);
  EXPECT_EQ(Text(), u"1");
  Control(kSpinButtonId).spin(-1);
  EXPECT_EQ(Text(), u"255");
  spin.m_bWrap = FALSE;
  Control(kSpinButtonId).spin(1);
  EXPECT_EQ(Text(), u"255") << "without wrapping the end holds";

  spin.SetValue(100);
  // The page limits the acceleration. The last accelerator would step by 50, but the page of this
  // range is 5, so the third and fourth notifications add 5 each.
  Control(kSpinButtonId).spin(4, 4500);
  EXPECT_EQ(Text(), u"113") << "1, then 2, then at most a page of 5 a notification: 101, 103, 108, 113";

  // A text that is no number steps from the range's start.
  spin.SetWindowText(u"abc");
  // The first step lands on the start itself, 1, and not on the value after it.
  Control(kSpinButtonId).spin(1);
  EXPECT_EQ(Text(), u"1");
  int minimum = 0, maximum = 0;
  spin.GetRange(&minimum, &maximum);
  EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(1, 255));
}

TEST_F(SpinEditTest, RangesReadOnlyStateAndPadding) {
  CIntegerSpin spin(kSpinButtonId);
  ASSERT_TRUE(spin.SubclassDlgItem(kSpinEditId, &dialog_));
  spin.SetRange(10, -5);  // reversed: spins downwards
  int minimum = 0, maximum = 0;
  spin.GetRange(&minimum, &maximum);
  EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(10, -5));
  // The range reaches below zero, so the edit accepts a minus sign.
  EXPECT_EQ(spin.GetSignMode(), kSignModePlusMinus);
  spin.SetValue(0);
  // In a reversed range a step up moves towards the second end, so 0 becomes -1.
  Control(kSpinButtonId).spin(1);
  EXPECT_EQ(Text(), u"-1");

  // A range of one value leaves nothing to choose, so the edit and its button are both disabled.
  spin.SetRange(5, 5);
  EXPECT_FALSE(Control(kSpinEditId).enabled());
  EXPECT_FALSE(Control(kSpinButtonId).enabled()) << "the buddy follows the edit";
  // Lifting the read-only state has no effect while the range holds a single value; the wider
  // range below is what enables the edit again.
  spin.SetReadOnly(FALSE);
  EXPECT_TRUE(Control(kSpinEditId).readOnly()) << "a single value cannot be edited";
  spin.SetRange(0, 10);
  EXPECT_TRUE(Control(kSpinEditId).enabled());
  spin.SetReadOnly(TRUE);
  EXPECT_TRUE(Control(kSpinEditId).readOnly());
  EXPECT_FALSE(Control(kSpinButtonId).enabled());
  spin.SetReadOnly(FALSE);
  EXPECT_FALSE(Control(kSpinEditId).readOnly());
  EXPECT_TRUE(Control(kSpinButtonId).enabled());

  // The text limit also sets the width of the padding: with 4 characters, 7 is shown as 0007.
  spin.LimitText(4);
  spin.SetZeroPad(TRUE);
  spin.SetValue(7);
  EXPECT_EQ(Text(), u"0007");
  spin.m_bClampOnSet = TRUE;
  // Padding goes off first, so the clamped value appears as plain 10. 70 lies above the range 0 to
  // 10 and is cut to its upper end.
  spin.SetZeroPad(FALSE);
  spin.SetValue(70);
  EXPECT_EQ(Text(), u"10");
  spin.ShowWindow(SW_HIDE);
  EXPECT_FALSE(Control(kSpinButtonId).visible());
  spin.ShowWindow(SW_SHOW);

  // A read-only edit taking the focus puts the caret at the end instead of selecting its text.
  spin.SetReadOnly(TRUE);
  // The whole text is selected beforehand, so the caret at 2, the length of "10", can only come
  // from taking the focus.
  spin.SetSel(0, -1);
  spin.SetFocus();
  int start = -1, end = -1;
  spin.GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 2));
}

TEST_F(SpinEditTest, TypedCharactersAndPastesPassTheMask) {
  CIntegerSpin spin(kSpinButtonId);
  ASSERT_TRUE(spin.SubclassDlgItem(kSpinEditId, &dialog_));
  spin.SetRange(0, 10);
  spin.SetWindowText(u"");
  // The range 0 to 10 has no negative values, so the minus sign is refused as well. The mask
  // judges the form and not the size: 42 is accepted although it is above 10.
  Control(kSpinEditId).type(u"-4x2");
  EXPECT_EQ(Text(), u"42") << "the minus sign and the letter vanish";
  EXPECT_EQ(Beeps(), 0u);

  // A negative lower end lets one minus sign in at the front; the second one in "-3-" is dropped.
  spin.SetRange(-5, 5);
  spin.SetWindowText(u"");
  Control(kSpinEditId).type(u"-3-");
  EXPECT_EQ(Text(), u"-3");
  spin.SetSel(0, 0);
  Control(kSpinEditId).type(u"1");
  EXPECT_EQ(Text(), u"-3") << "no digit before the sign";

  spin.SetSel(0, -1);
  Control(kSpinEditId).paste(u" 12 ");
  EXPECT_EQ(Text(), u"12") << "trimmed";
  EXPECT_TRUE(spin.CanUndo());
  // A paste is taken or refused as a whole. Typing would drop the x and keep the 1, but this text
  // changes nothing and beeps once.
  Control(kSpinEditId).paste(u"1x");
  EXPECT_EQ(Text(), u"12");
  EXPECT_EQ(Beeps(), 1u);

  // Ctrl+A selects the whole text.
  BYTE keys[256] = {};
  // Ctrl+A arrives as character 1 with Ctrl held, so the key is marked as down for the message and
  // released again, or later typing would run with Ctrl held.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  spin.SetSel(1, 1);
  spin.SendMessage(WM_CHAR, 1, 1);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  int start = -1, end = -1;
  spin.GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 2));

  // Leaving the edit shows the plain form of the number.
  spin.SetWindowText(u"007");
  // The edit must own the focus before it can lose it. Typing an empty text into another control
  // just moves the focus there.
  spin.SetFocus();
  Control(kMajorId).type(u"");
  EXPECT_EQ(Text(), u"7");
}

// Runs the minor revision edit against the plug-in's real message texts, which it makes the
// current resources for the duration of a test.
class MinorRevEditTest : public SpinEditTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SpinEditTest::SetUp());
    // The plug-in's English texts are the resources the edit's messages come from.
    const auto folder = std::filesystem::path(root_.path()) / "C" / "Program Files" / "Quenmoor";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(KPL_BIN_DIR) / "QuenmoorENU.dll", folder / "QuenmoorENU.dll");
    // The path on drive C is the folder made above under the test's root. Loading as a data file
    // gives access to the resources without running any code of the library.
    texts_ = LoadLibraryExW(u"C:\\Program Files\\Quenmoor\\QuenmoorENU.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(texts_, nullptr);
    // Saved before the switch, because TearDown has to put it back.
    ownTexts_ = AfxGetResourceHandle();
    AfxSetResourceHandle(texts_);
    ASSERT_TRUE(edit_.SubclassDlgItem(kSpinEditId, &dialog_));
  }
  void TearDown() override {
    // The old resources return before the library is released, so the resource handle does not
    // point at an unloaded module. The null check is for a SetUp that stopped before loading it.
    AfxSetResourceHandle(ownTexts_);
    if (texts_ != nullptr) FreeLibrary(texts_);
    SpinEditTest::TearDown();
  }
  bool Pending() { return dialog_.GetIModulePropertyCache()->CachedChangesExist() != FALSE; }

  HMODULE texts_ = nullptr;
  HINSTANCE ownTexts_ = nullptr;
  CMinorRevEdit edit_{kSpinButtonId};
};

TEST_F(MinorRevEditTest, ShowsTheCachedRevisionAndWritesOnlyAValidEntry) {
  LONG cached = 0;
  // Read before the edit is attached to the dialog, so the expected text comes from the cache and
  // not from the edit.
  dialog_.GetIModulePropertyCache()->get_MinorRevision(&cached);
  ASSERT_EQ(edit_.InitDirectedCtrl(&dialog_), S_OK);
  CString expected;
  expected.Format("%d", static_cast<int>(cached));
  EXPECT_EQ(Text(), expected.View());
  EXPECT_EQ(edit_.GetPage(), 5);
  EXPECT_EQ(edit_.GetLimitText(), 4u);
  dialog_.calls.clear();

  struct Case {
    const char16_t* text;
    HRESULT result;
    const char16_t* message;
    int helpId;
  };
  // The two help ids separate a number outside the range from a text that is no number; an empty
  // text has its own result but shares the message of the second kind.
  const Case cases[] = {
      {u"0", kCnvBelowMinimum, u"0 is outside the range from 1 to 255.", 0x3012D},
      {u"256", kCnvAboveMaximum, u"256 is outside the range from 1 to 255.", 0x3012D},
      {u"x", kCnvNotANumber, u"Enter a whole number from 1 to 255.", 0x3012E},
      {u"", kCnvEmptyText, u"Enter a whole number from 1 to 255.", 0x3012E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.text));
    edit_.SetWindowText(c.text);
    CPromptInfo prompt;
    EXPECT_EQ(edit_.Validate(&prompt), c.result);
    EXPECT_EQ(prompt.m_strText, c.message);
    EXPECT_EQ(prompt.m_nHelpContext, c.helpId);
    // Commit checks the entry again and returns the same code as Validate, without writing.
    EXPECT_EQ(edit_.Commit(), c.result);
    EXPECT_FALSE(Pending()) << "a refused entry leaves the cache untouched";
  }
  edit_.SetWindowText(u"17");
  EXPECT_EQ(edit_.Commit(), S_OK);
  dialog_.GetIModulePropertyCache()->get_MinorRevision(&cached);
  EXPECT_EQ(cached, 17);
  // The five changes are the four refused texts and 17. A refused text is reported too, since the
  // report follows the text, and the commits add none of their own.
  Texts reports;
  for (int change = 0; change < 5; ++change)
    reports.insert(reports.end(), {"OnMinorRevChange", "MarkChanged(TRUE, FALSE)"});
  EXPECT_EQ(dialog_.calls, reports) << "one report per change of the text";
}

TEST_F(MinorRevEditTest, IsEnabledWithKeyingAndPermission) {
  ASSERT_EQ(edit_.InitDirectedCtrl(&dialog_), S_OK);
  struct Case {
    LONG keying;
    BOOL allowed;
    bool enabled;
  };
  // Keying 0 and 1 leave the edit enabled and 2 disables it. The last case has a permitted keying,
  // so there the missing permission alone disables. The permission is allowProperties, not the
  // allowDefinition that the revision boxes follow.
  for (const Case& c : {Case{0, TRUE, true}, Case{1, TRUE, true}, Case{2, TRUE, false}, Case{0, FALSE, false}}) {
    dialog_.GetIModulePropertyCache()->put_KeyingID(c.keying);
    dialog_.allowProperties = c.allowed;
    EXPECT_EQ(edit_.UpdateControl(), S_OK);
    EXPECT_EQ(Control(kSpinEditId).enabled(), c.enabled) << c.keying << " " << c.allowed;
  }
  FailNext("IModule", "get_KeyingID", E_ACCESSDENIED);
  // Revert drops the cached keying, so the next read has to go to the module and meets the armed
  // failure. The permission is granted again to leave the keying as the one reason for disabling.
  dialog_.GetIModulePropertyCache()->Revert();
  dialog_.allowProperties = TRUE;
  edit_.UpdateEnabledState();
  EXPECT_FALSE(Control(kSpinEditId).enabled()) << "an unreadable keying disables";
}

}  // namespace
}  // namespace controls_test
