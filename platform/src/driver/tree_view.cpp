// The driver's views of tree views and tool bars: mouse messages at the points of the controls' layout.
#include "kpl/test/tree_view.h"

#include "driver/find_control.h"
#include "kpl/base/journal.h"
#include "kpl/ui/controls.h"
#include "ui/text_util.h"

namespace kpl::test {
namespace {

// Integer halves: edges 10 and 31 give 20. For a non-empty rectangle at non-negative coordinates
// the point lies inside, since right and bottom are exclusive.
POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
// A rectangle with swapped edges counts as empty too. Callers use this to tell that a state icon
// or a drop-down arrow is absent.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Whether a user could reach the control; journals why not.
bool Reachable(HWND control, const char* action) {
  // Only the first reason that applies is journaled. The handle tests come first because the later
  // calls need a live window. IsWindowVisible also looks at the parents, so a control on a hidden
  // page counts as hidden, whereas IsWindowEnabled looks at the control alone.
  const char16_t* why = !control || !IsWindow(control) ? u"missing"
                        : !IsWindowVisible(control)    ? u"hidden"
                        : !IsWindowEnabled(control)    ? u"disabled"
                                                       : nullptr;
  if (!why) return true;
  Journal("driver", action, std::u16string(u"control is ") + why + u": nothing done");
  return false;
}

}  // namespace

// --- TreeView -----------------------------------------------------------------------------------------

TreeView TreeView::of(HWND parent, int id) { return TreeView(detail::FindControl(parent, id)); }

bool TreeView::exists() const { return hwnd_ && IsWindow(hwnd_); }

std::vector<TreeItemView> TreeView::items() const {
  std::vector<TreeItemView> out;
  for (const auto& info : kpl::ui::TreeItems(hwnd_))
    out.push_back(TreeItemView{info.item, info.text, info.depth, info.image, info.selectedImage, info.stateImage,
                               info.data, info.expanded, info.selected, info.visible, info.hasChildren,
                               info.drawnText, info.drawnBackground});
  return out;
}

// The comparison is exact and case-sensitive. With duplicate texts the first item in the order of
// TreeItems wins, and nullptr means that none matched.
HTREEITEM TreeView::find(const std::u16string& text) const {
  for (const auto& info : kpl::ui::TreeItems(hwnd_))
    if (info.text == text) return info.item;
  return nullptr;
}

HTREEITEM TreeView::selected() const {
  for (const auto& info : kpl::ui::TreeItems(hwnd_))
    if (info.selected) return info.item;
  return nullptr;
}

bool TreeView::reachable(const char* action) const { return Reachable(hwnd_, action); }

// The gate for the mouse actions on items: it yields the item's layout only when the control can
// be reached and the item is shown, and otherwise journals the reason under the caller's action
// name. It returns a copy, so the rectangles stay usable after a click has changed or destroyed
// the tree.
std::optional<kpl::ui::TreeItemInfo> TreeView::shown(HTREEITEM item, const char* action) const {
  if (!reachable(action)) return std::nullopt;
  for (const auto& info : kpl::ui::TreeItems(hwnd_))
    if (info.item == item) {
      if (info.visible) return info;
      Journal("driver", action, u"item \"" + info.text + u"\" is not shown (a parent is collapsed): nothing done");
      return std::nullopt;
    }
  Journal("driver", action, u"no such item: nothing done");
  return std::nullopt;
}

// Passing 0 for up sends no release.
void TreeView::mouse(UINT down, UINT up, POINT at) {
  const LPARAM where = MAKELPARAM(at.x, at.y);
  SendMessageW(hwnd_, down, down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON, where);
  // SendMessageW returns after the press has been handled, and a handler may have destroyed the
  // window by then, hence the second look. The release carries no button flag because the button
  // is already up in that message.
  if (up && IsWindow(hwnd_)) SendMessageW(hwnd_, up, 0, where);
}

void TreeView::click(HTREEITEM item) {
  if (auto info = shown(item, "TreeView::click")) mouse(WM_LBUTTONDOWN, WM_LBUTTONUP, Middle(info->label));
}

void TreeView::clickStateImage(HTREEITEM item) {
  auto info = shown(item, "TreeView::clickStateImage");
  if (!info) return;
  if (Empty(info->stateIcon)) {
    Journal("driver", "TreeView::clickStateImage", u"item \"" + info->text + u"\" shows no state image: nothing done");
    return;
  }
  mouse(WM_LBUTTONDOWN, WM_LBUTTONUP, Middle(info->stateIcon));
}

void TreeView::doubleClick(HTREEITEM item) {
  auto info = shown(item, "TreeView::doubleClick");
  if (!info) return;
  const POINT at = Middle(info->label);
  // Windows reports a double click as down, up, double-click, up, so a whole single click goes
  // first and its handlers run. The point was taken before it, so both halves land on the same
  // spot even if the first click changes the layout.
  mouse(WM_LBUTTONDOWN, WM_LBUTTONUP, at);
  if (IsWindow(hwnd_)) mouse(WM_LBUTTONDBLCLK, WM_LBUTTONUP, at);
}

void TreeView::rightClick(HTREEITEM item) {
  if (auto info = shown(item, "TreeView::rightClick")) mouse(WM_RBUTTONDOWN, WM_RBUTTONUP, Middle(info->label));
}

void TreeView::toggle(HTREEITEM item) {
  auto info = shown(item, "TreeView::toggle");
  if (!info) return;
  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  const LONG indent = static_cast<LONG>(SendMessageW(hwnd_, TVM_GETINDENT, 0, 0));
  // x0 is the right edge of the indent column holding the expand button. With an indent of 19,
  // depth 2 and TVS_LINESATROOT, x0 is 19 * 3 = 57 and the click lands at 57 - 9 = 48, the middle
  // of that column.
  const LONG x0 = indent * (info->depth + ((style & TVS_LINESATROOT) ? 1 : 0));
  // Without TVS_LINESATROOT a root item has x0 = 0, which is less than the indent: there is no
  // button column to hit, so the double click below is used instead.
  if ((style & TVS_HASBUTTONS) && x0 >= indent) {
    mouse(WM_LBUTTONDOWN, WM_LBUTTONUP, POINT{x0 - indent / 2, Middle(info->row).y});
    return;
  }
  doubleClick(item);
}

void TreeView::key(UINT virtualKey) {
  if (!reachable("TreeView::key")) return;
  // Focus moves first, as it would for a user typing, and its handlers run before the key arrives.
  SetFocus(hwnd_);
  SendMessageW(hwnd_, WM_KEYDOWN, virtualKey, 1);
  // A repeat count of 1 with bits 30 and 31 set, the standard form of a key release: the key was
  // down and is now going up. Both messages are sent directly and pass no TranslateMessage, so
  // this method itself produces no WM_CHAR.
  if (IsWindow(hwnd_)) SendMessageW(hwnd_, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void TreeView::paint() {
  if (exists()) SendMessageW(hwnd_, WM_PAINT, 0, 0);
}

// --- ToolBarView --------------------------------------------------------------------------------------

ToolBarView ToolBarView::of(HWND parent, int id) { return ToolBarView(detail::FindControl(parent, id)); }

bool ToolBarView::exists() const { return hwnd_ && IsWindow(hwnd_); }

std::vector<kpl::ui::ToolBarButtonInfo> ToolBarView::buttons() const { return kpl::ui::ToolBarButtons(hwnd_); }

// The first non-separator button with the command decides. An unknown command gives false, the
// same answer as a disabled button, and nothing is journaled.
bool ToolBarView::enabled(UINT command) const {
  for (const auto& b : buttons())
    if (!b.separator && b.command == command) return b.enabled;
  return false;
}

bool ToolBarView::checked(UINT command) const {
  for (const auto& b : buttons())
    if (!b.separator && b.command == command) return b.checked;
  return false;
}

// Used by both press methods. The first button with the command settles the matter: if it is
// hidden or disabled, a later button with the same command is not tried.
std::optional<kpl::ui::ToolBarButtonInfo> ToolBarView::usable(UINT command, const char* action) const {
  if (!Reachable(hwnd_, action)) return std::nullopt;
  for (const auto& b : buttons()) {
    if (b.separator || b.command != command) continue;
    if (b.hidden || !b.enabled) {
      Journal("driver", action,
              u"button " + kpl::ui::Number(command) + (b.hidden ? u" is hidden" : u" is disabled") + u": nothing done");
      return std::nullopt;
    }
    return b;
  }
  Journal("driver", action, u"no button " + kpl::ui::Number(command) + u": nothing done");
  return std::nullopt;
}

void ToolBarView::press(UINT command) {
  auto b = usable(command, "ToolBarView::press");
  if (!b) return;
  RECT face = b->rect;
  // Aims at the part left of the arrow, so that the press does not open the drop-down. For a
  // button from 0 to 40 with its arrow starting at 28, the click goes to x = 14 instead of 20.
  if (!Empty(b->arrow)) face.right = b->arrow.left;
  const POINT at = Middle(face);
  SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  if (IsWindow(hwnd_)) SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

void ToolBarView::pressDropDown(UINT command) {
  auto b = usable(command, "ToolBarView::pressDropDown");
  if (!b) return;
  if (!b->dropDown) {
    Journal("driver", "ToolBarView::pressDropDown", u"button " + kpl::ui::Number(command) + u" has no drop-down: nothing done");
    return;
  }
  // A drop-down button without an arrow of its own is pressed in the middle of its whole face.
  const POINT at = Middle(Empty(b->arrow) ? b->rect : b->arrow);
  SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  if (IsWindow(hwnd_)) SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

std::optional<std::u16string> ToolBarView::toolTip(UINT command) {
  if (!exists()) return std::nullopt;
  for (const auto& b : buttons()) {
    // Disabled buttons are accepted here, unlike in usable(): a tool tip can be asked of them too.
    if (b.separator || b.command != command || b.hidden) continue;
    const POINT at = Middle(b.rect);
    // The move puts the pointer over the button before the tool tip window is asked for its text.
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    HWND tooltip = reinterpret_cast<HWND>(SendMessageW(hwnd_, TB_GETTOOLTIPS, 0, 0));
    return tooltip ? kpl::ui::ToolTipText(tooltip) : std::nullopt;
  }
  return std::nullopt;
}

void ToolBarView::updateCommands() {
  // Sent rather than posted, so the bar has handled the update when this returns. A missing or
  // hidden bar is skipped without a journal entry.
  if (exists() && IsWindowVisible(hwnd_)) SendMessageW(hwnd_, WM_IDLEUPDATECMDUI, FALSE, 0);
}

}  // namespace kpl::test
