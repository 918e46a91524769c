// The registry helpers behind the class keys of the registration list.
#include "PVComponents/PropPageRegistration.h"
#include "kpl/text/wcs.h"

LONG CreateClassesRootKey(LPCWSTR subKey, HKEY* key) { return CreateRegKey(HKEY_CLASSES_ROOT, subKey, key); }

LONG CreateRegKey(HKEY parent, LPCWSTR subKey, HKEY* key) {
  return RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                         nullptr);
}

LONG OpenClassesRootKey(LPCWSTR subKey, HKEY* key) { return OpenRegKey(HKEY_CLASSES_ROOT, subKey, key); }

LONG OpenRegKey(HKEY parent, LPCWSTR subKey, HKEY* key) { return RegOpenKeyExW(parent, subKey, 0, KEY_READ, key); }

LONG EnumRegSubKey(HKEY key, DWORD index, LPWSTR name, DWORD nameLength) {
  DWORD length = nameLength;
  return RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
}

LONG QueryRegDefaultValue(HKEY key, LPWSTR buffer, DWORD length) {
  if (buffer == nullptr || length == 0) return ERROR_INVALID_PARAMETER;
  DWORD type = REG_NONE;
  DWORD size = length * static_cast<DWORD>(sizeof(WCHAR));
  LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_INVALID_DATA;
  if (status == ERROR_SUCCESS) {
    // A text stored without its terminator gets one, when there is room for it.
    const DWORD characters = size / static_cast<DWORD>(sizeof(WCHAR));
    if (characters == 0 || buffer[characters - 1] != 0) {
      if (characters == length) status = ERROR_MORE_DATA;
      else buffer[characters] = 0;
    }
  }
  if (status != ERROR_SUCCESS) buffer[0] = 0;
  return status;
}

LONG SetRegStringValue(HKEY key, LPCWSTR name, LPCWSTR text) {
  const DWORD size = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
}

// Windows deletes only keys without subkeys: empty the key depth first, then delete it.
LONG DeleteRegKeyTree(HKEY parent, LPCWSTR subKey) {
  HKEY key = nullptr;
  LONG status = OpenRegKey(parent, subKey, &key);
  if (status != ERROR_SUCCESS) return status;
  // Always the first subkey: each deletion moves the next one to the front. The enumeration ends at the
  // first failure, which is the end of the subkeys or a name that does not fit the buffer.
  WCHAR name[128];
  while (EnumRegSubKey(key, 0, name, 128) == ERROR_SUCCESS) {
    status = DeleteRegKeyTree(key, name);
    if (status != ERROR_SUCCESS) {
      RegCloseKey(key);
      return status;
    }
  }
  status = RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  return RegDeleteKeyW(parent, subKey);
}
