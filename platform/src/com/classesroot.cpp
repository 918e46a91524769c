// Reading the class registrations under HKEY_CLASSES_ROOT.
#include "com/classesroot.h"

#include "kpl/reg/registry.h"
#include "kpl/text/guid.h"

namespace kpl::com {

// `text` is written only on success, so on failure the caller's value stays.
LSTATUS ReadClassesRootText(std::u16string_view path, std::u16string& text) {
  const std::u16string keyPath(path);
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  std::u16string buffer;
  DWORD type = REG_NONE;
  DWORD size = 0;
  status = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
  // The value may grow between asking its size and reading it (another thread writing): ask again.
  for (int attempt = 0; attempt < 4 && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA); ++attempt) {
    // One character more than reported leaves room for a terminator: 6 bytes give 3 + 1
    // characters, a capacity of 8 bytes.
    buffer.assign(size / sizeof(WCHAR) + 1, u'\0');
    DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &capacity);
    if (status == ERROR_SUCCESS) {
      buffer.resize(capacity / sizeof(WCHAR));
      break;
    }
    // On ERROR_MORE_DATA the registry has put the needed size into `capacity`. After four tries
    // that status goes to the caller.
    size = capacity;
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_FILE_NOT_FOUND;
  // Stored text may or may not include its terminator, so it is cut at the first zero if there is
  // one.
  const size_t end = buffer.find(u'\0');
  if (end != std::u16string::npos) buffer.resize(end);
  text = std::move(buffer);
  return ERROR_SUCCESS;
}

std::u16string ClassKeyPath(REFCLSID clsid, std::u16string_view subKey) {
  std::u16string path = u"CLSID\\" + kpl::text::GuidToText(clsid);
  if (!subKey.empty()) {
    path += u'\\';
    path += subKey;
  }
  return path;
}

}  // namespace kpl::com
