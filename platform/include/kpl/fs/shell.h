// Shell folders, shell path texts, the shell's delete operation and shell open.
#pragma once
#include "kpl/base/types.h"

#define CSIDL_APPDATA 0x001A
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILESX86 0x002A
#define CSIDL_COMMON_DOCUMENTS 0x002E
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004
#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_NOERRORUI 0x0400

#define SW_SHOWNORMAL 1

typedef WORD FILEOP_FLAGS;
typedef const WCHAR* PCZZWSTR;  // a list of texts, each zero-terminated, ended by an empty one

typedef struct _SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  PCZZWSTR pFrom;
  PCZZWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
} SHFILEOPSTRUCTW, *LPSHFILEOPSTRUCTW;

extern "C" {
// The Windows-form path of a known folder into a buffer of MAX_PATH characters: S_OK; E_INVALIDARG for
// an unknown folder id or a null buffer. The folder is created when CSIDL_FLAG_CREATE is given; it is
// not required to exist otherwise.
KPL_API HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Path texts, without touching the file system unless the name says so. Buffers are MAX_PATH characters.
KPL_API BOOL PathAppendW(LPWSTR path, LPCWSTR more);
KPL_API LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
KPL_API LPWSTR PathFindNextComponentW(LPCWSTR path);
KPL_API LPWSTR PathFindFileNameW(LPCWSTR path);
KPL_API LPWSTR PathFindExtensionW(LPCWSTR path);
KPL_API BOOL PathRemoveFileSpecW(LPWSTR path);
KPL_API LPWSTR PathAddBackslashW(LPWSTR path);
KPL_API BOOL PathFileExistsW(LPCWSTR path);
KPL_API BOOL PathIsDirectoryW(LPCWSTR path);

// FO_DELETE removes the files and folder trees of the list permanently (symbolic links are removed, never
// followed); the FOF_ flags are accepted and nothing is shown. 0 on success, else a Win32 code. The other
// operations are not offered (ERROR_NOT_SUPPORTED).
KPL_API int SHFileOperationW(LPSHFILEOPSTRUCTW operation);

// Never starts anything: the call is journaled ("shell", "ShellExecuteW", file) and answers 42; an
// injected fault makes it answer a value of at most 32.
KPL_API HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                INT show);
}
