// Base types of the platform layer: the Windows names the deliverables use, with their sizes and values.
#pragma once
#include <cstddef>
#include <cstdint>

// Maps the Windows scalar, pointer, handle and structure names onto fixed-width and standard C++
// types, so that code written against them keeps its data sizes whatever width the compiler gives
// long and wchar_t. Handles are pointer-typed but carry small table ids; HandleFromId and
// IdFromHandle at the end convert between the two. GUIDs compare by value through one operator,
// which the IsEqual names forward to. Nothing here holds mutable state.
#define KPL_API __attribute__((visibility("default")))
#define KPL_EXPORT __attribute__((visibility("default")))

// Calling-convention markers of Windows code; they mean nothing on this platform.
#define WINAPI
#define CALLBACK
#define APIENTRY
#define __stdcall
#define __cdecl

// An int, not a bool: a nonzero value other than 1 counts as true in a condition but fails a
// comparison with TRUE.
typedef int BOOL;
#define TRUE 1
#define FALSE 0
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// 32 bits also where long has 64, so a long* cannot stand in for a LONG*.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef ULONG* PULONG;
typedef BYTE BOOLEAN;
typedef int INT;
typedef unsigned int UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef double DOUBLE;
typedef char CHAR;
// Matches u"" literals; L"" literals have another type and do not convert.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef WCHAR OLECHAR;
typedef void VOID;

typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPTSTR;
typedef const WCHAR* LPCTSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;

// Pointer-sized, unlike INT and LONG: storing one of these in a 32-bit type drops the upper half
// on a 64-bit build.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Signed, so a failure code, which has its top bit set, is negative.
typedef int32_t HRESULT;
typedef ULONG LCID;
typedef WORD LANGID;
typedef LONG LSTATUS;
typedef DWORD COLORREF;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

typedef union _LARGE_INTEGER {
  // The halves overlay QuadPart with the low one first, which relies on little-endian order:
  // LowPart 1 and HighPart 2 read as 0x200000001.
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct { DWORD LowPart; DWORD HighPart; } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Handles are 32-bit table ids carried in pointer-typed names (never real pointers), so a handle value
// converts to int and back without loss.
#define DECLARE_HANDLE(name) \
  struct name##__ { int unused; }; \
  typedef struct name##__* name
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
// Each name gets its own struct pointer, so passing an HWND for an HDC does not compile, while
// either converts to the void* HANDLE without a cast.
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HRSRC);
typedef HKEY* PHKEY;
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;

// All bits set and therefore not null: a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// The results are unsigned: a packed 16-bit -1 comes out of LOWORD as 65535 and needs a cast to
// SHORT to regain its sign.
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The high word is widened to DWORD before the shift, because shifting 0x8000 or more as a signed
// int would overflow. MAKELONG(0x5678, 0x1234) gives 0x12345678.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))

// 100-nanosecond intervals since 1 January 1601 (UTC).
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// Accepted by the calls that take it; access control is not modelled.
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool InlineIsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace kpl {
// Handle <-> table id. Ids are positive and below 2^31.
inline HANDLE HandleFromId(uint32_t id) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id)); }
// Takes const void* so that the distinct handle types pass without a cast. Null gives 0, which is
// no valid id, and INVALID_HANDLE_VALUE gives 0xFFFFFFFF, above the id range.
inline uint32_t IdFromHandle(const void* h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}
}  // namespace kpl
