// The libraries the registry names for its classes, checked before a command loads any: a registered class
// whose library file is gone (deleted by hand, a clean-up that went too far) is told at once, with the file
// and the repair, instead of as a class not available or a wait that runs out.
#include <set>

#include "DriveHost.h"
#include "kpl/fs/pathmap.h"
#include "kpl/win32.h"

namespace host::drivehost {

namespace {

// The default value of `key`\`subkey`, or "" when there is none.
std::u16string DefaultText(HKEY key, const std::u16string& subkey) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(key, subkey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  std::u16string text(1024, u'\0');
  DWORD type = 0, size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  const LSTATUS status = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  text.resize(size / sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

}  // namespace

bool DriveHost::CheckRegisteredLibraries() {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return true;
  std::set<std::u16string> missing;
  char16_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(classes, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string library = DefaultText(classes, std::u16string(name, length) + u"\\InprocServer32");
    if (library.empty() || missing.count(library) != 0) continue;
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(library);
    // A path this root cannot map at all is the loader's to tell.
    if (mapped && !mapped.exists) missing.insert(library);
  }
  RegCloseKey(classes);
  for (const std::u16string& library : missing)
    m_report.Failed("libraries",
                    Utf8(library) + " is missing, though its classes are registered; nothing was run: run "
                                    "drivehost register to install it again",
                    HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  return missing.empty();
}

}  // namespace host::drivehost
