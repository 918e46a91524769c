// The libraries the registry names for its classes, checked before a command loads any: a registered class
// whose library file is gone (deleted by hand, a clean-up that went too far) or cannot be loaded (overwritten,
// unreadable) is told at once, with the file, the reason and the repair, instead of as a class not available
// or a wait that runs out.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "DriveHost.h"
#include "commserver/InstallEdition.h"
#include "kpl/fs/pathmap.h"
#include "kpl/test/faults.h"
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

// Why the library `library` (there) cannot be loaded, or "": read as a data file first, which runs none of
// its code; when that fails, the loader's own reason from a real load (which a file that is no library, or
// one that cannot be read, never gets far enough to start).
std::string WhyNotLoadable(const std::u16string& library) {
  HMODULE data = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (data != nullptr) {
    FreeLibrary(data);
    return {};
  }
  const DWORD dataError = GetLastError();
  const size_t journalled = kpl::test::journal().size();
  HMODULE loaded = LoadLibraryW(library.c_str());
  if (loaded != nullptr) {
    FreeLibrary(loaded);
    return {};
  }
  // The loader journals its reason.
  std::string reason;
  const std::vector<kpl::test::JournalEntry> journal = kpl::test::journal();
  for (size_t at = journalled; at < journal.size(); ++at)
    if (journal[at].category == "module") reason = Utf8(journal[at].text);
  if (!reason.empty()) return reason;
  if (dataError == ERROR_BAD_EXE_FORMAT) return "its bytes are no library the loader can use (Win32 error 193)";
  if (dataError == ERROR_ACCESS_DENIED) return "it cannot be read: Permission denied (Win32 error 5)";
  return "Win32 error " + std::to_string(dataError);
}

// The names of the files built beside the program, where register installs from.
std::vector<std::string> BuiltFiles() {
  std::vector<std::string> names;
  std::error_code code;
  for (auto entries = std::filesystem::directory_iterator(ProgramFolder(), code);
       !code && entries != std::filesystem::directory_iterator(); entries.increment(code))
    names.push_back(entries->path().filename().string());
  return names;
}

// The resource bundles among `built` of the library of file title `title` ("TarnwickENU.dll"): register installs
// each beside it, and the library loads its texts and dialogs from them.
std::vector<std::string> BuiltBundlesOf(const std::string& title, const std::vector<std::string>& built) {
  std::vector<std::string> bundles;
  for (const std::string& name : built) {
    if (name.size() == title.size() + 7 && name.rfind(title, 0) == 0 && name.compare(title.size() + 3, 4, ".dll") == 0 &&
        std::all_of(name.begin() + static_cast<long>(title.size()), name.begin() + static_cast<long>(title.size()) + 3,
                    [](char c) { return c >= 'A' && c <= 'Z'; }))
      bundles.push_back(name);
  }
  std::sort(bundles.begin(), bundles.end());
  return bundles;
}

}  // namespace

bool DriveHost::CheckRegisteredLibraries() {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return true;
  std::set<std::u16string> missing, seen;
  std::vector<std::pair<std::u16string, std::string>> unloadable;
  // Files the registered libraries need, missing: each with what needs it.
  std::map<std::u16string, std::string> missingParts;
  const std::vector<std::string> built = BuiltFiles();
  char16_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(classes, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string library = DefaultText(classes, std::u16string(name, length) + u"\\InprocServer32");
    if (library.empty() || !seen.insert(library).second) continue;
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(library);
    // A path this root cannot map at all is the loader's to tell.
    if (mapped && !mapped.exists) missing.insert(library);
    else if (mapped)
      if (std::string why = WhyNotLoadable(library); !why.empty()) unloadable.emplace_back(library, std::move(why));
    // Its resource bundles, beside it.
    const size_t slash = library.find_last_of(u'\\');
    const std::u16string folder = library.substr(0, slash == std::u16string::npos ? 0 : slash + 1);
    const std::u16string file = library.substr(folder.size());
    if (file.size() > 4 && file.compare(file.size() - 4, 4, u".dll") == 0)
      for (const std::string& bundle : BuiltBundlesOf(Utf8(file.substr(0, file.size() - 4)), built)) {
        const std::u16string installed = folder + Utf16(bundle);
        const kpl::fs::MappedPath bundlePath = kpl::fs::MapPath(installed);
        if (bundlePath && !bundlePath.exists) missingParts.emplace(installed, "the texts and dialogs of " + Utf8(library));
      }
  }
  RegCloseKey(classes);
  // The communication server's client library, once its set-up has recorded it: every drive's path goes
  // through it.
  const std::u16string server = std::u16string(u"C:\\Windows\\System32\\") +
                                commserver::EditionFileName(commserver::Edition::Classic);
  if (!seen.empty() && !DefaultText(HKEY_LOCAL_MACHINE, commserver::EditionRegistryKey(commserver::Edition::Classic)).empty())
    if (const kpl::fs::MappedPath mapped = kpl::fs::MapPath(server); mapped && !mapped.exists)
      missingParts.emplace(server, "the communication server's client library, which every drive's path goes through");
  for (const auto& [file, what] : missingParts)
    m_report.Failed("libraries",
                    Utf8(file) + " is missing (" + what + "); nothing was run: run drivehost register to install it again",
                    HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  // A library that is there but cannot be loaded (a file that is no library, one that cannot be read) would
  // leave its classes unavailable to every module that needs them.
  for (const auto& [library, why] : unloadable)
    m_report.Failed("libraries",
                    Utf8(library) + " cannot be loaded, though its classes are registered: " + why +
                        "; nothing was run: run drivehost register to install it again",
                    HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT));
  for (const std::u16string& library : missing)
    m_report.Failed("libraries",
                    Utf8(library) + " is missing, though its classes are registered; nothing was run: run "
                                    "drivehost register to install it again",
                    HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  return missing.empty() && unloadable.empty() && missingParts.empty();
}

}  // namespace host::drivehost
