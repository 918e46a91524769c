// The UI driver's grid view: cells read through the grid object, actions given as the user's messages.
#include <cctype>
#include <cstdlib>

#include "driver/find_control.h"
#include "driver/ui_script_steps.h"
#include "kpl/base/ids.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/grid/core.h"
#include "kpl/test/driver.h"
#include "kpl/test/grid_view.h"
#include "kpl/ui/dialog_api.h"
#include "kpl/ui/input.h"
#include "ui/text_util.h"
#include "ui/window_table.h"

namespace kpl::test {
namespace {

// Gives null for a destroyed window and for one whose CWnd object is not a grid. The methods below
// call it anew each time, as the grid may have gone since the view was made.
CGXGridWnd* GridOf(HWND hwnd) {
  if (hwnd == nullptr || !IsWindow(hwnd)) return nullptr;
  return dynamic_cast<CGXGridWnd*>(CWnd::FromHandlePermanent(hwnd));
}

std::u16string CellName(ROWCOL row, ROWCOL col) {
  return u"(" + ui::Number(static_cast<long long>(row)) + u", " + ui::Number(static_cast<long long>(col)) + u")";
}

// Keyboard messages of the calling thread as a modal loop handles them: the windows' pre-translation, the
// dialog manager of a dialog, then translation (WM_CHAR) and dispatch.
void PumpKeyboardMessages() {
  MSG msg;
  // Only keyboard messages are taken; paint, timer and other messages stay in the queue. The
  // WM_CHAR that TranslateMessage posts falls in the same range and is picked up by a later round.
  // The counter ends the loop even if handlers keep posting keys.
  for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE); ++guard) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    WCHAR cls[16] = {};
    GetClassNameW(root, cls, 16);
    const bool dialog = std::u16string_view(cls) == u"#32770";
    // The order matters: a message that pre-translation consumes goes no further, and the dialog
    // manager then gets Tab, Enter and the like before the grid would see them.
    if (CWnd::WalkPreTranslateTree(root, &msg)) continue;
    if (dialog && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Holds Shift (or not) for the life of the object, as the user's finger on the key.
class ShiftHeld {
 public:
  explicit ShiftHeld(bool held) {
    GetKeyboardState(saved_);
    // A second copy is changed, so that the destructor can put back the whole state as it was
    // before. The high bit of a key's byte means that the key is down.
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = held ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~ShiftHeld() { SetKeyboardState(saved_); }
  ShiftHeld(const ShiftHeld&) = delete;
  ShiftHeld& operator=(const ShiftHeld&) = delete;

 private:
  BYTE saved_[256];
};

// The key that types a character on the keyboard model, 0 when none does (the character then comes alone).
UINT KeyFor(char16_t c, bool& shift) {
  // Letter keys carry the code of the capital letter: both 'a' and 'A' give 0x41, and only the
  // second asks for Shift. Digits are their own key codes. A character such as '?' gives 0.
  shift = c >= u'A' && c <= u'Z';
  if (c >= u'a' && c <= u'z') return static_cast<UINT>(c - u'a' + 'A');
  if (shift || (c >= u'0' && c <= u'9')) return c;
  if (c == u' ') return VK_SPACE;
  return 0;
}

void PressKey(HWND grid, UINT key, bool shift) {
  ShiftHeld held(shift);
  if (ui::WindowThread(grid) != GetCurrentThreadId()) {  // another thread's grid: its queue is not ours
    SendMessageW(grid, WM_KEYDOWN, key, 1);
    return;
  }
  // The key is posted rather than sent, because only a message that passes through the loop
  // reaches TranslateMessage and yields its WM_CHAR.
  PostMessageW(grid, WM_KEYDOWN, key, 1);
  PostMessageW(grid, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  PumpKeyboardMessages();
}

void TypeCharacter(HWND grid, char16_t c) {
  bool shift = false;
  const UINT key = KeyFor(c, shift);
  // The typed character itself is not sent along with a key, as the translation of the key
  // produces it; sending both would enter it twice.
  if (key != 0) return PressKey(grid, key, shift);
  if (ui::WindowThread(grid) != GetCurrentThreadId()) {
    SendMessageW(grid, WM_CHAR, c, 1);
    return;
  }
  PostMessageW(grid, WM_CHAR, c, 1);
  PumpKeyboardMessages();
}

void Focus(HWND grid) {
  if (GetFocus() != grid) SetFocus(grid);
}

CGXComboBoxWnd* ListOf(CGXGridCore& core, ROWCOL row, ROWCOL col) {
  CGXControl* control = core.GetControl(row, col);
  // The kind is tested first because the static_cast below does no check of its own.
  if (control == nullptr || !control->IsKindOf(GX_CONTROL_CLASS(CGXComboBoxWnd))) return nullptr;
  return static_cast<CGXComboBoxWnd*>(control);
}

// What a cell that is not being edited shows: its value, or for a list that keeps the index of its chosen item,
// that item (nothing when the index names none).
std::u16string ShownText(CGXGridWnd& grid, const CellView& view) {
  const CGXControl* control = grid.GetRegisteredControl(view.control);
  if (control == nullptr || !control->IsKindOf(GX_CONTROL_CLASS(CGXComboBoxWnd)) ||
      !static_cast<const CGXComboBoxWnd*>(control)->m_bDispChoice)
    return view.value;
  // Six digits at most keep the number within the range of atoi; an empty value, a longer one or
  // one with any other character names no item.
  if (view.value.empty() || view.value.size() > 6 ||
      view.value.find_first_not_of(u"0123456789") != std::u16string::npos)
    return u"";
  int index = std::atoi(kpl::Utf8FromUtf16(view.value).c_str());
  std::u16string_view rest = view.choiceList;
  // Each round drops one item. With the list "Red\nGreen\nBlue" and the value 1, one round leaves
  // "Green\nBlue", and the part before the line break, "Green", is shown. The value 7 runs out of
  // items and shows nothing.
  for (; index > 0 && !rest.empty(); --index) {
    const size_t end = rest.find(u'\n');
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  return std::u16string(rest.substr(0, rest.find(u'\n')));
}

// The items of a cell's open list, quoted and separated by ", ".
std::u16string ListItems(HWND box) {
  // An empty result means that the list has no items, which choose() relies on for its message; a
  // single item with empty text still gives a pair of quotes.
  std::u16string items;
  const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    std::u16string item(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length > 0 ? length : 0));
    items += (i == 0 ? u"\"" : u", \"") + item + u"\"";
  }
  return items;
}

// What a cell without a list takes instead of a chosen item, for the refusal of a choice.
std::u16string WhatTheCellTakes(CGXGridCore& grid, ROWCOL row, ROWCOL col) {
  CGXStyle style;
  // The tests run from the specific to the general, and the first that fits decides: a read-only
  // cell with a child button is still described by its button.
  if (!grid.GetStyleRowCol(row, col, style)) return u"it takes nothing";
  if (style.GetControl() == GX_IDS_CTRL_CHECKBOX) return u"it is a check box: click it";
  if (CGXControl* control = grid.GetControl(row, col); control != nullptr && control->GetChildCount() > 0)
    return u"it takes what its button opens: click it";
  if (style.GetReadOnly() || style.GetControl() == GX_IDS_CTRL_STATIC || style.GetControl() == GX_IDS_CTRL_STATICTEXT)
    return u"it shows a value and takes none";
  return u"it takes a typed value";
}

}  // namespace

// The window is looked up once, here. A grid created later under the same id needs a new view,
// unlike with ControlView, which searches at each call.
GridView::GridView(HWND parent, int controlId) : grid_(detail::FindControl(parent, controlId)) {}

bool GridView::exists() const { return GridOf(grid_) != nullptr; }

ROWCOL GridView::rows() const {
  CGXGridWnd* grid = GridOf(grid_);
  // Row 0 is not part of the count, so valid rows run from 0 up to and including this number. The
  // same holds for cols().
  return grid != nullptr ? grid->GetRowCount() : 0;
}

ROWCOL GridView::cols() const {
  CGXGridWnd* grid = GridOf(grid_);
  return grid != nullptr ? grid->GetColCount() : 0;
}

CellView GridView::cell(ROWCOL row, ROWCOL col) const {
  CellView view;
  CGXGridWnd* grid = GridOf(grid_);
  CGXStyle style;
  // Without a grid or a style for the cell, the caller gets a view with its default values.
  if (grid == nullptr || !grid->GetStyleRowCol(row, col, style)) return view;
  view.value = style.GetValue().View();
  view.text = view.value;
  view.current = grid->IsCurrentCell(row, col) != FALSE;
  // The current cell's text comes from its control and so includes input that is not committed
  // yet, while `value` remains what the grid has stored.
  if (view.current) {
    CString text;
    grid->GetCurrentCellControl()->GetCurrentText(text);
    view.text = text.View();
  }
  view.choiceList = style.GetChoiceList().View();
  view.control = style.GetControl();
  // This has to wait until value, control and choiceList are filled in, since ShownText reads all
  // three from the view.
  if (!view.current) view.text = ShownText(*grid, view);
  view.enabled = style.GetEnabled() != FALSE;
  view.readOnly = style.GetReadOnly() != FALSE;
  view.hidden = grid->IsRowHidden(row) || grid->IsColHidden(col);
  view.interior = style.GetInterior().GetColor();
  view.textColor = style.GetTextColor();
  view.bold = style.GetFont().GetBold() != FALSE;
  CGXRange block;
  if (grid->GetCoveredCellsRowCol(row, col, block) != nullptr) {
    view.covered = true;
    // The order is top, left, bottom, right; dump() picks the elements by index.
    view.coveredRange = {block.top, block.left, block.bottom, block.right};
  }
  for (WORD id : style.GetUserAttributeIds()) view.userAttributes[id] = style.GetUserAttribute(id).View();
  return view;
}

bool GridView::reachable(const char* action) const {
  const char16_t* why = GridOf(grid_) == nullptr  ? u"missing"
                        : !IsWindowVisible(grid_) ? u"hidden"
                        : !IsWindowEnabled(grid_) ? u"disabled"
                                                  : nullptr;
  if (why == nullptr) return true;
  Journal("driver", action, u"grid " + ui::Number(GetDlgCtrlID(grid_)) + u" is " + why + u": nothing done");
  return false;
}

bool GridView::cellReachable(const char* action, ROWCOL row, ROWCOL col) const {
  if (!reachable(action)) return false;
  const CellView view = cell(row, col);
  // The bounds are tested first, so a cell past the last row or column is reported as outside
  // whatever the rest of its view says.
  const char16_t* why = row > rows() || col > cols() ? u"outside the grid"
                        : view.hidden                ? u"hidden"
                        : !view.enabled              ? u"disabled"
                                                     : nullptr;
  if (why == nullptr) return true;
  Journal("driver", action, u"cell " + CellName(row, col) + u" is " + why + u": nothing done");
  return false;
}

void GridView::click(ROWCOL row, ROWCOL col) {
  if (!cellReachable("click", row, col)) return;
  CGXGridWnd* grid = GridOf(grid_);
  CGXRange block;
  // A cell inside a covered block is clicked at the block's top left cell: with a block from (2,
  // 1) to (4, 3), a click on (3, 2) goes to (2, 1).
  if (grid->GetCoveredCellsRowCol(row, col, block) != nullptr) {
    row = block.top;
    col = block.left;
  }
  const CRect rect = grid->CalcRectFromRowCol(row, col);
  CPoint at = rect.CenterPoint();
  // A cell with a child button is clicked on the button, where the grid lays it out.
  if (CGXControl* control = grid->GetControl(row, col); control != nullptr && control->GetChildCount() > 0) {
    control->OnInitChildren(row, col, rect);
    // When the button has an empty rectangle for this cell, the centre of the cell remains the
    // target.
    if (!control->GetChild(0)->GetRect().IsRectEmpty()) at = control->GetChild(0)->GetRect().CenterPoint();
  }
  SendMessageW(grid_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  SendMessageW(grid_, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

void GridView::type(ROWCOL row, ROWCOL col, std::u16string characters) {
  if (!cellReachable("type", row, col)) return;
  // Characters go to the grid window, not to a cell, so the click has to make the cell current
  // first. The input stays uncommitted until commit() or a move does that.
  click(row, col);
  for (char16_t c : characters) TypeCharacter(grid_, c);
}

void GridView::commit() { key(VK_RETURN); }
void GridView::escape() { key(VK_ESCAPE); }

void GridView::key(UINT virtualKey, bool shift) {
  if (!reachable("key")) return;
  // The focus comes first, so that the key meets the grid in the state it has when a user types
  // into it.
  Focus(grid_);
  PressKey(grid_, virtualKey, shift);
}

bool GridView::choose(ROWCOL row, ROWCOL col, std::u16string item) {
  if (!cellReachable("choose", row, col)) return false;
  CGXGridWnd* grid = GridOf(grid_);
  CGXComboBoxWnd* list = ListOf(*grid, row, col);
  // Only a list control that already has its window can be asked for its items, so one without a
  // window is refused like a cell without a list.
  if (list == nullptr || list->m_hWnd == nullptr) {
    Journal("driver", "choose",
            u"cell " + CellName(row, col) + u" has no list (" + WhatTheCellTakes(*grid, row, col) + u"): nothing done");
    return false;
  }
  // A cell that is already current is not clicked again. The click gives no result, so the next
  // test finds out whether the cell became current and its list active.
  if (!grid->IsCurrentCell(row, col)) click(row, col);
  if (!grid->IsCurrentCell(row, col) || !list->IsActive()) {
    Journal("driver", "choose", u"cell " + CellName(row, col) + u" did not become current: nothing done");
    return false;
  }
  const HWND box = list->m_hWnd;
  // Start index -1 searches from the first item, and the whole text has to match.
  const int index = static_cast<int>(SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(item.c_str())));
  if (index < 0) {
    const std::u16string items = ListItems(box);
    Journal("driver", "choose",
            u"cell " + CellName(row, col) + u" has no item \"" + item + u"\" (" +
                (items.empty() ? std::u16string(u"its list is empty") : u"its items: " + items) + u"): nothing done");
    return false;
  }
  // The user opens the list with a click on the box, then clicks the item in the open list.
  RECT client{};
  GetClientRect(box, &client);
  SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right / 2, client.bottom / 2));
  // At least 1, so that a failed request (-1) cannot move the click upwards into the box.
  const int itemHeight = std::max(1, static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0)));
  // Aims at the middle of the item's row, taking the open list to begin at the lower edge of the
  // box with its first item on top. With a box 20 high and items 16 high, index 2 gives 20 + 32 +
  // 8 = 60.
  const int y = client.bottom + index * itemHeight + itemHeight / 2;
  SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right / 2, y));
  return true;
}

bool GridView::choose(ROWCOL row, ROWCOL col, int index) {
  const CellView view = cell(row, col);
  std::u16string_view rest = view.choiceList;
  // Drops `index` items from the front; with "Red\nGreen\nBlue", index 2 leaves "Blue". An index
  // past the end leaves nothing, and a negative one skips the loop and is refused below.
  for (int i = 0; i < index && !rest.empty(); ++i) {
    const size_t end = rest.find(u'\n');
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  if (index < 0 || rest.empty()) {
    // reachable() writes its own journal entry when it fails, so a refusal is explained once and
    // not twice.
    if (reachable("choose"))
      Journal("driver", "choose", u"cell " + CellName(row, col) + u" has no item " + ui::Number(index) + u": nothing done");
    return false;
  }
  return choose(row, col, std::u16string(rest.substr(0, rest.find(u'\n'))));
}

std::u16string GridView::dump() const {
  CGXGridWnd* grid = GridOf(grid_);
  if (grid == nullptr) return u"";
  std::u16string out;
  // Both loops include index 0 and the count itself, so the header row and header column are part
  // of the dump.
  for (ROWCOL r = 0; r <= grid->GetRowCount(); ++r) {
    std::u16string line = ui::Number(static_cast<long long>(r)) + u":";
    if (grid->IsRowHidden(r)) line += u" hidden";
    for (ROWCOL c = 0; c <= grid->GetColCount(); ++c) {
      const CellView v = cell(r, c);
      line += c == 0 ? u" " : u" | ";
      // Only the top left cell of a covered block shows its content; the others are a "~". A block
      // from (1, 1) to (1, 2) thus reads as the text with "covers 1,2", followed by "~".
      if (v.covered && (v.coveredRange[0] != r || v.coveredRange[1] != c)) {
        line += u"~";
        continue;
      }
      line += u"\"" + v.text + u"\"";
      if (grid->IsColHidden(c)) line += u" hidden";
      if (v.current) line += u" current";
      if (!v.enabled) line += u" disabled";
      if (v.readOnly) line += u" read-only";
      // The tick is read from the stored value, not from the text that the cell shows.
      if (v.control == GX_IDS_CTRL_CHECKBOX) line += CGXCheckBox::IsTicked(v.value.c_str()) ? u" [x]" : u" [ ]";
      if (v.covered)
        line += u" covers " + ui::Number(static_cast<long long>(v.coveredRange[2])) + u"," +
                ui::Number(static_cast<long long>(v.coveredRange[3]));
    }
    out += line + u"\n";
  }
  return out;
}

namespace {

void AppendGridDumps(HWND parent, std::u16string& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::u16string_view(name) == GX_GRID_WINDOW_CLASS) {
      out += u"grid " + ui::Number(static_cast<long long>(GetDlgCtrlID(child))) + u":\n";
      const std::u16string rows = GridView(child).dump();
      for (size_t at = 0; at < rows.size();) {
        // The line break is kept in the copied piece, so each line of the grid's dump gets two
        // blanks in front and nothing else changes.
        const size_t end = rows.find(u'\n', at);
        out += u"  " + rows.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at + 1);
        at = end == std::u16string::npos ? rows.size() : end + 1;
      }
    }
    // Goes down into each child as well, so grids inside nested dialogs are found; they are told
    // apart by control id.
    AppendGridDumps(child, out);
  }
}

}  // namespace

std::u16string dumpWindowWithGrids(HWND window) {
  std::u16string out = dumpWindow(window);
  AppendGridDumps(window, out);
  return out;
}

// ---- the ui-script step --------------------------------------------------------------------------------

namespace {

class StepReader {
 public:
  // Keeps a view of the text, which must outlive the reader. The position only moves forward and
  // is not restored when a read fails, so a caller gives up at the first failure.
  explicit StepReader(std::string_view text) : text_(text) {}
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool Word(std::string& word) {
    Blanks();
    const size_t start = at_;
    while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_])) != 0) ++at_;
    word.assign(text_.substr(start, at_ - start));
    return !word.empty();
  }
  bool Number(ROWCOL& value) {
    Blanks();
    const size_t start = at_;
    unsigned long long n = 0;
    // Stopping after ten digits keeps the sum far from overflow. An eleventh digit is then seen by
    // the check below and the number is refused rather than cut. `value` is set only on success.
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0 && at_ - start < 10)
      n = n * 10 + static_cast<unsigned>(text_[at_++] - '0');
    if (at_ == start || n > GX_MAXROWCOL || (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))) return false;
    value = static_cast<ROWCOL>(n);
    return true;
  }
  // A text in double quotes; \" and \\ stand for themselves.
  bool Quoted(std::string& out) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    // The characters are appended, so `out` has to be empty on entry. A backslash before anything
    // but a quote or a backslash is an ordinary character. If the closing quote is missing, the
    // result is false although part of the text has been appended.
    for (++at_; at_ < text_.size(); ++at_) {
      char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\' && at_ + 1 < text_.size() && (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) c = text_[++at_];
      out.push_back(c);
    }
    return false;
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// One grid action on an existing grid; the item is used by choose only. A choice the grid did not take is an
// error that names the cell, the item and why (empty when it was taken).
std::string RunGridAction(GridView& grid, const std::string& verb, ROWCOL row, ROWCOL col, const std::u16string& item) {
  // Callers let only "click" and "choose" through, so whatever is not a click is handled as a
  // choice. click() has no result to pass on.
  if (verb == "click") {
    grid.click(row, col);
    return {};
  }
  if (grid.choose(row, col, item)) return {};
  std::u16string why = u"not taken";
  const std::vector<JournalEntry> entries = journal();
  // Searched from the newest entry back, since choose() writes its reason just before it returns
  // false; older entries may belong to earlier refusals.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    if (entry->category == "driver" && entry->api == "choose") {
      why = entry->text;
      break;
    }
  return "choose " + std::to_string(row) + " " + std::to_string(col) + " \"" + Utf8FromUtf16(item) +
         "\": the grid refused it (" + Utf8FromUtf16(why) + ")";
}

std::string NoGrid(int gridId) { return "no grid with control id " + std::to_string(gridId); }

}  // namespace

std::string runGridStep(HWND window, int gridId, std::string_view step) {
  // The whole step is parsed before the grid is looked up, so a malformed step does nothing. An
  // empty result means success.
  StepReader reader(step);
  std::string verb;
  ROWCOL row = 0, col = 0;
  if (!reader.Word(verb) || (verb != "choose" && verb != "click"))
    return "grid step: expected choose or click in \"" + std::string(step) + "\"";
  if (!reader.Number(row) || !reader.Number(col)) return "grid step: expected a row and a column number";
  std::string item;
  if (verb == "choose" && !reader.Quoted(item)) return "grid step: expected the item in double quotes";
  if (!reader.AtEnd()) return "grid step: unexpected text after the step";
  GridView grid(window, gridId);
  if (!grid.exists()) return "grid step: " + NoGrid(gridId);
  std::u16string text;
  // The strict conversion refuses broken UTF-8, so that no altered text is looked for in the list.
  if (verb == "choose" && !Utf16FromUtf8Strict(item, text)) return "grid step: the item is not UTF-8";
  return RunGridAction(grid, verb, row, col, text);
}

GridView ControlView::grid() const { return GridView(hwnd()); }

// The script form: `grid <id> { choose R C "text"; click R C }`, its actions already read by the script
// parser. Every action is checked before the first runs, so a malformed block does nothing.
bool RunGridScriptStep(const ScriptStep& step, ScriptStepContext& context, std::string* error) {
  if (step.args.size() != 1 || step.args[0].kind != ScriptArg::Kind::Number || step.args[0].number < 0 ||
      step.args[0].number > 0xFFFF || !step.hasBlock) {
    *error = "needs a control id (0-65535) and a block { ... }";
    return false;
  }
  // Both numbers are checked against the grid's limits here, which is why the casts to ROWCOL
  // further down lose nothing.
  const auto isCell = [](const std::vector<ScriptArg>& args) {
    for (size_t i = 0; i < 2; ++i)
      if (i >= args.size() || args[i].kind != ScriptArg::Kind::Number || args[i].number < 0 ||
          args[i].number > static_cast<long long>(GX_MAXROWCOL))
        return false;
    return true;
  };
  for (const ScriptAction& a : step.actions) {
    const bool click = a.verb == "click" && a.args.size() == 2 && isCell(a.args);
    const bool choose = a.verb == "choose" && a.args.size() == 3 && isCell(a.args) &&
                        a.args[2].kind == ScriptArg::Kind::Text;
    if (a.hasBlock || (!click && !choose)) {
      *error = "'" + a.verb + "': expected click <row> <col> or choose <row> <col> \"<item>\"";
      return false;
    }
  }
  const int gridId = static_cast<int>(step.args[0].number);
  GridView grid(context.window.hwnd(), gridId);
  if (!grid.exists()) {
    *error = NoGrid(gridId);
    return false;
  }
  // The actions run in order and stop at the first that fails; those before it stay done. After a
  // full run the error text is empty or as the caller passed it, the latter when the block has no
  // actions.
  for (const ScriptAction& a : step.actions) {
    *error = RunGridAction(grid, a.verb, static_cast<ROWCOL>(a.args[0].number), static_cast<ROWCOL>(a.args[1].number),
                           a.verb == "choose" ? a.args[2].text : std::u16string());
    if (!error->empty()) {
      *error = "grid " + std::to_string(gridId) + ": " + *error;
      return false;
    }
  }
  return true;
}

}  // namespace kpl::test
