// Combo boxes and list boxes through their messages: items, searches, selection by keyboard and mouse.
#include "controls_fixture.h"

namespace {

using controlstest::Command;
using controlstest::ControlsTest;
using controlstest::Notice;

// Checks combo boxes, and further down list boxes, by sending them messages and comparing the
// selection, the texts and the notices to the parent. Changes made by the program's own messages
// are expected to stay silent, while keys and clicks are told in a fixed order. Tests that type
// into a drop-down list move the manual clock, because characters typed close together form one
// search text. MakeCombo empties the notices after filling the list, so a test starts from a clean
// record.
class ComboControl : public ControlsTest {
 protected:
  HWND MakeCombo(DWORD style, std::initializer_list<const char16_t*> items) {
    HWND combo = Make(u"COMBOBOX", style, 1000, u"", RECT{10, 10, 160, 31});
    for (const char16_t* item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    Take();
    return combo;
  }
  static std::u16string Item(HWND combo, int index) {
    // The length leaves out the terminator, so the buffer gets one more character and is cut back
    // afterwards. A bad index gives a negative length, which must be caught before it becomes a
    // size.
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length < 0) return u"<err>";
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
  }
};

TEST_F(ComboControl, ItemsAreSortedFoundAndCarryTheirData) {
  // Sorting ignores case, giving "port 4", "Port 5", "Port 6".
  HWND combo = MakeCombo(CBS_DROPDOWNLIST | CBS_SORT, {u"Port 6", u"port 4", u"Port 5"});
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Item(combo, 0), u"port 4");
  EXPECT_EQ(Item(combo, 2), u"Port 6");
  EXPECT_EQ(Item(combo, 3), u"<err>");
  // Inserting at an index moves the others up by one: the list is now "Any", "port 4", "Port 5",
  // "Port 6", and the indexes below count from that.
  EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Any")), 0);
  EXPECT_NE(SendMessageW(combo, CB_SETITEMDATA, 2, 5), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 5);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 9, 0), CB_ERR);
  // A start of -1 searches from the first item, and the prefix matches without regard to case, so
  // "port 4" at 1 is found.
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, -1, reinterpret_cast<LPARAM>(u"PORT")), 1);
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(u"PORT 5")), 2);
  // The search begins after the start index, so start 1 skips "port 4" and selects "Port 5" at 2.
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, 1, reinterpret_cast<LPARAM>(u"port")), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(combo), u"Port 5");  // a drop-down list shows its selection
  // A search that finds nothing leaves the earlier selection in place.
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, -1, reinterpret_cast<LPARAM>(u"none")), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  // Returns the number of items left. Deleting the selected item also leaves the combo without a
  // selection.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 2, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_TRUE(Take().empty());  // nothing the program does is told
}

TEST_F(ComboControl, TypedCharactersSelectByTextAndTellTheChoice) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST, {u"Speed Ref A", u"Speed Ref B", u"Torque", u"Stop"});
  Type(combo, u"t");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(1000, CBN_SELCHANGE), Command(1000, CBN_SELENDOK)}));
  // A pause of more than a second ends the search text; without it the next letters would be added
  // to the "t".
  kpl::test::Clock::advance(1500);
  Type(combo, u"sp");  // quickly: one search text
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // No time has passed since "sp", so the search text grows to "speed ref b", which tells item 1
  // from item 0.
  Type(combo, u"eed ref b");
  EXPECT_EQ(Text(combo), u"Speed Ref B");
  kpl::test::Clock::advance(1500);
  Take();
  Type(combo, u"x");  // no item: nothing changes, nothing is told
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ComboControl, ADroppedListIsChosenFromWithTheMouseOrCancelledWithEscape) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST, {u"4", u"5", u"6"});
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  // In an open list the arrow key moves the selection at once and tells it, so Escape has
  // something to take back.
  SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(combo, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);  // back to the selection it had
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(1000, CBN_DROPDOWN), Command(1000, CBN_SELCHANGE),
                                         Command(1000, CBN_SELENDCANCEL), Command(1000, CBN_CLOSEUP)}));
  // Rows of the font's height + 2 below the combo (21 pixels high): the third item is at y = 21 + 2 x 18.
  int row = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(row, 18);  // the system font: 16 + 2
  Click(combo, 5, 5);  // opens
  // The list lies below the combo but is addressed in the combo's own coordinates: y = 21 + 36 + 3
  // = 60, inside the third row, which covers 57 to 74. The button going down is enough to choose
  // and close.
  SendMessageW(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 21 + 2 * row + 3));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(1000, CBN_DROPDOWN), Command(1000, CBN_SELCHANGE),
                                         Command(1000, CBN_SELENDOK), Command(1000, CBN_CLOSEUP)}));
}

TEST_F(ComboControl, ADropDownComboKeepsAnEditableText) {
  HWND combo = MakeCombo(CBS_DROPDOWN, {u"Alpha", u"Beta"});
  Type(combo, u"Gam");
  EXPECT_EQ(Text(combo), u"Gam");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  std::vector<Notice> notices = Take();
  // Three typed letters each bring an update and then a change notice. The assertion also guards
  // the indexing below.
  ASSERT_EQ(notices.size(), 6u);
  EXPECT_EQ(notices[0], Command(1000, CBN_EDITUPDATE));
  EXPECT_EQ(notices[1], Command(1000, CBN_EDITCHANGE));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(combo), u"Beta");
}

TEST_F(ComboControl, TheWrapperReadsItemsAndData) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), CWnd::FromHandle(parent_), 271));
  int index = combo.AddString(u"5");
  combo.SetItemData(index, 5);
  CString text;
  combo.GetLBText(index, text);
  EXPECT_EQ(text, CString(u"5"));
  // Only index 0 exists. The text still holds "5" from the call before, so an empty result shows
  // that it was cleared.
  combo.GetLBText(3, text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(combo.SetCurSel(index), index);
  EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 5u);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
  combo.DestroyWindow();
}

// Adds nothing to the fixture; it gives the list box tests a suite name of their own.
class ListBoxControl : public ControlsTest {};

TEST_F(ListBoxControl, ClicksSelectAndDoubleClicksAreToldOnlyWithTheNotifyStyle) {
  HWND list = Make(u"LISTBOX", LBS_NOTIFY, 1027, u"", RECT{10, 10, 210, 110});
  for (const char16_t* item : {u"first", u"second", u"third"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  RECT second{};
  ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)), LB_OKAY);
  // Rows are 18 pixels high, so the second item covers 18 to 36. The right edge is 200, the
  // control's width, because the rectangle is in client coordinates.
  EXPECT_EQ(second.top, 18);
  EXPECT_EQ(second.bottom, 36);
  EXPECT_EQ(second.right, 200);
  int y = (second.top + second.bottom) / 2;
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, y));
  SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(5, y));
  // Windows sends the double click in place of a second button-down, after a full first click. The
  // item is already selected by then, so a single selection change is expected.
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, y));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(1027, LBN_SELCHANGE), Command(1027, LBN_DBLCLK)}));
  // Three rows end at y = 54, so 100 hits no item.
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 100));  // below the items: nothing
  EXPECT_TRUE(Take().empty());

  // Without LBS_NOTIFY the double click still selects the item, but the parent hears nothing.
  HWND quiet = Make(u"LISTBOX", 0, 1028, u"", RECT{10, 120, 210, 220});
  SendMessageW(quiet, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"only"));
  SendMessageW(quiet, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(SendMessageW(quiet, LB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ListBoxControl, TheWrapperKeepsTextsAndSelections) {
  CListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | LBS_SORT, CRect(0, 0, 100, 100), CWnd::FromHandle(parent_), 1029));
  list.AddString(u"b");
  list.AddString(u"a");
  CString text;
  list.GetText(0, text);
  EXPECT_EQ(text, CString(u"a"));
  EXPECT_EQ(list.SetCurSel(1), 1);
  // Clearing the selection with -1 returns LB_ERR even though it does what was asked.
  EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
  EXPECT_EQ(list.GetCurSel(), LB_ERR);
  // Sorting put "b" at index 1, and the exact search ignores case.
  EXPECT_EQ(list.FindStringExact(-1, u"B"), 1);
  list.DestroyWindow();
}

}  // namespace
