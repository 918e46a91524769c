// Dynamic libraries. A module handle is the id of a module record of the platform. Three kinds of modules
// answer LoadLibrary:
//  - built-in pseudo-modules (system libraries the platform itself provides), by file name, with or without
//    folder, in any letter case;
//  - shared libraries (ELF files, such as the deliverables "<Title>.dll"), opened with dlopen(RTLD_NOW |
//    RTLD_LOCAL) from the POSIX path that the Windows-form name maps to (kpl/fs/pathmap.h); their exported
//    DllMain(HINSTANCE, DWORD, LPVOID) is called with DLL_PROCESS_ATTACH after the first load (FALSE fails
//    the load with ERROR_DLL_INIT_FAILED, after a DLL_PROCESS_DETACH call) and with DLL_PROCESS_DETACH
//    before the last FreeLibrary closes the library; thread notifications are not delivered;
//  - data modules: a resource bundle file loads as a module that has resources and no code.
// Each file has one record, whatever the spelling of its name, counted by LoadLibrary and FreeLibrary. A
// name without extension gets ".dll"; a trailing dot means "no extension".
//
// A name without folder is looked for in this order:
//  1. a pseudo-module of that name, or a library already loaded under that file name;
//  2. the install folder of the deliverables (kpl::dl::SetInstallFolder; none by default);
//  3. the folder of the host executable (kpl::dl::SetHostExecutable);
//  4. the folders of the libraries now loaded, in the order they were loaded;
//  5. the system folder "C:\Windows\System32".
// A library still loaded when the process ends is not detached.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kpl/base/types.h"
#include "kpl/sys/thread.h"

// An entry point of unknown type, cast by the caller to its real type (the void() form lets that cast pass
// the compiler's function-cast check).
typedef void(WINAPI* FARPROC)();

// DllMain reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryExW flags: a data-only load. A bundle loads as a data module with or without them; a library
// loaded with them is opened without its DllMain, which runs at its first load without them.
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

extern "C" {
// A counted reference to the module. NULL with ERROR_MOD_NOT_FOUND when there is no module of that name (or
// a library it needs is missing), ERROR_BAD_EXE_FORMAT for a file that is neither a library nor a bundle,
// ERROR_DLL_INIT_FAILED when its DllMain refuses to attach, or the mapping error of the path
// (ERROR_ACCESS_DENIED for a path that leaves the root, ...).
KPL_API HMODULE LoadLibraryW(LPCWSTR fileName);
KPL_API HMODULE LoadLibraryA(LPCSTR fileName);
// `file` must be NULL. See the flags above; the others change nothing.
KPL_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Exports of pseudo-modules and libraries are found by name (case-sensitive; a library answers only its own
// exports, not those of the libraries it links); NULL with ERROR_PROC_NOT_FOUND when missing, for data
// modules and the executable (module NULL), and for ordinals, which no module offers.
KPL_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Drops a reference; the module is unloaded with the last. The executable and libraries linked at build
// time stay loaded.
KPL_API BOOL FreeLibrary(HMODULE module);
// A loaded module by file name (with a folder: that file), without taking a reference; NULL with
// ERROR_MOD_NOT_FOUND. NULL asks for the executable.
KPL_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The Windows-form full path of the module's file; module NULL is the executable. Pseudo-modules answer
// their name in the system folder. A library outside the root (one linked at build time from the build
// folder) answers its file name in the host executable's folder. Returns the characters copied without the
// terminator; a buffer too small gets the text cut to size - 1 characters and terminated, and the answer is
// `size` with ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for an unknown module.
KPL_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
}

namespace kpl::dl {
// The Windows-form path of the host executable, answered for module NULL; an empty text restores the
// default "C:\Program Files\Host\Host.exe". Set by the host stand-in and by tests.
KPL_API void SetHostExecutable(std::u16string_view windowsPath);
KPL_API std::u16string HostExecutable();
// The install folder of the deliverables, searched first for names without folder; empty: none.
KPL_API void SetInstallFolder(std::u16string_view windowsFolder);
KPL_API std::u16string InstallFolder();
// The file names of the libraries the library `fileName` (Windows form) says it needs, read from its file
// without loading it (the loader finds them beside it, where they are installed); false, with the Win32
// error, for a file that is missing, no library or one whose tables cannot be followed.
KPL_API bool NeededLibraries(std::u16string_view fileName, std::vector<std::u16string>& names);
}  // namespace kpl::dl

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
