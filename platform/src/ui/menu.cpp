// Menu records and the Win32 menu calls: building and changing menus, item states, texts, sub-menus,
// templates, the system menu.
#include <algorithm>
#include <map>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/res/resource.h"
#include "kpl/ui/module_state.h"
#include "ui/menu_table.h"

namespace kpl::ui {
namespace {

// Menu handles are numbered apart from windows, so that a control id given where a menu is expected is no
// menu.
constexpr uint32_t kFirstMenuHandle = 0x00A00001;
// Only these bits are stored with an item. MF_BYPOSITION says how to find an item, not what it is,
// and is masked off with the bitmap and owner-draw bits.
constexpr UINT kKeptItemFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK |
                                MF_MENUBARBREAK | MF_DEFAULT | MF_HILITE;

// One lock guards both maps, the counter and the contents of the records. It is not recursive, so
// functions ending in Locked expect it to be held, and whoever holds it must not call a function
// that takes it, such as Destroy or IsMenu.
struct MenuTable {
  std::mutex lock;
  std::map<uint32_t, std::unique_ptr<MenuRecord>> menus;
  std::map<HWND, HMENU> systemMenus;
  uint32_t next = kFirstMenuHandle;
};

MenuTable& TheTable() {
  static auto* table = new MenuTable;  // lives to the end of the process (threads may still use menus)
  return *table;
}

uint32_t Key(HMENU menu) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(menu)); }
HMENU Handle(uint32_t key) { return reinterpret_cast<HMENU>(static_cast<uintptr_t>(key)); }

HMENU NewMenuLocked(bool popup) {
  MenuTable& t = TheTable();
  // The counter only goes up and destroying a menu does not give its number back, so a stale
  // handle does not come to name the next menu created.
  const uint32_t key = t.next++;
  auto record = std::make_unique<MenuRecord>();
  record->popup = popup;
  t.menus.emplace(key, std::move(record));
  return Handle(key);
}

HMENU NewMenu(bool popup) {
  std::lock_guard<std::mutex> guard(MenuLock());
  return NewMenuLocked(popup);
}

// Needs the lock, like LookupMenuLocked, and adds the last-error code for calls that must report a
// bad handle.
MenuRecord* RecordOrError(HMENU menu) {
  MenuRecord* record = LookupMenuLocked(menu);
  if (record == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return record;
}

// Where an item is: its menu's record and index.
struct ItemPlace {
  MenuRecord* record = nullptr;
  size_t index = 0;
  MenuItem& item() const { return record->items[index]; }
};

// Under the lock: the item `position` names in `menu` (by position, or by command through the sub-menus).
ItemPlace FindItemLocked(HMENU menu, UINT position, UINT flags, int depth = 0) {
  MenuRecord* record = LookupMenuLocked(menu);
  // The depth limit also ends the recursion if menus have come to contain each other. An empty
  // ItemPlace, with a null record, means not found.
  if (record == nullptr || depth > res::kMaxMenuDepth) return {};
  if ((flags & MF_BYPOSITION) != 0) {
    // A position counts within this menu only, separators included; sub-menus are not searched.
    if (position >= record->items.size()) return {};
    return {record, position};
  }
  for (size_t i = 0; i < record->items.size(); ++i) {
    const MenuItem& item = record->items[i];
    if ((item.flags & MF_POPUP) != 0) {
      // The search is depth first, so of two items with the same command the earlier in that order
      // wins, even if it sits in a sub-menu. A pop-up item itself cannot be matched by command.
      ItemPlace inside = FindItemLocked(item.sub, position, flags, depth + 1);
      if (inside.record != nullptr) return inside;
    } else if ((item.flags & MF_SEPARATOR) == 0 && item.id == position) {
      return {record, i};
    }
  }
  return {};
}

// Under the lock: the item described by the flags of AppendMenu/InsertMenu/ModifyMenu; false for a pop-up
// that is no menu.
bool MakeItemLocked(UINT flags, UINT_PTR idOrPopup, LPCWSTR text, MenuItem* item) {
  item->flags = flags & kKeptItemFlags;
  if ((flags & MF_POPUP) != 0) {
    item->sub = reinterpret_cast<HMENU>(idOrPopup);
    // The sub-menu must already be in the table, so it has to be created before the item that
    // opens it.
    if (LookupMenuLocked(item->sub) == nullptr) return false;
    // A menu made by CreateMenu becomes a pop-up once it hangs under an item.
    LookupMenuLocked(item->sub)->popup = true;
  } else if ((flags & MF_SEPARATOR) == 0) {
    item->id = idOrPopup;
  }
  // Bitmap and owner-drawn items carry no text here.
  if ((flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) == 0 && text != nullptr) item->text = text;
  return true;
}

// Under the lock: the menu and its sub-menus taken out of the table.
void TakeOutLocked(HMENU menu, std::vector<std::unique_ptr<MenuRecord>>* gone, int depth = 0) {
  MenuTable& t = TheTable();
  auto it = t.menus.find(Key(menu));
  if (it == t.menus.end()) return;
  std::unique_ptr<MenuRecord> record = std::move(it->second);
  // The record leaves the table before its sub-menus are visited, so a menu reached a second time
  // is no longer found and the recursion stops there.
  t.menus.erase(it);
  if (depth <= res::kMaxMenuDepth)
    for (const MenuItem& item : record->items)
      if ((item.flags & MF_POPUP) != 0) TakeOutLocked(item.sub, gone, depth + 1);
  // Both CMenu objects lose the handle here, while the lock is held, so neither still names a menu
  // that has left the table.
  if (record->permanent != nullptr) record->permanent->m_hMenu = nullptr;
  if (record->wrapper != nullptr) record->wrapper->m_hMenu = nullptr;
  // The record is handed to the caller rather than deleted, because deleting it also deletes its
  // CMenu wrapper, which must wait until the lock is free.
  gone->push_back(std::move(record));
}

bool Destroy(HMENU menu) {
  std::vector<std::unique_ptr<MenuRecord>> gone;  // deleted (with their CMenu wrappers) outside the lock
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    if (RecordOrError(menu) == nullptr) return false;
    TakeOutLocked(menu, &gone);
  }
  return true;
}

// Under the lock: the menu built from template items; null (all of it undone) for nesting beyond the limit.
HMENU BuildLocked(const std::vector<res::MenuItemTemplate>& items, bool popup, int depth) {
  HMENU menu = NewMenuLocked(popup);
  // The pointer stays good while the recursion below adds more menus: the map holds each record
  // through a unique_ptr, so inserting others does not move it.
  MenuRecord* record = LookupMenuLocked(menu);
  for (const res::MenuItemTemplate& source : items) {
    MenuItem item;
    item.flags = source.flags & kKeptItemFlags;
    item.text = source.text;
    if (source.IsPopup()) {
      // The sub-menu is created as its own entry in the table, and the item keeps just the handle.
      item.sub = BuildLocked(source.children, true, depth + 1);
    } else if (source.IsSeparator()) {
      item.flags |= MF_SEPARATOR;
    } else {
      item.id = source.id;
    }
    record->items.push_back(std::move(item));
  }
  return menu;
}

void FlattenLocked(HMENU menu, int depth, std::vector<test::MenuItemView>* out) {
  MenuRecord* record = LookupMenuLocked(menu);
  if (record == nullptr || depth > res::kMaxMenuDepth) return;
  for (const MenuItem& item : record->items) {
    test::MenuItemView view;
    view.id = static_cast<UINT>(item.id);
    view.text = item.text;
    view.grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    view.separator = (item.flags & MF_SEPARATOR) != 0;
    view.depth = depth;
    out->push_back(std::move(view));
    // Children follow their pop-up item directly. A menu holding a pop-up with two commands, then
    // Exit, comes out with depths 0, 1, 1, 0.
    if ((item.flags & MF_POPUP) != 0) FlattenLocked(item.sub, depth + 1, out);
  }
}

bool PickableLocked(HMENU menu, UINT command, int depth) {
  MenuRecord* record = LookupMenuLocked(menu);
  if (record == nullptr || depth > res::kMaxMenuDepth) return false;
  for (const MenuItem& item : record->items) {
    // Tested before the pop-up case, so a greyed pop-up shuts off everything below it. The search
    // goes on after a greyed item, and another enabled item with the same command still counts.
    if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0) continue;
    if ((item.flags & MF_POPUP) != 0) {
      if (PickableLocked(item.sub, command, depth + 1)) return true;
    } else if ((item.flags & MF_SEPARATOR) == 0 && item.id == command) {
      return true;
    }
  }
  return false;
}

void SubMenusLocked(HMENU menu, int depth, std::vector<std::pair<HMENU, UINT>>* out) {
  MenuRecord* record = LookupMenuLocked(menu);
  if (record == nullptr || depth > res::kMaxMenuDepth) return;
  for (size_t i = 0; i < record->items.size(); ++i) {
    if ((record->items[i].flags & MF_POPUP) == 0) continue;
    // The index counts all items of the parent: with a command, a separator and then a pop-up, the
    // pair holds 2.
    out->emplace_back(record->items[i].sub, static_cast<UINT>(i));
    SubMenusLocked(record->items[i].sub, depth + 1, out);
  }
}

}  // namespace

std::mutex& MenuLock() { return TheTable().lock; }

// The caller must hold MenuLock() for as long as it uses the pointer, since another thread could
// otherwise destroy the menu meanwhile. A null handle gives key 0, which lies below the first
// number handed out.
MenuRecord* LookupMenuLocked(HMENU menu) {
  MenuTable& t = TheTable();
  auto it = t.menus.find(Key(menu));
  return it == t.menus.end() ? nullptr : it->second.get();
}

std::vector<test::MenuItemView> FlattenMenu(HMENU menu) {
  std::vector<test::MenuItemView> out;
  std::lock_guard<std::mutex> guard(MenuLock());
  FlattenLocked(menu, 0, &out);
  return out;
}

bool IsCommandPickable(HMENU menu, UINT command) {
  // 0 stands for no choice in TrackPopupMenuEx, so it cannot be picked as a command, even if an
  // item carries it.
  if (command == 0) return false;
  std::lock_guard<std::mutex> guard(MenuLock());
  return PickableLocked(menu, command, 0);
}

// The result is a copy made under the lock, so the caller can send messages while walking it; a
// window procedure is then free to call menu functions, which take the lock themselves.
std::vector<std::pair<HMENU, UINT>> SubMenusOf(HMENU menu) {
  std::vector<std::pair<HMENU, UINT>> out;
  std::lock_guard<std::mutex> guard(MenuLock());
  SubMenusLocked(menu, 0, &out);
  return out;
}

void DestroySystemMenuOf(HWND hwnd) {
  HMENU menu = nullptr;
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    auto it = TheTable().systemMenus.find(hwnd);
    if (it == TheTable().systemMenus.end()) return;
    menu = it->second;
    // The entry goes first, so that GetSystemMenu builds a new menu next time. Destroy runs after
    // the block because it takes the same lock again.
    TheTable().systemMenus.erase(it);
  }
  Destroy(menu);
}

}  // namespace kpl::ui

using namespace kpl::ui;

extern "C" HMENU CreateMenu() { return NewMenu(false); }
extern "C" HMENU CreatePopupMenu() { return NewMenu(true); }
extern "C" BOOL DestroyMenu(HMENU menu) { return Destroy(menu) ? TRUE : FALSE; }

extern "C" BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> guard(MenuLock());
  return LookupMenuLocked(menu) != nullptr ? TRUE : FALSE;
}

extern "C" HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  std::vector<HINSTANCE> chain;
  // Without an instance the resource module is searched before the program's own, so a menu there
  // hides one of the same name in the program.
  if (instance != nullptr) chain = {instance};
  else chain = {AfxGetResourceHandle(), AfxGetInstanceHandle()};
  for (HINSTANCE module : chain) {
    HRSRC found = FindResourceW(module, name, RT_MENU);
    if (found == nullptr) continue;
    const void* bytes = LockResource(LoadResource(module, found));
    std::string error;
    auto parsed = kpl::res::ParseMenuTemplate(bytes, SizeofResource(module, found), &error);
    // An unreadable template ends the call; the next module is not tried. Parsing happens before
    // the lock is taken, so only the building holds it.
    if (!parsed) {
      kpl::Journal("menu", "LoadMenuW", u"unreadable menu template: " + kpl::Utf16FromUtf8(error));
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(MenuLock());
    return BuildLocked(*parsed, false, 0);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

extern "C" BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRecord* record = RecordOrError(menu);
  if (record == nullptr) return FALSE;
  MenuItem item;
  // A menu cannot be inserted directly into itself. For other items sub is null and cannot equal
  // menu, which was found in the table above.
  if (!MakeItemLocked(flags, idOrPopup, text, &item) || item.sub == menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  size_t at = record->items.size();
  if ((flags & MF_BYPOSITION) != 0) {
    // A position past the end appends: with three items, 0xFFFFFFFF becomes 3. AppendMenuW relies
    // on this by passing -1.
    at = std::min<size_t>(position, record->items.size());
  } else {
    ItemPlace place = FindItemLocked(menu, position, flags);
    if (place.record == nullptr) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
    record = place.record;  // before the item with that command, in whichever menu holds it
    at = place.index;
  }
  record->items.insert(record->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return TRUE;
}

extern "C" BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  return InsertMenuW(menu, static_cast<UINT>(-1), (flags & ~MF_BYCOMMAND) | MF_BYPOSITION, idOrPopup, text);
}

extern "C" BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  // Declared before the guard so that it is destroyed after it: the records taken out below are
  // deleted once the lock is released. TakeItem uses the same order.
  std::vector<std::unique_ptr<MenuRecord>> gone;
  std::lock_guard<std::mutex> guard(MenuLock());
  if (RecordOrError(menu) == nullptr) return FALSE;
  ItemPlace place = FindItemLocked(menu, position, flags);
  if (place.record == nullptr) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  MenuItem item;
  // The new item is complete before the old one is touched, so a bad pop-up handle leaves the menu
  // as it was.
  if (!MakeItemLocked(flags & ~MF_BYPOSITION, idOrPopup, text, &item)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem& old = place.item();
  // A replaced pop-up takes its sub-menu along, unless the new item carries the same handle;
  // changing just the text of a pop-up therefore keeps its contents.
  if ((old.flags & MF_POPUP) != 0 && old.sub != item.sub) TakeOutLocked(old.sub, &gone);
  old = std::move(item);
  return TRUE;
}

namespace {
BOOL TakeItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
  std::vector<std::unique_ptr<MenuRecord>> gone;
  std::lock_guard<std::mutex> guard(MenuLock());
  if (RecordOrError(menu) == nullptr) return FALSE;
  ItemPlace place = FindItemLocked(menu, position, flags);
  if (place.record == nullptr) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // This is the difference between DeleteMenu and RemoveMenu: after RemoveMenu the sub-menu stays
  // in the table, and its handle can be inserted elsewhere or must be destroyed by the caller.
  if (destroySub && (place.item().flags & MF_POPUP) != 0) TakeOutLocked(place.item().sub, &gone);
  place.record->items.erase(place.record->items.begin() + static_cast<std::ptrdiff_t>(place.index));
  return TRUE;
}
}  // namespace

extern "C" BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return TakeItem(menu, position, flags, false); }
extern "C" BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return TakeItem(menu, position, flags, true); }

extern "C" BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::mutex> guard(MenuLock());
  // The same argument carries the lookup mode and the new state, so MF_BYPOSITION | MF_GRAYED
  // greys the item at an index.
  ItemPlace place = FindItemLocked(menu, item, enable);
  if (place.record == nullptr) return -1;
  MenuItem& found = place.item();
  const UINT previous = found.flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together. MF_ENABLED is 0, so enabling a greyed item clears them and
  // returns MF_GRAYED as the previous state.
  found.flags = (found.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

extern "C" DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::mutex> guard(MenuLock());
  ItemPlace place = FindItemLocked(menu, item, check);
  if (place.record == nullptr) return static_cast<DWORD>(-1);
  MenuItem& found = place.item();
  const DWORD previous = found.flags & MF_CHECKED;
  found.flags = (found.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

extern "C" UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuLock());
  ItemPlace place = FindItemLocked(menu, item, flags);
  if (place.record == nullptr) return static_cast<UINT>(-1);
  const MenuItem& found = place.item();
  if ((found.flags & MF_POPUP) == 0) return found.flags;
  const MenuRecord* sub = LookupMenuLocked(found.sub);
  const UINT count = sub == nullptr ? 0 : static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF));
  // A pop-up packs its item count above the low flag byte: three items under a greyed pop-up give
  // 0x311. The count is capped at 255 to fit its byte.
  return (count << 8) | (found.flags & 0xFF);
}

extern "C" int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRecord* record = RecordOrError(menu);
  return record == nullptr ? -1 : static_cast<int>(record->items.size());
}

extern "C" UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRecord* record = LookupMenuLocked(menu);
  if (record == nullptr || position < 0 || static_cast<size_t>(position) >= record->items.size())
    return static_cast<UINT>(-1);
  const MenuItem& item = record->items[static_cast<size_t>(position)];
  // -1 stands for a pop-up as well as for a bad position, while a separator gives its id, normally
  // 0.
  return (item.flags & MF_POPUP) != 0 ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

extern "C" HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(MenuLock());
  MenuRecord* record = LookupMenuLocked(menu);
  if (record == nullptr || position < 0 || static_cast<size_t>(position) >= record->items.size()) return nullptr;
  const MenuItem& item = record->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) != 0 ? item.sub : nullptr;
}

extern "C" int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
  std::u16string text;
  {
    std::lock_guard<std::mutex> guard(MenuLock());
    ItemPlace place = FindItemLocked(menu, item, flags);
    if (place.record == nullptr) return 0;
    // Copied under the lock, so writing to the caller's buffer needs no lock and a change to the
    // menu cannot disturb it.
    text = place.item().text;
  }
  if (buffer == nullptr) return static_cast<int>(text.size());
  if (size <= 0) return 0;
  // One place is kept for the terminator: "&Restore" with size 5 stores "&Res" and returns 4. A
  // null buffer instead asks for the full length, without terminator.
  const size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.begin(), copied, buffer);
  buffer[copied] = 0;
  return static_cast<int>(copied);
}

extern "C" HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (revert) {
    // Reverting only drops the changed menu; the next call without revert builds a fresh one. It
    // must come before the guard, as it takes the lock itself.
    DestroySystemMenuOf(hwnd);
    return nullptr;
  }
  if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_SYSMENU) == 0) return nullptr;
  std::lock_guard<std::mutex> guard(MenuLock());
  HMENU& menu = TheTable().systemMenus[hwnd];
  // The remembered handle is looked up again because DestroyMenu can remove the menu without
  // touching this map. In that case, as on the first call, a new menu is built and remembered.
  if (menu != nullptr && LookupMenuLocked(menu) != nullptr) return menu;
  menu = NewMenuLocked(true);
  MenuRecord* record = LookupMenuLocked(menu);
  const std::pair<UINT, const char16_t*> items[] = {{SC_RESTORE, u"&Restore"}, {SC_MOVE, u"&Move"},
                                                    {SC_SIZE, u"&Size"},       {SC_MINIMIZE, u"Mi&nimize"},
                                                    {SC_MAXIMIZE, u"Ma&ximize"}, {0, nullptr},
                                                    {SC_CLOSE, u"&Close\tAlt+F4"}};
  for (const auto& [id, text] : items) {
    MenuItem item;
    if (text == nullptr) {
      item.flags = MF_SEPARATOR;
    } else {
      item.id = id;
      item.text = text;
    }
    record->items.push_back(std::move(item));
  }
  return menu;
}
