// The table of module records and the loader lock, shared by the files of the loader.
#pragma once
#include <mutex>
#include <string>
#include <string_view>

#include "sys/modules.h"

namespace kpl::dl {

// The folder a system library's bare name is looked for in.
inline constexpr std::u16string_view kSystemFolder = u"C:\\Windows\\System32";

// One lock for the whole loader. It is re-entrant because DllMain runs under it and may load or free other
// modules (an application object picking its locale resources), as Windows' loader lock allows.
struct Table {
  std::recursive_mutex lock;
  std::map<uint32_t, ModuleRecord> modules;  // by id; ids grow, so this is also the order of loading
  uint32_t nextId = 0x10000;
  uint32_t hostId = 0;
  std::u16string hostExecutable;
  std::u16string installFolder;
  OpenBundleFile openBundleFile;
  OpenBundleMemory openBundleMemory;
};
Table& TheTable();
using LoaderGuard = std::lock_guard<std::recursive_mutex>;

// All below: under the table lock.
inline HMODULE HandleOf(const ModuleRecord& record) {
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(record.id));
}
ModuleRecord& NewRecord(Table& t, ModuleKind kind);
ModuleRecord& HostRecord(Table& t);
// A loaded record (the host for a null handle when `nullIsHost`), or null.
ModuleRecord* FindLoaded(Table& t, HMODULE module, bool nullIsHost = false);
// A registered pseudo-module of that key, or null.
ModuleRecord* FindPseudo(Table& t, std::u16string_view key);
// A loaded module that a bare name may stand for: a registered pseudo-module, the host or a library.
ModuleRecord* FindLoadedByKey(Table& t, std::u16string_view key);
// The loaded record of a file, by its identity on disk.
ModuleRecord* FindByFile(Table& t, dev_t device, ino_t inode);

// The loaded record of the file that a Windows-form path names, or null.
ModuleRecord* FindFileByPath(Table& t, std::u16string_view path);

// The file name with the extension rule applied: "x" -> "x.dll", "x." -> "x", "x.y" unchanged.
std::u16string WithDefaultExtension(std::u16string_view fileName);
// Loading a file module by Windows-form path, or by bare name through the search order (kpl/sys/dl.h).
HMODULE LoadFile(Table& t, std::u16string_view path, DWORD flags);
HMODULE LoadBySearch(Table& t, std::u16string_view fileName, DWORD flags);
// Drops the last reference of a library or data module: detach, drop its resources, close, forget.
void Unload(Table& t, ModuleRecord& record);
// A library's own export (not one of the libraries it links), or null.
void* OwnSymbol(void* library, const char* name);

}  // namespace kpl::dl
