// The registry: predefined roots, value types, access masks and the Win32 registry calls (wide forms).
//
// Every call returns a Win32 error code (ERROR_SUCCESS on success) and leaves GetLastError alone, except
// that an injected failure (kpl::test::faults()) also sets it. Key and value names are compared without
// regard to case and keep the spelling they were first written with. Subkey paths may hold several
// components separated by '\'; one leading and one trailing '\' are tolerated; an empty component
// ("a\\b") or a name over the length limits is refused with ERROR_INVALID_PARAMETER.
#pragma once
#include "kpl/base/types.h"

// Predefined roots, sign-extended as pointer-sized values. A 32-bit copy widened without sign extension
// (0x0000000080000002) is accepted as well.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

// Value types. REG_EXPAND_SZ is stored as given and never expanded.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Access rights: recorded with the handle, never enforced.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

// Options of RegCreateKeyExW (every key is persisted) and its dispositions.
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Limits: key names up to 255 characters, value names up to 16383, values up to 1 MiB, 512 levels.
#define KPL_REG_MAX_KEY_NAME 255u
#define KPL_REG_MAX_VALUE_NAME 16383u
#define KPL_REG_MAX_VALUE_SIZE (1024u * 1024u)
#define KPL_REG_MAX_DEPTH 512u

extern "C" {

// Opens or creates `subKey` (with any missing intermediate keys) under `key`. An empty subKey opens a new
// handle to `key` itself; a null one is refused (ERROR_INVALID_PARAMETER). *result is null on failure.
// A change that cannot be written to the store file fails with ERROR_CANTWRITE and is undone; this holds
// for every call that changes the registry.
KPL_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                LPDWORD disposition);
// The old form: full access; a null or empty subKey hands back `key` itself.
KPL_API LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it (or a key on its path) does not exist. A null or
// empty subKey opens a new handle to `key` itself. *result is null on failure.
KPL_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// The old form: a null or empty subKey hands back `key` itself.
KPL_API LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);

// Reads a value (name null or "" = the default value). `type` and `data` may be null; a null `data`
// asks the size. A buffer shorter than the value gives ERROR_MORE_DATA with the needed size in *size.
// Texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) stored without their terminating null get one added when the
// buffer has room; the size asked for with a null `data` includes it.
KPL_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD size);
// Writes a value as given (`size` bytes of `data`; for REG_SZ the size should include the terminator).
KPL_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD size);
// The old default-value calls. RegQueryValueW reads the default value of `subKey` (of `key` when null or
// empty): a key without one reads as the empty text. RegSetValueW creates `subKey` when needed and writes
// its default value as REG_SZ (the only type accepted) from the text, whatever `size` says.
KPL_API LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG size);
KPL_API LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD size);

// Subkeys are enumerated in name order (case-insensitive), values in the order they were first written.
// A name that does not fit the buffer with its terminator gives ERROR_MORE_DATA; ERROR_NO_MORE_ITEMS past
// the end. Keys have no class (an empty one is returned) and no write time (zero is returned).
KPL_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                              LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime);
KPL_API LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength);
KPL_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD size);
// Counts and longest names (in characters, without terminator) and longest value (in bytes).
KPL_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                 LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                 LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueSize,
                                 LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);

// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some, ERROR_FILE_NOT_FOUND when it is
// absent). An empty subKey deletes `key` itself; a predefined root cannot be deleted.
KPL_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
KPL_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes `subKey` with everything below it; with a null subKey, every subkey and value of `key`.
KPL_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// Closing a predefined root does nothing. A failure injected into RegCloseKey is returned, but the handle
// is released all the same, so that callers that only count failed closes leak nothing.
KPL_API LSTATUS RegCloseKey(HKEY key);
// Every change is written when it is made; this only checks the handle.
KPL_API LSTATUS RegFlushKey(HKEY key);
}

// The generic names the deliverables call.
#define RegCreateKeyEx RegCreateKeyExW
#define RegCreateKey RegCreateKeyW
#define RegOpenKeyEx RegOpenKeyExW
#define RegOpenKey RegOpenKeyW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegQueryValue RegQueryValueW
#define RegSetValue RegSetValueW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumKey RegEnumKeyW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteTree RegDeleteTreeW
