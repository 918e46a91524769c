// SHGetFolderPathW: the known folders, all under drive C: of the root.
#include <string_view>

#include "fs/fileops.h"
#include "fs/results.h"
#include "kpl/fs/shell.h"

namespace {

struct KnownFolder {
  int id;
  std::u16string_view path;
};

// The ids here are bare; flag bits are masked off before the lookup.
constexpr KnownFolder kKnownFolders[] = {
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
    {CSIDL_PROGRAM_FILESX86, u"C:\\Program Files (x86)"},
    {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents"},
    {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
    {CSIDL_APPDATA, u"C:\\Users\\User\\AppData\\Roaming"},
    {CSIDL_WINDOWS, u"C:\\Windows"},
    {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
};

}  // namespace

extern "C" HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (path == nullptr) return E_INVALIDARG;
  const int id = folder & ~CSIDL_FLAG_MASK;
  for (const KnownFolder& known : kKnownFolders) {
    if (known.id != id) continue;
    // The folder is created before its path is handed out, so a failure leaves the caller an empty
    // string and the converted Win32 error.
    if (folder & CSIDL_FLAG_CREATE) {
      if (DWORD err = kpl::fs::CreateFolderTree(known.path)) {
        path[0] = 0;
        return HRESULT_FROM_WIN32(err);
      }
    }
    // No size parameter exists, so the caller's buffer must hold MAX_PATH characters.
    kpl::fs::CopyOut(known.path, path, MAX_PATH);
    return S_OK;
  }
  // An id outside the table also leaves an empty string.
  path[0] = 0;
  return E_INVALIDARG;
}
