// The combo box: an ItemList, a drop-down list that opens and closes, and for CBS_DROPDOWN an edit part
// (EditModel); the window text is the edit part's text, or the selected item's for a drop-down list.
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "controls/control_util.h"
#include "controls/edit_model.h"
#include "controls/item_list.h"

namespace kpl::ui::controls {
namespace {

// Runs a combo box on one item list, whose selection, edit part and window text are kept in step.
// Input from keys and mouse goes through UserSelect, Drop and CloseUp, which notify the parent;
// the CB_ messages that select an item change the list directly and send no selection
// notification. ShowSelection copies the selected item's text to the edit part and the window
// text. The dropped list is no window of its own here: it is a flag and a calculated rectangle.
struct ComboState final : ControlState {
  ItemList items;
  EditModel edit;          // the edit part of CBS_DROPDOWN and CBS_SIMPLE
  bool dropped = false;
  int selectionAtDrop = -1;  // restored when the dropped list is cancelled
  void DumpState(std::u16string& line) const override {
    line += u" items=" + Decimal(items.count()) + u" sel=" + Decimal(items.selection());
    if (dropped) line += u" dropped";
  }
};

// The low two bits of the style hold the kind as a number, not as flags: CBS_DROPDOWNLIST is 3 and
// has the bits of CBS_SIMPLE (1) and CBS_DROPDOWN (2), so the whole value must be compared.
bool IsDropList(HWND hwnd) { return (StyleOf(hwnd) & 0x3) == CBS_DROPDOWNLIST; }

ComboState& StateFor(HWND hwnd) {
  ComboState& state = StateOf<ComboState>(hwnd);
  // Sorting is set from the style on each access, so the list follows CBS_SORT as it stands now.
  // Use this function and not StateOf wherever items are added.
  state.items.SetSorted((StyleOf(hwnd) & CBS_SORT) != 0);
  return state;
}

int RowHeight(HWND hwnd) { return FontHeightOf(hwnd) + 2; }

// The window text follows the selection (and the edit part takes the selected item's text).
void ShowSelection(HWND hwnd) {
  ComboState& state = StateFor(hwnd);
  const ItemList::Item* item = state.items.at(state.items.selection());
  std::u16string text = item ? item->text : std::u16string();
  if (!item && !IsDropList(hwnd)) return;  // an edit part keeps its text when nothing is selected
  state.edit.SetText(text);
  StoreText(hwnd, text);
}

// A selection by the user: CBN_SELCHANGE, and when the list is closed the choice is made: CBN_SELENDOK.
void UserSelect(HWND hwnd, int index) {
  ComboState& state = StateFor(hwnd);
  // Choosing the item that is already selected sends nothing. The range check also covers an empty
  // list, for which KeyDown passes -1 or 0.
  if (index < 0 || index >= state.items.count() || index == state.items.selection()) return;
  state.items.Select(index);
  // The text is updated before the notification, so a CBN_SELCHANGE handler that reads the window
  // text gets the new item.
  ShowSelection(hwnd);
  NotifyCommand(hwnd, CBN_SELCHANGE);
  if (!state.dropped) NotifyCommand(hwnd, CBN_SELENDOK);
}

void Drop(HWND hwnd) {
  ComboState& state = StateFor(hwnd);
  if (state.dropped) return;
  // The parent is told first, so it can fill or change the list in its handler. The selection to
  // return to is read afterwards and includes such changes.
  NotifyCommand(hwnd, CBN_DROPDOWN);
  state.dropped = true;
  state.selectionAtDrop = state.items.selection();
}

// Closes the dropped list, keeping the choice (CBN_SELENDOK) or going back to the selection it had when it
// opened (CBN_SELENDCANCEL).
void CloseUp(HWND hwnd, bool keep) {
  ComboState& state = StateFor(hwnd);
  if (!state.dropped) return;
  // Cleared before the notifications, so a handler that closes the list again returns at once and
  // nothing is sent twice.
  state.dropped = false;
  if (keep) {
    NotifyCommand(hwnd, CBN_SELENDOK);
  } else {
    // If the list opened on item 2 and the user moved to 3, cancelling selects 2 again and
    // restores its text. No second CBN_SELCHANGE is sent; CBN_SELENDCANCEL tells the parent.
    if (state.items.selection() != state.selectionAtDrop) {
      state.items.Select(state.selectionAtDrop);
      ShowSelection(hwnd);
    }
    NotifyCommand(hwnd, CBN_SELENDCANCEL);
  }
  NotifyCommand(hwnd, CBN_CLOSEUP);
}

// The dropped list's rectangle in the combo's client coordinates: below the combo, one row per item.
RECT DroppedRect(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // An empty list still shows one row. With a client height of 24, rows of 18 and 5 items, the
  // rectangle goes from 24 to 114.
  int rows = std::max(StateFor(hwnd).items.count(), 1);
  return RECT{0, client.bottom, client.right, client.bottom + rows * RowHeight(hwnd)};
}

void TypeIntoEdit(HWND hwnd, char16_t c) {
  ComboState& state = StateFor(hwnd);
  EditOutcome outcome = state.edit.TypeChar(c);
  if (outcome.changed) {
    // Stored before the two notifications, so their handlers read the text with the new character.
    // A key that changes nothing sends nothing.
    StoreText(hwnd, state.edit.text());
    NotifyCommand(hwnd, CBN_EDITUPDATE);
    NotifyCommand(hwnd, CBN_EDITCHANGE);
  }
}

void KeyDown(HWND hwnd, WPARAM key) {
  ComboState& state = StateFor(hwnd);
  int selection = state.items.selection();
  switch (key) {
    case VK_F4:
      if (state.dropped)
        CloseUp(hwnd, true);
      else
        Drop(hwnd);
      return;
    case VK_RETURN:
      CloseUp(hwnd, true);
      return;
    case VK_ESCAPE:
      CloseUp(hwnd, false);
      return;
    case VK_DOWN:
      // Both ends are clamped: with no selection (-1) Down goes to item 0, and on the last item
      // the index stays the same, which UserSelect ignores.
      UserSelect(hwnd, std::min(selection + 1, state.items.count() - 1));
      return;
    case VK_UP:
      UserSelect(hwnd, std::max(selection - 1, 0));
      return;
    case VK_HOME:
      UserSelect(hwnd, 0);
      return;
    case VK_END:
      UserSelect(hwnd, state.items.count() - 1);
      return;
    default:
      return;
  }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Called only by messages whose `lParam` is a string; for others it may be a number or a
  // rectangle, so it must not be read up front. A null pointer counts as empty text.
  auto text = [lParam]() {
    auto* chars = reinterpret_cast<LPCWSTR>(lParam);
    return chars ? std::u16string_view(chars) : std::u16string_view();
  };
  switch (message) {
    case WM_CREATE: {
      // The default procedure runs first so that the edit part can take over the window text given
      // at creation. A drop-down list starts with no selection and therefore with empty text.
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      if (IsDropList(hwnd))
        StoreText(hwnd, u"");
      else
        StateFor(hwnd).edit.SetText(TextOf(hwnd));
      return result;
    }
    case WM_SETTEXT: {
      ComboState& state = StateFor(hwnd);
      if (IsDropList(hwnd)) {  // only an item's text: it becomes the selection
        int found = state.items.FindExact(-1, text());
        // Text that matches no item is refused, and the selection and window text stay as they
        // were.
        if (found < 0) return CB_ERR;
        state.items.Select(found);
        ShowSelection(hwnd);
        return TRUE;
      }
      state.edit.SetText(text());
      StoreText(hwnd, text());
      return TRUE;
    }
    case CB_ADDSTRING:
      return StateFor(hwnd).items.Add(text());
    case CB_INSERTSTRING:
      return StateFor(hwnd).items.Insert(static_cast<int>(wParam), text());
    case CB_DELETESTRING: {
      ComboState& state = StateFor(hwnd);
      // Must be read before the deletion, which can change the selection. An edit part keeps its
      // text even if its item goes.
      bool wasSelected = state.items.selection() == static_cast<int>(wParam);
      int left = state.items.Delete(static_cast<int>(wParam));
      if (wasSelected && IsDropList(hwnd)) StoreText(hwnd, u"");
      return left;
    }
    case CB_RESETCONTENT:
      StateFor(hwnd).items.Clear();
      if (IsDropList(hwnd)) StoreText(hwnd, u"");
      return CB_OKAY;
    case CB_GETCOUNT:
      return StateFor(hwnd).items.count();
    case CB_GETCURSEL:
      return StateFor(hwnd).items.selection();
    case CB_SETCURSEL: {
      ComboState& state = StateFor(hwnd);
      int index = static_cast<int>(wParam);
      int selected = state.items.Select(index);
      // ShowSelection leaves an edit part alone when nothing is selected, so clearing the
      // selection has to empty that text separately.
      if (selected >= 0 || IsDropList(hwnd)) {
        ShowSelection(hwnd);
      } else {
        state.edit.SetText(u"");
        StoreText(hwnd, u"");
      }
      return selected;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      const ItemList::Item* item = StateFor(hwnd).items.at(static_cast<int>(wParam));
      if (!item) return CB_ERR;
      // The length does not count the terminator, so the caller's buffer needs one character more.
      if (message == CB_GETLBTEXTLEN) return static_cast<LRESULT>(item->text.size());
      return lParam ? CopyOut(lParam, item->text) : CB_ERR;
    }
    case CB_FINDSTRING:
      return StateFor(hwnd).items.FindPrefix(static_cast<int>(wParam), text());
    case CB_FINDSTRINGEXACT:
      return StateFor(hwnd).items.FindExact(static_cast<int>(wParam), text());
    case CB_SELECTSTRING: {
      ComboState& state = StateFor(hwnd);
      int found = state.items.FindPrefix(static_cast<int>(wParam), text());
      if (found < 0) return CB_ERR;
      state.items.Select(found);
      ShowSelection(hwnd);
      return found;
    }
    case CB_SETITEMDATA:
      return StateFor(hwnd).items.SetData(static_cast<int>(wParam), lParam) ? TRUE : CB_ERR;
    case CB_GETITEMDATA:
      return StateFor(hwnd).items.Data(static_cast<int>(wParam));
    case CB_GETDROPPEDSTATE:
      return StateFor(hwnd).dropped ? TRUE : FALSE;
    case CB_SHOWDROPDOWN:
      if (wParam)
        Drop(hwnd);
      else
        CloseUp(hwnd, true);
      return TRUE;
    case CB_GETITEMHEIGHT:
      return RowHeight(hwnd);
    case CB_GETDROPPEDCONTROLRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return CB_ERR;
      RECT dropped = DroppedRect(hwnd);
      POINT corners[2] = {{dropped.left, dropped.top}, {dropped.right, dropped.bottom}};
      // Maps both corners from client to screen coordinates, which is what callers of this message
      // expect.
      MapWindowPoints(hwnd, nullptr, corners, 2);
      *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
      return TRUE;
    }
    case CB_LIMITTEXT:
      StateFor(hwnd).edit.SetLimit(static_cast<uint32_t>(wParam));
      return TRUE;
    case CB_GETEDITSEL: {
      if (IsDropList(hwnd)) return CB_ERR;
      EditModel& edit = StateFor(hwnd).edit;
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = edit.selectionStart();
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = edit.selectionEnd();
      // The return value has 16 bits for either end; the optional DWORDs carry the full positions.
      return MAKELRESULT(edit.selectionStart(), edit.selectionEnd());
    }
    case CB_SETEDITSEL:
      if (IsDropList(hwnd)) return CB_ERR;
      // The casts to SHORT keep the sign, so 0xFFFF arrives as -1 and not as 65535.
      StateFor(hwnd).edit.SetSelection(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      return TRUE;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd)) return 0;
      ComboState& state = StateFor(hwnd);
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT dropped = DroppedRect(hwnd);
      if (state.dropped && PtInRect(&dropped, at)) {  // a click on an item chooses it
        // With the list's top at 24 and rows of 18, a click at y = 65 gives 41 / 18, item 2. The
        // check below is for the one blank row of an empty list.
        int index = (at.y - dropped.top) / RowHeight(hwnd);
        // The list is still open here, so UserSelect leaves CBN_SELENDOK to CloseUp and the parent
        // gets it once.
        if (index < state.items.count()) UserSelect(hwnd, index);
        CloseUp(hwnd, true);
      } else if (state.dropped) {
        CloseUp(hwnd, true);
      } else {
        Drop(hwnd);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (IsWindowEnabled(hwnd)) KeyDown(hwnd, wParam);
      return 0;
    case WM_CHAR: {
      if (!IsWindowEnabled(hwnd)) return 0;
      auto c = static_cast<char16_t>(wParam);
      if (!IsDropList(hwnd)) {
        TypeIntoEdit(hwnd, c);
        return 0;
      }
      ComboState& state = StateFor(hwnd);
      int before = state.items.selection();
      int found = state.items.TypeAhead(c, NowMs());
      // Without a match, or with a match on the selected item, the parent hears nothing.
      if (found >= 0 && found != before) {
        state.items.Select(before);  // the search moved it; UserSelect makes the move the user's
        UserSelect(hwnd, found);
      }
      return 0;
    }
    case WM_KILLFOCUS:
      // Losing the focus keeps the choice made so far, as a click outside the rows does.
      CloseUp(hwnd, true);
      break;
    case WM_GETDLGCODE:
      // Asks the dialog for arrow keys and characters, which it would otherwise use for moving the
      // focus and for mnemonics.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const SystemClassRegistrar kCombo({WC_COMBOBOXW, &ComboProc, CS_DBLCLKS, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
