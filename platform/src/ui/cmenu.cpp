// CMenu: the class library's menu object over the menu records.
#include "kpl/res/resource.h"
#include "kpl/ui/menu.h"
#include "kpl/ui/wnd.h"
#include "ui/menu_table.h"

namespace {
// Ties CMenu objects to menu records, which have a slot for a permanent object and one for a
// wrapper. Attach fills the permanent slot and Detach clears it; FromHandle returns that object or
// else a wrapper the record owns. Only the permanent object destroys the menu in its destructor.
// The other methods pass m_hMenu to the matching Win32 call. Records are looked up under MenuLock,
// which is released before ::DestroyMenu is called.
bool IsPermanentObject(const CMenu* object, HMENU menu) {
  std::lock_guard<std::mutex> guard(kpl::ui::MenuLock());
  const kpl::ui::MenuRecord* record = kpl::ui::LookupMenuLocked(menu);
  return record != nullptr && record->permanent == object;
}
}  // namespace

CMenu::~CMenu() {
  // A wrapper holds a handle as well but is not the record's permanent object, so its end leaves
  // the menu alive.
  if (m_hMenu != nullptr && IsPermanentObject(this, m_hMenu)) ::DestroyMenu(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
  std::lock_guard<std::mutex> guard(kpl::ui::MenuLock());
  kpl::ui::MenuRecord* record = kpl::ui::LookupMenuLocked(menu);
  if (record == nullptr) return nullptr;
  // The attached object comes first, so callers get the program's own object back, of whatever
  // derived class it is.
  if (record->permanent != nullptr) return record->permanent;
  if (record->wrapper == nullptr) {
    // Made once and then reused. The record owns it, so callers must not delete it.
    record->wrapper = std::make_unique<CMenu>();
    record->wrapper->m_hMenu = menu;
  }
  return record->wrapper.get();
}

BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu != nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(kpl::ui::MenuLock());
  kpl::ui::MenuRecord* record = kpl::ui::LookupMenuLocked(menu);
  // A menu has at most one permanent object; attaching a second one fails and leaves the first in
  // place.
  if (record == nullptr || (record->permanent != nullptr && record->permanent != this)) return FALSE;
  record->permanent = this;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  if (menu == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> guard(kpl::ui::MenuLock());
    kpl::ui::MenuRecord* record = kpl::ui::LookupMenuLocked(menu);
    // The slot is cleared only while it still names this object, so another object's link is left
    // alone.
    if (record != nullptr && record->permanent == this) record->permanent = nullptr;
  }
  // With the handle cleared the destructor no longer touches the menu, and destroying it becomes
  // the caller's task.
  m_hMenu = nullptr;
  return menu;
}

// The null test comes first, so no menu is created when this object already has one; Attach would
// refuse it and the new handle would be lost.
BOOL CMenu::CreateMenu() { return m_hMenu == nullptr && Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return m_hMenu == nullptr && Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEW(id)); }

BOOL CMenu::LoadMenu(LPCWSTR name) {
  if (m_hMenu != nullptr) return FALSE;
  HMENU menu = ::LoadMenuW(nullptr, name);
  return menu != nullptr && Attach(menu);
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detach runs first and clears the link and m_hMenu. The object can then take another menu, and
  // its destructor will not destroy this one again.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  return ::AppendMenuW(m_hMenu, flags, idOrPopup, text);
}
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  return ::InsertMenuW(m_hMenu, position, flags, idOrPopup, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  return ::ModifyMenuW(m_hMenu, position, flags, idOrPopup, text);
}
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable));
}
UINT CMenu::CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
UINT CMenu::GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

int CMenu::GetMenuString(UINT item, LPWSTR buffer, int size, UINT flags) const {
  return ::GetMenuStringW(m_hMenu, item, buffer, size, flags);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // The first call, without a buffer, asks for the length. For "File" that is 4, the buffer gets 5
  // units to hold the NUL, and the resize after the second call cuts it back to 4.
  const int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
  const int copied = ::GetMenuStringW(m_hMenu, item, buffer.data(), length + 1, flags);
  buffer.resize(static_cast<size_t>(copied));
  text = buffer.c_str();
  return copied;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner == nullptr ? nullptr : owner->m_hWnd, rect);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params) {
  return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner == nullptr ? nullptr : owner->m_hWnd, params);
}
