// Device contexts and text measuring on a fixed, deterministic screen, so that tests compute every size the
// code computes.
//
// The screen: 1280 x 1024 pixels, 96 pixels per inch both ways (GetDeviceCaps LOGPIXELSX/LOGPIXELSY).
//
// The font metrics model. A font's height h in pixels is |lfHeight| (16 when lfHeight is 0); a point size p
// becomes lfHeight = -MulDiv(p, 96, 72), so 8 pt gives h = 11 and 10 pt gives h = 13. Face, weight, italic,
// width and escapement are kept but change no measure. Each character advances ceil(h x w / 16) pixels, w
// from its class:
//   w = 4   the narrow characters  i l . , ' :
//   w = 11  upper-case letters (every character that has a different lower-case form)
//   w = 8   digits and every other character, the blank included
// Text metrics: tmHeight = h, tmExternalLeading = 0, tmInternalLeading = 0, tmDescent = h / 5 (rounded down),
// tmAscent = h - tmDescent, tmAveCharWidth = ceil(h / 2) (the advance of a w = 8 character), tmMaxCharWidth =
// ceil(11 h / 16), tmWeight = lfWeight (400 when 0), italic, underline, strike-out and character set from the
// description. Examples: h = 11: 'i' 3, 'x' 6, 'W' 8, tmAveCharWidth 6; h = 13: 'i' 4, 'x' 7, 'W' 9.
// A new device context has the system font selected (stock SYSTEM_FONT: "System", lfHeight 16, FW_BOLD), so
// that its average character width and height are the dialog base units 8 x 16; DEFAULT_GUI_FONT is
// "MS Shell Dlg", lfHeight -11.
//
// GetTextExtentPoint32W: cx = the sum of the advances, cy = h (also for an empty text).
// DrawTextW: lines are h pixels high. The text is cut into paragraphs at "\r\n", "\r" and "\n" (unless
// DT_SINGLELINE); a line break at the very end starts no further line, and an empty text is one empty line.
// Without DT_NOPREFIX, "&&" measures as "&" and any other '&' is left out. With DT_WORDBREAK a paragraph is
// filled word by word (words are separated by blanks): a word that does not fit after the words already on
// the line starts a new line; a single word wider than the rectangle stays whole and makes its line wider;
// the blanks where a line is broken, and those ending a line, are not counted. Without DT_WORDBREAK each
// paragraph is one line measured whole. The result is the height of the text (lines x h); with DT_CALCRECT the
// rectangle becomes right = left + the widest line and bottom = top + lines x h. Nothing is drawn.
//
// A device context keeps its selected font and brush, its text colour (black), background colour (white) and
// background mode (OPAQUE) until it is released. GetDC and CreateCompatibleDC can be made to fail by a test
// (failNext("GetDC", ...), failNext("CreateCompatibleDC", ...)).
#pragma once
#include "kpl/base/types.h"
#include "kpl/gfx/gdi.h"
#include "kpl/ui/geometry.h"

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// DrawTextW formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;    // FALSE: nothing is drawn, so there is no background left to erase
  RECT rcPaint;   // the part to paint (the whole client area when the window was invalid, else empty)
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

extern "C" {
// A device context of the screen (null window) or of a window's client area; release it with ReleaseDC. Null
// for a window that does not exist (ERROR_INVALID_WINDOW_HANDLE).
KPL_API HDC GetDC(HWND window);
// 1 when the context came from GetDC and is now released, else 0.
KPL_API int ReleaseDC(HWND window, HDC dc);
// A memory device context like `dc` (or like the screen for null); delete it with DeleteDC. Null for an
// unknown `dc`.
KPL_API HDC CreateCompatibleDC(HDC dc);
// Deletes a context made by CreateCompatibleDC; FALSE for any other.
KPL_API BOOL DeleteDC(HDC dc);
// The painting of a window (WM_PAINT): a device context for its client area, and the window counts as painted
// (valid) from then on. Null for a window that does not exist or a null record.
KPL_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
// Releases the context of BeginPaint.
KPL_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// Selects a font or brush and answers the one it replaces; null for an unknown context or object.
KPL_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KPL_API int GetDeviceCaps(HDC dc, int index);

// Colours and background mode; each setter answers the previous value (CLR_INVALID, or 0 for the mode, on an
// unknown context or a mode other than TRANSPARENT and OPAQUE).
KPL_API COLORREF SetTextColor(HDC dc, COLORREF color);
KPL_API COLORREF GetTextColor(HDC dc);
KPL_API COLORREF SetBkColor(HDC dc, COLORREF color);
KPL_API COLORREF GetBkColor(HDC dc);
KPL_API int SetBkMode(HDC dc, int mode);
KPL_API int GetBkMode(HDC dc);

KPL_API BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
// `count` characters of `text`. FALSE for an unknown context, a null text with a count, a negative count or a
// null result.
KPL_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// `count` < 0: `text` ends at its terminator. 0 on failure (unknown context, null text or rectangle).
KPL_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
}

#define GetTextMetrics GetTextMetricsW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define DrawText DrawTextW
