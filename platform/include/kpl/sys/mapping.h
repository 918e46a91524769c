// File mappings: memory backed by the paging file (named ones shared by the user's processes) or by a
// file, and views of them.
//
// A named mapping of the paging file is one object for every process of the same user under the same
// file root: the first create makes it, later creates and opens reach it (a create then answers
// ERROR_ALREADY_EXISTS and the existing size is kept). It lives while any process holds a handle or a view
// of it. It is made for the user alone, and an object of that name that is not the user's own is refused
// with ERROR_ACCESS_DENIED; security attributes are accepted and never widen that.
#pragma once
#include "kpl/base/types.h"

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

extern "C" {
// `file` INVALID_HANDLE_VALUE: paging-file memory of the given size (not 0). Otherwise a file opened with
// CreateFileW: a size of 0 maps the file's size (an empty file fails with ERROR_FILE_INVALID); a larger
// size grows a file mapped PAGE_READWRITE and is refused for PAGE_READONLY (ERROR_NOT_ENOUGH_MEMORY). A
// name given to a file mapping is known within this process only. Protection PAGE_READONLY or
// PAGE_READWRITE (the file must be open for writing for the latter).
KPL_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                                  DWORD maximumSizeLow, LPCWSTR name);
// NULL with ERROR_FILE_NOT_FOUND when no mapping has that name.
KPL_API HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// A view of `bytes` bytes (0: to the end) from the offset, a multiple of 65,536; FILE_MAP_WRITE needs a
// writable mapping. NULL with the last error set.
KPL_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// FALSE with ERROR_INVALID_ADDRESS for an address that is not the start of a view.
KPL_API BOOL UnmapViewOfFile(LPCVOID baseAddress);
}

#define CreateFileMapping CreateFileMappingW
#define OpenFileMapping OpenFileMappingW
