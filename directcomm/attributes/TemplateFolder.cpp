// The folder of the template files.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "attributes/TemplateStore.h"
#include "cip/ConfigBlock.h"
#include "kpl/base/errors.h"
#include "kpl/fs/files.h"
#include "kpl/fs/find.h"
#include "kpl/fs/pathmap.h"
#include "kpl/sys/change_notify.h"
#include "kpl/sys/sync.h"
#include "kpl/sys/dl.h"
#include "kpl/text/codepage.h"

namespace {

std::mutex g_folderLock;
std::string g_directoryOverride;

std::string WithTrailingBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string WorkOutTemplateDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_directoryOverride.empty()) return g_directoryOverride;
  }
  char configured[1024 + 2] = {};
  if (as_GetAdfDirectory(configured, sizeof(configured)) != 0) return configured;
  return ap_DefaultTemplateDirectory();
}

bool ProbeTemplateFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(kpl::text::WideFromAnsi(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The names of the files of a folder, each with its stamp as the listing saw it, by the name upper-cased.
using FolderListing = std::unordered_map<std::string, ApFileStamp>;

// The folder a pass pinned, and the names of the files in it, listed once at the pass's first look-up: a pass
// looks for a template of every class, most of them missing, and each probe of a missing name would search
// the folder again for a name that differs only in case.
struct PinnedTemplateFolder {
  std::string directory;
  bool listed = false;
  bool usable = false;  // false: the listing cannot answer, each name is probed
  std::shared_ptr<const FolderListing> upperNames;
  ULONGLONG generation = 0;
};

// The last listing of a folder, kept for the passes after it while a watch of the folder says nothing in it
// changed since: the layer starts at every call, and listing the folder (a stamp per file) was most of what a
// start with the templates installed cost. Without a watch (the folder missing, or no watch to be had) every
// pass lists the folder.
struct KeptListing {
  std::mutex lock;
  std::string root;  // the file root the folder was listed under: the same drive path names another folder
                     // under another root (a test may change it)
  std::string directory;
  HANDLE watch = INVALID_HANDLE_VALUE;
  std::shared_ptr<const FolderListing> upperNames;
  bool usable = false;
  ULONGLONG generation = 0;  // counts the listings made

  ~KeptListing() { Forget(); }
  void Forget() {
    if (watch != INVALID_HANDLE_VALUE) FindCloseChangeNotification(watch);
    watch = INVALID_HANDLE_VALUE;
    upperNames.reset();
  }
  bool Holds(const std::string& folder) const {
    return upperNames != nullptr && directory == folder && watch != INVALID_HANDLE_VALUE &&
           root == kpl::fs::FileRoot() && WaitForSingleObject(watch, 0) == WAIT_TIMEOUT;
  }
};

KeptListing& TheKeptListing() {
  static KeptListing kept;
  return kept;
}

// Any change of a file's name, size, times or attributes counts.
constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                                  FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                  FILE_NOTIFY_CHANGE_CREATION;

// The name with its ASCII letters upper-cased; false for a name with any other character, a wildcard or a
// backslash, whose matching is left to the file system. (A narrow name of printable ASCII bytes only is the
// same text in every ANSI code page.)
template <typename Char>
bool UpperAsciiName(std::basic_string_view<Char> name, std::string& upper) {
  upper.clear();
  for (const Char c : name) {
    if (c < 0x20 || c > 0x7E || c == '*' || c == '?' || c == '\\') return false;
    upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  }
  return true;
}

// Lists the folder into `names`; false when the listing cannot answer for every name. A missing or empty
// folder holds no template.
bool ListFolder(const std::string& directory, FolderListing& names) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(kpl::text::WideFromAnsi(directory + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Any other failure leaves each name to its probe.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  bool allNamesMatchable = true;
  std::string upper;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!UpperAsciiName(std::u16string_view(found.cFileName), upper)) {
      allNamesMatchable = false;
      break;
    }
    ApFileStamp stamp;
    stamp.size = (ULONGLONG{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    stamp.lastWrite = (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    stamp.created = (ULONGLONG{found.ftCreationTime.dwHighDateTime} << 32) | found.ftCreationTime.dwLowDateTime;
    names.emplace(upper, stamp);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return allNamesMatchable;
}

void ListPinnedFolder(PinnedTemplateFolder& folder) {
  folder.listed = true;
  KeptListing& kept = TheKeptListing();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (!kept.Holds(folder.directory)) {
    kept.Forget();
    kept.root = kpl::fs::FileRoot();
    kept.directory = folder.directory;
    // The watch starts before the listing, so that a change made while the folder is listed is not missed.
    kept.watch =
        FindFirstChangeNotificationW(kpl::text::WideFromAnsi(folder.directory).c_str(), FALSE, kWatchedChanges);
    auto names = std::make_shared<FolderListing>();
    kept.usable = ListFolder(folder.directory, *names);
    kept.upperNames = std::move(names);
    ++kept.generation;
  }
  folder.upperNames = kept.upperNames;
  folder.usable = kept.usable;
  folder.generation = kept.generation;
  // Without a watch, or when the listing could not answer for every name, the listing is this pass's only.
  if (kept.watch == INVALID_HANDLE_VALUE || !kept.usable) kept.upperNames.reset();
}

// Plain thread-locals only: a thread-local with a destructor would run it at thread exit, possibly after this
// library was unloaded.
thread_local unsigned t_pinDepth = 0;
thread_local PinnedTemplateFolder* t_pinnedFolder = nullptr;

// Answers from the pinned folder's listing (with the file's stamp when it exists); false when the path is not
// a plain file name in that folder or the listing cannot tell.
bool FindInPinnedFolder(const std::string& path, bool& exists, ApFileStamp* stamp = nullptr) {
  PinnedTemplateFolder* folder = t_pinnedFolder;
  if (folder == nullptr || folder->directory.empty() || path.size() <= folder->directory.size() ||
      path.compare(0, folder->directory.size(), folder->directory) != 0)
    return false;
  std::string upper;
  if (!UpperAsciiName(std::string_view(path).substr(folder->directory.size()), upper)) return false;
  if (!folder->listed) ListPinnedFolder(*folder);
  if (!folder->usable) return false;
  const auto found = folder->upperNames->find(upper);
  exists = found != folder->upperNames->end();
  if (exists && stamp != nullptr) *stamp = found->second;
  return true;
}

// Answers from the kept listing of the path's folder while its watch says nothing in it changed (the last
// verification pass listed it); false when no listing of that folder is kept or it cannot tell.
bool FindInKeptListing(const std::string& path, bool& exists) {
  const size_t slash = path.rfind('\\');
  std::string upper;
  if (slash == std::string::npos || !UpperAsciiName(std::string_view(path).substr(slash + 1), upper) || upper.empty())
    return false;
  KeptListing& kept = TheKeptListing();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (!kept.usable || !kept.Holds(path.substr(0, slash + 1))) return false;
  exists = kept.upperNames->count(upper) != 0;
  return true;
}

}  // namespace

bool ap_TemplateFileExists(const std::string& path) {
  bool exists = false;
  if (FindInPinnedFolder(path, exists)) return exists;
  return ProbeTemplateFile(path);
}

bool ap_PinnedTemplateStamp(const std::string& path, ApFileStamp& stamp) {
  bool exists = false;
  return FindInPinnedFolder(path, exists, &stamp) && exists;
}

bool ap_IsTemplateFolderPinned() { return t_pinnedFolder != nullptr; }

ULONGLONG ap_PinnedListingGeneration() {
  PinnedTemplateFolder* folder = t_pinnedFolder;
  if (folder == nullptr || folder->directory.empty()) return 0;
  if (!folder->listed) ListPinnedFolder(*folder);
  return folder->usable ? folder->generation : 0;
}

void ap_SetTemplateDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_directoryOverride = WithTrailingBackslash(folder);
}

std::string ap_GetTemplateDirectory() {
  return t_pinnedFolder != nullptr ? t_pinnedFolder->directory : WorkOutTemplateDirectory();
}

ApTemplateDirectoryPin::ApTemplateDirectoryPin() {
  if (t_pinDepth++ != 0) return;
  auto* folder = new PinnedTemplateFolder;
  folder->directory = WorkOutTemplateDirectory();
  t_pinnedFolder = folder;
}

ApTemplateDirectoryPin::~ApTemplateDirectoryPin() {
  if (--t_pinDepth != 0) return;
  delete t_pinnedFolder;
  t_pinnedFolder = nullptr;
}

namespace {

// The default folder as the scope's first look found it. Plain thread-locals, as for the pin.
struct DefaultDirectoryAnswer {
  bool looked = false;
  std::string folder;
};
thread_local unsigned t_defaultScopeDepth = 0;
thread_local DefaultDirectoryAnswer* t_defaultAnswer = nullptr;

// The default folder's identity template found missing, kept while watches of every folder on its way that
// exists (from the drive's root down) say none of them changed: without the templates installed each start
// looked for it again, and a path that is missing is searched folder by folder for a part that differs only
// in case. A part made, removed or renamed in any watched folder, or a watched folder removed or renamed,
// ends what is kept; a file found is never kept.
struct KeptAbsence {
  std::mutex lock;
  std::string root;  // the file root the path was looked for under (a test may change it)
  std::string path;
  std::vector<HANDLE> watches;

  ~KeptAbsence() { Forget(); }
  void Forget() {
    for (HANDLE watch : watches) FindCloseChangeNotification(watch);
    watches.clear();
    path.clear();
  }
  bool Holds(const std::string& wanted) const {
    if (watches.empty() || path != wanted || root != kpl::fs::FileRoot()) return false;
    for (HANDLE watch : watches)
      if (WaitForSingleObject(watch, 0) != WAIT_TIMEOUT) return false;
    return true;
  }
};

KeptAbsence& TheKeptAbsence() {
  static KeptAbsence kept;
  return kept;
}

// Whether the file at the drive path `path` ("X:\\..." with at least one folder) exists, keeping a missing
// answer under watches.
bool ProbeKeepingAbsence(const std::string& path) {
  KeptAbsence& kept = TheKeptAbsence();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (kept.Holds(path)) return false;
  // A file that is there costs one look, as before (the watches are made only for a missing one).
  if (ProbeTemplateFile(path)) return true;
  const std::string root = kpl::fs::FileRoot();
  kept.Forget();
  constexpr DWORD kNameChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
  std::vector<HANDLE> watches;
  bool keepable = false;
  for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
    const HANDLE watch =
        FindFirstChangeNotificationW(kpl::text::WideFromAnsi(path.substr(0, end + 1)).c_str(), FALSE, kNameChanges);
    if (watch == INVALID_HANDLE_VALUE) {
      // A folder missing (or a file where it would be): its parent's watch sees it come. Any other failure
      // leaves the answer to each look.
      const DWORD error = GetLastError();
      keepable = !watches.empty() && (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
                                      error == ERROR_DIRECTORY);
      break;
    }
    watches.push_back(watch);
    keepable = true;
  }
  // Looked for again under the watches: a part made before they started is seen here.
  const bool exists = ProbeTemplateFile(path);
  if (exists || !keepable) {
    for (HANDLE watch : watches) FindCloseChangeNotification(watch);
    return exists;
  }
  kept.root = root;
  kept.path = path;
  kept.watches = std::move(watches);
  return false;
}

std::string LookForDefaultTemplateDirectory() {
  const std::string host = ap_HostExecutableFolder();
  if (host.empty()) return {};
  const std::string folder = host + "comm\\";
  const std::string identity = folder + "CIP001R01V01.ADF";
  bool exists = false;
  if (!FindInPinnedFolder(identity, exists) && !FindInKeptListing(identity, exists))
    exists = identity.size() > 3 && identity[1] == ':' && identity[2] == '\\' ? ProbeKeepingAbsence(identity)
                                                                               : ProbeTemplateFile(identity);
  return exists ? folder : std::string();
}

}  // namespace

std::string ap_DefaultTemplateDirectory() {
  DefaultDirectoryAnswer* answer = t_defaultAnswer;
  if (answer == nullptr) return LookForDefaultTemplateDirectory();
  if (!answer->looked) {
    answer->folder = LookForDefaultTemplateDirectory();
    answer->looked = true;
  }
  return answer->folder;
}

ApDefaultDirectoryScope::ApDefaultDirectoryScope() {
  if (t_defaultScopeDepth++ == 0) t_defaultAnswer = new DefaultDirectoryAnswer;
}

ApDefaultDirectoryScope::~ApDefaultDirectoryScope() {
  if (--t_defaultScopeDepth != 0) return;
  delete t_defaultAnswer;
  t_defaultAnswer = nullptr;
}

// The executable's path up to its last backslash; no folder when that comes before position 2.
std::string ap_HostExecutableFolder() {
  WCHAR buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  const std::string path = kpl::text::AnsiFromWide(std::u16string_view(buffer, length));
  const size_t backslash = path.rfind('\\');
  if (backslash == std::string::npos || backslash < 2) return {};
  return path.substr(0, backslash + 1);
}
