#include "commserver/InstallEdition.h"

#include <filesystem>
#include <system_error>

#include "kpl/base/errors.h"
#include "kpl/base/utf.h"
#include "kpl/fs/files.h"
#include "kpl/fs/pathmap.h"
#include "kpl/reg/registry.h"

namespace commserver {

const char16_t* EditionFileName(Edition edition) {
  return edition == Edition::Classic ? u"ostrand32.dll" : u"ostrande.dll";
}

const char16_t* EditionRegistryKey(Edition edition) {
  return edition == Edition::Classic ? u"Software\\Corvane Software\\Netwick"
                                     : u"Software\\Corvane Software\\NetwickNG";
}

std::string InstallEdition(Edition edition, const std::string& builtLibrary) {
  for (const char16_t* folder : {u"C:\\Windows", u"C:\\Windows\\System32"}) {
    if (!CreateDirectoryW(reinterpret_cast<LPCWSTR>(folder), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return "cannot create " + kpl::Utf8FromUtf16(folder);
    }
  }
  const std::u16string target = std::u16string(u"C:\\Windows\\System32\\") + EditionFileName(edition);
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(target);
  if (!mapped) return "cannot map " + kpl::Utf8FromUtf16(target);
  std::error_code error;
  std::filesystem::copy_file(builtLibrary, mapped.posix, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return "cannot copy " + builtLibrary + ": " + error.message();

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(EditionRegistryKey(edition)), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return "cannot create the edition's key";
  }
  const std::u16string value = EditionFileName(edition);
  const LSTATUS set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? std::string() : "cannot write the edition's key";
}

}  // namespace commserver
