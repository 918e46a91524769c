// The rules of the controls apart from their windows: edits, spin buttons, item lists and IP address fields.
#include <gtest/gtest.h>

#include "controls/edit_model.h"
#include "controls/ipaddr_model.h"
#include "controls/item_list.h"
#include "controls/spin_model.h"

namespace {

using kpl::ui::controls::EditModel;
using kpl::ui::controls::EditOutcome;
using kpl::ui::controls::IpAddressModel;
using kpl::ui::controls::ItemList;
using kpl::ui::controls::SpinAccel;
using kpl::ui::controls::SpinModel;

// Exercises the models behind the controls directly, without windows, messages or a clock: time is
// passed in as plain millisecond numbers. Edits and IP fields report each action through a
// returned value, while spin buttons ask a callback before they move. TypeAll feeds an edit one
// character at a time and returns the outcome of the last one, so an earlier refusal does not show
// in its result. The cases run their steps in sequence on one object, so each check depends on the
// steps above it.
EditOutcome TypeAll(EditModel& edit, std::u16string_view chars) {
  EditOutcome last;
  for (char16_t c : chars) last = edit.TypeChar(c);
  return last;
}

TEST(EditRules, TypedCharactersReplaceTheSelectionAndUndoAsOneRun) {
  EditModel edit;
  edit.SetText(u"abcdef");
  edit.SetSelection(1, 3);  // "bc"
  // "XY" takes the place of "bc" and leaves the caret after the Y, at 3.
  EXPECT_TRUE(TypeAll(edit, u"XY").changed);
  EXPECT_EQ(edit.text(), u"aXYdef");
  EXPECT_EQ(edit.selectionStart(), 3u);
  EXPECT_EQ(edit.selectionEnd(), 3u);
  // One undo takes back both letters and restores the old selection as well as the text.
  EXPECT_TRUE(edit.Undo().changed);
  EXPECT_EQ(edit.text(), u"abcdef");
  EXPECT_EQ(edit.selectionStart(), 1u);
  EXPECT_EQ(edit.selectionEnd(), 3u);
  edit.Undo();  // undoing the undo redoes
  EXPECT_EQ(edit.text(), u"aXYdef");
  edit.TypeChar(8);  // backspace
  EXPECT_EQ(edit.text(), u"aXdef");
  // From 0 to -1 selects the whole text, so one backspace empties it.
  edit.SetSelection(0, -1);
  edit.TypeChar(8);
  EXPECT_EQ(edit.text(), u"");
  EXPECT_FALSE(edit.TypeChar(8).changed);  // nothing before the caret
  EXPECT_FALSE(edit.TypeChar(u'\t').changed);  // control characters are no text
}

TEST(EditRules, SelectionsAreClippedAndMinusOneMeansNoneOrTheEnd) {
  EditModel edit;
  edit.SetText(u"hello");
  // Start and end are given first, then the selection expected. {4, 1} is put in order as 1 to 4,
  // and {2, 99} is clipped to the length 5. A start of -7 comes out as if it lay past the end:
  // clipped to 5 and ordered with 3, it gives 3 to 5.
  struct Case { int64_t start, end; uint32_t from, to; } cases[] = {
      {0, -1, 0, 5}, {4, 1, 1, 4}, {2, 99, 2, 5}, {-7, 3, 3, 5}, {3, 3, 3, 3},
  };
  for (const Case& c : cases) {
    edit.SetSelection(c.start, c.end);
    EXPECT_EQ(edit.selectionStart(), c.from) << c.start << "," << c.end;
    EXPECT_EQ(edit.selectionEnd(), c.to) << c.start << "," << c.end;
  }
  edit.SetSelection(1, 4);
  edit.SetSelection(-1, 0);  // removes the selection, the caret stays at its end
  EXPECT_EQ(edit.selectionStart(), 4u);
  EXPECT_EQ(edit.selectionEnd(), 4u);
}

TEST(EditRules, DigitsOnlyEditsRefuseOtherCharactersWithABeep) {
  EditModel edit;
  edit.SetDigitsOnly(true);
  for (char16_t c : std::u16string(u"-+.a ")) {
    EditOutcome refused = edit.TypeChar(c);
    EXPECT_FALSE(refused.changed);
    EXPECT_TRUE(refused.beep);
  }
  EXPECT_TRUE(TypeAll(edit, u"42").changed);
  EXPECT_EQ(edit.text(), u"42");
  // One character that is no digit refuses the whole paste; the "1" is not inserted either.
  EditOutcome paste = edit.Paste(u"1x");
  EXPECT_TRUE(paste.beep);
  EXPECT_EQ(edit.text(), u"42");
  // The text is cut at the line break before the digits are checked, so the letters after it cause
  // no refusal.
  EXPECT_TRUE(edit.Paste(u"7\r\nnot pasted").changed);  // one line only
  EXPECT_EQ(edit.text(), u"427");
}

TEST(EditRules, TheLimitRefusesTypingAndPastesWholeButCutsReplacements) {
  EditModel edit;
  edit.SetLimit(3);
  TypeAll(edit, u"12");
  // Two characters are held and the limit is 3, so "34" does not fit. It is refused whole rather
  // than cut to "3".
  EditOutcome paste = edit.Paste(u"34");
  EXPECT_TRUE(paste.beep);
  EXPECT_TRUE(paste.maxText);
  EXPECT_FALSE(paste.changed);
  EXPECT_EQ(edit.text(), u"12");
  EXPECT_TRUE(edit.Paste(u"3").changed);
  EditOutcome typed = edit.TypeChar(u'4');
  EXPECT_TRUE(typed.maxText);
  EXPECT_TRUE(typed.beep);
  EXPECT_EQ(edit.text(), u"123");
  // Selecting the "1" frees one place, so the full text of three characters can take the "9".
  edit.SetSelection(0, 1);  // a selection makes room
  EXPECT_TRUE(edit.Paste(u"9").changed);
  EXPECT_EQ(edit.text(), u"923");
  edit.SetSelection(3, 3);
  // Unlike a paste, a replacement is cut to the room that is left. With three of three characters
  // held and nothing selected that is none, and maxText reports the cut.
  EditOutcome replaced = edit.ReplaceSelection(u"456", true);
  EXPECT_TRUE(replaced.maxText);
  EXPECT_EQ(edit.text(), u"923");  // nothing fits
  edit.SetText(u"longer than the limit");  // the window text itself is not limited
  EXPECT_EQ(edit.text().size(), 21u);
  // A limit of 0 stands for the largest limit, not for an edit that takes no text.
  edit.SetLimit(0);
  EXPECT_EQ(edit.limit(), EditModel::kLargestLimit);
}

TEST(EditRules, ReadOnlyEditsTakeOnlyProgrammaticChanges) {
  EditModel edit;
  edit.SetText(u"fixed");
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.TypeChar(u'x').beep);
  EXPECT_FALSE(edit.Paste(u"x").changed);
  edit.SetSelection(0, -1);
  // ReplaceSelection is the program's own change and passes the read-only state. The second
  // argument says whether the change can be undone.
  EXPECT_TRUE(edit.ReplaceSelection(u"new", false).changed);
  EXPECT_EQ(edit.text(), u"new");
  EXPECT_FALSE(edit.CanUndo());  // a change that cannot be undone empties the record
  // Starts as true so that the false below shows that Undo wrote it.
  bool done = true;
  edit.Undo(&done);
  EXPECT_FALSE(done);
}

TEST(SpinRules, PositionsStayInTheRangeAndWrapOnlyWithTheWrapStyle) {
  SpinModel spin;
  spin.SetRange(1, 255);
  spin.SetPosition(255);
  // The callback's result is a veto: false lets the step happen, true keeps the position.
  auto allow = [](int32_t, int32_t) { return false; };
  EXPECT_FALSE(spin.Press(true, 0, allow).moved);  // at the top without wrap: stays
  EXPECT_EQ(spin.position(), 255);
  spin.Release();
  spin.SetWrap(true);
  spin.Press(true, 0, allow);
  EXPECT_EQ(spin.position(), 1);  // 255 -> 1
  spin.Release();
  spin.Press(false, 0, allow);
  EXPECT_EQ(spin.position(), 255);  // 1 -> 255
  spin.Release();
  // SetPosition returns the position before the call. The new one is clipped, so 1000 becomes 255
  // and both checks see the same number.
  EXPECT_EQ(spin.SetPosition(1000), 255);
  EXPECT_EQ(spin.position(), 255);
  // The new range pulls the position 255 to its nearest end, 10. As the first bound is the larger,
  // pressing "up" gives a delta of -1 and moves to 9.
  spin.SetRange(10, 0);  // high-to-low: "up" counts down
  EXPECT_EQ(spin.position(), 10);
  SpinModel::StepResult step = spin.Press(true, 0, allow);
  EXPECT_EQ(step.delta, -1);
  EXPECT_EQ(spin.position(), 9);
}

TEST(SpinRules, TheParentSeesEachProposedStepAndCanKeepThePosition) {
  SpinModel spin;
  spin.SetRange(-10, 10);
  std::vector<std::pair<int32_t, int32_t>> asked;
  auto keep = [&asked](int32_t position, int32_t delta) {
    asked.emplace_back(position, delta);
    return true;
  };
  // The position is 0 at the start, so the callback is asked with (0, -1): the position before the
  // step and the signed change.
  spin.Press(false, 0, keep);
  EXPECT_EQ(spin.position(), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(0, -1));
}

TEST(SpinRules, AcceleratorsSpeedUpWithTheTimeTheArrowIsHeld) {
  SpinModel spin;
  spin.SetRange(0, 10000);
  // Each pair is the number of seconds held and the step used from then on.
  ASSERT_TRUE(spin.SetAccelerators({{0, 1}, {1, 2}, {2, 5}, {3, 10}, {4, 20}, {5, 50}}));
  std::vector<int32_t> deltas;
  auto record = [&deltas](int32_t, int32_t delta) {
    deltas.push_back(delta);
    return false;
  };
  // The model must take the time held as an unsigned difference. The counter passes zero 4096 ms
  // after this start, so the tick at 5000 ms is 904, yet it must count as five seconds and give a
  // step of 50.
  uint32_t start = 0xFFFFF000u;  // the tick count wraps while the arrow is held
  spin.Press(true, start, record);
  // Press gives the first 1. Then 500 ms still steps by 1, 1000 and 1999 by 2, 2000 by 5, 3500 by
  // 10, 4000 by 20, and 5000 and 9000 by 50.
  for (uint32_t ms : {500u, 1000u, 1999u, 2000u, 3500u, 4000u, 5000u, 9000u}) spin.Repeat(start + ms, record);
  EXPECT_EQ(deltas, (std::vector<int32_t>{1, 1, 2, 2, 5, 10, 20, 50, 50}));
  spin.Release();
  // After the release a late repeat must not even ask the callback.
  EXPECT_FALSE(spin.Repeat(start + 9100, record).asked);
  // An empty list and a step of zero are both refused, and the six accelerators set before stay in
  // force.
  EXPECT_FALSE(spin.SetAccelerators({}));
  EXPECT_FALSE(spin.SetAccelerators({{0, 0}}));
  EXPECT_EQ(spin.accelerators().size(), 6u);
}

TEST(ItemLists, SortedInsertionSelectionAndDeletionKeepTheirItems) {
  ItemList list(true);
  // Items that differ only in case count as equal, and the later one goes after the earlier, so
  // "alpha" follows "Alpha".
  for (const char16_t* text : {u"delta", u"Alpha", u"charlie", u"bravo", u"alpha"}) list.Add(text);
  std::vector<std::u16string> texts;
  for (int i = 0; i < list.count(); ++i) texts.push_back(list.at(i)->text);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Alpha", u"alpha", u"bravo", u"charlie", u"delta"}));
  EXPECT_EQ(list.Insert(0, u"zulu"), 0);  // insertion ignores the order
  // The list holds six items now, so index 7 lies beyond the place after the last one and is
  // refused.
  EXPECT_EQ(list.Insert(7, u"x"), -1);
  EXPECT_EQ(list.Select(3), 3);           // "bravo"
  list.SetData(3, 42);
  // Removing "Alpha" leaves 5 items and moves "bravo" from 3 to 2. The selection and the data move
  // with the item.
  EXPECT_EQ(list.Delete(1), 5);
  EXPECT_EQ(list.selection(), 2);  // still "bravo"
  EXPECT_EQ(list.Data(2), 42);
  // Deleting the selected item clears the selection instead of passing it to a neighbour.
  EXPECT_EQ(list.Delete(2), 4);
  EXPECT_EQ(list.selection(), -1);
  EXPECT_EQ(list.Delete(9), -1);
  EXPECT_EQ(list.Data(9), -1);
  EXPECT_EQ(list.Select(9), -1);
}

TEST(ItemLists, FindingGoesRoundFromAfterTheStartIgnoringCase) {
  ItemList list;
  for (const char16_t* text : {u"Speed", u"speed ref", u"Torque", u"SPEED"}) list.Add(text);
  // The search starts after the given index and goes round. From 0, "spe" finds 1; from 3, the
  // last item, it comes back to 0. The exact search for "speed" from 1 passes "speed ref" and
  // finds "SPEED" at 3. A start of 99 is past the end and still finds "torque".
  struct Case { int start; const char16_t* text; bool exact; int found; } cases[] = {
      {-1, u"spe", false, 0}, {0, u"spe", false, 1}, {3, u"spe", false, 0}, {1, u"speed", true, 3},
      {3, u"speed", true, 0}, {-1, u"tor", false, 2}, {-1, u"x", false, -1}, {-1, u"speed r", true, -1},
      {99, u"torque", true, 2},
  };
  for (const Case& c : cases) {
    int found = c.exact ? list.FindExact(c.start, c.text) : list.FindPrefix(c.start, c.text);
    EXPECT_EQ(found, c.found) << c.start;
  }
}

TEST(ItemLists, TypeAheadExtendsWithinASecondAndCyclesOnARepeatedLetter) {
  ItemList list;
  for (const char16_t* text : {u"Alpha", u"Bravo", u"Beta", u"Charlie", u"Bx"}) list.Add(text);
  // The second argument is the time in milliseconds. A match also becomes the selection, from
  // which the next search goes on.
  EXPECT_EQ(list.TypeAhead(u'b', 0), 1);
  EXPECT_EQ(list.TypeAhead(u'e', 300), 2);     // "be"
  EXPECT_EQ(list.TypeAhead(u'b', 2000), 4);    // a new search: the next item after "Beta" starting with b
  EXPECT_EQ(list.TypeAhead(u'b', 2100), 1);    // "bb" matches nothing: cycles on
  // A letter that matches nothing returns -1 but leaves the selection on "Bravo".
  EXPECT_EQ(list.TypeAhead(u'z', 5000), -1);
  EXPECT_EQ(list.selection(), 1);
}

// Turns the model's changes into plain pairs, which the standard library can compare and the test
// framework can print.
std::vector<std::pair<int, int>> Changes(const std::vector<IpAddressModel::FieldChange>& changes) {
  std::vector<std::pair<int, int>> out;
  for (const auto& c : changes) out.emplace_back(c.field, c.value);
  return out;
}

TEST(IpAddressFields, EachCompletedOrLeftFieldThatChangedIsReportedWithBlankAsZero) {
  IpAddressModel ip;
  ip.SetText(u"192.168.1.20");
  // The first field is the highest byte: 192 is C0, 168 is A8, 1 is 01 and 20 is 14.
  EXPECT_EQ(ip.Address(), 0xC0A80114u);
  std::vector<std::pair<int, int>> told;
  auto type = [&](std::u16string_view chars) {
    for (char16_t c : chars)
      for (auto change : Changes(ip.TypeChar(c))) told.push_back(change);
  };
  ip.EnterField(0);
  type(u"10");  // replaces 192 ...
  type(u".");   // ... and the field is complete
  type(u"168");   // the same value again: nothing to tell; three digits complete the field
  type(u"999");   // clamped into the field's range
  ip.EnterField(3);
  type(u"\b\b");  // the last field emptied
  // Nothing is typed after the backspaces, so losing the focus is what reports the emptied field
  // 3.
  for (auto change : Changes(ip.LoseFocus())) told.push_back(change);
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{0, 10}, {2, 255}, {3, 0}}));
  // The text shows a blank field as 0, the same as a typed zero; the count of filled fields tells
  // them apart.
  EXPECT_EQ(ip.Text(), u"10.168.255.0");
  EXPECT_EQ(ip.FilledFields(), 3);
  EXPECT_FALSE(ip.IsBlank());
  ip.Clear();
  EXPECT_TRUE(ip.IsBlank());
}

// A dotted address typed into the control gives that address, whatever the fields held before (blank, zeros or
// another address): every value 0 to 255, so every length of digits, at every field, after every length before it.
TEST(IpAddressFields, ATypedDottedAddressIsThatAddress) {
  const std::u16string before[] = {u"", u"0.0.0.0", u"192.168.1.20", u"255.255.255.255"};
  for (const std::u16string& shown : before) {
    for (int value = 0; value < 256; ++value) {
      for (int at = 0; at < IpAddressModel::kFields; ++at) {
        int octets[IpAddressModel::kFields];
        // The field under test gets the value itself and the others get values mixed from it, so
        // lengths vary next to each other. With value 200 at field 0 the address is 200.9.154.43.
        // The factors 7, 9, 11 and 13 are odd, so modulo 256 each field still runs through all 256
        // values.
        for (int field = 0; field < IpAddressModel::kFields; ++field)
          octets[field] = field == at ? value : (value * (7 + 2 * field) + field) % 256;
        std::u16string typed;
        uint32_t expected = 0;
        for (int field = 0; field < IpAddressModel::kFields; ++field) {
          const std::string number = std::to_string(octets[field]);
          typed += (field == 0 ? u"" : u".") + std::u16string(number.begin(), number.end());
          // Builds the expected address with the first octet ending in the highest byte.
          expected = (expected << 8) | static_cast<uint32_t>(octets[field]);
        }
        IpAddressModel ip;
        ip.SetText(shown);
        ip.EnterField(0);
        // A number of three digits already completes its field, so the dot after it must not skip
        // another one; after one or two digits the dot is what moves on.
        for (char16_t c : typed) ip.TypeChar(c);
        // A last octet shorter than three digits is not completed by typing, so leaving the
        // control has to finish it.
        ip.LoseFocus();
        // Stops at the first wrong address instead of reporting thousands of them.
        ASSERT_EQ(ip.Address(), expected) << "typed " << std::string(typed.begin(), typed.end()) << " over \""
                                          << std::string(shown.begin(), shown.end()) << "\"";
      }
    }
  }
}

TEST(IpAddressFields, RangesAndTextsOutsideTheRulesAreHandled) {
  IpAddressModel ip;
  EXPECT_TRUE(ip.SetRange(0, 1, 223));
  // Fields run from 0 to 3, so 4 is refused, and so is a range whose low end is above its high
  // end.
  EXPECT_FALSE(ip.SetRange(4, 0, 1));
  EXPECT_FALSE(ip.SetRange(1, 9, 3));
  ip.EnterField(0);
  ip.TypeChar(u'0');
  auto changes = Changes(ip.EnterField(1));
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}}));  // raised to the range's low end
  // Parts that are no number or are above 255 leave their field blank, and the fifth part is
  // ignored. Fields 0 and 3 are filled.
  ip.SetText(u"1.x.300.4.5");
  EXPECT_EQ(ip.Field(0), 1);
  EXPECT_EQ(ip.Field(1), std::nullopt);
  EXPECT_EQ(ip.Field(2), std::nullopt);
  EXPECT_EQ(ip.Field(3), 4);
  EXPECT_EQ(ip.FilledFields(), 2);
  ip.SetAddress(0x01020304u);
  EXPECT_EQ(ip.Text(), u"1.2.3.4");
}

}  // namespace
