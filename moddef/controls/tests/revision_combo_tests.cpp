// The major and minor revision choices: the lists they build from revision list texts, what they select,
// what they write and report when the selection changes (the user's choice or a rebuild with another
// revision), their limits, and the conversion of a token checked against the C library.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "controls/RevisionListText.h"
#include "controls_fixture.h"
#include "panels/testing/RecordingDriveModule.h"
#include "quenmoor_test_support.h"

namespace controls_test {
namespace {

using host::panels::testing::RecordingDriveModule;
using Texts = std::vector<std::string>;

// Adds a trace and a recording drive model to the boxes and the dialog of the base fixture. Both
// boxes start without a list, so each test first builds one with UpdateRevisionList.
class RevisionComboTest : public ControlsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControlsTest::SetUp());
    // Made after the base SetUp, since it needs the root's path, and released before the base
    // TearDown.
    trace_.emplace(root_.path());
  }
  void TearDown() override {
    trace_.reset();
    ControlsTest::TearDown();
  }
  bool Traced(std::u16string_view text) const { return trace_->Has(text); }
  // "1;2;...;n;"
  static CString Revisions(int first, int last) {
    // Closes the last number with a separator as well, since an unclosed token is not read:
    // Revisions(1, 3) gives "1;2;3;". If first is greater than last, the list is empty.
    CString list;
    for (int revision = first; revision <= last; ++revision) list.AppendFormat("%d;", revision);
    return list;
  }

  std::optional<quenmoor_test::PluginTrace> trace_;
  // The test framework builds a new fixture for each test, so the recorded calls start empty.
  RecordingDriveModule model_;
};

TEST_F(RevisionComboTest, EachBoxListsTheRevisionsItTakesAndSelectsTheCurrentOne) {
  // One list text goes to both boxes, with separate expectations, because they filter differently:
  // the minor box drops repeats and values outside 1-255, the major box keeps both.
  struct Case {
    const char16_t* list;
    int current;
    Texts minor;
    std::string minorSelected;
    Texts major;
    std::string majorSelected;
  };
  // Items are sorted by number, so 12 follows 5. In "7;8" the 8 has no closing separator and is
  // not read. Current revision 0 selects the first listed revision above 0 in the order of the
  // text: " 6;+2;-1;x;" selects 6, although 2 stands first in the box. The token "x" converts to
  // 0, which the major box lists and the minor box drops.
  const Case cases[] = {
      {u"5;3;3;12;", 3, {"3=3", "5=5", "12=12"}, "3", {"3=3", "3=3", "5=5", "12=12"}, "3"},
      {u"7;8", 0, {"7=7"}, "7", {"7=7"}, "7"},
      {u"0;4;", 4, {"4=4"}, "4", {"0=0", "4=4"}, "4"},
      // Repeats are whole values: 257 is no repeat of 1; neither it nor 256 is a minor revision.
      {u"1;257;256;", 1, {"1=1"}, "1", {"1=1", "256=256", "257=257"}, "1"},
      {u" 6;+2;-1;x;", 0, {"2=2", "6=6"}, "6", {"-1=-1", "0=0", "2=2", "6=6"}, "6"},
      {u"", 0, {}, "", {}, ""},
      // No revision above 0: the target stays 0.
      {u"0;", 0, {}, "", {"0=0"}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kpl::Utf8FromUtf16(c.list));
    // Each case starts with empty boxes, so items left by the case before cannot pass for its own.
    minor_.ResetContent();
    major_.ResetContent();
    EXPECT_TRUE(minor_.UpdateRevisionList(c.list, c.current));
    EXPECT_TRUE(major_.UpdateRevisionList(c.list, c.current, nullptr));
    EXPECT_EQ(Items(minor_), c.minor);
    EXPECT_EQ(Selected(minor_), c.minorSelected);
    EXPECT_EQ(Items(major_), c.major);
    EXPECT_EQ(Selected(major_), c.majorSelected);
    // The remembered selection matches the box after such a rebuild, so choosing the same item
    // again counts as no change.
    EXPECT_EQ(minor_.GetLastSelection(), minor_.GetCurSel());
    EXPECT_EQ(major_.GetLastSelection(), major_.GetCurSel());
  }
  EXPECT_TRUE(dialog_.calls.empty()) << "the current revision was the previous value each time";
  EXPECT_TRUE(Traced(u"WARNING: Minor revision outside 1-255 skipped: 257"));
  EXPECT_TRUE(Traced(u"WARNING: Minor revision outside 1-255 skipped: 256"));
}

TEST_F(RevisionComboTest, TheDriveModelDecidesWhichMajorRevisionsAreListed) {
  // The third argument is the revision asked about. An S_OK answer of 0 takes revision 0 off the
  // list. No answer is prepared for 4, so that question fails with E_NOTIMPL and 4 stays.
  model_.Answer("GetModuleAttributeFlag(1, 128, 0, 0)", S_OK, {0});
  EXPECT_TRUE(major_.UpdateRevisionList(u"0;4;", 4, &model_));
  EXPECT_EQ(Items(major_), (Texts{"4=4"}));
  EXPECT_EQ(model_.CallsOf("GetModuleAttributeFlag"),
            (std::vector<std::string>{"GetModuleAttributeFlag(1, 128, 0, 0) -> S_OK [0]",
                                      "GetModuleAttributeFlag(1, 128, 4, 0) -> E_NOTIMPL [1]"}))
      << "a failed question keeps the revision";
}

TEST_F(RevisionComboTest, ListsBeyondTheLimitsFail) {
  // The limits are tried without and with a drive model, since the model can take revisions away
  // and must not thereby raise a limit.
  for (int round = 0; round < 2; ++round) {
    const bool withModel = round == 1;
    SCOPED_TRACE(withModel ? "with a drive model refusing the 51st" : "without a drive model");
    // The model would drop revision 51 and leave 50, yet the list of 51 below still fails: the
    // count is checked on the revisions read, not on those the model lets through.
    if (withModel) model_.Answer("GetModuleAttributeFlag(1, 128, 51, 0)", S_OK, {0});
    // Gives both boxes a known list and selection at the start of the round, as the round before
    // ends with a cleared major box and a full minor box.
    ASSERT_TRUE(minor_.UpdateRevisionList(u"3;5;", 5));
    ASSERT_TRUE(major_.UpdateRevisionList(u"3;5;", 5, withModel ? &model_ : nullptr));

    // 2048 characters are a list; 2049 fail and keep the items.
    CString longest = u"3;9;";
    while (longest.GetLength() < kMaxRevisionListLength) longest += u"x";
    EXPECT_TRUE(minor_.UpdateRevisionList(longest, 5));
    EXPECT_TRUE(major_.UpdateRevisionList(longest, 5, withModel ? &model_ : nullptr));
    EXPECT_EQ(Items(minor_), (Texts{"3=3", "9=9"}));
    EXPECT_EQ(Items(major_), (Texts{"3=3", "9=9"}));
    const CString tooLong = longest + u"x";
    // The length is checked before the items are touched, so 3 and 9 survive. Too many revisions,
    // further down, leave the boxes empty instead.
    EXPECT_FALSE(minor_.UpdateRevisionList(tooLong, 5));
    EXPECT_FALSE(major_.UpdateRevisionList(tooLong, 5, withModel ? &model_ : nullptr));
    EXPECT_EQ(Items(minor_), (Texts{"3=3", "9=9"}));
    EXPECT_EQ(Items(major_), (Texts{"3=3", "9=9"}));
    EXPECT_TRUE(Traced(u"ERROR: Revision list exceeds max length: 2049"));

    // 50 revisions are listed, a 51st fails the list.
    EXPECT_TRUE(minor_.UpdateRevisionList(Revisions(1, 50), 1));
    EXPECT_EQ(minor_.GetCount(), 50);
    EXPECT_FALSE(minor_.UpdateRevisionList(Revisions(1, 51), 1));
    EXPECT_FALSE(major_.UpdateRevisionList(Revisions(1, 51), 1, withModel ? &model_ : nullptr));
    // The minor box held 50 items a moment ago: a list that fails on its count takes the old items
    // with it and leaves no selection.
    EXPECT_EQ(minor_.GetCount(), 0);
    EXPECT_EQ(major_.GetCount(), 0);
    EXPECT_EQ(minor_.GetCurSel(), -1);
    // The minor box counts revisions it takes: repeats and values outside 1-255 do not count.
    EXPECT_TRUE(minor_.UpdateRevisionList(Revisions(1, 50) + u"3;0;300;", 1));
  }
}

TEST_F(RevisionComboTest, ATokenLongerThanSixCharactersIsSkippedWithATrace) {
  // The middle token has seven characters and is skipped. Spaces and the sign count towards the
  // length, but "  +12" has just five and converts to 12.
  EXPECT_TRUE(major_.UpdateRevisionList(u"4;1234567;  +12;", 0, nullptr));
  EXPECT_EQ(Items(major_), (Texts{"4=4", "12=12"}));
  // The number at the end of the trace is the token's position counted from 0, not its text:
  // 1234567 is the second token.
  EXPECT_TRUE(Traced(u"WARNING: Revision token longer than 6 characters skipped. Token: 1"));
}

TEST_F(RevisionComboTest, AUserChoiceIsWrittenAndReportedOnce) {
  // Needed for HasModuleDefinitionChanges below, which asks whether the choice has made the
  // definition dirty.
  dialog_.EnableDirtyTracking();
  ASSERT_TRUE(major_.UpdateRevisionList(u"3;5;12;", 3, nullptr));
  ASSERT_TRUE(minor_.UpdateRevisionList(u"1;2;", 1));
  EXPECT_TRUE(dialog_.calls.empty()) << "a rebuild raises no selection handler";

  // Item 0 is revision 3, the current one. Both the reports and the host's calls are checked, so a
  // silent write of the same value would show as well.
  Control(kMajorId).select(0);
  EXPECT_TRUE(dialog_.calls.empty()) << "the selected item chosen again writes nothing";
  EXPECT_EQ(HostCalls("ITypeDefinition.put_MajorRevision"), 0u);

  Control(kMajorId).select(u"12");
  EXPECT_EQ(EditedMajorRevision(), 12);
  // The change is announced before the definition is marked. A major revision belongs to the type
  // definition and is marked (FALSE, TRUE); a minor revision goes to the property cache and is
  // marked (TRUE, FALSE).
  EXPECT_EQ(dialog_.calls, (Texts{"OnMajorRevChange", "MarkChanged(FALSE, TRUE)"}));
  EXPECT_TRUE(dialog_.HasModuleDefinitionChanges());

  dialog_.calls.clear();
  Control(kMinorId).select(u"2");
  LONG pending = 0;
  // Read from the property cache, because the minor revision waits there as a pending change.
  dialog_.GetIModulePropertyCache()->get_MinorRevision(&pending);
  EXPECT_EQ(pending, 2);
  EXPECT_EQ(dialog_.calls, (Texts{"OnMinorRevChange", "MarkChanged(TRUE, FALSE)"}));

  // A refused write leaves the choice on screen and reports nothing.
  dialog_.calls.clear();
  FailNext("ITypeDefinition", "put_MajorRevision", E_ACCESSDENIED);
  Control(kMajorId).select(u"5");
  EXPECT_EQ(Selected(major_), "5");
  EXPECT_EQ(EditedMajorRevision(), 12);
  EXPECT_TRUE(dialog_.calls.empty());

  // Commits of the selection, as the dialog makes them after changing a revision itself.
  EXPECT_EQ(major_.CommitSelection(), S_OK);
  EXPECT_EQ(EditedMajorRevision(), 5);
  EXPECT_EQ(minor_.CommitSelection(), S_OK);
  EXPECT_EQ(dialog_.calls, (Texts{"MarkChanged(FALSE, TRUE)", "MarkChanged(TRUE, FALSE)"}));
  int revision = 0;
  EXPECT_TRUE(major_.GetSelectedRevision(&revision));
  EXPECT_EQ(revision, 5);
}

TEST_F(RevisionComboTest, ARebuildWithAnotherRevisionWritesIt) {
  // The first lists set 3 as the previous revision of both boxes, which the rebuilds with 5 then
  // differ from.
  ASSERT_TRUE(major_.UpdateRevisionList(u"3;5;", 3, nullptr));
  ASSERT_TRUE(minor_.UpdateRevisionList(u"3;5;", 3));

  EXPECT_TRUE(major_.UpdateRevisionList(u"3;5;", 5, nullptr));
  EXPECT_EQ(EditedMajorRevision(), 5);
  // The major box forgets its last selection after such a rebuild, while the minor box remembers
  // index 1, the place of 5. The reports differ too: only the minor box announces the change
  // before it is marked.
  EXPECT_EQ(major_.GetLastSelection(), -1) << "the next choice of any item is handled";
  EXPECT_TRUE(minor_.UpdateRevisionList(u"3;5;", 5));
  EXPECT_EQ(minor_.GetLastSelection(), 1);
  EXPECT_EQ(dialog_.calls, (Texts{"MarkChanged(FALSE, TRUE)", "OnMinorRevChange", "MarkChanged(TRUE, FALSE)"}));

  // A revision not listed: nothing is selected and the write fails, so nothing is marked.
  dialog_.calls.clear();
  // The result speaks for the list alone: it is TRUE although 9 is not listed and nothing gets
  // selected.
  EXPECT_TRUE(major_.UpdateRevisionList(u"3;5;", 9, nullptr));
  EXPECT_TRUE(minor_.UpdateRevisionList(u"3;5;", 9));
  EXPECT_EQ(major_.GetCurSel(), -1);
  EXPECT_EQ(minor_.GetCurSel(), -1);
  // Without a selection there is no revision to write, so both writes fail instead of storing a
  // default.
  EXPECT_EQ(major_.WriteToTypeDefinition(), E_FAIL);
  EXPECT_EQ(minor_.WriteToCache(), E_FAIL);
  // Starts at a value that neither list contains, so an out parameter that was written would show.
  int revision = 7;
  EXPECT_FALSE(minor_.GetSelectedRevision(&revision));
  EXPECT_EQ(revision, 7) << "nothing written";
  EXPECT_TRUE(dialog_.calls.empty());
}

TEST_F(RevisionComboTest, TheBoxesAreEnabledWhileTheDefinitionMayChange) {
  for (BOOL allowed : {FALSE, TRUE}) {
    dialog_.allowDefinition = allowed;
    // The other permission is set to the opposite, so a box that followed the wrong one would fail
    // in both rounds. The lists are rebuilt afterwards because the rebuild brings the enabled
    // state up to date.
    dialog_.allowProperties = !allowed;
    ASSERT_TRUE(major_.UpdateRevisionList(u"3;", 3, nullptr));
    ASSERT_TRUE(minor_.UpdateRevisionList(u"3;", 3));
    EXPECT_EQ(Control(kMajorId).enabled(), allowed != FALSE);
    EXPECT_EQ(Control(kMinorId).enabled(), allowed != FALSE);
  }
}

// Outside reference: the C library's strtol in the C locale, clamped to the range of int.
TEST(RevisionTokenTest, ConvertsAsTheCLibraryDoes) {
  // The tokens cover leading white space, signs, trailing text and the ends of int. A second sign
  // stops the conversion, so "+-3" gives 0; "0x1A" gives 0 in base 10, and "1 2" gives 1.
  const char* const tokens[] = {"12",     "  7",        "\t+9",       "-4",         "+-3",         "3x",
                                "x3",     "",           " ",          "007",        "+",           "-",
                                "--5",    " \n\v\f\r8", "999999",     "2147483647", "2147483648",  "-2147483648",
                                "-2147483649", "99999999999999999999", "1 2", "+0", "-0", "0x1A", "12;"};
  for (const char* token : tokens) {
    SCOPED_TRACE(std::string("\"") + token + "\"");
    errno = 0;
    // Converted in 64 bits, because long has 32 bits on Windows. 2147483648 is read exactly and
    // then clamped to INT_MAX; the token of twenty nines first stops at the end of long long and
    // is clamped from there.
    long long expected = std::strtoll(token, nullptr, 10);
    if (expected > INT_MAX) expected = INT_MAX;
    if (expected < INT_MIN) expected = INT_MIN;
    std::u16string wide;
    // Widening character by character is enough, since the tokens are plain ASCII.
    for (const char* c = token; *c != 0; ++c) wide += static_cast<char16_t>(*c);
    EXPECT_EQ(ConvertRevisionToken(wide), expected);
  }
}

TEST(RevisionTokenTest, ReadsOnlyTokensClosedBySeparators) {
  // Empty tokens count as 0, so the first and third give 0. 1234567 is the token at position 3 and
  // lands in the other list, without leaving a gap in the values. The 9 has no separator after it
  // and is not read.
  const RevisionTokens tokens = ReadRevisionTokens(u";3;;1234567;12;9");
  EXPECT_EQ(tokens.values, (std::vector<int>{0, 3, 0, 12}));
  EXPECT_EQ(tokens.tooLongTokens, (std::vector<int>{3}));
}

}  // namespace
}  // namespace controls_test
