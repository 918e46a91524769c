// Windows-form paths -> POSIX paths under the root, and back.
#include "kpl/fs/pathmap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "fs/fold.h"
#include "fs/pathtext.h"
#include "fs/posix.h"
#include "fs/state.h"
#include "kpl/base/errors.h"
#include "kpl/base/utf.h"

namespace kpl::fs {
namespace {

// Whether an all-ASCII entry name equals `name` ignoring case: its UTF-16 form is its bytes widened, so it is
// compared without being decoded. Nullopt when the entry holds other bytes and must be decoded.
std::optional<bool> AsciiEntryEqualsIgnoringCase(std::string_view entryName, std::u16string_view name) {
  for (const char c : entryName)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  if (entryName.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (FoldCase(static_cast<char16_t>(entryName[i])) != FoldCase(name[i])) return false;
  return true;
}

// The entry of `folder` that equals `name` ignoring case; the first in ordinal order when several do.
// Empty when none does. Entries whose names are not UTF-8 cannot be named from the Windows side.
std::string FindIgnoringCase(const std::string& folder, std::u16string_view name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  std::u16string bestWide;
  while (dirent* entry = readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    // Most folders hold many entries and few match: the common all-ASCII names are ruled out undecoded.
    if (AsciiEntryEqualsIgnoringCase(entryName, name) == false) continue;
    std::u16string wide;
    if (!Utf16FromUtf8Strict(entryName, wide) || !EqualsIgnoringCase(wide, name)) continue;
    if (best.empty() || wide < bestWide) {
      best = entryName;
      bestWide = std::move(wide);
    }
  }
  closedir(dir);
  return best;
}

// Follows a symbolic link found while mapping. Empty `real` when it leads nowhere; false when it
// leads out of the root.
bool ResolveLink(const std::string& link, const std::string& root, std::string& real) {
  real = RealPath(link);
  return real.empty() || IsInsideRoot(real, root);
}

}  // namespace

MappedPath MapPath(std::u16string_view windowsPath, MapIntent intent) {
  MappedPath result;
  FileSystemState state = CurrentState();
  if (state.root.empty()) {
    result.error = ERROR_PATH_NOT_FOUND;
    return result;
  }
  const bool pattern = intent == MapIntent::Pattern;
  PathParts parts;
  result.error = ParsePathText(windowsPath, state.currentDirectory, pattern, parts);
  if (result.error != 0) return result;
  result.windows = RenderPath(parts);
  size_t lookups = parts.components.size();
  if (pattern && !parts.trailingSeparator && lookups > 0) {
    result.pattern = parts.components.back();
    --lookups;
  }
  result.isDriveRoot = lookups == 0;

  // The drive folder.
  std::string current = state.root + "/" + static_cast<char>(parts.drive);
  struct stat st;
  bool folderExists = lstat(current.c_str(), &st) == 0;
  if (!folderExists && parts.drive == u'C' && mkdir(current.c_str(), 0700) == 0)
    folderExists = lstat(current.c_str(), &st) == 0;
  if (folderExists && S_ISLNK(st.st_mode)) {
    std::string real;
    if (!ResolveLink(current, state.root, real)) {
      result.error = ERROR_ACCESS_DENIED;
      return result;
    }
    folderExists = !real.empty() && stat(real.c_str(), &st) == 0;
    if (folderExists) current = real;
  }
  folderExists = folderExists && S_ISDIR(st.st_mode);
  if (lookups == 0) result.exists = result.parentExists = folderExists;

  for (size_t i = 0; i < lookups; ++i) {
    const bool last = (i + 1 == lookups) && !pattern;
    std::string name;
    if (!Utf8FromUtf16Strict(parts.components[i], name)) {
      result.error = ERROR_INVALID_NAME;
      return result;
    }
    if (last) result.parentExists = folderExists;
    std::string candidate = current + "/" + name;
    if (!folderExists) {  // below a missing folder everything keeps the caller's spelling
      current = std::move(candidate);
      continue;
    }
    int rc = lstat(candidate.c_str(), &st);
    if (rc != 0 && errno == ENOENT) {
      std::string found = FindIgnoringCase(current, parts.components[i]);
      if (!found.empty()) {
        candidate = current + "/" + found;
        rc = lstat(candidate.c_str(), &st);
      }
      if (rc != 0) errno = ENOENT;
    }
    if (rc != 0) {
      if (errno != ENOENT) {
        result.error = Win32ErrorFromErrno(errno);
        return result;
      }
      folderExists = false;
      current = std::move(candidate);
      continue;
    }
    if (S_ISLNK(st.st_mode) && !(last && intent == MapIntent::LinkItself)) {
      std::string real;
      if (!ResolveLink(candidate, state.root, real)) {
        result.error = ERROR_ACCESS_DENIED;
        return result;
      }
      if (real.empty() || stat(real.c_str(), &st) != 0) {  // a dangling link: nothing there
        folderExists = false;
        current = std::move(candidate);
        continue;
      }
      candidate = std::move(real);
    }
    current = std::move(candidate);
    if (last) result.exists = true;
    else if (!S_ISDIR(st.st_mode)) folderExists = false;  // "C:\file.txt\x"
  }
  if (pattern) result.exists = result.parentExists = folderExists;
  result.posix = std::move(current);
  return result;
}

DWORD FullWindowsPath(std::u16string_view windowsPath, std::u16string& full) {
  PathParts parts;
  DWORD err = ParsePathText(windowsPath, CurrentState().currentDirectory, false, parts);
  if (err == 0) full = RenderPath(parts);
  return err;
}

std::optional<std::u16string> WindowsPathFromPosix(std::string_view posixPath) {
  std::string root = FileRoot();
  std::string path(posixPath);
  if (!IsInsideRoot(path, root)) {
    path = RealPath(path);
    if (!IsInsideRoot(path, root)) return std::nullopt;
  }
  std::string_view rest = std::string_view(path).substr(root.size());
  std::u16string windows;
  size_t count = 0;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    if (count++ == 0) {
      if (name.size() != 1 || name[0] < 'A' || name[0] > 'Z') return std::nullopt;
      windows = std::u16string(1, static_cast<char16_t>(name[0])) + u":\\";
      continue;
    }
    std::u16string wide;
    if (!Utf16FromUtf8Strict(name, wide)) return std::nullopt;
    if (count > 2) windows += u'\\';
    windows += wide;
  }
  if (count == 0) return std::nullopt;
  return windows;
}

}  // namespace kpl::fs
