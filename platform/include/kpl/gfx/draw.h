// Drawing calls on the headless screen: nothing is drawn, but every call is written to the draw journal
// (kpl/test/draw.h) with the window of the device context, the rectangles, the picture, the stretch mode of
// the context and the colours, so that tests can check what the code would have drawn where.
#pragma once
#include "kpl/base/types.h"
#include "kpl/gfx/bitmap.h"
#include "kpl/gfx/dc.h"
#include "kpl/gfx/gdi.h"

// Raster operations.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define PATCOPY 0x00F00021u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stretch modes (SetStretchBltMode); a new device context has BLACKONWHITE.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// DrawStateW: the kind of image (only bitmaps are drawn) and its state.
#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DSS_HIDEPREFIX 0x0200
#define DSS_PREFIXONLY 0x0400
#define DSS_RIGHT 0x8000

typedef BOOL(CALLBACK* DRAWSTATEPROC)(HDC dc, LPARAM data, WPARAM extra, int width, int height);

extern "C" {
// Each answers the previous mode; 0 for an unknown context or a mode outside 1..4.
KPL_API int SetStretchBltMode(HDC dc, int mode);
KPL_API int GetStretchBltMode(HDC dc);
// Fills with a brush; a brush value of COLOR_x + 1 means the system colour x. 0 for an unknown context or
// brush.
KPL_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Fills with the brush selected into the context (with PATCOPY). FALSE for an unknown context.
KPL_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Copies from the bitmap selected into `source` (a memory context), or records the source context alone.
KPL_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
KPL_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, DWORD rop);
KPL_API BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                            int sourceWidth, int sourceHeight, UINT transparent);
// DST_BITMAP: the bitmap given in `data` at (x, y), the bitmap's own width or height where one is 0, in the DSS_ state
// of `flags` (a DSS_MONO image in the brush's colour). FALSE with ERROR_INVALID_PARAMETER for other kinds of
// image or no bitmap; FALSE for an unknown context.
KPL_API BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC output, LPARAM data, WPARAM extra, int x, int y, int width,
                        int height, UINT flags);
}
