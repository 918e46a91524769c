#include "server/Files.h"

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
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

}  // namespace drivedb
