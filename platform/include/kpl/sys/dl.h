// Dynamic libraries. A module handle is the id of a module record of the platform. Built-in pseudo-modules
// (system libraries the platform itself provides) answer LoadLibrary by file name, with or without folder,
// in any letter case; a name without extension gets ".dll".
#pragma once
#include "kpl/base/types.h"
#include "kpl/sys/thread.h"

// An entry point of unknown type, cast by the caller to its real type (the void() form lets that cast pass
// the compiler's function-cast check).
typedef void(WINAPI* FARPROC)();

extern "C" {
// A counted reference to the module; NULL with ERROR_MOD_NOT_FOUND when there is no module of that name.
KPL_API HMODULE LoadLibraryW(LPCWSTR fileName);
KPL_API HMODULE LoadLibraryA(LPCSTR fileName);
// `file` must be NULL; the flags change nothing for pseudo-modules.
KPL_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Exports are found by name (case-sensitive); NULL with ERROR_PROC_NOT_FOUND when missing (also for
// ordinals, which no module offers).
KPL_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Drops a reference; the module is unloaded with the last.
KPL_API BOOL FreeLibrary(HMODULE module);
// A loaded module by file name, without taking a reference; NULL with ERROR_MOD_NOT_FOUND.
KPL_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
}

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
