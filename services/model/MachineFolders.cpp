#include "model/MachineFolders.h"

#include "kpl/win32.h"

namespace drive_model {

bool IsAbsoluteFolder(const CString& csFolder) {
  if (csFolder.GetLength() < 3) return false;
  const WCHAR letter = csFolder[0];
  const bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
  return isLetter && csFolder[1] == u':' && (csFolder[2] == u'\\' || csFolder[2] == u'/');
}

FolderRead ReadMachineFolder(const WCHAR* pszValueName, CString& csFolder) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FolderRead::kNoKey;
  WCHAR folder[kFolderValueLength] = {};
  DWORD type = 0;
  DWORD size = sizeof(folder) - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(key, pszValueName, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return FolderRead::kNoValue;
  folder[kFolderValueLength - 1] = u'\0';
  const CString read(folder);
  if (!IsAbsoluteFolder(read)) return FolderRead::kNotAbsolute;
  csFolder = read;
  return FolderRead::kRead;
}

}  // namespace drive_model
