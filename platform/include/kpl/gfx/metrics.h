// System metrics, colours and dialog base units of the fixed screen (see kpl/gfx/dc.h for the font model).
//
// GetSystemMetrics: SM_CXSCREEN 1280, SM_CYSCREEN 1024, SM_CXVSCROLL, SM_CYHSCROLL, SM_CYVSCROLL and
// SM_CXHSCROLL 17, SM_CXICON and SM_CYICON 32; 0 for any other index.
// SystemParametersInfoW(SPI_GETNONCLIENTMETRICS): border 1, scroll bars 17, caption 22 x 22, small caption
// 22 x 22, menu 19 x 19, padded border 4; every font "Segoe UI" lfHeight -12, FW_NORMAL, DEFAULT_CHARSET, the
// caption font FW_BOLD.
// GetSysColor: the usual light scheme (COLOR_WINDOW white, COLOR_WINDOWTEXT black, COLOR_BTNFACE
// RGB(240,240,240), COLOR_GRAYTEXT RGB(109,109,109), ... see the table in metrics.cpp); 0 for an unknown index.
//
// Dialog base units: a font's base units are its average character width and its height (tmAveCharWidth,
// tmHeight), so the system font gives 8 x 16 (GetDialogBaseUnits) and "MS Shell Dlg" 8 pt gives 6 x 11. A
// rectangle in dialog units becomes pixels as left' = MulDiv(left, base x, 4), right' = MulDiv(right, base x,
// 4), top' = MulDiv(top, base y, 8), bottom' = MulDiv(bottom, base y, 8). MapDialogRect (kpl/ui/dialog_api.h)
// uses the base units of the dialog's font (WM_GETFONT), those of the system font when it has none.
#pragma once
#include "kpl/base/types.h"
#include "kpl/gfx/gdi.h"
#include "kpl/ui/geometry.h"

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21

#define SPI_GETNONCLIENTMETRICS 0x0029

typedef struct tagNONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
} NONCLIENTMETRICSW, *PNONCLIENTMETRICSW, *LPNONCLIENTMETRICSW;
typedef NONCLIENTMETRICSW NONCLIENTMETRICS;

// System colour indexes.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

extern "C" {
KPL_API int GetSystemMetrics(int index);
// SPI_GETNONCLIENTMETRICS into a NONCLIENTMETRICSW whose cbSize is its size (or the size without
// iPaddedBorderWidth); `param` is 0 or that same size. FALSE with ERROR_INVALID_PARAMETER otherwise and for
// every other action.
KPL_API BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID value, UINT winIni);
KPL_API DWORD GetSysColor(int index);
// A brush of the system colour; it belongs to the system (DeleteObject keeps it). Null for an unknown index.
KPL_API HBRUSH GetSysColorBrush(int index);
}

#define SystemParametersInfo SystemParametersInfoW

namespace kpl::gfx {
// The dialog base units (cx horizontal, cy vertical) of a font; those of the system font (8 x 16) for a null
// or unknown font.
KPL_API SIZE DialogBaseUnits(HFONT font);
// A rectangle in dialog units converted to pixels with the given base units.
KPL_API void DialogUnitsToPixels(RECT& rect, SIZE baseUnits);
}  // namespace kpl::gfx
