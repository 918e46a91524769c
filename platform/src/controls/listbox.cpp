// The list box: ItemList behind the LISTBOX class's messages; single selection, rows of the font's height + 2.
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "controls/control_util.h"
#include "controls/item_list.h"

namespace kpl::ui::controls {
namespace {

struct ListBoxState final : ControlState {
  ItemList items;
  int top = 0;  // the first visible row
  void DumpState(std::u16string& line) const override {
    line += u" items=" + Decimal(items.count()) + u" sel=" + Decimal(items.selection());
  }
};

// The sort flag is read again from the window style on each access, so a changed LBS_SORT takes
// effect at the next LB_ADDSTRING.
ItemList& ItemsOf(HWND hwnd) {
  ItemList& items = StateOf<ListBoxState>(hwnd).items;
  items.SetSorted((StyleOf(hwnd) & LBS_SORT) != 0);
  return items;
}

int ListboxRowHeight(HWND hwnd) { return FontHeightOf(hwnd) + 2; }

void Notify(HWND hwnd, UINT code) {
  if (StyleOf(hwnd) & LBS_NOTIFY) NotifyCommand(hwnd, code);
}

// A user's selection: LBN_SELCHANGE when it moved.
void ListboxUserSelect(HWND hwnd, int index) {
  ItemList& items = ItemsOf(hwnd);
  // Callers may pass -1 for "no row"; it ends here, as does choosing the row already selected, so
  // the parent hears only of real moves.
  if (index < 0 || index >= items.count() || index == items.selection()) return;
  items.Select(index);
  Notify(hwnd, LBN_SELCHANGE);
}

int RowAt(HWND hwnd, LPARAM point) {
  int y = GET_Y_LPARAM(point);
  // Tested before the division, which rounds toward zero: with rows of 18, y = -5 would otherwise
  // count as the top row.
  if (y < 0) return -1;
  // With top 3 and rows of 18, y = 40 gives 3 + 2 = row 5.
  int index = StateOf<ListBoxState>(hwnd).top + y / ListboxRowHeight(hwnd);
  return index < ItemsOf(hwnd).count() ? index : -1;
}

LRESULT TextOfItem(HWND hwnd, WPARAM index, LPARAM buffer, bool lengthOnly) {
  const ItemList::Item* item = ItemsOf(hwnd).at(static_cast<int>(index));
  if (!item) return LB_ERR;
  // The length is in UTF-16 units, without a terminating null.
  if (lengthOnly) return static_cast<LRESULT>(item->text.size());
  return buffer ? CopyOut(buffer, item->text) : LB_ERR;
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Evaluated only by the messages whose lParam is a string, since for others it holds something
  // else; a null pointer reads as empty text.
  auto text = [lParam]() {
    auto* chars = reinterpret_cast<LPCWSTR>(lParam);
    return chars ? std::u16string_view(chars) : std::u16string_view();
  };
  switch (message) {
    case LB_ADDSTRING:
      return ItemsOf(hwnd).Add(text());
    case LB_INSERTSTRING:
      return ItemsOf(hwnd).Insert(static_cast<int>(wParam), text());
    case LB_DELETESTRING:
      return ItemsOf(hwnd).Delete(static_cast<int>(wParam));
    case LB_RESETCONTENT:
      ItemsOf(hwnd).Clear();
      StateOf<ListBoxState>(hwnd).top = 0;
      return LB_OKAY;
    case LB_GETCOUNT:
      return ItemsOf(hwnd).count();
    case LB_GETCURSEL:
      return ItemsOf(hwnd).selection();
    case LB_SETCURSEL: {
      int index = static_cast<int>(wParam);
      int selected = ItemsOf(hwnd).Select(index);
      // An index of -1 clears the selection and still answers LB_ERR, so that answer alone does
      // not mean a bad index.
      return index == -1 || selected == -1 ? LB_ERR : selected;
    }
    case LB_GETSEL: {
      ItemList& items = ItemsOf(hwnd);
      if (!items.at(static_cast<int>(wParam))) return LB_ERR;
      return items.selection() == static_cast<int>(wParam) ? 1 : 0;
    }
    case LB_GETTEXT:
      return TextOfItem(hwnd, wParam, lParam, false);
    case LB_GETTEXTLEN:
      return TextOfItem(hwnd, wParam, lParam, true);
    case LB_FINDSTRING:
      return ItemsOf(hwnd).FindPrefix(static_cast<int>(wParam), text());
    case LB_FINDSTRINGEXACT:
      return ItemsOf(hwnd).FindExact(static_cast<int>(wParam), text());
    case LB_SELECTSTRING: {
      ItemList& items = ItemsOf(hwnd);
      int found = items.FindPrefix(static_cast<int>(wParam), text());
      // Selecting by message sends no LBN_SELCHANGE; only mouse and keyboard input does.
      return found < 0 ? LB_ERR : items.Select(found);
    }
    case LB_SETITEMDATA:
      return ItemsOf(hwnd).SetData(static_cast<int>(wParam), lParam) ? TRUE : LB_ERR;
    case LB_GETITEMDATA:
      return ItemsOf(hwnd).Data(static_cast<int>(wParam));
    case LB_GETTOPINDEX:
      return StateOf<ListBoxState>(hwnd).top;
    case LB_SETTOPINDEX: {
      int index = static_cast<int>(wParam);
      // Index 0 is accepted even when the list is empty.
      if (index < 0 || (index >= ItemsOf(hwnd).count() && index != 0)) return LB_ERR;
      StateOf<ListBoxState>(hwnd).top = index;
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return ListboxRowHeight(hwnd);
    case LB_GETITEMRECT: {
      int index = static_cast<int>(wParam);
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !ItemsOf(hwnd).at(index)) return LB_ERR;
      RECT client{};
      GetClientRect(hwnd, &client);
      // Rows are placed relative to the first visible one: with top 2 and rows of 18, item 5
      // starts at 54, and item 0, scrolled out above, at -36.
      int top = (index - StateOf<ListBoxState>(hwnd).top) * ListboxRowHeight(hwnd);
      *rect = RECT{0, top, client.right, top + ListboxRowHeight(hwnd)};
      return LB_OKAY;
    }
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(hwnd)) ListboxUserSelect(hwnd, RowAt(hwnd, lParam));
      return 0;
    case WM_LBUTTONDBLCLK:
      if (IsWindowEnabled(hwnd) && RowAt(hwnd, lParam) >= 0) {
        // The selection moves first, so the parent already finds the clicked row selected when
        // LBN_DBLCLK arrives.
        ListboxUserSelect(hwnd, RowAt(hwnd, lParam));
        Notify(hwnd, LBN_DBLCLK);
      }
      return 0;
    case WM_KEYDOWN: {
      ItemList& items = ItemsOf(hwnd);
      // Keys other than the four below leave the target at -1, which ListboxUserSelect ignores.
      int target = -1;
      // With no selection, Down gives -1 + 1 = 0, the first row; on the last row the target equals
      // the selection and nothing is sent. In an empty list the target is -1.
      if (wParam == VK_DOWN) target = std::min(items.selection() + 1, items.count() - 1);
      // Up without a selection also goes to row 0; in an empty list ListboxUserSelect rejects that
      // index.
      if (wParam == VK_UP) target = std::max(items.selection() - 1, 0);
      if (wParam == VK_HOME) target = 0;
      if (wParam == VK_END) target = items.count() - 1;
      ListboxUserSelect(hwnd, target);
      return 0;
    }
    case WM_CHAR: {
      ItemList& items = ItemsOf(hwnd);
      // TypeAhead moves the selection itself, so the old index must be kept to tell a move from a
      // key that matched the current item again.
      int before = items.selection();
      if (items.TypeAhead(static_cast<char16_t>(wParam), NowMs()) >= 0 && items.selection() != before)
        Notify(hwnd, LBN_SELCHANGE);
      return 0;
    }
    case WM_GETDLGCODE:
      // Tells the dialog manager to leave arrow keys and characters to the list, which needs them
      // for moving and type-ahead.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// CS_DBLCLKS is needed for the window to receive WM_LBUTTONDBLCLK at all.
const SystemClassRegistrar kListBox({WC_LISTBOXW, &ListBoxProc, CS_DBLCLKS, 0}, ClassPrecedence::Full);

}  // namespace
}  // namespace kpl::ui::controls
