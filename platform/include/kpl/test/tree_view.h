// The UI driver's views of tree views and tool bars: read what a user sees, act as a user would, only with
// the mouse and key messages a user causes at the points the controls' layout gives (kpl/controls/treectrl.h,
// kpl/controls/toolbar.h), so that the code's own handlers (subclassed controls, parents' notification handlers) run.
// An action on a control a user could not reach (missing, hidden, disabled, an item not shown) does nothing
// and is journaled (category "driver"). Use the views on the thread that owns the windows.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/controls/toolbar.h"
#include "kpl/controls/treectrl.h"

namespace kpl::test {

struct TreeItemView {
  HTREEITEM item = nullptr;
  std::u16string text;
  int depth = 0;
  int image = 0;
  int selectedImage = 0;
  int stateImage = 0;
  LPARAM data = 0;
  bool expanded = false;
  bool selected = false;
  bool visible = false;  // all its ancestors are expanded
  bool hasChildren = false;
  COLORREF textColor = 0;        // as the last drawing pass drew it (see paint())
  COLORREF backgroundColor = 0;
};

class KPL_API TreeView {
 public:
  explicit TreeView(HWND tree) : hwnd_(tree) {}
  // The tree with that control id in `parent` (also inside its child dialogs).
  static TreeView of(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }
  bool exists() const;
  // Every item in display order.
  std::vector<TreeItemView> items() const;
  // The first item with that text, or null.
  HTREEITEM find(const std::u16string& text) const;
  HTREEITEM selected() const;
  // Left click on the item's label.
  void click(HTREEITEM item);
  // Left click on the item's state image (refused when it shows none).
  void clickStateImage(HTREEITEM item);
  void doubleClick(HTREEITEM item);
  void rightClick(HTREEITEM item);
  // As a user expands or collapses: a click on the expand button (TVS_HASBUTTONS), else a double click.
  void toggle(HTREEITEM item);
  void key(UINT virtualKey);
  // Runs a drawing pass (WM_PAINT: the custom-draw notifications) so that items() shows the drawn colours.
  void paint();

 private:
  bool reachable(const char* action) const;
  std::optional<kpl::ui::TreeItemInfo> shown(HTREEITEM item, const char* action) const;
  void mouse(UINT down, UINT up, POINT at);
  HWND hwnd_;
};

class KPL_API ToolBarView {
 public:
  explicit ToolBarView(HWND toolbar) : hwnd_(toolbar) {}
  // The tool bar with that control id in `parent` (the class library's tool bar id by default).
  static ToolBarView of(HWND parent, int id = AFX_IDW_TOOLBAR);
  HWND hwnd() const { return hwnd_; }
  bool exists() const;
  std::vector<kpl::ui::ToolBarButtonInfo> buttons() const;
  bool enabled(UINT command) const;
  bool checked(UINT command) const;
  // Presses and releases the mouse over the button (not its drop-down arrow).
  void press(UINT command);
  // Presses and releases the mouse over the drop-down arrow (or the button, when it draws no arrow).
  void pressDropDown(UINT command);
  // Moves the mouse over the button and answers the text its tool tip shows (none without a tip or text).
  std::optional<std::u16string> toolTip(UINT command);
  // The command-update pass the bar gets when its thread goes idle.
  void updateCommands();

 private:
  std::optional<kpl::ui::ToolBarButtonInfo> usable(UINT command, const char* action) const;
  HWND hwnd_;
};

}  // namespace kpl::test
