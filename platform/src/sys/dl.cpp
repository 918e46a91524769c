// LoadLibrary and friends over the table of module records; pseudo-modules and the host's record.
#include <cstring>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/sys/dl.h"
#include "sys/dl_table.h"

namespace kpl::dl {
namespace {

// Answers the Win32 module calls from one process-wide table whose records are found by the number
// a handle carries. A load by name tries the registered pseudo-modules, then either the file a
// path names or, for a bare name, a module loaded under the same key and last the folder search.
// Loads that succeed raise a record's loadCount and FreeLibrary lowers it. The entry points take
// the table's lock before they look at a record, and helpers given a Table& rely on it being held
// already.
constexpr std::u16string_view kDefaultHost = u"C:\\Program Files\\Host\\Host.exe";

// Only A to Z are folded, so names that differ in the case of an accented letter keep different
// keys.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

size_t NameStart(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// A colon counts too: C:foo.dll is taken as a path and does not go through the folder search.
bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

// A pseudo-module's record has two holders, its registration and its loads, and goes when both are
// gone. The reference passed in may be dangling afterwards.
void ForgetIfUnused(Table& t, const ModuleRecord& record) {
  if (record.loadCount == 0 && !record.registered) t.modules.erase(record.id);
}

HMODULE Load(const char* api, const WCHAR* fileName, DWORD flags) {
  if (TakeFault(api)) return nullptr;
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string_view name(fileName);
  const std::u16string key = ModuleKey(name);
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  // Pseudo-modules answer by file name wherever the caller looks for them.
  if (ModuleRecord* pseudo = FindPseudo(t, key)) {
    ++pseudo->loadCount;
    return HandleOf(*pseudo);
  }
  // A path is not matched by key, since files of the same name in two folders are different
  // modules; LoadFile tells them apart by device and inode.
  if (HasFolder(name)) return LoadFile(t, WithDefaultExtension(name), flags);
  // A bare name takes the module already loaded under it, whatever folder that came from, before
  // any folder is searched.
  if (ModuleRecord* loaded = FindLoadedByKey(t, key)) {
    ++loaded->loadCount;
    return HandleOf(*loaded);
  }
  return LoadBySearch(t, WithDefaultExtension(name), flags);
}

// What GetModuleFileNameW answers for a record.
std::u16string FileNameOf(const Table& t, const ModuleRecord& record) {
  switch (record.kind) {
    case ModuleKind::Host:
      return t.hostExecutable;
    case ModuleKind::Pseudo:
      // A pseudo-module registered under a bare name is reported as a file in the system folder;
      // one registered with a path keeps that path.
      return HasFolder(record.fileName) ? record.fileName
                                        : std::u16string(kSystemFolder) + u"\\" + record.fileName;
    default:
      return record.fileName;
  }
}

}  // namespace

Table& TheTable() {
  // The static's initialiser runs once even when threads race here, which matters because the lock
  // that guards the table is inside it.
  static Table* table = [] {
    auto* created = new Table;  // never destroyed: modules may be freed during static destruction
    created->hostExecutable = kDefaultHost;
    return created;
  }();
  return *table;
}

ModuleRecord& NewRecord(Table& t, ModuleKind kind) {
  const uint32_t id = t.nextId;
  // Ids only move forward, so a handle kept after its record was erased finds nothing rather than
  // a module loaded later.
  t.nextId += 0x10;
  ModuleRecord& record = t.modules[id];
  record.id = id;
  record.kind = kind;
  return record;
}

// Made at the first request. Its one count and the pin keep FreeLibrary from ever removing it.
ModuleRecord& HostRecord(Table& t) {
  auto it = t.modules.find(t.hostId);
  if (t.hostId != 0 && it != t.modules.end()) return it->second;
  ModuleRecord& host = NewRecord(t, ModuleKind::Host);
  host.key = ModuleKey(t.hostExecutable);
  host.loadCount = 1;
  host.pinned = true;
  t.hostId = host.id;
  return host;
}

ModuleRecord* FindLoaded(Table& t, HMODULE module, bool nullIsHost) {
  if (module == nullptr) return nullIsHost ? &HostRecord(t) : nullptr;
  auto it = t.modules.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)));
  // A registered pseudo-module that nobody has loaded is in the table with a count of zero, and
  // its number is no valid handle yet.
  return it != t.modules.end() && it->second.loadCount > 0 ? &it->second : nullptr;
}

// Matches records with a count of zero as well; that is how the first load of a pseudo-module
// finds it.
ModuleRecord* FindPseudo(Table& t, std::u16string_view key) {
  for (auto& [id, record] : t.modules)
    if (record.kind == ModuleKind::Pseudo && record.registered && record.key == key) return &record;
  return nullptr;
}

ModuleRecord* FindLoadedByKey(Table& t, std::u16string_view key) {
  // Makes sure the host is in the table, so that its own file name is found even if nothing asked
  // for the host before.
  HostRecord(t);
  for (auto& [id, record] : t.modules) {
    if (record.key != key || record.loadCount == 0 || record.kind == ModuleKind::Data) continue;
    if (record.kind == ModuleKind::Pseudo && !record.registered) continue;
    return &record;
  }
  return nullptr;
}

// Compares file identity, not names, so a symbolic link or another spelling of the path leads to
// the same record.
ModuleRecord* FindByFile(Table& t, dev_t device, ino_t inode) {
  for (auto& [id, record] : t.modules)
    if ((record.kind == ModuleKind::Library || record.kind == ModuleKind::Data) && record.loadCount > 0 &&
        record.device == device && record.inode == inode)
      return &record;
  return nullptr;
}

// The folder is dropped before the extension is settled: D:\Tools\Foo gives foo.dll, Foo.BAR gives
// foo.bar and "Foo." gives foo.
std::u16string ModuleKey(std::u16string_view fileName) {
  std::u16string key = WithDefaultExtension(fileName.substr(NameStart(fileName)));
  for (char16_t& c : key) c = FoldAscii(c);
  return key;
}

// Only a dot in the last path component counts, so C:\v1.2\foo becomes C:\v1.2\foo.dll. An empty
// name becomes .dll.
std::u16string WithDefaultExtension(std::u16string_view fileName) {
  std::u16string name(fileName);
  if (!name.empty() && name.back() == u'.')
    name.pop_back();  // a trailing dot means "no extension"
  else if (name.find(u'.', NameStart(name)) == std::u16string::npos)
    name += u".dll";
  return name;
}

void RegisterPseudoModule(std::u16string_view fileName, std::vector<Export> exports) {
  const std::u16string key = ModuleKey(fileName);
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  // Registering a name again replaces the exports in the same record, so handles already given out
  // stay valid and see the new ones. A record unregistered but still loaded is not found here, and
  // the name then gets a new record and handle.
  ModuleRecord* record = FindPseudo(t, key);
  if (record == nullptr) {
    record = &NewRecord(t, ModuleKind::Pseudo);
    record->fileName = std::u16string(fileName);
    record->key = key;
  }
  record->registered = true;
  record->exports.clear();
  for (Export& e : exports) record->exports[std::move(e.name)] = e.address;
}

void UnregisterPseudoModule(std::u16string_view fileName) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  ModuleRecord* record = FindPseudo(t, ModuleKey(fileName));
  if (record == nullptr) return;
  // New loads stop finding the module at once, while callers that hold it keep their handle and
  // its exports until their last FreeLibrary.
  record->registered = false;
  ForgetIfUnused(t, *record);
}

void SetHostExecutable(std::u16string_view windowsPath) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  t.hostExecutable = windowsPath.empty() ? kDefaultHost : windowsPath;
  // The key has to follow the path, or a lookup by the new executable's name would miss the host.
  HostRecord(t).key = ModuleKey(t.hostExecutable);
}

std::u16string HostExecutable() {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  return t.hostExecutable;
}

void SetInstallFolder(std::u16string_view windowsFolder) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  t.installFolder = windowsFolder;
}

std::u16string InstallFolder() {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  return t.installFolder;
}

}  // namespace kpl::dl

using namespace kpl::dl;

extern "C" HMODULE LoadLibraryW(LPCWSTR fileName) { return Load("LoadLibraryW", fileName, 0); }

extern "C" HMODULE LoadLibraryA(LPCSTR fileName) {
  // Null still goes through Load, which sets the error for it.
  if (fileName == nullptr) return Load("LoadLibraryA", nullptr, 0);
  const std::u16string wide = kpl::Utf16FromUtf8(fileName);
  return Load("LoadLibraryA", wide.c_str(), 0);
}

extern "C" HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
  if (file != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load("LoadLibraryExW", fileName, flags);
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  ModuleRecord* record = FindLoaded(t, module, true);
  if (record == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A value below 0x10000 is an ordinal, not a text.
  void* address = nullptr;
  if (reinterpret_cast<uintptr_t>(procName) >= 0x10000) {
    // The host and data modules have no branch here, so any name asked of them ends in
    // ERROR_PROC_NOT_FOUND, as an ordinal does for every module.
    if (record->kind == ModuleKind::Pseudo) {
      auto it = record->exports.find(std::string_view(procName));
      if (it != record->exports.end()) address = it->second;
    } else if (record->kind == ModuleKind::Library) {
      address = OwnSymbol(record->library, procName);
    }
  }
  if (address == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  ModuleRecord* record = FindLoaded(t, module);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (record->pinned) {
    // The link (or the process itself) keeps one reference for good.
    if (record->loadCount > 1) --record->loadCount;
    return TRUE;
  }
  if (--record->loadCount > 0) return TRUE;
  if (record->kind == ModuleKind::Pseudo)
    ForgetIfUnused(t, *record);
  else
    Unload(t, *record);
  return TRUE;
}

// The count is not raised: the handle is good only as long as someone else's load keeps the
// module.
extern "C" HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  if (moduleName == nullptr) return HandleOf(HostRecord(t));
  const std::u16string_view name(moduleName);
  const std::u16string key = ModuleKey(name);
  ModuleRecord* record = nullptr;
  if (name.empty()) {
    // no module has an empty name
  } else if (!HasFolder(name)) {
    record = FindLoadedByKey(t, key);
    // This second pass also accepts an unregistered pseudo-module that is still loaded, but only
    // when the stricter lookup found nothing.
    for (auto it = t.modules.begin(); record == nullptr && it != t.modules.end(); ++it)
      if (it->second.key == key && it->second.loadCount > 0) record = &it->second;  // data modules too
  } else if ((record = FindPseudo(t, key)) == nullptr || record->loadCount == 0) {
    // Reached also when a pseudo-module of that name exists but is not loaded; the path is then
    // looked up as a file.
    record = FindFileByPath(t, WithDefaultExtension(name));
  }
  if (record == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return HandleOf(*record);
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  // The name is copied out under the lock, so the caller's buffer is filled after the lock is
  // released.
  std::u16string text;
  {
    Table& t = TheTable();
    LoaderGuard guard(t.lock);
    ModuleRecord* record = FindLoaded(t, module, true);
    if (record == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    text = FileNameOf(t, *record);
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminating zero needs room as well: a name of 10 characters fits a size of 11 and returns
  // 10, while a size of 10 gets 9 characters and a zero, returns 10 and sets the error.
  if (text.size() < size) {
    std::memcpy(fileName, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(fileName, text.data(), (size - 1) * sizeof(WCHAR));
  fileName[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
