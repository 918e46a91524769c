/*
 * Opens the key for reading, queries one value and closes the key again, so a missing key, a
 * missing value and a too small buffer all end as FALSE.
 */
#include "PVComponents/TextUtilities.h"

BOOL ReadRegistryValue(HKEY root, const WCHAR* subKey, const WCHAR* valueName, DWORD* type, BYTE* data,
                       DWORD* size) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  LSTATUS result = RegQueryValueExW(key, valueName, nullptr, type, data, size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}
