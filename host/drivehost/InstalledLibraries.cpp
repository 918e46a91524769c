// The libraries the registry names for its classes, checked before a command loads any: a registered class
// whose library file is gone (deleted by hand, a clean-up that went too far) or cannot be loaded (overwritten,
// unreadable) is told at once, with the file, the reason and the repair, instead of as a class not available
// or a wait that runs out.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "DriveHost.h"
#include "InstalledDigests.h"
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

// What the loader journalled since `journalled` of why it refused a library, else what its error `error` means.
std::string LoadFailureReason(size_t journalled, DWORD error) {
  std::string reason;
  const std::vector<kpl::test::JournalEntry> journal = kpl::test::journal();
  for (size_t at = journalled; at < journal.size(); ++at)
    if (journal[at].category == "module") reason = Utf8(journal[at].text);
  if (!reason.empty()) return reason;
  switch (error) {
    case ERROR_MOD_NOT_FOUND: return "it is missing (Win32 error 126)";
    case ERROR_BAD_EXE_FORMAT: return "its bytes are no library the loader can use (Win32 error 193)";
    case ERROR_ACCESS_DENIED: return "it cannot be read: Permission denied (Win32 error 5)";
    case ERROR_TOO_MANY_OPEN_FILES: return "the process has no file descriptor left to open it (Win32 error 4)";
    default: return "Win32 error " + std::to_string(error);
  }
}

// Why the library `library` (there) cannot be loaded, or "": read as a data file first, which runs none of
// its code but checks that the loader could map all of it; when that fails, the loader's own reason from a
// real load (which a file that is no library, or one that cannot be read, never gets far enough to start).
std::string WhyNotLoadable(const std::u16string& library) {
  const size_t journalled = kpl::test::journal().size();
  HMODULE data = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (data != nullptr) {
    FreeLibrary(data);
    return {};
  }
  const DWORD dataError = GetLastError();
  HMODULE loaded = LoadLibraryW(library.c_str());
  if (loaded != nullptr) {
    FreeLibrary(loaded);
    return {};
  }
  return LoadFailureReason(journalled, dataError);
}

// What stands in a library's place that is no file to load (at `posix`), or "" for a file or nothing at all:
// a folder, or a symbolic link that leads back to itself or to nothing, which the loader cannot tell from a
// file that is missing.
std::string WhatStandsInstead(const std::string& posix) {
  struct stat link {};
  if (lstat(posix.c_str(), &link) != 0) return {};
  struct stat target {};
  if (stat(posix.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode))
      return "a folder stands in its place, which cannot be loaded as a library (remove it first)";
    // A link to a file (a copy outside the install, a device, a pipe) is none of the files register installed:
    // what it leads to is nobody's to vouch for, and the loader takes no link.
    if (S_ISLNK(link.st_mode)) {
      std::error_code code;
      const std::filesystem::path to = std::filesystem::read_symlink(posix, code);
      return "a symbolic link stands in its place that leads to " + (code ? std::string("another file") : to.string()) +
             ", which is not the library register installed there";
    }
    return {};
  }
  const int error = errno;
  if (!S_ISLNK(link.st_mode)) return {};
  if (error == ELOOP) return "a symbolic link stands in its place that leads back to itself (a link loop): there is no file to load";
  std::error_code code;
  const std::filesystem::path to = std::filesystem::read_symlink(posix, code);
  return "a symbolic link stands in its place that leads to " + (code ? std::string("a file") : to.string()) +
         ", which is not there: there is no file to load";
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

constexpr char16_t kCommunicationLayer[] = u"C:\\Program Files\\Drives\\Brenlow.dll";

std::u16string FolderOf(const std::u16string& file) {
  const size_t slash = file.find_last_of(u'\\');
  return file.substr(0, slash == std::u16string::npos ? 0 : slash + 1);
}

}  // namespace

HMODULE LoadCommunicationLayer(std::string* reason) {
  const size_t journalled = kpl::test::journal().size();
  HMODULE layer = LoadLibraryW(kCommunicationLayer);
  if (layer == nullptr)
    *reason = "the communication layer (Brenlow) cannot be loaded: " + Utf8(kCommunicationLayer) + ": " +
              LoadFailureReason(journalled, GetLastError()) + "; run drivehost register to install it again";
  return layer;
}

std::string WhyDriveModelCannotBeBuilt() {
  char16_t clsid[64] = {};
  StringFromGUID2(kDriveExtensionClsid, clsid, static_cast<int>(std::size(clsid)));
  const std::u16string key = std::u16string(clsid) + u"\\InprocServer32";
  HKEY classes = nullptr;
  std::u16string library;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &classes) == ERROR_SUCCESS) {
    library = DefaultText(classes, key);
    RegCloseKey(classes);
  }
  if (library.empty()) {
    // What the registry store said of itself (a store refused and replaced by an empty one) is the cause.
    std::string store;
    for (const kpl::test::JournalEntry& entry : kpl::test::journal())
      if (entry.category == "registry") store += "; " + entry.api + ": " + Utf8(entry.text);
    // Nothing registered and no store refused: nothing was installed here (register never ran), which leaves
    // the drive without its model as any plug-in not installed does.
    if (store.empty()) return {};
    return "the drive extension class " + Utf8(clsid) + " is not registered" + store;
  }
  const std::string why = WhyNotLoadable(library);
  if (!why.empty()) return Utf8(library) + " cannot be loaded: " + why;
  // The library loads: one it needs beside it does not.
  std::vector<std::u16string> needed;
  if (kpl::dl::NeededLibraries(library, needed))
    for (const std::u16string& name : needed)
      if (const std::u16string beside = FolderOf(library) + name; kpl::fs::MapPath(beside).exists)
        if (const std::string neededWhy = WhyNotLoadable(beside); !neededWhy.empty())
          return Utf8(beside) + " cannot be loaded: " + neededWhy + " (" + Utf8(library) + " needs it)";
  // Every file there: the loader's own reason of a real load (a symbol a library it needs lacks, say).
  const size_t journalled = kpl::test::journal().size();
  if (HMODULE loaded = LoadLibraryW(library.c_str()); loaded != nullptr)
    FreeLibrary(loaded);
  else
    return Utf8(library) + " cannot be loaded: " + LoadFailureReason(journalled, GetLastError());
  return "the drive extension class " + Utf8(clsid) + " of " + Utf8(library) + " could not be created";
}

bool DriveHost::CheckRegisteredLibraries() {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return true;
  std::set<std::u16string> missing, seen;
  std::vector<std::pair<std::u16string, std::string>> unloadable;
  // Each library checked, with who loads it ("" for a registered one), the libraries it needs beside it
  // (where the loader looks first) checked in turn: a damaged one of those fails every load of the library.
  std::vector<std::pair<std::u16string, std::string>> toCheck;
  const auto check = [&](const std::u16string& library, const std::string& neededBy) {
    // The file itself: a symbolic link in its place is told as what it is, never followed (out of the root, to
    // a device or a pipe, to a copy whose stamp passes).
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(library, kpl::fs::MapIntent::LinkItself);
    if (!mapped) {
      const std::string why = mapped.error == ERROR_ACCESS_DENIED
                                  ? "a symbolic link on its way leads out of the install, where register installed "
                                    "no file"
                                  : "its path cannot be used here (Win32 error " + std::to_string(mapped.error) + ")";
      unloadable.emplace_back(library, neededBy.empty() ? ", though its classes are registered: " + why
                                                        : ": " + why + " (" + neededBy + ")");
      return;
    }
    if (const std::string instead = WhatStandsInstead(mapped.posix); !instead.empty()) {
      unloadable.emplace_back(library, neededBy.empty() ? ", though its classes are registered: " + instead
                                                        : ": " + instead + " (" + neededBy + ")");
      return;
    }
    if (!mapped.exists) {
      if (neededBy.empty()) missing.insert(library);
      return;  // a dependency not beside it is looked for elsewhere
    }
    // The loader's reason first (read as data, nothing of it runs); then whether it is still what register
    // installed (damaged in place at the same size, or another file put there, which the loader would map and
    // the process might crash in), before anything maps it. A library whose stamp is still the one register
    // recorded holds the bytes register installed from the build: reading it whole again (its symbol tables,
    // its resources) at every command would tell nothing new.
    std::string why;
    if (!UnchangedSinceInstalled(mapped.posix)) {
      why = WhyNotLoadable(library);
      if (why.empty()) why = WhyNotAsInstalled(mapped.posix);
    }
    if (!why.empty()) {
      unloadable.emplace_back(library, neededBy.empty() ? ", though its classes are registered: " + why
                                                        : ": " + why + " (" + neededBy + ")");
      return;
    }
    std::vector<std::u16string> needed;
    if (kpl::dl::NeededLibraries(library, needed))
      for (const std::u16string& name : needed)
        if (const std::u16string beside = FolderOf(library) + name; seen.insert(beside).second)
          toCheck.emplace_back(beside, Utf8(library) + " needs it");
  };
  // Files the registered libraries need, missing: each with what needs it.
  std::map<std::u16string, std::string> missingParts;
  const std::vector<std::string> built = BuiltFiles();
  char16_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(classes, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string library = DefaultText(classes, std::u16string(name, length) + u"\\InprocServer32");
    if (library.empty() || !seen.insert(library).second) continue;
    toCheck.emplace_back(library, "");
    // Its resource bundles, beside it.
    const std::u16string folder = FolderOf(library);
    const std::u16string file = library.substr(folder.size());
    if (file.size() > 4 && file.compare(file.size() - 4, 4, u".dll") == 0)
      for (const std::string& bundle : BuiltBundlesOf(Utf8(file.substr(0, file.size() - 4)), built)) {
        const std::u16string installed = folder + Utf16(bundle);
        const kpl::fs::MappedPath bundlePath = kpl::fs::MapPath(installed);
        if (bundlePath && !bundlePath.exists) missingParts.emplace(installed, "the texts and dialogs of " + Utf8(library));
      }
  }
  RegCloseKey(classes);
  // The communication layer, which drivehost loads itself for every drive's path, and the communication
  // server's client library, once its set-up has recorded it, which the layer loads.
  const std::u16string server = std::u16string(u"C:\\Windows\\System32\\") +
                                commserver::EditionFileName(commserver::Edition::Classic);
  if (!seen.empty()) {
    const std::u16string layer = kCommunicationLayer;
    if (const kpl::fs::MappedPath mapped = kpl::fs::MapPath(layer); mapped && !mapped.exists)
      missingParts.emplace(layer, "the communication layer, which every drive's path goes through");
    else if (seen.insert(layer).second)
      toCheck.emplace_back(layer, "the communication layer, which every drive's path goes through");
  }
  if (!seen.empty() && !DefaultText(HKEY_LOCAL_MACHINE, commserver::EditionRegistryKey(commserver::Edition::Classic)).empty()) {
    if (const kpl::fs::MappedPath mapped = kpl::fs::MapPath(server); mapped && !mapped.exists)
      missingParts.emplace(server, "the communication server's client library, which every drive's path goes through");
    else if (seen.insert(server).second)
      toCheck.emplace_back(server, "the communication server's client library, which every drive's path goes through");
  }
  for (size_t at = 0; at < toCheck.size(); ++at) {
    const auto [library, neededBy] = toCheck[at];
    check(library, neededBy);
  }
  for (const auto& [file, what] : missingParts)
    m_report.Failed("libraries",
                    Utf8(file) + " is missing (" + what + "); nothing was run: run drivehost register to install it again",
                    HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  // A library that is there but cannot be loaded (a file that is no library, one that cannot be read) would
  // leave its classes unavailable to every module that needs them.
  for (const auto& [library, why] : unloadable)
    m_report.Failed("libraries",
                    Utf8(library) + " cannot be loaded" + why +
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
