// The UI driver's view of a grid window (the grid kit's CGXGridWnd): reading its cells and working them as a
// user would, only through the messages a user causes (clicks at the cell's position, keys through the
// dialog manager, the combo box's own clicks), so the grid's and the code's overrides run as in use.
//
// Use it on the grid's thread (a modal handler, or the test's own user-interface thread): cells are read from
// the grid object directly.
//
// Actions a user could not do (a missing, hidden or disabled grid; a hidden, disabled or missing cell; a
// choice that is not in the list) do nothing and are journaled (category "driver").
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "kpl/grid/range.h"

namespace kpl::test {

struct CellView {
  std::u16string value;       // the stored value
  std::u16string text;        // the current cell's editor text, else what the cell shows of its stored value
  std::u16string choiceList;  // newline-separated
  WORD control = 0;           // the cell control id of the effective style
  bool enabled = true;
  bool readOnly = false;
  bool current = false;
  bool hidden = false;        // its row or column is hidden
  COLORREF interior = 0;      // as stored (kit colour encoding kept)
  COLORREF textColor = 0;
  bool bold = false;
  bool covered = false;                      // part of a covered block
  std::array<ROWCOL, 4> coveredRange{};      // top, left, bottom, right of that block
  std::map<WORD, std::u16string> userAttributes;
};

class KPL_API GridView {
 public:
  explicit GridView(HWND grid) : grid_(grid) {}
  // The grid with that dialog control id in `parent` (also inside its child dialogs).
  GridView(HWND parent, int controlId);
  HWND hwnd() const { return grid_; }
  // A live grid window with a grid object.
  bool exists() const;
  ROWCOL rows() const;
  ROWCOL cols() const;
  CellView cell(ROWCOL row, ROWCOL col) const;
  // A click at the cell's centre, or at its child button when it has one: makes an enabled cell current,
  // toggles a check box, presses a child button.
  void click(ROWCOL row, ROWCOL col);
  // Clicks the cell, then types the characters (key down, the character, key up per character).
  void type(ROWCOL row, ROWCOL col, std::u16string characters);
  // Enter and Escape to the grid.
  void commit();
  void escape();
  // Drop-down list cells: makes the cell current, opens its list and clicks the item (text compared without
  // regard to case, or by index). False when nothing was done: the reason is in the journal.
  bool choose(ROWCOL row, ROWCOL col, std::u16string item);
  bool choose(ROWCOL row, ROWCOL col, int index);
  // A key to the grid (which gets the focus first), Shift held when asked.
  void key(UINT virtualKey, bool shift = false);
  // One line per row: the row number, then each column's text in quotes with markers (current, disabled,
  // read-only, hidden, covered block, check box state).
  std::u16string dump() const;

 private:
  bool reachable(const char* action) const;
  bool cellReachable(const char* action, ROWCOL row, ROWCOL col) const;
  HWND grid_ = nullptr;
};

// The window tree (dumpWindow), then for each grid window below it "grid <control id>:" and its dump, each
// row indented by two spaces.
KPL_API std::u16string dumpWindowWithGrids(HWND window);

// One step of the ui-script `grid ID { ... }` form on the grid with control id `gridId` in `window`:
// `choose R C "text"` or `click R C`. Answers an empty text when the step ran, else what is wrong with it.
KPL_API std::string runGridStep(HWND window, int gridId, std::string_view step);

}  // namespace kpl::test
