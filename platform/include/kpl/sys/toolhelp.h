// The process snapshot: the running processes by id and executable file name. The list is the system's
// (from /proc) unless a test sets its own (kpl/test/process.h).
#pragma once
#include "kpl/base/types.h"

#define TH32CS_SNAPPROCESS 0x00000002

typedef struct tagPROCESSENTRY32W {
  DWORD dwSize;  // the caller sets it to sizeof(PROCESSENTRY32W)
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // the executable's file name, without its folder
} PROCESSENTRY32W, *LPPROCESSENTRY32W;

extern "C" {
// Only TH32CS_SNAPPROCESS is known (others: INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER); the process
// id is not used. The snapshot is a handle: CloseHandle frees it.
KPL_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first (next) process of the snapshot. FALSE with ERROR_NO_MORE_FILES after the last, ERROR_BAD_LENGTH
// when dwSize is not the structure's size, ERROR_INVALID_HANDLE for anything but a snapshot.
KPL_API BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
KPL_API BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
}

#define PROCESSENTRY32 PROCESSENTRY32W
#define Process32First Process32FirstW
#define Process32Next Process32NextW
