// Directory searches: FindFirstFileW / FindNextFileW / FindClose.
#pragma once
#include "kpl/base/types.h"

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

extern "C" {
// Searches one folder. Wildcards "*" (any run) and "?" (one character) in the last component only;
// "*.*" matches every name; matching ignores case. The matches are taken when the search starts and are
// returned sorted by name ignoring case. As on Windows, "." and ".." come first when the pattern matches
// them and the folder is not a drive's root (callers skip them). cAlternateFileName stays empty (no short
// names). ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing;
// FindNextFileW ends with ERROR_NO_MORE_FILES.
KPL_API HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
KPL_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
KPL_API BOOL FindClose(HANDLE find);
}
