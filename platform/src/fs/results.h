// Result conventions shared by the calls of the file module.
#pragma once
#include <string_view>

#include "kpl/base/errors.h"
#include "kpl/fs/pathmap.h"

namespace kpl::fs {

// Copies `text` with its terminator when the buffer holds it and returns the length without the
// terminator; otherwise returns the size needed with the terminator (the Windows rule for
// GetCurrentDirectoryW, GetFullPathNameW, GetEnvironmentVariableW and their kin).
inline DWORD CopyOut(std::u16string_view text, WCHAR* buffer, DWORD size) {
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// The code for an object that does not exist: its folder exists -> file not found, else path not found.
inline DWORD MissingError(const MappedPath& mapped) {
  return mapped.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Sets the last error and returns `result` (for one-line failure returns).
template <class T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace kpl::fs
