#include "server/Files.h"

#include "kpl/fs/wholefile.h"
#include "kpl/win32.h"

namespace drivedb {

bool ReadWholeFile(const std::u16string& path, std::string& bytes, size_t maxSize, bool* tooLarge) {
  if (tooLarge != nullptr) *tooLarge = false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[16384];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr) != FALSE) && read > 0) {
    if (read > maxSize - bytes.size()) {
      if (tooLarge != nullptr) *tooLarge = true;
      ok = false;
      break;
    }
    bytes.append(buffer, read);
  }
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(const std::u16string& path, const std::string& bytes) {
  // Through a temporary file and a rename: a kill while an export or a data file is written leaves the old file
  // or the new one. A file not written sets the last error and is journalled with its path and the reason.
  return kpl::fs::ReplaceWholeFile(path, bytes) == 0;
}

}  // namespace drivedb
