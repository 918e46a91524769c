// Shell path texts: PathAppendW, PathCombineW and the small Path* helpers. Text only, except
// PathFileExistsW and PathIsDirectoryW.
#include <string>
#include <string_view>
#include <vector>

#include "fs/results.h"
#include "kpl/base/utf.h"
#include "kpl/fs/files.h"
#include "kpl/fs/shell.h"

namespace {

// "C:" alone counts; no backslash has to follow, so "C:name" has a drive too.
bool HasDrive(std::u16string_view p) {
  return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'a' && p[0] <= u'z') || (p[0] >= u'A' && p[0] <= u'Z'));
}
bool IsUnc(std::u16string_view p) { return p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\'; }

// Resolves "." and ".." textually: ".." above a rooted path's root is dropped, above a relative path it
// stays. A final backslash stays after a name; an empty result is "\".
std::u16string Canonicalize(std::u16string_view path) {
  // The root is cut off first, so the loop over names below can never remove it with "..".
  std::u16string root;
  if (IsUnc(path)) {
    root = u"\\\\";
    path.remove_prefix(2);
  } else if (HasDrive(path)) {
    root.assign(path.substr(0, 2));
    path.remove_prefix(2);
    if (!path.empty() && path[0] == u'\\') {
      root += u'\\';
      path.remove_prefix(1);
    }
  } else if (!path.empty() && path[0] == u'\\') {
    root = u"\\";
    path.remove_prefix(1);
  }
  // A bare "C:" is not rooted: "C:..\a" keeps its "..", while "C:\..\a" becomes "C:\a".
  const bool rooted = !root.empty() && root.back() == u'\\';
  std::vector<std::u16string_view> names;
  bool trailing = false;
  size_t start = 0;
  // The loop runs one step past the end so that the last name is closed like the others.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != u'\\') continue;
    std::u16string_view name = path.substr(start, i - start);
    start = i + 1;
    if (name.empty()) continue;  // doubled or final backslash
    // "." and ".." clear the flag and only a real name sets it again, so "a\b\.." gives "a"
    // without a final backslash.
    trailing = false;
    if (name == u".") continue;
    if (name == u"..") {
      // A ".." that was kept is no name to remove: "..\.." stays as it is.
      if (!names.empty() && names.back() != u"..") names.pop_back();
      else if (!rooted) names.push_back(name);
      continue;
    }
    names.push_back(name);
    trailing = i < path.size();
  }
  std::u16string result = root;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += u'\\';
    result += names[i];
  }
  if (trailing && !names.empty()) result += u'\\';
  return result.empty() ? std::u16string(u"\\") : result;
}

// The combination of a folder and a name by the shell's rule; false when it would not fit MAX_PATH.
bool Combine(std::u16string_view dir, std::u16string_view file, std::u16string& out) {
  std::u16string joined;
  if (file.empty()) {
    joined.assign(dir);
  } else if (dir.empty() || HasDrive(file) || IsUnc(file)) {
    joined.assign(file);
  } else if (file[0] == u'\\') {  // the root of the folder's drive
    // "C:\a" with "\b" gives "C:\b"; a folder without a drive contributes nothing.
    joined.assign(HasDrive(dir) ? dir.substr(0, 2) : std::u16string_view());
    joined += file;
  } else {
    joined.assign(dir);
    if (joined.back() != u'\\') joined += u'\\';
    joined += file;
  }
  // Each input has to fit by itself, even a folder that an absolute name has replaced. The joined
  // text may be longer, provided its canonical form fits.
  if (dir.size() >= MAX_PATH || file.size() >= MAX_PATH) return false;
  out = Canonicalize(joined);
  // Staying below MAX_PATH leaves room for the terminator, which CopyOut needs in order to copy at
  // all.
  return out.size() < MAX_PATH;
}

std::u16string_view View(LPCWSTR text) { return text != nullptr ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

extern "C" LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (dest == nullptr) return nullptr;
  std::u16string combined;
  // One null argument counts as empty text; two are a failure, which empties the destination.
  if ((dir == nullptr && file == nullptr) || !Combine(View(dir), View(file), combined)) {
    dest[0] = 0;
    return nullptr;
  }
  kpl::fs::CopyOut(combined, dest, MAX_PATH);
  return dest;
}

extern "C" BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (path == nullptr || more == nullptr) return FALSE;
  std::u16string_view tail = more;
  // Leading backslashes are dropped so that the tail is appended instead of restarting at the
  // root: "C:\a" and "\b" give "C:\a\b". A tail with a drive or a UNC start keeps its form and
  // replaces the path in Combine.
  if (!IsUnc(tail) && !HasDrive(tail))
    while (!tail.empty() && tail[0] == u'\\') tail.remove_prefix(1);
  std::u16string combined;
  if (!Combine(path, tail, combined)) return FALSE;  // the path stays as it was
  kpl::fs::CopyOut(combined, path, MAX_PATH);
  return TRUE;
}

// Steps over one backslash at most. For the last component the result points at the terminator, so
// a loop ends when the next call returns null.
extern "C" LPWSTR PathFindNextComponentW(LPCWSTR path) {
  if (path == nullptr || *path == 0) return nullptr;
  const WCHAR* p = path;
  while (*p != 0 && *p != u'\\') ++p;
  if (*p == u'\\') ++p;
  return const_cast<LPWSTR>(p);
}

// A separator moves the name only if more than another slash or the end follows it, so "C:\a\b\"
// answers "b\".
extern "C" LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p != 0; ++p)
    if ((*p == u'\\' || *p == u'/' || *p == u':') && p[1] != 0 && p[1] != u'\\' && p[1] != u'/') name = p + 1;
  return const_cast<LPWSTR>(name);
}

extern "C" LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  const WCHAR* dot = nullptr;
  const WCHAR* p = path;
  for (; *p != 0; ++p) {
    // A backslash or space after a dot cancels it: "a.b\c" has no extension, and the result then
    // points at the terminator instead of being null.
    if (*p == u'\\' || *p == u' ') dot = nullptr;
    else if (*p == u'.') dot = p;
  }
  return const_cast<LPWSTR>(dot != nullptr ? dot : p);
}

extern "C" BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (path == nullptr) return FALSE;
  std::u16string_view text = path;
  // Repeated calls on "C:\a\b" cut at 4 for "C:\a", then at 3 for "C:\", and then return FALSE
  // because nothing is left to remove.
  size_t rootEnd = HasDrive(text) ? 2 : 0;  // the name part starts after "C:"
  size_t slash = text.rfind(u'\\');
  size_t cut;
  if (slash == std::u16string_view::npos || slash < rootEnd) cut = rootEnd;  // "C:name" or "name"
  else if (slash == rootEnd) cut = slash + 1;                              // "C:\name" keeps "C:\"
  else cut = slash;
  if (cut >= text.size()) return FALSE;
  path[cut] = 0;
  return TRUE;
}

extern "C" LPWSTR PathAddBackslashW(LPWSTR path) {
  if (path == nullptr) return nullptr;
  size_t length = kpl::WideLength(path);
  if (length > 0 && path[length - 1] != u'\\') {
    // With MAX_PATH at 260, a text of 258 characters still takes the backslash and the terminator;
    // 259 is refused and left unchanged.
    if (length + 1 >= MAX_PATH) return nullptr;
    path[length++] = u'\\';
    path[length] = 0;
  }
  return path + length;
}

extern "C" BOOL PathFileExistsW(LPCWSTR path) {
  return path != nullptr && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

extern "C" BOOL PathIsDirectoryW(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  // The answer is the attribute bit itself, 16 and not 1, so callers must test for nonzero and not
  // compare with TRUE.
  return static_cast<BOOL>(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
