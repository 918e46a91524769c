// The resource calls: find, load and lock a module's resources, load strings, and the images of bitmaps and
// icons. A module's resources are its bundle: the language bundle loaded as a data module, the resources
// embedded in a deliverable, or those of a built-in module. The null module stands for the framework's own
// resources: the message "Failed to launch help." (string 61703) and the system icons IDI_HAND, IDI_QUESTION,
// IDI_EXCLAMATION and IDI_ASTERISK (32 x 32).
//
// Languages: FindResourceW (and FindResourceExW with a neutral language) takes the language-neutral resource,
// else the thread locale's language, else the same primary language, else English (United States), else the
// lowest language there is. FindResourceExW with a language takes that language, else the same primary
// language, else the neutral one, else fails with ERROR_RESOURCE_LANG_NOT_FOUND.
#pragma once
#include <memory>
#include <optional>

#include "kpl/base/types.h"
#include "kpl/res/bundle.h"
#include "kpl/res/image.h"

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

#ifndef IDI_HAND
#define IDI_HAND MAKEINTRESOURCE(32513)
#endif
#ifndef IDI_QUESTION
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#endif
#ifndef IDI_EXCLAMATION
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#endif
#ifndef IDI_ASTERISK
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#endif
#ifndef IDI_WARNING
#define IDI_WARNING IDI_EXCLAMATION
#endif
#ifndef IDI_ERROR
#define IDI_ERROR IDI_HAND
#endif
#ifndef IDI_INFORMATION
#define IDI_INFORMATION IDI_ASTERISK
#endif

#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 15100L
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

// The framework's message when help cannot be opened.
#define AFX_IDP_FAILED_TO_LAUNCH_HELP 0xF107

extern "C" {
// Null with the last error: ERROR_RESOURCE_DATA_NOT_FOUND (the module has no resources),
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_LANG_NOT_FOUND, or
// ERROR_INVALID_PARAMETER (a null or empty type or name).
KPL_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
KPL_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// A handle to the resource's bytes (the same id as the HRSRC); null with ERROR_INVALID_HANDLE for an unknown
// one or one whose module is gone.
KPL_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The bytes (read-only, 4-byte aligned, valid while the module stays loaded).
KPL_API LPVOID LockResource(HGLOBAL data);
KPL_API DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free: always FALSE.
KPL_API BOOL FreeResource(HGLOBAL data);
// Copies string `id` (cut to size - 1 characters, NUL-terminated) and returns its length; 0 when the module
// has no such string (the buffer then holds an empty text). With size 0, `buffer` receives a read-only pointer
// to the text itself (not NUL-terminated) and the result is its length.
KPL_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
}

#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define LoadString LoadStringW

namespace kpl::res {

// The resources of a module (null for the framework's); null when it has none.
KPL_API std::shared_ptr<const Bundle> ModuleResources(HMODULE module);
// The framework's built-in resources.
KPL_API std::shared_ptr<const Bundle> FrameworkResources();

// The pixels of a bitmap resource (what LoadBitmap makes a bitmap of) and of the icon of a group that best
// fits `side` pixels (what LoadIcon makes an icon of). They point into the module's resources. Nothing, with
// the last error set, when the resource is missing or malformed (ERROR_INVALID_DATA).
KPL_API std::optional<DibView> LoadBitmapBits(HMODULE module, LPCWSTR name);
KPL_API std::optional<IconView> LoadIconBits(HMODULE module, LPCWSTR name, int side = 32);

}  // namespace kpl::res
