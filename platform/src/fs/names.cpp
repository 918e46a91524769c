// Path names: full and long forms, the temporary folder and names, the current directory.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "fs/fileops.h"
#include "fs/pathtext.h"
#include "fs/results.h"
#include "fs/state.h"
#include "kpl/base/kernel.h"
#include "kpl/fs/files.h"

using namespace kpl::fs;

namespace {
constexpr std::u16string_view kTempFolder = u"C:\\Temp";
}  // namespace

extern "C" DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  std::u16string full;
  if (DWORD err = FullWindowsPath(fileName, full)) return Fail(err, 0u);
  DWORD result = CopyOut(full, buffer, bufferLength);
  // filePart is set only when the result is below bufferLength, meaning the text fitted. For
  // "C:\a\b.txt" the last separator is at 4, so it points to buffer + 5; for "C:\a\" no name
  // follows and it becomes null.
  if (filePart != nullptr && result < bufferLength) {
    size_t slash = full.rfind(u'\\');
    *filePart = (slash + 1 == full.size()) ? nullptr : buffer + slash + 1;
  }
  return result;
}

extern "C" DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength) {
  if (shortPath == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  std::u16string text(shortPath);  // a copy: the two buffers may be the same
  MappedPath mapped = MapPath(text);
  if (!mapped) return Fail(mapped.error, 0u);
  if (!mapped.exists) return Fail(ERROR_FILE_NOT_FOUND, 0u);
  return CopyOut(text, longPath, bufferLength);
}

extern "C" DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  CreateFolderTree(kTempFolder);  // callers put files there at once; a failure shows when they do
  return CopyOut(std::u16string(kTempFolder) + u"\\", buffer, bufferLength);
}

extern "C" UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (pathName == nullptr || tempFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  MappedPath folder = MapPath(pathName);
  if (!folder) return Fail(folder.error, 0u);
  struct stat st;
  if (!folder.exists || stat(folder.posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, 0u);
  std::u16string base(pathName);
  // base is not empty here, because MapPath has already refused an empty path.
  if (base.back() != u'\\' && base.back() != u'/') base += u'\\';
  std::u16string_view prefixText = prefix != nullptr ? std::u16string_view(prefix) : std::u16string_view();
  base += prefixText.substr(0, 3);
  // Number 0x1A2B with prefix "abcd" in C:\Temp gives C:\Temp\abc1A2B.tmp. The numbers passed are
  // at most 0xFFFF, so digits and terminator fit in hex.
  auto compose = [&](UINT number) {
    char hex[8];
    snprintf(hex, sizeof hex, "%X", number);
    std::u16string name = base;
    for (const char* p = hex; *p != 0; ++p) name += static_cast<char16_t>(*p);
    return name + u".tmp";
  };
  // Tried with the longest number, so the names composed later are known to fit MAX_PATH units
  // with their terminator.
  if (compose(0xFFFF).size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);

  // Only the low 16 bits count: 0x10000 becomes 0 and takes the path that creates a file. A
  // nonzero number yields its name without a check for an existing file.
  unique &= 0xFFFF;
  if (unique != 0) {
    std::u16string name = compose(unique);
    CopyOut(name, tempFileName, MAX_PATH);
    return unique;
  }
  // Numbers are tried in turn from a per-process start; the file is created to reserve the name.
  static std::atomic<UINT> next{static_cast<UINT>(getpid())};
  for (int tries = 0; tries < 0x10000; ++tries) {
    // Concurrent callers draw from one counter, and the mask wraps 0x10000 to 0. Zero is skipped
    // because a return of 0 means failure.
    UINT number = next.fetch_add(1) & 0xFFFF;
    if (number == 0) continue;
    std::u16string name = compose(number);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // CREATE_NEW joins the existence check and the creation in one step. Only a taken name leads
      // to another try; other errors end the search.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return 0;
    }
    // The handle shares nothing, so it is closed before the caller gets the name and opens the
    // file.
    CloseHandle(h);
    CopyOut(name, tempFileName, MAX_PATH);
    return number;
  }
  return Fail(ERROR_FILE_EXISTS, 0u);
}

extern "C" DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  return CopyOut(RenderPath(CurrentState().currentDirectory), buffer, bufferLength);
}

extern "C" BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
  if (pathName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  MappedPath mapped = MapPath(pathName);
  if (!mapped) return Fail(mapped.error, FALSE);
  if (!mapped.exists) return Fail(MissingError(mapped), FALSE);
  struct stat st;
  if (stat(mapped.posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
  PathParts parts;
  // mapped.windows already starts with a drive and separator, so the default PathParts passed as
  // current directory adds nothing.
  if (DWORD err = ParsePathText(mapped.windows, PathParts{}, false, parts)) return Fail(err, FALSE);
  SetCurrentDirectoryParts(parts);
  return TRUE;
}
