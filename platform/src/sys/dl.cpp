// LoadLibrary and friends over the table of module records.
#include <mutex>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/sys/dl.h"
#include "sys/modules.h"

namespace kpl::dl {
namespace {

struct Table {
  std::mutex lock;
  std::map<uint32_t, ModuleRecord> modules;
  uint32_t nextId = 0x10000;
};
Table& TheTable() {
  static Table* table = new Table;  // never destroyed: modules may be freed during static destruction
  return *table;
}

HMODULE HandleOf(const ModuleRecord& record) {
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(record.id));
}

// Under the table lock.
ModuleRecord* FindByKey(Table& t, std::u16string_view key) {
  for (auto& [id, record] : t.modules)
    if (record.key == key && (record.registered || record.loadCount > 0)) return &record;
  return nullptr;
}

ModuleRecord* FindLoaded(Table& t, HMODULE module) {
  auto it = t.modules.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)));
  return it != t.modules.end() && it->second.loadCount > 0 ? &it->second : nullptr;
}

void ForgetIfUnused(Table& t, const ModuleRecord& record) {
  if (record.loadCount == 0 && !record.registered) t.modules.erase(record.id);
}

HMODULE Load(const char* api, const WCHAR* fileName) {
  if (TakeFault(api)) return nullptr;
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string key = ModuleKey(fileName);
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  ModuleRecord* record = FindByKey(t, key);
  if (record == nullptr || (record->kind == ModuleKind::Pseudo && !record->registered)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++record->loadCount;
  return HandleOf(*record);
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

std::u16string ModuleKey(std::u16string_view fileName) {
  const size_t slash = fileName.find_last_of(u"\\/");
  std::u16string key(slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1));
  for (char16_t& c : key) c = FoldAscii(c);
  if (!key.empty() && key.back() == u'.')
    key.pop_back();  // a trailing dot means "no extension"
  else if (key.find(u'.') == std::u16string::npos)
    key += u".dll";
  return key;
}

void RegisterPseudoModule(std::u16string_view fileName, std::vector<Export> exports) {
  const std::u16string key = ModuleKey(fileName);
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  ModuleRecord* record = FindByKey(t, key);
  if (record == nullptr) {
    const uint32_t id = t.nextId;
    t.nextId += 0x10;
    record = &t.modules[id];
    record->id = id;
    record->kind = ModuleKind::Pseudo;
    record->fileName = std::u16string(fileName);
    record->key = key;
  }
  record->registered = true;
  record->exports.clear();
  for (Export& e : exports) record->exports[std::move(e.name)] = e.address;
}

void UnregisterPseudoModule(std::u16string_view fileName) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  ModuleRecord* record = FindByKey(t, ModuleKey(fileName));
  if (record == nullptr) return;
  record->registered = false;
  ForgetIfUnused(t, *record);
}

}  // namespace kpl::dl

using namespace kpl::dl;

extern "C" HMODULE LoadLibraryW(LPCWSTR fileName) { return Load("LoadLibraryW", fileName); }

extern "C" HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) return Load("LoadLibraryA", nullptr);
  const std::u16string wide = kpl::Utf16FromUtf8(fileName);
  return Load("LoadLibraryA", wide.c_str());
}

extern "C" HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD) {
  if (file != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load("LoadLibraryExW", fileName);
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  ModuleRecord* record = FindLoaded(t, module);
  if (record == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A value below 0x10000 is an ordinal, not a text.
  const bool byOrdinal = reinterpret_cast<uintptr_t>(procName) < 0x10000;
  auto it = byOrdinal ? record->exports.end() : record->exports.find(std::string_view(procName));
  if (it == record->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(it->second);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  ModuleRecord* record = FindLoaded(t, module);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  --record->loadCount;
  ForgetIfUnused(t, *record);
  return TRUE;
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr || moduleName[0] == 0) {
    // The executable's own module record arrives with the loader of real modules.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  ModuleRecord* record = FindByKey(t, ModuleKey(moduleName));
  if (record == nullptr || record->loadCount == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return HandleOf(*record);
}
