// Basic procedures of the system controls: what dialogs and the UI driver need (text, check states, item lists
// with a selection, a progress position). The controls module (platform/src/controls) registers the full
// ones, which take precedence (control_state.h).
#include <algorithm>
#include <string>
#include <vector>

#include "kpl/ui/clipboard.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/msgbox.h"
#include "ui/control_state.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::ui {
namespace {

// Implements window procedures for simple buttons, edits, statics, list and combo boxes and
// progress bars. Each procedure answers the messages it knows and hands the rest to
// DefWindowProcW, which also stores the window text. What the text cannot hold, such as a
// selection, items or a position, lives in a ControlState object attached to the window, installed
// at WM_NCCREATE for edits, lists and progress bars. Buttons and edits first change their state
// and then tell the parent through WM_COMMAND, so that its handler reads the new values. Styles
// are read anew when needed, so a changed style bit counts from the next message on.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

void Notify(HWND hwnd, int code) {
  // A window without WS_CHILD may still have an owner that GetParent returns; it gets no
  // notification.
  HWND parent = GetParent(hwnd);
  if (parent != nullptr && (StyleOf(hwnd) & WS_CHILD) != 0)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

std::u16string TextOf(HWND hwnd) {
  // One unit more for the terminator that GetWindowTextW writes; the resize to the returned length
  // drops it again.
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// ---- buttons ---------------------------------------------------------------------------------------------------

DWORD ButtonType(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

// Push buttons and group boxes are left out, so they ignore BM_SETCHECK and answer BM_GETCHECK
// with unchecked.
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// The auto radio buttons of the button's group (between WS_GROUP marks among its siblings), without it.
std::vector<HWND> RadioGroupOf(HWND button) {
  std::vector<HWND> siblings;
  for (HWND h = GetWindow(button, GW_HWNDFIRST); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
  auto self = std::find(siblings.begin(), siblings.end(), button);
  if (self == siblings.end()) return {};
  // Goes back to the nearest sibling with WS_GROUP, which may be the button itself, or to the
  // first sibling. For R1 (group), R2, R3, B (group) and the button R2, the range is R1 up to but
  // without B, so the result is R1 and R3.
  auto first = self;
  while (first != siblings.begin() && (StyleOf(*first) & WS_GROUP) == 0) --first;
  auto last = self + 1;
  while (last != siblings.end() && (StyleOf(*last) & WS_GROUP) == 0) ++last;
  std::vector<HWND> group;
  for (auto it = first; it != last; ++it)
    if (*it != button && (StyleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) group.push_back(*it);
  return group;
}

void ClickButton(HWND hwnd) {
  // A disabled button neither changes nor notifies, and that holds for BM_CLICK as well as for the
  // mouse.
  if (!IsWindowEnabled(hwnd)) return;
  switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX:
      // An indeterminate box becomes checked, since only a checked one is cleared.
      SetCheckState(hwnd, CheckState(hwnd) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Steps through unchecked (0), checked (1), indeterminate (2) and back to 0.
      SetCheckState(hwnd, (CheckState(hwnd) + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      // The others are cleared directly, without a BN_CLICKED of their own; the parent hears of
      // the clicked button alone.
      for (HWND other : RadioGroupOf(hwnd)) SetCheckState(other, BST_UNCHECKED);
      SetCheckState(hwnd, BST_CHECKED);
      break;
    // Plain check boxes and radio buttons do not change by themselves: the parent has to answer
    // BN_CLICKED with BM_SETCHECK.
    default:
      break;
  }
  Notify(hwnd, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      switch (ButtonType(hwnd)) {
        // The dialog code tells the dialog which push button is the default one, so it must follow
        // the current button type.
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case BM_GETCHECK:
      return IsCheckType(ButtonType(hwnd)) ? CheckState(hwnd) : BST_UNCHECKED;
    case BM_SETCHECK:
      if (IsCheckType(ButtonType(hwnd))) SetCheckState(hwnd, static_cast<int>(wParam) & 3);
      return 0;
    case BM_GETSTATE:
      return CheckState(hwnd) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTYLE:
      // Replaces the low 16 bits, where the button styles are, and keeps the WS_ bits above them,
      // such as WS_CHILD and WS_VISIBLE.
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & 0xFFFF0000u) | LOWORD(wParam)));
      return 0;
    case BM_CLICK:
      ClickButton(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      // A press only takes the focus; the state changes and the parent is told when the mouse
      // button comes up.
      SetFocus(hwnd);
      return 0;
    case WM_LBUTTONUP:
      ClickButton(hwnd);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- edits -----------------------------------------------------------------------------------------------------

struct EditState : ControlState {
  // Positions count char16_t units. Equal values mean a caret without a selection; selStart may
  // also lie after selEnd, so users of the pair have to sort it.
  int selStart = 0;
  int selEnd = 0;
  // The longest text that typing, pasting and EM_REPLACESEL can produce; WM_SETTEXT is not held to
  // it.
  UINT limit = 0x7FFFFFFE;
  bool modified = false;
  void DumpState(std::u16string& line) const override {
    if (selStart != selEnd) line += u" sel=" + Number(selStart) + u".." + Number(selEnd);
  }
};

// Returns the state made at WM_NCCREATE, or installs a fresh one if the window has none. The
// reference ends when the state is replaced.
EditState& EditOf(HWND hwnd) {
  if (auto* state = GetControlStateAs<EditState>(hwnd)) return *state;
  SetControlState(hwnd, std::make_unique<EditState>());
  return *GetControlStateAs<EditState>(hwnd);
}

// Puts `inserted` in place of the selection when the style and the limit allow; notifies a change.
bool ReplaceSelection(HWND hwnd, std::u16string inserted, bool byUser) {
  const DWORD style = StyleOf(hwnd);
  // Read-only and digits-only bind the user alone; EM_REPLACESEL comes with byUser false and
  // passes both.
  if (byUser && (style & ES_READONLY) != 0) return false;
  // One wrong character refuses the whole insertion: pasting "12a" adds nothing.
  if ((style & ES_NUMBER) != 0 && byUser &&
      std::any_of(inserted.begin(), inserted.end(), [](char16_t c) { return c < u'0' || c > u'9'; })) {
    MessageBeep(MB_OK);
    return false;
  }
  // Case styles also apply to text set by the program, but change ASCII letters only.
  for (char16_t& c : inserted) {
    if ((style & ES_UPPERCASE) != 0 && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if ((style & ES_LOWERCASE) != 0 && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  EditState& state = EditOf(hwnd);
  std::u16string text = TextOf(hwnd);
  const int length = static_cast<int>(text.size());
  // Sorts the two ends and holds them within the present text, so the replace below cannot start
  // beyond its end.
  const int from = std::clamp(std::min(state.selStart, state.selEnd), 0, length);
  const int to = std::clamp(std::max(state.selStart, state.selEnd), 0, length);
  // The selected units are about to go, so they do not count. With limit 10 and 3 of 8 units
  // selected, 5 remain and 5 more fit. The inner min stops the unsigned subtraction from wrapping
  // when the text is already over the limit.
  const size_t room = state.limit - std::min<size_t>(state.limit, text.size() - static_cast<size_t>(to - from));
  if (inserted.size() > room) {
    // Inserts as much as fits; if nothing does, the selected text stays where it is.
    inserted.resize(room);
    Notify(hwnd, EN_MAXTEXT);
    if (inserted.empty()) return false;
  }
  text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), inserted);
  // Goes straight to the default procedure. Sent as a message, WM_SETTEXT would run the handler in
  // EditProc, which resets the caret, clears the modified flag and notifies a second time.
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The caret goes behind the new text, before the notifications, so the parent's handler finds
  // text and selection in step.
  state.selStart = state.selEnd = from + static_cast<int>(inserted.size());
  state.modified = true;
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
  return true;
}

void TypeCharacter(HWND hwnd, char16_t c) {
  // Checked here as well as in ReplaceSelection, because backspace moves selStart before that call
  // and would alter the selection of a read-only edit.
  if ((StyleOf(hwnd) & ES_READONLY) != 0) return;
  EditState& state = EditOf(hwnd);
  if (c == u'\b') {
    // Without a selection, backspace first selects the unit before the caret; the empty
    // replacement then deletes it. With a selection, just that is deleted.
    if (state.selStart == state.selEnd && state.selStart > 0) --state.selStart;
    ReplaceSelection(hwnd, u"", true);
    return;
  }
  if (c < 0x20) return;  // control characters do not type
  ReplaceSelection(hwnd, std::u16string(1, c), true);
}

std::u16string ClipboardText(HWND hwnd) {
  std::u16string text;
  if (!OpenClipboard(hwnd)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const auto* chars = static_cast<const char16_t*>(GlobalLock(data));
    // Copies the text while the memory is locked. The handle still belongs to the clipboard, so it
    // is unlocked but not freed.
    if (chars != nullptr) text = std::u16string(chars, std::char_traits<char16_t>::length(chars));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetControlState(hwnd, std::make_unique<EditState>());
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      DefWindowProcW(hwnd, message, wParam, lParam);
      EditState& state = EditOf(hwnd);
      // Text set by the program puts the caret at the start and counts as unmodified, whereas
      // ReplaceSelection sets the modified flag.
      state.selStart = state.selEnd = 0;
      state.modified = false;
      Notify(hwnd, EN_UPDATE);
      Notify(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR:
      TypeCharacter(hwnd, static_cast<char16_t>(wParam));
      return 0;
    case WM_PASTE: {
      std::u16string clip = ClipboardText(hwnd);
      // An empty or unreadable clipboard must not reach ReplaceSelection, which would delete the
      // selection.
      if (!clip.empty()) ReplaceSelection(hwnd, clip, true);
      return 0;
    }
    case WM_CLEAR:
      ReplaceSelection(hwnd, u"", true);
      return 0;
    case EM_GETSEL: {
      EditState& state = EditOf(hwnd);
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(state.selStart);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(state.selEnd);
      // The packed result has 16 bits for each end, so position 70000 reads as 4464; the full
      // values come through the two pointers.
      return MAKELONG(state.selStart, state.selEnd);
    }
    case EM_SETSEL: {
      EditState& state = EditOf(hwnd);
      const int length = GetWindowTextLengthW(hwnd);
      const int start = static_cast<int>(wParam);
      const int end = static_cast<int>(lParam);
      if (start == -1) {
        // A start of -1 drops the selection and leaves the caret at its end.
        state.selStart = state.selEnd;
      } else {
        state.selStart = std::clamp(start, 0, length);
        // A negative end means the end of the text, so 0 and -1 select everything.
        state.selEnd = end < 0 ? length : std::clamp(end, 0, length);
      }
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, lParam == 0 ? u"" : reinterpret_cast<LPCWSTR>(lParam), false);
      return 0;
    case EM_LIMITTEXT:
      // Zero restores the default maximum. Text that is already longer is kept; the limit takes
      // effect at the next insertion.
      EditOf(hwnd).limit = wParam == 0 ? 0x7FFFFFFE : static_cast<UINT>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return EditOf(hwnd).limit;
    case EM_SETREADONLY:
      SetWindowLongPtrW(hwnd, GWL_STYLE,
                        static_cast<LONG_PTR>(wParam ? StyleOf(hwnd) | ES_READONLY : StyleOf(hwnd) & ~ES_READONLY));
      return TRUE;
    case EM_GETMODIFY:
      return EditOf(hwnd).modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      EditOf(hwnd).modified = wParam != 0;
      return 0;
    case EM_LINELENGTH:
      // The whole text is treated as one line, whatever position wParam gives.
      return GetWindowTextLengthW(hwnd);
    case WM_SETFOCUS:
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// ---- statics ---------------------------------------------------------------------------------------------------

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE) return DLGC_STATIC;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- list and combo boxes --------------------------------------------------------------------------------------

struct ListState : ControlState {
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };
  std::vector<Item> items;
  // Index into items, or -1 for none. Whatever inserts or removes items has to adjust it, because
  // DumpState and ShowSelection use it without a further range check.
  int selection = -1;
  void DumpState(std::u16string& line) const override {
    line += u" items=" + Number(static_cast<long long>(items.size()));
    if (selection >= 0) line += u" sel=" + Number(selection) + u" \"" + items[static_cast<size_t>(selection)].text + u"\"";
  }
};

ListState& ListOf(HWND hwnd) {
  if (auto* state = GetControlStateAs<ListState>(hwnd)) return *state;
  SetControlState(hwnd, std::make_unique<ListState>());
  return *GetControlStateAs<ListState>(hwnd);
}

// The messages of list boxes and combo boxes share their meaning; a combo box names them from CB_ADDSTRING on.
struct ListMessages {
  // The two tables below fill these fields by position, so a new message has to go into the same
  // place in the struct and in both tables.
  UINT add, insert, remove, reset, count, setSel, getSel, getText, getTextLength, setData, getData, findPrefix,
      findExact, selectString;
  LRESULT error;
  // Chooses the sort style to test, and whether the selected text is also shown as the window
  // text.
  bool combo;
};
constexpr ListMessages kListBox{LB_ADDSTRING,   LB_INSERTSTRING, LB_DELETESTRING,   LB_RESETCONTENT, LB_GETCOUNT,
                                LB_SETCURSEL,   LB_GETCURSEL,    LB_GETTEXT,        LB_GETTEXTLEN,   LB_SETITEMDATA,
                                LB_GETITEMDATA, LB_FINDSTRING,   LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_ERR,
                                false};
constexpr ListMessages kComboBox{CB_ADDSTRING,   CB_INSERTSTRING, CB_DELETESTRING,   CB_RESETCONTENT, CB_GETCOUNT,
                                 CB_SETCURSEL,   CB_GETCURSEL,    CB_GETLBTEXT,      CB_GETLBTEXTLEN, CB_SETITEMDATA,
                                 CB_GETITEMDATA, CB_FINDSTRING,   CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_ERR,
                                 true};

// The index of the first item after `start` (wrapping) whose text equals `text` or starts with it; -1 for none.
int FindItem(const ListState& list, int start, std::u16string_view text, bool exact) {
  const int count = static_cast<int>(list.items.size());
  const std::u16string wanted = FoldedText(text);
  for (int i = 1; i <= count; ++i) {
    // With four items and start 2 the order is 3, 0, 1, 2, so the start item itself is tried last.
    // Any negative start begins at item 0.
    const int index = ((start < 0 ? -1 : start) + i) % count;
    const std::u16string item = FoldedText(list.items[static_cast<size_t>(index)].text);
    // compare cuts the range to the length of the item, so an item shorter than the prefix is
    // simply unequal. An empty prefix matches the first item tried.
    if (exact ? item == wanted : item.compare(0, wanted.size(), wanted) == 0) return index;
  }
  return -1;
}

// Copies the selected item into the text of a combo box, or empties it if nothing is selected. It
// uses the default procedure directly and sends the parent no notification.
void ShowSelection(HWND hwnd, const ListMessages& m, const ListState& list) {
  if (!m.combo) return;
  const std::u16string text =
      list.selection >= 0 ? list.items[static_cast<size_t>(list.selection)].text : std::u16string();
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Returns false for a message outside the table, which the caller then gives to DefWindowProcW. A
// failed request still returns true, with the error value in *result.
bool HandleListMessage(HWND hwnd, const ListMessages& m, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
  ListState& list = ListOf(hwnd);
  const int count = static_cast<int>(list.items.size());
  const int index = static_cast<int>(wParam);
  const bool valid = index >= 0 && index < count;
  const DWORD sortStyle = m.combo ? CBS_SORT : LBS_SORT;
  if (message == m.add || message == m.insert) {
    std::u16string text = lParam == 0 ? u"" : reinterpret_cast<LPCWSTR>(lParam);
    size_t at = list.items.size();
    if (message == m.add && (StyleOf(hwnd) & sortStyle) != 0) {
      const std::u16string folded = FoldedText(text);
      // Stops at the first item that sorts after the new one, so equal texts keep the order in
      // which they were added. The scan relies on the list being sorted already; an insert at a
      // given index ignores the sort style and can break that.
      at = static_cast<size_t>(std::find_if(list.items.begin(), list.items.end(),
                                            [&](const auto& item) { return FoldedText(item.text) > folded; }) -
                               list.items.begin());
    } else if (message == m.insert && index >= 0) {
      // An index equal to count is allowed and appends, as does a negative one; only a larger
      // index fails.
      if (index > count) {
        *result = m.error;
        return true;
      }
      at = static_cast<size_t>(index);
    }
    list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(at), ListState::Item{std::move(text), 0});
    // Keeps the same item selected: with item 2 selected, an insertion at 1 moves the selection to
    // 3. The selected text does not change, so ShowSelection is not needed.
    if (list.selection >= static_cast<int>(at)) ++list.selection;
    *result = static_cast<LRESULT>(at);
  } else if (message == m.remove) {
    if (!valid) {
      *result = m.error;
      return true;
    }
    list.items.erase(list.items.begin() + index);
    // Removing the selected item leaves nothing selected; removing an earlier one moves the index
    // down by one.
    if (list.selection == index) list.selection = -1;
    else if (list.selection > index) --list.selection;
    ShowSelection(hwnd, m, list);
    *result = static_cast<LRESULT>(list.items.size());
  } else if (message == m.reset) {
    list.items.clear();
    list.selection = -1;
    ShowSelection(hwnd, m, list);
    *result = 0;
  } else if (message == m.count) {
    *result = count;
  } else if (message == m.setSel) {
    // An index out of range, including the usual -1, clears the selection and still returns the
    // error value.
    list.selection = valid ? index : -1;
    ShowSelection(hwnd, m, list);
    *result = valid ? index : m.error;
  } else if (message == m.getSel) {
    *result = list.selection >= 0 ? list.selection : m.error;
  } else if (message == m.getText) {
    if (!valid || lParam == 0) {
      *result = m.error;
      return true;
    }
    const std::u16string& text = list.items[static_cast<size_t>(index)].text;
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    std::copy(text.begin(), text.end(), buffer);
    // The caller's buffer must hold one unit more than the length reported by the text length
    // message, which leaves out the terminator.
    buffer[text.size()] = 0;
    *result = static_cast<LRESULT>(text.size());
  } else if (message == m.getTextLength) {
    *result = valid ? static_cast<LRESULT>(list.items[static_cast<size_t>(index)].text.size()) : m.error;
  } else if (message == m.setData) {
    if (valid) list.items[static_cast<size_t>(index)].data = lParam;
    *result = valid ? 0 : m.error;
  } else if (message == m.getData) {
    *result = valid ? list.items[static_cast<size_t>(index)].data : m.error;
  } else if (message == m.findPrefix || message == m.findExact || message == m.selectString) {
    const std::u16string text = lParam == 0 ? u"" : reinterpret_cast<LPCWSTR>(lParam);
    const int found = count == 0 ? -1 : FindItem(list, index, text, message == m.findExact);
    if (message == m.selectString && found >= 0) {
      // The selection changes only on a match; a failed search leaves the old one in place.
      list.selection = found;
      ShowSelection(hwnd, m, list);
    }
    *result = found >= 0 ? found : m.error;
  } else {
    return false;
  }
  return true;
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The state has to exist before HandleListMessage, which fetches it for every message it is
  // given, even those it does not know.
  if (message == WM_NCCREATE) SetControlState(hwnd, std::make_unique<ListState>());
  if (message == WM_GETDLGCODE) return DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (HandleListMessage(hwnd, kListBox, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (message == WM_NCCREATE) SetControlState(hwnd, std::make_unique<ListState>());
  if (message == WM_GETDLGCODE) return DLGC_WANTARROWS | DLGC_WANTCHARS;
  // There is no drop-down part here, so it is always reported as closed, and a request to show it
  // does nothing.
  if (message == CB_GETDROPPEDSTATE || message == CB_SHOWDROPDOWN) return 0;
  if (HandleListMessage(hwnd, kComboBox, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- progress bars ---------------------------------------------------------------------------------------------

struct ProgressState : ControlState {
  int low = 0;
  int high = 100;
  int position = 0;
  int step = 10;
  void DumpState(std::u16string& line) const override {
    line += u" pos=" + Number(position) + u" range=" + Number(low) + u".." + Number(high);
  }
};

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) SetControlState(hwnd, std::make_unique<ProgressState>());
  auto* state = GetControlStateAs<ProgressState>(hwnd);
  // Unlike edits and lists, no state is made on demand; such a window falls back to the default
  // handling.
  if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // Read before the switch, because the messages that move the bar answer with the position they
  // moved it from.
  const int old = state->position;
  switch (message) {
    case PBM_SETRANGE:
      // Both limits come in one value as unsigned 16-bit halves, so they reach from 0 to 65535;
      // PBM_SETRANGE32 takes full and negative ones.
      state->low = LOWORD(lParam);
      state->high = HIWORD(lParam);
      // A position outside the new range is pulled to its nearer end. std::clamp needs its low
      // bound not above the high one, so a reversed range such as 50 to 10 is treated as 50 to 50.
      state->position = std::clamp(state->position, state->low, std::max(state->low, state->high));
      return MAKELONG(old, 0);
    case PBM_SETRANGE32:
      state->low = static_cast<int>(wParam);
      state->high = static_cast<int>(lParam);
      state->position = std::clamp(state->position, state->low, std::max(state->low, state->high));
      return 0;
    case PBM_SETPOS:
      state->position = std::clamp(static_cast<int>(wParam), state->low, std::max(state->low, state->high));
      return old;
    case PBM_DELTAPOS:
      // The cast to int lets a negative step through. In the default range, 95 plus 10 stops at
      // 100 and returns 95.
      state->position = std::clamp(old + static_cast<int>(wParam), state->low, std::max(state->low, state->high));
      return old;
    case PBM_SETSTEP: {
      const int previous = state->step;
      state->step = static_cast<int>(wParam);
      return previous;
    }
    case PBM_STEPIT:
      state->position = std::clamp(old + state->step, state->low, std::max(state->low, state->high));
      return old;
    case PBM_GETPOS:
      return state->position;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Classes whose behaviour the controls module brings; until then they keep text and state like any window.
LRESULT CALLBACK PlainControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// No function here reads the table: its elements are built during static initialisation. Each row
// names a window class, its procedure and its class style, and is marked Basic so that a full
// version of the same class can replace it.
const SystemClassRegistrar kBasicClasses[] = {
    {{WC_BUTTONW, &ButtonProc, CS_DBLCLKS, 0}, ClassPrecedence::Basic},
    {{WC_EDITW, &EditProc, CS_DBLCLKS, 0}, ClassPrecedence::Basic},
    {{WC_STATICW, &StaticProc, 0, 0}, ClassPrecedence::Basic},
    {{WC_LISTBOXW, &ListBoxProc, CS_DBLCLKS, 0}, ClassPrecedence::Basic},
    {{WC_COMBOBOXW, &ComboBoxProc, CS_DBLCLKS, 0}, ClassPrecedence::Basic},
    {{WC_SCROLLBARW, &PlainControlProc, 0, 0}, ClassPrecedence::Basic},
    {{PROGRESS_CLASSW, &ProgressProc, 0, 0}, ClassPrecedence::Basic},
    {{UPDOWN_CLASSW, &PlainControlProc, 0, 0}, ClassPrecedence::Basic},
    {{WC_TREEVIEWW, &PlainControlProc, CS_DBLCLKS, 0}, ClassPrecedence::Basic},
    {{TOOLBARCLASSNAMEW, &PlainControlProc, 0, 0}, ClassPrecedence::Basic},
    {{TOOLTIPS_CLASSW, &PlainControlProc, 0, 0}, ClassPrecedence::Basic},
    {{ANIMATE_CLASSW, &PlainControlProc, 0, 0}, ClassPrecedence::Basic},
    {{WC_IPADDRESSW, &PlainControlProc, 0, 0}, ClassPrecedence::Basic},
};

}  // namespace
}  // namespace kpl::ui
