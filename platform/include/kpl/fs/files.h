// Files and folders: the CreateFile family, attributes, names, the current directory.
#pragma once
#include "kpl/base/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
// CreateFileW: the path's last component is not followed when it is a symbolic link.
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    LPVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

extern "C" {
// Opens or creates a file. Access GENERIC_READ / GENERIC_WRITE; share modes are honoured between the
// handles of this process (a second opener that needs what an open handle does not share fails with
// ERROR_SHARING_VIOLATION). CREATE_ALWAYS and OPEN_ALWAYS leave ERROR_ALREADY_EXISTS when the file existed,
// else 0. New files get mode 0600 (0400 with FILE_ATTRIBUTE_READONLY); a final symbolic link is never
// followed by the open itself, though the path's mapping resolves one that stays inside the root; with
// FILE_FLAG_OPEN_REPARSE_POINT it is not resolved either, and a path whose last component is a symbolic link
// fails with ERROR_ACCESS_DENIED. Other FILE_FLAG_* values, the security attributes and the template are
// ignored.
// Folders cannot be opened (ERROR_ACCESS_DENIED). Overlapped I/O is not offered.
KPL_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                           LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                           DWORD flagsAndAttributes, HANDLE templateFile);
KPL_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
KPL_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                       LPOVERLAPPED overlapped);
KPL_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
KPL_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
KPL_API BOOL SetEndOfFile(HANDLE file);
KPL_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
KPL_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
KPL_API BOOL FlushFileBuffers(HANDLE file);

KPL_API BOOL DeleteFileW(LPCWSTR fileName);
KPL_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
KPL_API BOOL RemoveDirectoryW(LPCWSTR pathName);
KPL_API BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName);
KPL_API BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists);

// Directory 0x10; hidden 0x2 for a name that begins with "." on disk; read-only 0x1 when the owner may
// not write; archive 0x20 for files; normal 0x80 when nothing else. SetFileAttributesW changes the
// read-only state on disk and keeps the other bits in memory for this process.
KPL_API DWORD GetFileAttributesW(LPCWSTR fileName);
KPL_API BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);
// Creation time is the last change time: Linux keeps no creation time that every file system reports.
KPL_API BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);

// Text only: the full form of a path. Length without the terminator, or the size needed with it.
KPL_API DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
// Identity for an existing file or folder (names are never shortened here); ERROR_FILE_NOT_FOUND else.
KPL_API DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength);
// "C:\Temp\" (the folder is created when missing, so that callers can put files there).
KPL_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// "<path>\<first 3 of prefix><hex>.tmp". With unique 0 a new empty file is created under a free number.
KPL_API UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

// The process's current directory, a Windows-form path ("C:\" at start).
KPL_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
KPL_API BOOL SetCurrentDirectoryW(LPCWSTR pathName);
}
