// Edits through their messages: typed characters, digits-only edits, limits, paste, undo and selections.
#include "controls_fixture.h"

namespace {

using controlstest::Command;
using controlstest::ControlsTest;
using controlstest::Notice;

class EditControl : public ControlsTest {};

TEST_F(EditControl, EachTypedCharacterChangesTheTextAndTellsTheParent) {
  HWND edit = Make(u"EDIT", 0, 300);
  // Two characters give two pairs of notices, EN_UPDATE before EN_CHANGE each time.
  Type(edit, u"12");
  EXPECT_EQ(Text(edit), u"12");
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(300, EN_UPDATE), Command(300, EN_CHANGE), Command(300, EN_UPDATE),
                                         Command(300, EN_CHANGE)}));
  SetWindowTextW(edit, u"new text");  // WM_SETTEXT tells too
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(300, EN_UPDATE), Command(300, EN_CHANGE)}));
  // Starting at 99 shows that EM_GETSEL really wrote the position, since 0 is the expected answer.
  DWORD start = 99, end = 99;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);  // a new text puts the caret at the start
  // -1 means the end of the text, so this selects "text" in "new text". The backspace then deletes
  // the selection as a whole and leaves the four characters "new ", blank included.
  SendMessageW(edit, EM_SETSEL, 4, -1);
  Type(edit, u"\b");
  EXPECT_EQ(Text(edit), u"new ");
  EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 0, 0), 4);
}

TEST_F(EditControl, ADigitsOnlyEditRefusesAMinusSignWithABeepAndNoNotification) {
  HWND edit = Make(u"EDIT", ES_NUMBER, 309, u"12");
  Type(edit, u"-");
  EXPECT_EQ(Text(edit), u"12");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Beeps(), 1);
  // An accepted digit adds no beep, so the count stays at 1.
  Type(edit, u"3");
  EXPECT_EQ(Text(edit), u"312");  // the caret of a new edit is at the start
  EXPECT_EQ(Beeps(), 1);
}

TEST_F(EditControl, APasteThatWouldExceedTheLimitBeepsAndChangesNothing) {
  HWND edit = Make(u"EDIT", 0, 310);
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 3);
  Type(edit, u"25");
  Take();
  kpl::ui::SetClipboardText(u"55");
  // 25 plus 55 would be four characters against a limit of three. The paste is refused whole, not
  // cut to 255, and EN_MAXTEXT comes without EN_UPDATE or EN_CHANGE.
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), u"25");
  EXPECT_EQ(Take(), (std::vector<Notice>{Command(310, EN_MAXTEXT)}));
  EXPECT_EQ(Beeps(), 1);
  kpl::ui::SetClipboardText(u"5");
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), u"255");
  Type(edit, u"0");  // full: refused
  EXPECT_EQ(Text(edit), u"255");
  EXPECT_EQ(Beeps(), 2);
  // The refused 0 must not replace the undo record, so the last real change is what goes.
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));  // the paste is undone
  EXPECT_EQ(Text(edit), u"25");
}

TEST_F(EditControl, ReplacementsAreUndoableWhenAskedAndReadOnlyEditsRefuseTheUser) {
  HWND edit = Make(u"EDIT", 0, 7584, u"speed");
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // TRUE in wParam keeps the replaced text for undo.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"torque"));
  EXPECT_EQ(Text(edit), u"torque");
  EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  SendMessageW(edit, WM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit), u"speed");

  EXPECT_TRUE(SendMessageW(edit, EM_SETREADONLY, TRUE, 0));
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  Type(edit, u"x");
  kpl::ui::SetClipboardText(u"y");
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), u"speed");
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end - start, 5u);  // the undo brought the selection back too
  // Collapses the selection to a caret after the fifth character; with all of "speed" still
  // selected, the replacement would leave just the "!".
  SendMessageW(edit, EM_SETSEL, 5, 5);
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));  // the program still may
  EXPECT_EQ(Text(edit), u"speed!");
  // The FALSE passed to EM_REPLACESEL recorded nothing to undo.
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
}

TEST_F(EditControl, TheWrapperSendsTheStandardMessages) {
  CEdit edit;
  // The wrapper creates a window of its own under the fixture's parent, and the test destroys it
  // at the end.
  ASSERT_TRUE(edit.Create(WS_CHILD | ES_NUMBER, CRect(0, 0, 50, 20), CWnd::FromHandle(parent_), 289));
  edit.SetLimitText(2);
  EXPECT_EQ(edit.GetLimitText(), 2u);
  edit.SetWindowText(u"42");
  // Positions 0 to 1 cover only the 4, so replacing them with 7 turns 42 into 72 and stays within
  // the limit of two.
  edit.SetSel(0, 1);
  int start = -1, end = -1;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
  edit.ReplaceSel(u"7", TRUE);
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString(u"72"));
  EXPECT_TRUE(edit.Undo());
  edit.GetWindowText(text);
  EXPECT_EQ(text, CString(u"42"));
  edit.SetReadOnly(TRUE);
  EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
  edit.DestroyWindow();
}

}  // namespace
