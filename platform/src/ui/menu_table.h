// The menu records behind HMENU handles (kpl/ui/menu.h), shared by the Win32 calls, CMenu and pop-up menus.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kpl/test/driver.h"
#include "kpl/ui/menu.h"

namespace kpl::ui {

struct MenuItem {
  UINT flags = 0;       // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, breaks
  UINT_PTR id = 0;      // the command (0 for separators and pop-ups)
  HMENU sub = nullptr;  // pop-ups: the sub-menu, owned
  std::u16string text;
};

struct MenuRecord {
  bool popup = false;
  std::vector<MenuItem> items;
  CMenu* permanent = nullptr;       // the object that created, loaded or attached it
  std::unique_ptr<CMenu> wrapper;   // FromHandle's object when there is no permanent one
};

std::mutex& MenuLock();
// Under MenuLock(): the record, or null for no menu.
MenuRecord* LookupMenuLocked(HMENU menu);

// The menu's items for the UI driver, sub-menus following their pop-up item one level deeper.
std::vector<test::MenuItemView> FlattenMenu(HMENU menu);
// Whether a user could choose `command` in the menu: an enabled string item, inside enabled pop-ups only.
bool IsCommandPickable(HMENU menu, UINT command);
// The sub-menus of the menu, depth first, with the position of their pop-up item in its parent.
std::vector<std::pair<HMENU, UINT>> SubMenusOf(HMENU menu);

// Destroys the system menu a window had (when the window goes).
void DestroySystemMenuOf(HWND hwnd);

}  // namespace kpl::ui
