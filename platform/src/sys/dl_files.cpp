// File modules: libraries opened with dlopen and bundles loaded as data modules; the search order of bare
// names; DllMain calls; libraries attached at their first use; the resource hooks.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/fs/pathmap.h"
#include "kpl/sys/dl.h"
#include "kpl/text/cstring.h"
#include "sys/dl_table.h"
#include "sys/elf_resources.h"

namespace kpl::dl {
namespace {

constexpr unsigned char kElfMagic[4] = {0x7f, 'E', 'L', 'F'};

// A file as it was when it was looked at: its identity, size, and modification and change times (nanoseconds).
// A file written in place or replaced has another, whatever modification time it was given afterwards.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0, changed = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The library files whose loaded part was found whole in this process, as they were then, with the libraries
// each says it needs once they have been read. A process checks the libraries it will load before it loads any
// (drivehost asks what each installed one needs, at every command a session runs), and then loads them: a file
// still as it was when its segments were followed is not read again for them.
class WholeLibraries {
 public:
  bool Has(const FileStamp& stamp) {
    std::lock_guard<std::mutex> hold(m_lock);
    return Find(stamp) != nullptr;
  }
  // The libraries the file says it needs, when they were read from it as it is.
  bool NeededBy(const FileStamp& stamp, std::vector<std::string>& needed) {
    std::lock_guard<std::mutex> hold(m_lock);
    const Entry* entry = Find(stamp);
    if (entry == nullptr || !entry->neededKnown) return false;
    needed = entry->needed;
    return true;
  }
  void Add(const FileStamp& stamp, const std::vector<std::string>* needed = nullptr) {
    std::lock_guard<std::mutex> hold(m_lock);
    Entry* entry = nullptr;
    for (Entry& known : m_files)
      if (known.stamp.device == stamp.device && known.stamp.inode == stamp.inode) entry = &known;
    if (entry == nullptr) entry = &m_files.emplace_back();
    if (!(entry->stamp == stamp)) *entry = Entry{stamp, {}, false};
    if (needed != nullptr) {
      entry->needed = *needed;
      entry->neededKnown = true;
    }
  }

 private:
  struct Entry {
    FileStamp stamp;
    std::vector<std::string> needed;
    bool neededKnown = false;
  };
  Entry* Find(const FileStamp& stamp) {
    for (Entry& known : m_files)
      if (known.stamp == stamp) return &known;
    return nullptr;
  }

  std::mutex m_lock;
  std::vector<Entry> m_files;  // a process loads a few dozen libraries at most
};

WholeLibraries& Whole() {
  static WholeLibraries whole;
  return whole;
}

struct FileFacts {
  dev_t device = 0;
  ino_t inode = 0;
  bool isLibrary = false;  // starts with the ELF magic
  FileStamp stamp;         // of a regular file
};

// The file at `posixPath` opened for reading, without waiting: a named pipe in a library's place would otherwise
// hold the process until a writer came. The descriptor, or -1 with the Win32 error in `error`.
int OpenToRead(const std::string& posixPath, DWORD& error) {
  const int fd = open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) error = errno == ENOENT || errno == ENOTDIR ? ERROR_MOD_NOT_FOUND : Win32ErrorFromErrno(errno);
  return fd;
}

// The identity and kind of the file open as `fd` (at `posixPath`). 0 or a Win32 error code.
DWORD Examine(int fd, const std::string& posixPath, FileFacts& facts) {
  struct stat st {};
  DWORD error = 0;
  if (fstat(fd, &st) != 0) {
    error = Win32ErrorFromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = ERROR_MOD_NOT_FOUND;
  } else if (!S_ISREG(st.st_mode)) {
    Journal("module", "open", Utf16FromUtf8(posixPath + ": no regular file (" +
                                            (S_ISFIFO(st.st_mode) ? "a named pipe" : S_ISSOCK(st.st_mode) ? "a socket" : "a device") +
                                            "), so no library"));
    error = ERROR_BAD_EXE_FORMAT;
  } else {
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
    facts.stamp = StampOf(st);
    unsigned char magic[4] = {};
    facts.isLibrary = pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                      std::memcmp(magic, kElfMagic, sizeof magic) == 0;
  }
  return error;
}

// Opens the mapped file once to learn its identity and kind. 0 or a Win32 error code.
DWORD Examine(const std::string& posixPath, FileFacts& facts) {
  DWORD error = 0;
  const int fd = OpenToRead(posixPath, error);
  if (fd < 0) return error;
  error = Examine(fd, posixPath, facts);
  close(fd);
  return error;
}

// Reads `size` bytes at `offset` of the open file `fd`; false when they are not all there.
bool ReadAt(int fd, uint64_t offset, void* into, size_t size) {
  auto* to = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = pread(fd, to, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Whether the library file open as `fd` holds all its loader maps: one cut short inside a segment would be
// mapped, and the process killed (SIGBUS) at the first touch of a page beyond its end. A cut short file is
// journalled with the size it needs; one this reader cannot follow is the loader's to judge.
bool LoadedPartThere(int fd, const std::string& posixPath) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return true;
  const FileStamp stamp = StampOf(st);
  if (Whole().Has(stamp)) return true;
  uint64_t wanted = 0;
  const auto read = [fd](uint64_t offset, void* into, size_t size) { return ReadAt(fd, offset, into, size); };
  const ElfLoadScan scan = ScanLoadedSegments(read, static_cast<uint64_t>(st.st_size), wanted);
  if (scan == ElfLoadScan::Usable) Whole().Add(stamp);
  if (scan != ElfLoadScan::CutShort) return true;
  Journal("module", "dlopen", Utf16FromUtf8(posixPath + ": the file is cut short: what the loader maps of it needs " +
                                            std::to_string(wanted) + " bytes, the file holds " +
                                            std::to_string(st.st_size)));
  return false;
}

// LoadedPartThere of the file at `posixPath`; false also when it cannot be opened. `examined`, when given, is
// how the file was a moment ago: still as it was when its segments were last followed, it is not opened again.
bool LoadedPartThere(const std::string& posixPath, const FileStamp* examined = nullptr) {
  if (examined != nullptr && Whole().Has(*examined)) return true;
  const int fd = open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool there = LoadedPartThere(fd, posixPath);
  close(fd);
  return there;
}

bool WantsCode(DWORD flags) {
  return (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE)) ==
         0;
}

std::u16string FolderOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash));
}

// The Windows form of a library's file; one outside the root stands in the host executable's folder.
std::u16string WindowsNameOf(const Table& t, const std::string& posixPath) {
  if (auto windows = kpl::fs::WindowsPathFromPosix(posixPath)) return *windows;
  const size_t slash = posixPath.rfind('/');
  return FolderOf(t.hostExecutable) + u"\\" + Utf16FromUtf8(posixPath.substr(slash + 1));
}

// A new record of a module loaded from the file at `mapped`, named and identified by it.
ModuleRecord& NewFileRecord(Table& t, ModuleKind kind, const kpl::fs::MappedPath& mapped, const FileFacts& facts) {
  ModuleRecord& record = NewRecord(t, kind);
  record.posixPath = mapped.posix;
  record.fileName = WindowsNameOf(t, mapped.posix);
  record.key = ModuleKey(record.fileName);
  record.device = facts.device;
  record.inode = facts.inode;
  return record;
}

void LoadOwnResources(const Table& t, ModuleRecord& record) {
  if (!t.openBundleMemory) return;
  const void* bytes = OwnSymbol(record.library, "KplModuleResources");
  const auto* size = static_cast<const size_t*>(OwnSymbol(record.library, "KplModuleResourcesSize"));
  if (bytes != nullptr && size != nullptr) record.resources = t.openBundleMemory(bytes, *size);
}

// Calls the library's DllMain, when it has one; true when it has none or it agrees.
bool CallEntry(ModuleRecord& record, DWORD reason) {
  auto entry = reinterpret_cast<DllEntry>(OwnSymbol(record.library, "DllMain"));
  return entry == nullptr || entry(HandleOf(record), reason, nullptr) != FALSE;
}

// DLL_PROCESS_ATTACH for a loaded library. A refusal is answered with DLL_PROCESS_DETACH, as Windows
// does; then a library opened for this load is closed and forgotten, while one that earlier data-only
// loads hold stays loaded for them, unattached.
bool Attach(Table& t, uint32_t id, bool openedForThisLoad) {
  ModuleRecord& record = t.modules.at(id);
  record.attached = true;  // set first: the entry point may call the loader again
  const bool agreed = CallEntry(record, DLL_PROCESS_ATTACH);
  auto it = t.modules.find(id);
  if (it == t.modules.end()) return false;  // the entry point freed its own module
  if (agreed) return true;
  Journal("module", "DllMain", it->second.fileName + u" refused to attach");
  if (openedForThisLoad) {
    Unload(t, it->second);
  } else {
    it->second.attached = false;
    CallEntry(it->second, DLL_PROCESS_DETACH);
  }
  return false;
}

HMODULE OpenLibrary(Table& t, const kpl::fs::MappedPath& mapped, const FileFacts& facts, DWORD flags) {
  if (!LoadedPartThere(mapped.posix, &facts.stamp)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  void* library = dlopen(mapped.posix.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    const std::string text = reason != nullptr ? reason : "";
    Journal("module", "dlopen", Utf16FromUtf8(text));
    // A library it needs is missing (Windows' "module not found"), or the file is no usable library.
    SetLastError(text.find("cannot open shared object") != std::string::npos ? ERROR_MOD_NOT_FOUND
                                                                             : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleRecord& record = NewFileRecord(t, ModuleKind::Library, mapped, facts);
  record.library = library;
  record.loadCount = 1;
  LoadOwnResources(t, record);
  const uint32_t id = record.id;
  if (WantsCode(flags) && !Attach(t, id, true)) {
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return HandleOf(t.modules.at(id));
}

// A library loaded for its resources only: its embedded image is read from the file, and the library is
// neither mapped nor started (GetProcAddress finds nothing in it until a full load opens it). A file whose
// tables cannot be followed is refused as no usable library.
HMODULE OpenLibraryResources(Table& t, const kpl::fs::MappedPath& mapped, const FileFacts& facts) {
  const int fd = open(mapped.posix.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  struct stat st {};
  const auto read = [fd](uint64_t offset, void* into, size_t size) { return ReadAt(fd, offset, into, size); };
  uint64_t offset = 0, size = 0;
  // A library that a full load could not map whole is no usable library, for its resources either.
  const ElfImageScan scan = fstat(fd, &st) != 0 || !LoadedPartThere(fd, mapped.posix) ? ElfImageScan::Unreadable
                                                : FindEmbeddedResourceImage(read, static_cast<uint64_t>(st.st_size),
                                                                            offset, size);
  std::vector<char> image;
  bool readable = scan != ElfImageScan::Unreadable;
  if (scan == ElfImageScan::Found && t.openBundleMemory) {
    image.resize(size);
    readable = size == 0 || read(offset, image.data(), image.size());
  }
  close(fd);
  if (!readable) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleRecord& record = NewFileRecord(t, ModuleKind::Library, mapped, facts);
  record.loadCount = 1;
  if (!image.empty()) record.resources = t.openBundleMemory(image.data(), image.size());
  return HandleOf(record);
}

// Opens a library first loaded for its resources only, so that it can be started.
bool OpenCode(ModuleRecord& record) {
  if (record.library != nullptr) return true;
  if (!LoadedPartThere(record.posixPath)) return false;
  record.library = dlopen(record.posixPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (record.library != nullptr) return true;
  const char* reason = dlerror();
  Journal("module", "dlopen", Utf16FromUtf8(reason != nullptr ? reason : ""));
  return false;
}

HMODULE OpenData(Table& t, const kpl::fs::MappedPath& mapped, const FileFacts& facts) {
  std::shared_ptr<kpl::res::Bundle> bundle = t.openBundleFile ? t.openBundleFile(mapped.posix) : nullptr;
  if (bundle == nullptr) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleRecord& record = NewFileRecord(t, ModuleKind::Data, mapped, facts);
  record.loadCount = 1;
  record.resources = std::move(bundle);
  return HandleOf(record);
}

HMODULE LoadMapped(Table& t, const kpl::fs::MappedPath& mapped, DWORD flags) {
  FileFacts facts;
  if (DWORD error = Examine(mapped.posix, facts)) {
    SetLastError(error);
    return nullptr;
  }
  if (ModuleRecord* loaded = FindByFile(t, facts.device, facts.inode)) {
    // A library first opened for its resources attaches at its first full load.
    if (loaded->kind == ModuleKind::Library && !loaded->attached && WantsCode(flags)) {
      if (!OpenCode(*loaded)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
      }
      const uint32_t id = loaded->id;
      ++loaded->loadCount;  // held while its entry point runs
      if (!Attach(t, id, false)) {
        auto it = t.modules.find(id);
        if (it != t.modules.end()) --it->second.loadCount;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
      }
      return HandleOf(t.modules.at(id));
    }
    ++loaded->loadCount;
    return HandleOf(*loaded);
  }
  if (!facts.isLibrary) return OpenData(t, mapped, facts);
  return WantsCode(flags) ? OpenLibrary(t, mapped, facts, flags) : OpenLibraryResources(t, mapped, facts);
}

}  // namespace

void* OwnSymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) return nullptr;
  // dlsym also searches the libraries this one links; only its own exports count.
  link_map* self = nullptr;
  link_map* owner = nullptr;
  Dl_info info{};
  if (dlinfo(library, RTLD_DI_LINKMAP, &self) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0)
    return nullptr;
  return owner == self ? symbol : nullptr;
}

HMODULE LoadFile(Table& t, std::u16string_view path, DWORD flags) {
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(path);
  if (!mapped) {
    SetLastError(mapped.error);
    return nullptr;
  }
  if (!mapped.exists) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadMapped(t, mapped, flags);
}

HMODULE LoadBySearch(Table& t, std::u16string_view fileName, DWORD flags) {
  std::vector<std::u16string> folders;
  auto add = [&folders](std::u16string folder) {
    if (folder.empty()) return;
    for (const std::u16string& known : folders)
      if (kpl::text::CompareNoCase(known, folder) == 0) return;
    folders.push_back(std::move(folder));
  };
  add(t.installFolder);
  add(FolderOf(t.hostExecutable));
  for (const auto& [id, record] : t.modules)
    if (record.kind == ModuleKind::Library && record.loadCount > 0) add(FolderOf(record.fileName));
  add(std::u16string(kSystemFolder));

  for (const std::u16string& folder : folders) {
    const kpl::fs::MappedPath mapped = kpl::fs::MapPath(folder + u"\\" + std::u16string(fileName));
    if (mapped && mapped.exists) return LoadMapped(t, mapped, flags);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

ModuleRecord* FindFileByPath(Table& t, std::u16string_view path) {
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(path);
  struct stat st {};
  if (!mapped || !mapped.exists || stat(mapped.posix.c_str(), &st) != 0) return nullptr;
  return FindByFile(t, st.st_dev, st.st_ino);
}

void Unload(Table& t, ModuleRecord& record) {
  const uint32_t id = record.id;
  if (record.kind == ModuleKind::Library) {
    // Detach while the record still answers for the module: its exit code may ask for its own name.
    if (record.attached) {
      record.attached = false;
      CallEntry(record, DLL_PROCESS_DETACH);
    }
    auto it = t.modules.find(id);
    if (it == t.modules.end()) return;
    it->second.loadCount = 0;
    it->second.resources.reset();  // it may point into the library's memory
    void* library = it->second.library;
    it->second.library = nullptr;
    if (library != nullptr) dlclose(library);  // runs the library's static destructors, which may free other modules
  }
  t.modules.erase(id);
}

HMODULE AttachModuleAt(const void* address, DllEntry entry) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
    return nullptr;
  ModuleRecord* record = nullptr;
  if (map->l_name == nullptr || map->l_name[0] == 0) {
    record = &HostRecord(t);  // the executable itself
  } else {
    struct stat st {};
    if (stat(map->l_name, &st) != 0) return nullptr;
    record = FindByFile(t, st.st_dev, st.st_ino);
    if (record != nullptr && record->kind == ModuleKind::Library && record->library == nullptr) {
      // Loaded for its resources before it was linked: its code is this object now.
      record->library = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
      if (record->library == nullptr) return nullptr;
    }
    if (record == nullptr) {
      // Linked at build time: keep a reference of our own so that the record's handle stays valid.
      void* library = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
      if (library == nullptr) return nullptr;
      record = &NewRecord(t, ModuleKind::Library);
      record->posixPath = map->l_name;
      record->fileName = WindowsNameOf(t, record->posixPath);
      record->key = ModuleKey(record->fileName);
      record->device = st.st_dev;
      record->inode = st.st_ino;
      record->library = library;
      record->loadCount = 1;
      record->pinned = true;
      LoadOwnResources(t, *record);
    }
  }
  const HMODULE handle = HandleOf(*record);
  if (record->attached) return handle;
  record->attached = true;
  const std::u16string name = record->kind == ModuleKind::Host ? t.hostExecutable : record->fileName;
  if (!entry(handle, DLL_PROCESS_ATTACH, nullptr)) Journal("module", "DllMain", name + u" refused to attach");
  return handle;
}

std::pair<OpenBundleFile, OpenBundleMemory> SetBundleHooks(OpenBundleFile openFile, OpenBundleMemory openMemory) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  std::pair<OpenBundleFile, OpenBundleMemory> previous(std::move(t.openBundleFile), std::move(t.openBundleMemory));
  t.openBundleFile = std::move(openFile);
  t.openBundleMemory = std::move(openMemory);
  return previous;
}

std::shared_ptr<kpl::res::Bundle> ModuleResources(HMODULE module) {
  Table& t = TheTable();
  LoaderGuard guard(t.lock);
  ModuleRecord* record = FindLoaded(t, module);
  return record != nullptr ? record->resources : nullptr;
}

bool NeededLibraries(std::u16string_view fileName, std::vector<std::u16string>& names) {
  names.clear();
  const kpl::fs::MappedPath mapped = kpl::fs::MapPath(fileName);
  if (!mapped || !mapped.exists) {
    SetLastError(!mapped ? mapped.error : ERROR_MOD_NOT_FOUND);
    return false;
  }
  // Examined and followed through one opening of the file.
  DWORD error = 0;
  const int fd = OpenToRead(mapped.posix, error);
  FileFacts facts;
  if (fd >= 0) error = Examine(fd, mapped.posix, facts);
  if (error != 0) {
    if (fd >= 0) close(fd);
    SetLastError(error);
    return false;
  }
  const auto read = [fd](uint64_t offset, void* into, size_t size) { return ReadAt(fd, offset, into, size); };
  uint64_t wanted = 0;
  std::vector<std::string> needed;
  const bool followed = Whole().NeededBy(facts.stamp, needed) ||
                        ScanLoadedSegments(read, static_cast<uint64_t>(facts.stamp.size), wanted, &needed) ==
                            ElfLoadScan::Usable;
  close(fd);
  // Its loaded part is whole: a load of it soon after need not follow its segments again, nor another question
  // of what it needs read them again.
  if (followed) Whole().Add(facts.stamp, &needed);
  if (!followed) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  for (const std::string& name : needed) names.push_back(Utf16FromUtf8(name));
  return true;
}

}  // namespace kpl::dl
