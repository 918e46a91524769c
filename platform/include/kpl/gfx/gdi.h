// Drawing objects: fonts and brushes, colours as RGB values, stock objects.
//
// Objects are 32-bit table ids in handle-typed names (HFONT, HBRUSH, HGDIOBJ), process-wide, usable on any
// thread. Fonts are descriptions only (nothing is rasterised); the metrics a font gives on a device context
// follow the fixed model of kpl/gfx/dc.h. Creating a font can be made to fail by a test
// (kpl::test::faults().failNext("CreateFontIndirectW", ...)); CreateFontW goes through it.
#pragma once
#include "kpl/base/types.h"

typedef void* HGDIOBJ;

#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFFu

#define LF_FACESIZE 32

// Font weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

// Character sets, precisions, qualities, pitch and family.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20

typedef struct tagLOGFONTW {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: the default height
  LONG lfWidth;
  LONG lfEscapement;   // tenths of a degree
  LONG lfOrientation;  // tenths of a degree
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef LPLOGFONTW LPLOGFONT;

// Brush styles.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// Stock objects (GetStockObject).
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

extern "C" {
// A font from its description. The face name is read up to its terminator or 31 characters, whichever comes
// first. Null with ERROR_INVALID_PARAMETER for a null description or a height whose size exceeds 16384 pixels.
KPL_API HFONT CreateFontIndirectW(const LOGFONTW* description);
// A font from the fields of a description; a face name longer than 31 characters is cut to 31.
KPL_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                          DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                          DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
KPL_API HBRUSH CreateSolidBrush(COLORREF color);
// The built-in objects above; they are never deleted (DeleteObject answers TRUE and keeps them). Null for
// other indexes.
KPL_API HGDIOBJ GetStockObject(int index);
// The description of a font (LOGFONTW) or brush (LOGBRUSH): with a null buffer, the size of the description;
// else the number of bytes copied, at most `size`. 0 for an unknown object.
KPL_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
// Deletes a font or brush. FALSE for an unknown handle and for an object still selected into a device
// context (it stays usable until it is deselected and deleted again).
KPL_API BOOL DeleteObject(HGDIOBJ object);
}

#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
#define GetObject GetObjectW
