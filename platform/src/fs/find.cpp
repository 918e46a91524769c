// FindFirstFileW, FindNextFileW, FindClose.
#include "kpl/fs/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/handles.h"
#include "fs/attributes.h"
#include "fs/fold.h"
#include "fs/posix.h"
#include "fs/results.h"
#include "fs/state.h"
#include "fs/wildcard.h"
#include "kpl/base/journal.h"
#include "kpl/base/utf.h"
#include "kpl/fs/files.h"

namespace kpl::fs {
namespace {

// One match as it stood when the search ran, so later calls report it without asking the file
// system again.
struct FoundEntry {
  std::u16string name;
  FileInfo info;
};

// The matches of one search, taken when it starts.
class FindObject final : public KernelObject {
 public:
  explicit FindObject(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}
  const char* Kind() const override { return "find"; }
  // The next entry, or null at the end.
  const FoundEntry* Next() {
    // The lock makes taking an entry and advancing one step, so two threads calling FindNextFileW
    // on one handle get different entries. The pointer stays valid while the object lives because
    // entries_ is not changed after construction.
    std::lock_guard<std::mutex> guard(lock_);
    return next_ < entries_.size() ? &entries_[next_++] : nullptr;
  }

 private:
  std::mutex lock_;
  std::vector<FoundEntry> entries_;
  size_t next_ = 0;
};

void Fill(const FoundEntry& entry, WIN32_FIND_DATAW& data) {
  // Clearing first leaves the unset fields zero and gives cFileName its terminator, since the copy
  // below writes none.
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = entry.info.attributes;
  data.ftCreationTime = entry.info.creation;
  data.ftLastAccessTime = entry.info.lastAccess;
  data.ftLastWriteTime = entry.info.lastWrite;
  // The 64-bit size is split into halves: 0x100000005 bytes give high 1 and low 5.
  data.nFileSizeHigh = static_cast<DWORD>(entry.info.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(entry.info.size & 0xFFFFFFFFu);
  entry.name.copy(data.cFileName, MAX_PATH - 1);
}

// The information of one entry of the folder; a symbolic link shows its target when that stays in the
// root, else it shows as a reparse point.
bool Describe(const std::string& folder, const std::string& name, const std::string& root, FileInfo& info) {
  std::string path = folder + "/" + name;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;  // gone meanwhile
  if (S_ISLNK(st.st_mode)) {
    std::string real = RealPath(path);
    // On success st holds the target's data, while the entry keeps the link's own name. The root
    // check comes before stat, so a link leading outside reaches the other branch with only its
    // own data in st.
    if (!real.empty() && IsInsideRoot(real, root) && stat(real.c_str(), &st) == 0) {
      info = InfoOf(name, st);
    } else {
      info = InfoOf(name, st);
      info.attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return true;
  }
  info = InfoOf(name, st);
  return true;
}

std::vector<FoundEntry> Search(const MappedPath& mapped) {
  std::vector<FoundEntry> found;
  const std::string root = CurrentState().root;
  DIR* dir = opendir(mapped.posix.c_str());
  // A folder that cannot be opened looks like one without matches, which FindFirstFileW reports as
  // ERROR_FILE_NOT_FOUND.
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Held back until after the sort, which would put a name such as "!" before them.
    if (name == "." || name == "..") continue;
    std::u16string wide;
    // A name of 260 units would leave cFileName no room for the terminator.
    if (!Utf16FromUtf8Strict(name, wide) || wide.size() >= MAX_PATH) continue;  // not nameable here
    if (!MatchesPattern(mapped.pattern, wide)) continue;
    FoundEntry item{std::move(wide), {}};
    if (Describe(mapped.posix, name, root, item.info)) found.push_back(std::move(item));
  }
  closedir(dir);
  // readdir promises no order; sorting makes results repeatable, even for names that differ only
  // in case.
  std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) {
    return CompareIgnoringCase(a.name, b.name) < 0;
  });
  // "." and ".." lead, as on Windows, except in a drive's root, which has neither.
  if (!mapped.isDriveRoot) {
    std::vector<FoundEntry> dots;
    struct stat st;
    if (MatchesPattern(mapped.pattern, u".") && stat(mapped.posix.c_str(), &st) == 0)
      dots.push_back(FoundEntry{u".", InfoOf(".", st)});
    if (MatchesPattern(mapped.pattern, u"..") && stat(DirName(mapped.posix).c_str(), &st) == 0)
      dots.push_back(FoundEntry{u"..", InfoOf("..", st)});
    found.insert(found.begin(), dots.begin(), dots.end());
  }
  return found;
}

}  // namespace
}  // namespace kpl::fs

using namespace kpl::fs;

extern "C" HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || findData == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (kpl::TakeFault("FindFirstFileW")) return INVALID_HANDLE_VALUE;
  // The last component becomes the pattern and the rest the folder: "C:\a\*.txt" looks in C:\a for
  // *.txt. A final separator leaves the pattern empty, so "C:\a\" ends in ERROR_FILE_NOT_FOUND.
  MappedPath mapped = MapPath(fileName, MapIntent::Pattern);
  if (!mapped) return Fail(mapped.error, INVALID_HANDLE_VALUE);
  if (!mapped.exists) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (mapped.pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  std::vector<FoundEntry> found = Search(mapped);
  if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  auto search = std::make_shared<FindObject>(std::move(found));
  // found is not empty, so this Next cannot return null. It also advances the position, so
  // FindNextFileW starts at the second entry.
  Fill(*search->Next(), *findData);
  HANDLE h = kpl::handles::Insert(search);
  SetLastError(ERROR_SUCCESS);
  return h;
}

extern "C" BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) {
  auto search = kpl::handles::Get<FindObject>(find);
  if (!search) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (findData == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const FoundEntry* entry = search->Next();
  if (entry == nullptr) return Fail(ERROR_NO_MORE_FILES, FALSE);
  Fill(*entry, *findData);
  return TRUE;
}

extern "C" BOOL FindClose(HANDLE find) {
  // Looking the handle up as a FindObject first keeps this call from removing a handle of another
  // kind.
  if (!kpl::handles::Get<FindObject>(find)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  return kpl::handles::Remove(find) ? TRUE : FALSE;
}
