// Menus: menu objects built in code or from RT_MENU templates, the pop-up menu as a modal interaction, the
// window's system menu, and the class library's CMenu.
//
// A menu is a record in one process-wide table (an HMENU is a 32-bit id of it) holding its items in order:
// strings with a command id, separators, and pop-ups that own a sub-menu. Item states (MF_GRAYED,
// MF_DISABLED, MF_CHECKED) are kept per item. Items are addressed by command (MF_BYCOMMAND, searched through
// the sub-menus too, first match in order) or by position (MF_BYPOSITION). DestroyMenu destroys the sub-menus
// with their menu; a sub-menu taken out with RemoveMenu survives.
//
// TrackPopupMenu(Ex) shows nothing: unless TPM_NONOTIFY, the owner first gets WM_INITMENUPOPUP (a class-library
// window then runs the command-update pass of the menu's items: its ON_UPDATE_COMMAND_UI handlers may grey,
// enable or check them), then the UI driver is handed a modal interaction of kind PopupMenu with the flattened
// items (id, text, greyed, separator, depth) and picks a command with Session::pick. A greyed or disabled
// item (or one inside a greyed pop-up), a separator or an id not in the menu cannot be picked: the pick is
// refused and journaled. Without a driver the menu is dismissed (0). With TPM_RETURNCMD the picked
// command is the answer (0 for none); without it the answer is TRUE and a picked command is posted to the
// owner as WM_COMMAND. Every run is journaled (category "menu").
#pragma once
#include "kpl/base/types.h"
#include "kpl/res/menu.h"
#include "kpl/text/cstring.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/window.h"

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_HILITE 0x00000080L
#define MF_UNHILITE 0x00000000L
#define MF_DEFAULT 0x00001000L

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

// System commands of the system menu.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

#ifndef WM_INITMENU
#define WM_INITMENU 0x0116
#endif
#ifndef WM_INITMENUPOPUP
#define WM_INITMENUPOPUP 0x0117
#endif
#ifndef WM_UNINITMENUPOPUP
#define WM_UNINITMENUPOPUP 0x0125
#endif

#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

extern "C" {
KPL_API HMENU CreateMenu();
KPL_API HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus; FALSE with ERROR_INVALID_MENU_HANDLE for no menu.
KPL_API BOOL DestroyMenu(HMENU menu);
KPL_API BOOL IsMenu(HMENU menu);
// The RT_MENU resource `name` of `instance` (null: the current module's resource chain). Null with
// ERROR_RESOURCE_NAME_NOT_FOUND when there is none, ERROR_INVALID_DATA for a template that cannot be read.
KPL_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
// Appends an item: MF_STRING with `idOrPopup` the command, MF_SEPARATOR, or MF_POPUP with `idOrPopup` the
// sub-menu (which the menu then owns). FALSE for no menu or a pop-up that is no menu.
KPL_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
// Inserts before the item `position` names (MF_BYPOSITION: an index; -1 or past the end appends), or before
// the item with that command (MF_BYCOMMAND: FALSE when there is none).
KPL_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
KPL_API BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
// Takes the item out; DeleteMenu also destroys the sub-menu of a pop-up item, RemoveMenu leaves it.
KPL_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
KPL_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// The previous state (MF_GRAYED | MF_DISABLED bits), or (UINT)-1 when there is no such item.
KPL_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// The previous check state (MF_CHECKED or MF_UNCHECKED), or (DWORD)-1 when there is no such item.
KPL_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// The item's flags (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP; a pop-up's item count in the
// high byte), or (UINT)-1 when there is no such item.
KPL_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// -1 with ERROR_INVALID_MENU_HANDLE for no menu.
KPL_API int GetMenuItemCount(HMENU menu);
// The command id of the item at `position`; (UINT)-1 for a pop-up or a position past the end; 0 for a
// separator.
KPL_API UINT GetMenuItemID(HMENU menu, int position);
KPL_API HMENU GetSubMenu(HMENU menu, int position);
// Copies the item's text (at most size - 1 characters); answers its length. With a null buffer, the length.
// 0 when there is no such item.
KPL_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
// See above. `reserved` and `rect` are not used; FALSE for no menu or an owner that is no window (or on an
// injected fault "TrackPopupMenu").
KPL_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
KPL_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
// The window's system menu (windows with WS_SYSMENU): Restore, Move, Size, Minimize, Maximize, a separator
// and Close (SC_CLOSE). `revert` TRUE gives the standard menu back and answers null.
KPL_API HMENU GetSystemMenu(HWND hwnd, BOOL revert);
}

#define LoadMenu LoadMenuW
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW

class CWnd;

// The class library's menu object. An object that creates or loads a menu (or is attached to one) is the
// menu's permanent object and destroys the menu with itself unless it was detached. FromHandle of a menu
// without one answers an object that belongs to the menu record (do not delete it; it goes with the menu).
class KPL_API CMenu {
 public:
  CMenu() = default;
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }  // NOLINT: implicit, as in the class library
  HMENU GetSafeHmenu() const { return m_hMenu; }

  static CMenu* FromHandle(HMENU menu);
  BOOL Attach(HMENU menu);
  HMENU Detach();

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(LPCWSTR name);
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCWSTR text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCWSTR text = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCWSTR text = nullptr);
  BOOL RemoveMenu(UINT position, UINT flags);
  BOOL DeleteMenu(UINT position, UINT flags);
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT GetMenuState(UINT item, UINT flags) const;
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;
  int GetMenuString(UINT item, LPWSTR buffer, int size, UINT flags) const;
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
  BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params);
};
