/*
 * Reads one string value into a fixed buffer, closes the key before judging the result, and sets
 * the caller's folder only after the type and absolute-path checks have passed.
 */
#include "model/MachineFolders.h"

#include "PVComponents/FilePath.h"
#include "kpl/win32.h"

namespace drive_model {

FolderRead ReadMachineFolder(const WCHAR* pszValueName, CString& csFolder) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FolderRead::kNoKey;
  WCHAR folder[kFolderValueLength] = {};
  DWORD type = 0;
  // One character is held back so the text ends in a zero.
  DWORD size = sizeof(folder) - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(key, pszValueName, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return FolderRead::kNoValue;
  folder[kFolderValueLength - 1] = u'\0';
  const CString read(folder);
  if (!CFilePath(read).IsAbsolute()) return FolderRead::kNotAbsolute;
  csFolder = read;
  return FolderRead::kRead;
}

}  // namespace drive_model
