// SHFileOperationW (delete) and ShellExecuteW (journaled, starts nothing).
#include "fs/fileops.h"
#include "fs/results.h"
#include "kpl/base/utf.h"
#include "kpl/base/journal.h"
#include "kpl/fs/shell.h"

using namespace kpl::fs;

namespace {
// Deletes one listed path. 0 or a Win32 code.
DWORD DeleteListed(std::u16string_view windowsPath) {
  MappedPath mapped = MapPath(windowsPath, MapIntent::LinkItself);
  if (!mapped) return mapped.error;
  if (!mapped.exists) return MissingError(mapped);
  if (mapped.isDriveRoot) return ERROR_ACCESS_DENIED;  // a whole drive is never deleted
  return DeleteTree(mapped.posix);
}
}  // namespace

extern "C" int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  if (operation == nullptr || operation->pFrom == nullptr) return ERROR_INVALID_PARAMETER;
  operation->fAnyOperationsAborted = FALSE;
  if (operation->wFunc != FO_DELETE) return ERROR_NOT_SUPPORTED;
  if (operation->pFrom[0] == 0) return ERROR_INVALID_PARAMETER;
  for (const WCHAR* item = operation->pFrom; *item != 0; item += kpl::WideLength(item) + 1)
    if (DWORD err = DeleteListed(item)) return static_cast<int>(err);
  return 0;
}

extern "C" HINSTANCE ShellExecuteW(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
  std::optional<kpl::InjectedFault> fault = kpl::TakeFault("ShellExecuteW");
  kpl::Journal("shell", "ShellExecuteW", file != nullptr ? std::u16string_view(file) : std::u16string_view());
  uintptr_t result = 42;  // any value above 32 means success
  if (fault) {
    // Failures answer a value of 32 or less; a larger injected code becomes "no association" (31).
    result = fault->lastError <= 32 ? fault->lastError : 31;
  }
  return reinterpret_cast<HINSTANCE>(result);
}
