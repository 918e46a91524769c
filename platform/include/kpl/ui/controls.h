// The common controls' vocabulary that kpl/ui/control_messages.h leaves out (up-down, IP address, tool tips,
// progress ranges, images of statics and buttons), and the questions the UI driver and tests ask of controls.
//
// How the headless controls behave (platform/src/controls):
// - Static: keeps its text, icon (STM_SETICON) and image (STM_SETIMAGE); SS_NOTIFY statics send STN_CLICKED.
//   Its colours are asked of its parent with WM_CTLCOLORSTATIC when someone looks at them (ControlColors).
// - Button: BM_CLICK, a click with the mouse or the space bar: auto check boxes toggle (auto 3-state ones go
//   on through the indeterminate state), an auto radio button checks itself and unchecks the other auto radio
//   buttons of its group (the siblings from the nearest WS_GROUP item before it up to the next one); then
//   BN_CLICKED goes to the parent. A disabled button does nothing.
// - Edit: WM_CHAR per typed character, WM_PASTE of the clipboard's text, EM_REPLACESEL, EM_UNDO; ES_NUMBER
//   refuses non-digits (typed or pasted) with a beep; a typed character or paste that does not fit the limit is
//   refused with a beep and EN_MAXTEXT; every change sends EN_UPDATE, then EN_CHANGE (WM_SETTEXT too).
// - Up-down: see the rules in the comment of SpinModel (platform/src/controls/spin_model.h): UDN_DELTAPOS
//   before each step, UDS_WRAP, accelerators by the time an arrow is held on the platform clock. A mouse press
//   on the upper (UDS_HORZ: right) half is the "up" arrow; while it is held, every WM_TIMER with the id
//   KPL_UPDOWN_REPEAT_TIMER makes one more step (the UI driver sends them as it moves the clock). With
//   UDS_SETBUDDYINT the buddy's text shows the position (thousands separated by ',' unless UDS_NOTHOUSANDS)
//   and UDM_GETPOS/UDM_GETPOS32 read it back.
// - Combo box and list box: item lists with CBS_SORT / LBS_SORT; typed characters select by text (type-ahead:
//   characters within one second of each other extend the text); arrow keys move the selection. A user's
//   selection sends CBN_SELCHANGE then CBN_SELENDOK (combo boxes) or LBN_SELCHANGE (list boxes with
//   LBS_NOTIFY); a double click on a list item sends LBN_DBLCLK. Items are rows of the font's height + 2
//   pixels (LB_GETITEMRECT, CB_GETITEMHEIGHT); a dropped combo list lies below the combo (CB_SHOWDROPDOWN:
//   CBN_DROPDOWN, CBN_CLOSEUP; Enter chooses, Escape cancels with CBN_SELENDCANCEL).
// - Progress bar: range, position, step; PBM_STEPIT past the top goes round from the bottom.
// - IP address: four fields (see IpAddressModel, platform/src/controls/ipaddr_model.h); IPN_FIELDCHANGED
//   for each field the user changed, when the field is completed or left (a blank field reads 0).
// - Tool tip: tools by (window, id); texts given, loaded from string resources or asked with TTN_GETDISPINFOW
//   (from szText at most 79 characters are taken). TTM_RELAYEVENT of a mouse move makes the tool under the
//   pointer the current one; ToolTipText reads what it would show.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "kpl/base/types.h"
#include "kpl/ui/control_messages.h"
#include "kpl/ui/geometry.h"
#include "kpl/ui/messages.h"

// The key that opens and closes a combo box's list.
#ifndef VK_F4
#define VK_F4 0x73
#endif

// ---- images of statics and buttons --------------------------------------------------------------------------
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// ---- edits (beyond kpl/ui/control_messages.h) ---------------------------------------------------------------
#ifndef EM_EMPTYUNDOBUFFER
#define EM_EMPTYUNDOBUFFER 0x00CD
#endif

// ---- up-down -------------------------------------------------------------------------------------------------
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UD_MAXVAL 0x7FFF
#define UD_MINVAL (-UD_MAXVAL)

// The timer id of a held arrow's repeated steps.
#define KPL_UPDOWN_REPEAT_TIMER 1

typedef struct _UDACCEL {
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1)

typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// ---- progress bars (beyond kpl/ui/control_messages.h) ----------------------------------------------------------
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// ---- IP address --------------------------------------------------------------------------------------------
#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_SETRANGE (WM_USER + 103)
#define IPM_SETFOCUS (WM_USER + 104)
#define IPM_ISBLANK (WM_USER + 105)

#define MAKEIPRANGE(low, high) ((LPARAM)(WORD)(((BYTE)(high) << 8) + (BYTE)(low)))
#define MAKEIPADDRESS(b1, b2, b3, b4) \
  ((LPARAM)(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))
#define FIRST_IPADDRESS(x) (((x) >> 24) & 0xff)
#define SECOND_IPADDRESS(x) (((x) >> 16) & 0xff)
#define THIRD_IPADDRESS(x) (((x) >> 8) & 0xff)
#define FOURTH_IPADDRESS(x) ((x)&0xff)

#define IPN_FIRST (0u - 860u)
#define IPN_FIELDCHANGED (IPN_FIRST - 0)

typedef struct tagNMIPADDRESS {
  NMHDR hdr;
  int iField;
  int iValue;
} NMIPADDRESS, *LPNMIPADDRESS;

// ---- tool tips -----------------------------------------------------------------------------------------------
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_DI_SETITEM 0x8000

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTW
#define TTM_GETTOOLINFO TTM_GETTOOLINFOW
#define TTM_SETTOOLINFO TTM_SETTOOLINFOW
#define TTM_GETTEXT TTM_GETTEXTW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW
#define TTM_GETCURRENTTOOL TTM_GETCURRENTTOOLW

#define LPSTR_TEXTCALLBACKW ((LPWSTR)(LONG_PTR)-1)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKW

typedef struct tagTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;        // the window that holds the tool (and is asked for callback texts)
  UINT_PTR uId;     // the tool's id, or with TTF_IDISHWND the tool's own window
  RECT rect;        // the tool's area in hwnd's client coordinates (not with TTF_IDISHWND)
  HINSTANCE hinst;  // with a resource id as lpszText: the module of the string
  LPWSTR lpszText;  // the text, LPSTR_TEXTCALLBACKW, or a string resource id with hinst
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOW, TOOLINFOW, *LPTTTOOLINFOW, *LPTOOLINFOW;
typedef TOOLINFOW TOOLINFO;
// The size of the record without lParam and lpReserved, which older callers pass.
#define TTTOOLINFOW_V1_SIZE ((UINT)offsetof(TTTOOLINFOW, lParam))

#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_NEEDTEXT TTN_NEEDTEXTW

typedef struct tagNMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOA, *LPNMTTDISPINFOA, TOOLTIPTEXTA, *LPTOOLTIPTEXTA;

typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW, TOOLTIPTEXTW, *LPTOOLTIPTEXTW;
typedef NMTTDISPINFOW NMTTDISPINFO;
typedef TOOLTIPTEXTW TOOLTIPTEXT;

namespace kpl::ui {

// The functions below read control state: call them on the thread that owns the windows.

// The colours a control is drawn with: asked of its parent (WM_CTLCOLORSTATIC for statics, check boxes, radio
// buttons and read-only or disabled edits, WM_CTLCOLOREDIT for edits, WM_CTLCOLORBTN for push buttons,
// WM_CTLCOLORLISTBOX for list and combo boxes) on a device context of the control with its font selected.
// Without an answer (no brush), the system's colours: window text on button face, or on window for edits and
// lists.
struct ControlColors {
  COLORREF text = 0;
  COLORREF background = 0;
  bool transparent = false;  // background mode TRANSPARENT
  std::optional<COLORREF> brush;  // the colour of the solid brush answered; none for a hollow brush
};
KPL_API std::optional<ControlColors> ControlColorsOf(HWND control);

// The text the tool tip `tooltip` shows now (its current tool, while it is active), or none.
KPL_API std::optional<std::u16string> ToolTipText(HWND tooltip);
// The text of the first active tool tip with a tool over the middle of `control` (a tool of the control's own
// window, or of one of its ancestors whose area holds that point): what hovering over the control shows.
KPL_API std::optional<std::u16string> HoverToolTipText(HWND control);

// What a user does, for the UI driver and tests:
// Holds an arrow of an up-down control: presses it, then for each of the `notches` - 1 further steps lets the
// platform clock move on by an equal share of `heldMs` and makes the repeated step, then releases it. Under a
// real clock the time does not move and every step takes the first accelerator.
KPL_API void HoldSpinArrow(HWND spin, bool up, int notches, int heldMs);
// Types a value into field `field` of an IP address control and leaves the control: the parent is told
// (IPN_FIELDCHANGED) when the field changed. A negative value empties the field.
KPL_API void TypeIpField(HWND ip, int field, int value);
// The icon resource id that a dialog template gave an icon static; 0 when none.
KPL_API UINT StaticIconResource(HWND control);

}  // namespace kpl::ui
